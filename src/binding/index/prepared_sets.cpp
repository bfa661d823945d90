#include "binding/index/prepared_sets.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/index/batch_args.hpp"
#include "binding/index/batch_run.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/stop_polls.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::IdLists;
using vantrel::index::TermId;

struct PreparedObject {
  PyObject_HEAD
  IdLists* lists;
  vantrel::index::ResnikTargets* resnik;  // built on first use, or null
  PyObject* names;  // tuple, one name per list
  std::uint64_t fingerprint;
  TermId id_bound;  // one past the largest id held
};

PyTypeObject prepared_type;

PreparedObject* as_prepared(PyObject* self) { return reinterpret_cast<PreparedObject*>(self); }

// A new PreparedSets holding `lists` and `names` (a tuple of equal length).
PyObject* wrap(IdLists&& lists, Ref names, std::uint64_t fingerprint) {
  auto owned = std::make_unique<IdLists>(std::move(lists));
  PyObject* self = prepared_type.tp_alloc(&prepared_type, 0);
  if (self == nullptr) return nullptr;
  PreparedObject* object = as_prepared(self);
  TermId bound = 0;
  for (const TermId id : owned->ids) bound = std::max<TermId>(bound, id + 1);
  object->lists = owned.release();
  object->resnik = nullptr;
  object->names = names.release();
  object->fingerprint = fingerprint;
  object->id_bound = bound;
  return self;
}

void dealloc(PyObject* self) {
  delete as_prepared(self)->resnik;
  delete as_prepared(self)->lists;
  Py_XDECREF(as_prepared(self)->names);
  Py_TYPE(self)->tp_free(self);
}

Py_ssize_t length(PyObject* self) { return PyTuple_GET_SIZE(as_prepared(self)->names); }

// prepared[a:b]: the selected collections, still prepared.
PyObject* subscript(PyObject* self, PyObject* key) {
  if (!PySlice_Check(key)) {
    PyErr_Format(PyExc_TypeError, "PreparedSets takes slices only, not %.200s",
                 Py_TYPE(key)->tp_name);
    return nullptr;
  }
  PreparedObject* object = as_prepared(self);
  Py_ssize_t start = 0, stop = 0, step = 0;
  if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
  const Py_ssize_t count = PySlice_AdjustIndices(PyTuple_GET_SIZE(object->names), &start, &stop, step);
  Ref names(PyTuple_New(count));
  if (!names) return nullptr;
  IdLists lists;
  for (Py_ssize_t k = 0, i = start; k < count; ++k, i += step) {
    PyObject* name = PyTuple_GET_ITEM(object->names, i);
    Py_INCREF(name);
    PyTuple_SET_ITEM(names.get(), k, name);
    lists.push_back((*object->lists)[static_cast<std::size_t>(i)]);
  }
  return wrap(std::move(lists), std::move(names), object->fingerprint);
}

PyObject* get_names(PyObject* self, void*) {
  PyObject* names = as_prepared(self)->names;
  Py_INCREF(names);
  return names;
}

PyObject* get_fingerprint(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(as_prepared(self)->fingerprint);
}

// Pickled as (names, fingerprint, list ends, ids), the arrays as bytes.
PyObject* reduce(PyObject* self, PyObject*) {
  const PreparedObject* object = as_prepared(self);
  Ref module(PyImport_ImportModule("vantrel_index._native"));
  if (!module) return nullptr;
  Ref restore(PyObject_GetAttrString(module.get(), "_prepared_sets_from_state"));
  if (!restore) return nullptr;
  const IdLists& lists = *object->lists;
  Ref ends(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(lists.ends.data()),
                                     static_cast<Py_ssize_t>(lists.ends.size() * sizeof(std::uint64_t))));
  Ref ids(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(lists.ids.data()),
                                    static_cast<Py_ssize_t>(lists.ids.size() * sizeof(TermId))));
  if (!ends || !ids) return nullptr;
  return Py_BuildValue("(O(OKOO))", restore.get(), object->names,
                       static_cast<unsigned long long>(object->fingerprint), ends.get(), ids.get());
}

PyObject* repr(PyObject* self) {
  return PyUnicode_FromFormat("<PreparedSets of %zd collections>", length(self));
}

