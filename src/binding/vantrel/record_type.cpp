/*
 * Exposes the native result record to Python as a static type whose instances hold the record
 * inline. The single-record to_python has record_type() ready the class, allocates an instance and
 * moves the record in; the vector overload does this once per element to fill a presized list. The
 * accessors reach the inline record through record_of and convert one field, so Python code that
 * changes a returned set or list leaves the record untouched.
 */
#include "binding/vantrel/record_type.hpp"

#include <new>
#include <string_view>
#include <utility>

#include "binding/vantrel/convert.hpp"
#include "binding/vantrel/frame.hpp"

namespace vantrel::py {
namespace {

// The record lives inline in the object; it is built by placement new and
// destroyed in dealloc.
struct RecordObject {
  // Has to come first: the casts between PyObject* and RecordObject* rely on the header being at
  // offset zero.
  PyObject_HEAD
  TermSetPairwiseSimilarity record;
};

// Does no type check. The accessors may call it because the interpreter's method descriptors
// reject a self of another type.
const TermSetPairwiseSimilarity& record_of(PyObject* self) {
  return reinterpret_cast<RecordObject*>(self)->record;
}

PyObject* to_python_set(const SharedTermSet& terms) {
  Ref set(PySet_New(nullptr));
  if (!set) return nullptr;
  bool ok = true;
  // The callback returns nothing, so it cannot stop the walk; after a failure, ok turns the
  // remaining calls into no-ops and the first error stays set.
  terms.for_each([&](std::string_view term) {
    if (!ok) return;
    Ref item(to_python(term));
    ok = item && PySet_Add(set.get(), item.get()) == 0;
  });
  return ok ? set.release() : nullptr;
}

// tp_free only returns memory, so the record's destructor has to run first or what its fields own
// would leak.
void dealloc(PyObject* self) {
  reinterpret_cast<RecordObject*>(self)->record.~TermSetPairwiseSimilarity();
  Py_TYPE(self)->tp_free(self);
}

// Reached only by calling the class from Python; to_python goes straight to tp_alloc and bypasses
// it.
PyObject* refuse_construction(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "No constructor defined");
  return nullptr;
}

PyObject* new_record(PyObject*, PyObject*) {
  return guarded([] { return to_python(TermSetPairwiseSimilarity::new_()); });
}

// Accessors: every call builds a new object from the record's field.
template <auto Field>
PyObject* get_string(PyObject* self, PyObject*) {
  return guarded([&] { return to_python(std::string_view(record_of(self).*Field)); });
}
template <auto Field>
PyObject* get_term_set(PyObject* self, PyObject*) {
  return guarded([&] { return to_python_set(record_of(self).*Field); });
}
template <auto Field>
PyObject* get_list(PyObject* self, PyObject*) {
  return guarded([&] { return to_python(record_of(self).*Field); });
}
template <auto Field>
PyObject* get_double(PyObject* self, PyObject*) {
  return guarded([&] { return to_python(record_of(self).*Field); });
}

using Record = TermSetPairwiseSimilarity;

// The interpreter takes text before the "--" marker as __text_signature__, which leaves __doc__
// empty.
#define RECORD_METHOD(name, function, flags, signature) \
  PyMethodDef { name, function, flags, signature "\n--\n\n" }

PyMethodDef methods[] = {
    RECORD_METHOD("new", new_record, METH_NOARGS | METH_STATIC, "new()"),
    RECORD_METHOD("get_set_id", get_string<&Record::set_id>, METH_NOARGS, "get_set_id($self)"),
    RECORD_METHOD("get_subject_termset", get_term_set<&Record::subject_termset>, METH_NOARGS,
                  "get_subject_termset($self)"),
    RECORD_METHOD("get_object_termset", get_term_set<&Record::object_termset>, METH_NOARGS,
                  "get_object_termset($self)"),
    RECORD_METHOD("get_subject_best_matches", get_list<&Record::subject_best_matches>,
                  METH_NOARGS, "get_subject_best_matches($self)"),
    RECORD_METHOD("get_object_best_matches", get_list<&Record::object_best_matches>,
                  METH_NOARGS, "get_object_best_matches($self)"),
    RECORD_METHOD("get_average_score", get_double<&Record::average_score>, METH_NOARGS,
                  "get_average_score($self)"),
    RECORD_METHOD("get_best_score", get_double<&Record::best_score>, METH_NOARGS,
                  "get_best_score($self)"),
    RECORD_METHOD("get_metric", get_string<&Record::metric>, METH_NOARGS, "get_metric($self)"),
    PyMethodDef{nullptr, nullptr, 0, nullptr},
};

#undef RECORD_METHOD

}  // namespace

PyTypeObject* record_type() {
  // A static type: immutable once ready, never a base (no BASETYPE flag),
  // no __dict__ or __weakref__ slots, no docstring; the default repr, hash
  // and equality of plain objects.
  static PyTypeObject type;
  static bool ready = false;
  if (ready) return &type;
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
  type.tp_name = "TermSetPairwiseSimilarity";
  type.tp_basicsize = sizeof(RecordObject);
  type.tp_itemsize = 0;
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_dealloc = dealloc;
  type.tp_new = refuse_construction;
  type.tp_methods = methods;
  if (PyType_Ready(&type) < 0) return nullptr;
  // Set only after PyType_Ready succeeds, so a failed attempt is repeated on the next call.
  ready = true;
  return &type;
}

PyObject* to_python(TermSetPairwiseSimilarity&& record) {
  // Either failure leaves the interpreter's error (MemoryError) set.
  PyTypeObject* type = record_type();
  if (type == nullptr) return nullptr;
  // tp_alloc is inherited during PyType_Ready, so the type must be ready by now. The object must
  // not be released before the placement new below, since dealloc would destroy a record that was
  // never built.
  PyObject* object = type->tp_alloc(type, 0);
  if (object == nullptr) return nullptr;
  new (&reinterpret_cast<RecordObject*>(object)->record)
      TermSetPairwiseSimilarity(std::move(record));
  return object;
}

PyObject* to_python(std::vector<TermSetPairwiseSimilarity>&& records) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(records.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < records.size(); ++i) {
    PyObject* item = to_python(std::move(records[i]));
    if (item == nullptr) return nullptr;  // the list's empty slots are null
    // Steals the reference to item, so nothing is released here; on a later failure, dropping the
    // list frees the items already stored.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace vantrel::py