// _prepared_sets_from_state(names, fingerprint, ends, ids): checks the
// layout (ends ascending within the ids, each list ascending and distinct).
PyObject* from_state(PyObject*, PyObject* args) {
  PyObject* names = nullptr;
  unsigned long long fingerprint = 0;
  Py_buffer ends{};
  Py_buffer ids{};
  if (!PyArg_ParseTuple(args, "O!Ky*y*:_prepared_sets_from_state", &PyTuple_Type, &names,
                        &fingerprint, &ends, &ids))
    return nullptr;
  struct Release {
    Py_buffer* a;
    Py_buffer* b;
    ~Release() {
      PyBuffer_Release(a);
      PyBuffer_Release(b);
    }
  } release{&ends, &ids};
  const auto bad = [] {
    PyErr_SetString(PyExc_ValueError, "malformed PreparedSets state");
    return nullptr;
  };
  if (ends.len % sizeof(std::uint64_t) != 0 || ids.len % sizeof(TermId) != 0) return bad();
  IdLists lists;
  lists.ends.resize(static_cast<std::size_t>(ends.len) / sizeof(std::uint64_t));
  lists.ids.resize(static_cast<std::size_t>(ids.len) / sizeof(TermId));
  if (!lists.ends.empty()) std::memcpy(lists.ends.data(), ends.buf, static_cast<std::size_t>(ends.len));
  if (!lists.ids.empty()) std::memcpy(lists.ids.data(), ids.buf, static_cast<std::size_t>(ids.len));
  if (lists.ends.size() != static_cast<std::size_t>(PyTuple_GET_SIZE(names))) return bad();
  std::uint64_t begin = 0;
  for (const std::uint64_t end : lists.ends) {
    if (end < begin || end > lists.ids.size()) return bad();
    for (std::uint64_t k = begin + 1; k < end; ++k)
      if (lists.ids[k] <= lists.ids[k - 1]) return bad();
    begin = end;
  }
  if (begin != lists.ids.size()) return bad();
  return wrap(std::move(lists), Ref::borrow(names), fingerprint);
}

PyMethodDef prepared_methods[] = {
    {"__reduce__", reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef prepared_getset[] = {
    {"names", get_names, nullptr,
     "The collections' names, in order: a mapping's keys, or positions.", nullptr},
    {"fingerprint", get_fingerprint, nullptr,
     "The content fingerprint of the index the collections were resolved by.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMappingMethods mapping_methods = {length, subscript, nullptr};

PyMethodDef functions[] = {
    {"_prepared_sets_from_state", from_state, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* refuse_construction(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "PreparedSets are made by AncestorIndex.prepare()");
  return nullptr;
}

// `what`[key] for error messages.
std::string label(const char* what, PyObject* key, Py_ssize_t position) {
  std::string text = what;
  text += '[';
  if (key == nullptr) return text + std::to_string(position) + ']';
  Ref shown(PyObject_Repr(key));
  const char* utf8 = shown ? PyUnicode_AsUTF8(shown.get()) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return text + "...]";
  }
  return text + utf8 + ']';
}

// Names the collection in the error of one of its terms: KeyError(term)
// becomes KeyError("unknown term 'X' in sets['name']"); a TypeError gets the
// collection's label in front.
void name_collection(const std::string& where) {
  const bool key_error = PyErr_ExceptionMatches(PyExc_KeyError);
  if (!key_error && !PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref held_type(type), held_value(value), held_traceback(traceback);
  if (key_error) {
    Ref args(value != nullptr ? PyObject_GetAttrString(value, "args") : nullptr);
    PyObject* term = args && PyTuple_Check(args.get()) && PyTuple_GET_SIZE(args.get()) == 1
                         ? PyTuple_GET_ITEM(args.get(), 0)
                         : Py_None;
    Ref message(PyUnicode_FromFormat("unknown term %R in %s", term, where.c_str()));
    if (message) PyErr_SetObject(PyExc_KeyError, message.get());
    return;
  }
  Ref message(value != nullptr ? PyObject_Str(value) : nullptr);
  const char* text = message ? PyUnicode_AsUTF8(message.get()) : nullptr;
  if (text == nullptr) return;
  const std::string_view view(text);
  // collection_ids calls the collection "sets": put its label in place.
  if (view.starts_with("sets ")) {
    PyErr_Format(PyExc_TypeError, "%s%s", where.c_str(), std::string(view.substr(4)).c_str());
    return;
  }
  PyErr_Format(PyExc_TypeError, "%s: %s", where.c_str(), text);
}

}  // namespace

bool is_prepared_sets(PyObject* value) { return Py_TYPE(value) == &prepared_type; }

const vantrel::index::ResnikTargets* resnik_targets_of(PyObject* value,
                                                       const vantrel::index::AncestorIndex& index,
                                                       unsigned threads) {
  if (!is_prepared_sets(value)) return nullptr;
  PreparedObject* prepared = as_prepared(value);
  if (prepared->resnik != nullptr) return prepared->resnik;
  // The caller's argument keeps the object alive while the lock is
  // released, and its lists never change. Another thread may build the
  // same data meanwhile: whichever finishes first (the lock held again)
  // keeps its own, the other's is freed.
  const IdLists& lists = *prepared->lists;
  std::unique_ptr<vantrel::index::ResnikTargets> targets;
  PyObject* built = translate_errors([&]() -> PyObject* {
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      targets = vantrel::index::ResnikTargets::build(index, lists, run);
      return targets != nullptr;
    });
    if (!finished) return nullptr;
    Py_RETURN_NONE;
  });
  if (built == nullptr) return nullptr;
  Py_DECREF(built);
  if (prepared->resnik == nullptr) prepared->resnik = targets.release();
  return prepared->resnik;
}

PyObject* prepare_sets(PyObject* self, PyObject* sets) {
  const vantrel::index::AncestorIndex& index = *core_index(self);
  const bool mapping = is_mapping(sets);
  Ref keys;
  Ref values;
  if (mapping) {
    keys = Ref(PyMapping_Keys(sets));
    if (!keys) return nullptr;
    values = Ref(PyMapping_Values(sets));
    if (!values) return nullptr;
    if (PyList_GET_SIZE(keys.get()) != PyList_GET_SIZE(values.get())) {
      PyErr_SetString(PyExc_RuntimeError, "sets changed size while it was read");
      return nullptr;
    }
  } else if (PyUnicode_Check(sets) || PyBytes_Check(sets) || is_prepared_sets(sets) ||
             (values = Ref(PySequence_List(sets)), !values)) {
    if (values || PyErr_ExceptionMatches(PyExc_TypeError) || !PyErr_Occurred()) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError,
                   "sets must be a sequence of term collections or a mapping to them, not %.200s",
                   Py_TYPE(sets)->tp_name);
    }
    return nullptr;
  }
  const Py_ssize_t count = PyList_GET_SIZE(values.get());
  IdLists lists;
  std::vector<TermId> ids;
  // Millions of terms take seconds: Ctrl-C is answered between
  // collections and between the terms of one.
  StopPoll poll = held_lock_poll();
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (!keep_converting(poll, 1)) return nullptr;
    PyObject* key = mapping ? PyList_GET_ITEM(keys.get(), i) : nullptr;
    Ref row = Ref::borrow(PyList_GET_ITEM(values.get(), i));
    if (!collection_ids(index, row.get(), "sets", ids, &poll)) {
      if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) name_collection(label("sets", key, i));
      return nullptr;
    }
    lists.push_back(ids);
  }
  Ref names;
  if (mapping) {
    names = Ref(PyList_AsTuple(keys.get()));
  } else {
    names = Ref(PyTuple_New(count));
    for (Py_ssize_t i = 0; names && i < count; ++i) {
      PyObject* position = PyLong_FromSsize_t(i);
      if (position == nullptr) return nullptr;
      PyTuple_SET_ITEM(names.get(), i, position);
    }
  }
  if (!names) return nullptr;
  return translate_errors(
      [&] { return wrap(std::move(lists), std::move(names), index.fingerprint()); });
}

bool rows_of(const vantrel::index::AncestorIndex& index, PyObject* value, const char* what,
             IdLists& owned, const IdLists*& rows, Ref* names) {
  if (!is_prepared_sets(value)) {
    rows = &owned;
    return collection_rows(index, value, what, owned, names);
  }
  const PreparedObject* prepared = as_prepared(value);
  if (prepared->fingerprint != index.fingerprint() || prepared->id_bound > index.size()) {
    PyErr_Format(PyExc_ValueError,
                 "%s was prepared by an index of other content (other terms, ancestors or "
                 "information content); prepare it with this index",
                 what);
    return false;
  }
  rows = prepared->lists;
  if (names != nullptr) {
    *names = Ref(PySequence_List(prepared->names));
    if (!*names) return false;
  }
  return true;
}

bool add_prepared_sets(PyObject* module) {
  static bool ready = false;
  if (!ready) {
    PyTypeObject& type = prepared_type;
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = "vantrel_index._native.PreparedSets";
    type.tp_basicsize = sizeof(PreparedObject);
    type.tp_dealloc = dealloc;
    type.tp_repr = repr;
    type.tp_as_mapping = &mapping_methods;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc =
        "Named term collections resolved once by AncestorIndex.prepare(); immutable and "
        "picklable.";
    type.tp_methods = prepared_methods;
    type.tp_getset = prepared_getset;
    type.tp_new = refuse_construction;
    if (PyType_Ready(&type) < 0) return false;
    ready = true;
  }
  Py_INCREF(&prepared_type);
  if (PyModule_AddObject(module, "PreparedSets", reinterpret_cast<PyObject*>(&prepared_type)) < 0) {
    Py_DECREF(&prepared_type);
    return false;
  }
  return PyModule_AddFunctions(module, functions) == 0;
}

}  // namespace vantrel::py::index
