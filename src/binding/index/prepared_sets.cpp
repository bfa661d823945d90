/*
 * Resolves named term collections against an index once and keeps the id lists in an immutable
 * Python object for later calls. Preparing, slicing and unpickling all end in wrap, which takes
 * over the lists and names and computes the id bound. rows_of lets a caller accept raw or prepared
 * collections alike, and admits prepared ones only when fingerprint and bound fit the index.
 * resnik_targets_of adds derived data on first use and stores it in the object. add_prepared_sets
 * must run before any object is made, since it fills in the type.
 */
#include "binding/index/prepared_sets.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/index/batch_args.hpp"
#include "binding/index/run_released.hpp"
#include "binding/index/terms.hpp"
#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::IdLists;
using vantrel::index::TermId;

// Python allocates this struct and runs no C++ constructors or destructors for it, so the lists
// and targets are raw owning pointers that dealloc deletes.
struct PreparedObject {
  PyObject_HEAD
  IdLists* lists;
  vantrel::index::ResnikTargets* resnik;  // built on first use, or null
  PyObject* names;  // tuple, one name per list; null once the collector cleared it
  // Comes from the resolving index and travels unchanged through slices and pickles, so that
  // rows_of can compare it with the index in use.
  std::uint64_t fingerprint;
  // One past the largest id held, counted in 64 bits: a 32-bit id of
  // 0xFFFFFFFF must not wrap to a bound of 0.
  std::uint64_t id_bound;
};

PyTypeObject prepared_type;

PreparedObject* as_prepared(PyObject* self) { return reinterpret_cast<PreparedObject*>(self); }

// A new PreparedSets holding `lists` and `names` (a tuple of equal length).
PyObject* wrap(IdLists&& lists, Ref names, std::uint64_t fingerprint) {
  // Moved to the heap before the Python object is allocated: if that allocation fails, the
  // unique_ptr and the Ref free everything.
  auto owned = std::make_unique<IdLists>(std::move(lists));
  PyObject* self = prepared_type.tp_alloc(&prepared_type, 0);
  if (self == nullptr) return nullptr;
  PreparedObject* object = as_prepared(self);
  // Ids 3, 7 and 5 give a bound of 8. Without any ids it stays 0, which fits an index of any size.
  std::uint64_t bound = 0;
  for (const TermId id : owned->ids) bound = std::max<std::uint64_t>(bound, std::uint64_t{id} + 1);
  object->lists = owned.release();
  object->resnik = nullptr;
  object->names = names.release();
  object->fingerprint = fingerprint;
  object->id_bound = bound;
  return self;
}

// The names may hold objects that refer back to the PreparedSets: the
// collector must see them to free such a cycle.
int traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_prepared(self)->names);
  return 0;
}

// Py_CLEAR nulls the field before it drops the reference, so code run by that release finds null
// and names_of raises. The lists hold no Python objects and stay until dealloc.
int clear(PyObject* self) {
  Py_CLEAR(as_prepared(self)->names);
  return 0;
}

void dealloc(PyObject* self) {
  // Untracked first, so that the collector cannot traverse an object whose fields are being freed.
  PyObject_GC_UnTrack(self);
  delete as_prepared(self)->resnik;
  delete as_prepared(self)->lists;
  Py_XDECREF(as_prepared(self)->names);
  Py_TYPE(self)->tp_free(self);
}

// The names tuple; RuntimeError for an object the collector has cleared
// (reachable only from a finalizer of its own cycle).
PyObject* names_of(PyObject* self) {
  // The result is a borrowed reference; get_names adds its own before returning it to Python.
  PyObject* names = as_prepared(self)->names;
  if (names == nullptr) PyErr_SetString(PyExc_RuntimeError, "this PreparedSets was cleared");
  return names;
}

// Counts the names, which equal the lists in number. The -1 with an exception set is how the
// mapping protocol reports failure.
Py_ssize_t length(PyObject* self) {
  PyObject* names = names_of(self);
  return names == nullptr ? -1 : PyTuple_GET_SIZE(names);
}

// prepared[a:b]: the selected collections, still prepared.
PyObject* subscript(PyObject* self, PyObject* key) {
  // prepared[0] raises TypeError, while prepared[0:1] gives a PreparedSets of one collection.
  if (!PySlice_Check(key)) {
    PyErr_Format(PyExc_TypeError, "PreparedSets takes slices only, not %.200s",
                 Py_TYPE(key)->tp_name);
    return nullptr;
  }
  PreparedObject* object = as_prepared(self);
  PyObject* own_names = names_of(self);
  if (own_names == nullptr) return nullptr;
  Py_ssize_t start = 0, stop = 0, step = 0;
  if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
  // Clips the bounds to the length and returns how many items the slice selects. With 5
  // collections, [1:10:2] gives start 1, stop 5 and count 2, so i takes 1 and 3; a negative step
  // walks down the same way.
  const Py_ssize_t count = PySlice_AdjustIndices(PyTuple_GET_SIZE(own_names), &start, &stop, step);
  Ref names(PyTuple_New(count));
  if (!names) return nullptr;
  IdLists lists;
  for (Py_ssize_t k = 0, i = start; k < count; ++k, i += step) {
    PyObject* name = PyTuple_GET_ITEM(own_names, i);
    // PyTuple_GET_ITEM lends its reference and PyTuple_SET_ITEM takes one over, so the name needs
    // a reference of its own.
    Py_INCREF(name);
    PyTuple_SET_ITEM(names.get(), k, name);
    lists.push_back((*object->lists)[static_cast<std::size_t>(i)]);
  }
  // The slice has its own lists and a bound recomputed from the ids selected. Resnik targets
  // already built are not carried over, as they belong to the full set of lists.
  return wrap(std::move(lists), std::move(names), object->fingerprint);
}

PyObject* get_names(PyObject* self, void*) {
  PyObject* names = names_of(self);
  Py_XINCREF(names);
  return names;
}

PyObject* get_fingerprint(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(as_prepared(self)->fingerprint);
}

// Pickled as (names, fingerprint, list ends, ids), the arrays as bytes.
PyObject* reduce(PyObject* self, PyObject*) {
  const PreparedObject* object = as_prepared(self);
  // Checked here because names goes into Py_BuildValue below, which cannot take a null object.
  if (names_of(self) == nullptr) return nullptr;
  Ref module(PyImport_ImportModule("vantrel_index._native"));
  if (!module) return nullptr;
  // Pickle stores this function by module and name, so renaming either makes existing pickles
  // unloadable.
  Ref restore(PyObject_GetAttrString(module.get(), "_prepared_sets_from_state"));
  if (!restore) return nullptr;
  const IdLists& lists = *object->lists;
  // Both arrays are written as they lie in memory. The lists {2, 5} and {3} have ends 2, 3 and ids
  // 2, 5, 3, hence 16 and 12 bytes. Resnik targets are left out and built again on first use after
  // loading.
  Ref ends(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(lists.ends.data()),
                                     static_cast<Py_ssize_t>(lists.ends.size() * sizeof(std::uint64_t))));
  Ref ids(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(lists.ids.data()),
                                    static_cast<Py_ssize_t>(lists.ids.size() * sizeof(TermId))));
  if (!ends || !ids) return nullptr;
  return Py_BuildValue("(O(OKOO))", restore.get(), object->names,
                       static_cast<unsigned long long>(object->fingerprint), ends.get(), ids.get());
}

PyObject* repr(PyObject* self) {
  const Py_ssize_t count = length(self);
  if (count < 0) return nullptr;
  return PyUnicode_FromFormat("<PreparedSets of %zd collections>", count);
}

// _prepared_sets_from_state(names, fingerprint, ends, ids): a pickled
// PreparedSets, checked in one pass before anything uses it: one end per
// name, the ends ascending up to the ids' count, each list ascending and
// distinct. Ids are compared with the index at use (rows_of), as 64-bit
// values.
PyObject* from_state(PyObject*, PyObject* args) {
  PyObject* names = nullptr;
  unsigned long long fingerprint = 0;
  Py_buffer ends{};
  Py_buffer ids{};
  if (!PyArg_ParseTuple(args, "O!Ky*y*:_prepared_sets_from_state", &PyTuple_Type, &names,
                        &fingerprint, &ends, &ids))
    return nullptr;
  // Gives both buffers back on every return below, the error returns included. It is set up only
  // after parsing succeeded; when parsing fails, PyArg_ParseTuple itself releases what it had
  // acquired.
  struct Release {
    Py_buffer* a;
    Py_buffer* b;
    ~Release() {
      PyBuffer_Release(a);
      PyBuffer_Release(b);
    }
  } release{&ends, &ids};
  const auto bad = [](const char* why) -> PyObject* {
    PyErr_Format(PyExc_ValueError, "malformed PreparedSets state: %s", why);
    return nullptr;
  };
  if (ends.len < 0 || ids.len < 0 || ends.len % sizeof(std::uint64_t) != 0 ||
      ids.len % sizeof(TermId) != 0)
    return bad("the arrays are not whole 64-bit ends and 32-bit ids");
  const std::size_t list_count = static_cast<std::size_t>(ends.len) / sizeof(std::uint64_t);
  const std::size_t id_count = static_cast<std::size_t>(ids.len) / sizeof(TermId);
  if (list_count != static_cast<std::size_t>(PyTuple_GET_SIZE(names)))
    return bad("not one list per name");
  // The bytes are copied into aligned vectors of our own, since the buffers go back on return; the
  // checks below read these copies. Empty arrays skip memcpy, whose pointers must not be null.
  IdLists lists;
  lists.ends.resize(list_count);
  lists.ids.resize(id_count);
  if (list_count != 0) std::memcpy(lists.ends.data(), ends.buf, static_cast<std::size_t>(ends.len));
  if (id_count != 0) std::memcpy(lists.ids.data(), ids.buf, static_cast<std::size_t>(ids.len));
  std::uint64_t begin = 0;
  // With ends 2, 3 and ids 2, 5, 3, the first list compares 5 with 2; the second starts at
  // position 2 and has nothing to compare, so 3 after 5 is fine. An empty list has end equal to
  // begin and passes.
  for (const std::uint64_t end : lists.ends) {
    // Must come before the inner loop, because the bound on end keeps ids[k] inside the array.
    if (end < begin || end > id_count) return bad("list ends out of order or out of range");
    for (std::uint64_t k = begin + 1; k < end; ++k)
      if (lists.ids[k] <= lists.ids[k - 1]) return bad("a list is not ascending and distinct");
    begin = end;
  }
  // With no lists begin is still 0, so any ids at all are refused.
  if (begin != id_count) return bad("ids after the last list");
  return wrap(std::move(lists), Ref::borrow(names), fingerprint);
}

PyMethodDef prepared_methods[] = {
    {"__reduce__", reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Null setters make both attributes read-only.
PyGetSetDef prepared_getset[] = {
    {"names", get_names, nullptr,
     "The collections' names, in order: a mapping's keys, or positions.", nullptr},
    {"fingerprint", get_fingerprint, nullptr,
     "The content fingerprint of the index the collections were resolved by.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The null third slot leaves item assignment and deletion unsupported, which keeps the object
// immutable.
PyMappingMethods mapping_methods = {length, subscript, nullptr};

// Declared ahead because the function table needs its address, while the body relies on prepare_as
// further down.
PyObject* prepare_named(PyObject*, PyObject* args);

PyMethodDef functions[] = {
    {"_prepared_sets_from_state", from_state, METH_VARARGS, nullptr},
    {"_prepare", prepare_named, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Serves as tp_new, so calling the type from Python raises. wrap is not affected, as it calls
// tp_alloc directly.
PyObject* refuse_construction(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "PreparedSets are made by AncestorIndex.prepare()");
  return nullptr;
}

}  // namespace

// An exact type comparison is enough: the type lacks Py_TPFLAGS_BASETYPE, so it cannot be
// subclassed.
bool is_prepared_sets(PyObject* value) { return Py_TYPE(value) == &prepared_type; }

// Null without an exception means that value is not a PreparedSets; null with one means that the
// build failed. The result belongs to the prepared object and lives as long as it does. Stored
// targets are returned without looking at index, so pass only an index that rows_of accepts for
// this value.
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
  // translate_errors passes on a PyObject pointer, so None stands for success here and is dropped
  // again below.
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
  // Stored targets are never replaced, because a pointer to them may already be in another
  // caller's hands.
  if (prepared->resnik == nullptr) prepared->resnik = targets.release();
  return prepared->resnik;
}

namespace {

// The collections of `sets` resolved by the index `self`, named
// `what`[key] in errors.
PyObject* prepare_as(PyObject* self, PyObject* sets, const char* what) {
  const vantrel::index::AncestorIndex& index = *core_index(self);
  if (is_prepared_sets(sets)) {
    PyErr_Format(PyExc_TypeError,
                 "%s must be a sequence of term collections or a mapping to them, not "
                 "PreparedSets",
                 what);
    return nullptr;
  }
  // Read as every batch call reads its collections: a mapping in its own
  // order, errors naming the collection.
  IdLists lists;
  // Stays empty unless sets is a mapping. A mapping with keys "a" and "b" yields the names ("a",
  // "b"), a list of three collections (0, 1, 2).
  Ref keys;
  if (!collection_rows(index, sets, what, lists, &keys)) return nullptr;
  Ref names;
  if (keys) {
    names = Ref(PyList_AsTuple(keys.get()));
  } else {
    const auto count = static_cast<Py_ssize_t>(lists.size());
    names = Ref(PyTuple_New(count));
    // Testing names in the loop condition lets a failed PyTuple_New fall through to the shared
    // check below.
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

// _prepare(index, sets, what): index.prepare(sets) with errors naming the
// collections `what`, for the Python layers that prepare an argument.
PyObject* prepare_named(PyObject*, PyObject* args) {
  PyObject* index = nullptr;
  PyObject* sets = nullptr;
  const char* what = nullptr;
  PyObject* obsolete_arg = nullptr;
  // O! checks the type of index, which prepare_as relies on when it takes out the core index.
  // obsolete_arg stays null when omitted.
  if (!PyArg_ParseTuple(args, "O!Os|O:_prepare", index_type(), &index, &sets, &what,
                        &obsolete_arg))
    return nullptr;
  // Opened before the collections are resolved and asked to warn only after that worked. If warn()
  // fails, the Ref drops the finished object and the call fails.
  ObsoleteScope obsolete;
  if (!obsolete.parse(obsolete_arg)) return nullptr;
  Ref prepared(prepare_as(index, sets, what));
  if (!prepared || !obsolete.warn()) return nullptr;
  return prepared.release();
}

}  // namespace

PyObject* prepare_sets(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"sets", "obsolete"};
  static constexpr Signature kSignature{"prepare", kParams, 2, 1, 1};
  // Filled in the order of kParams: slots[0] is sets, slots[1] is obsolete.
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  ObsoleteScope obsolete;
  if (!obsolete.parse(slots[1])) return nullptr;
  Ref prepared(prepare_as(self, slots[0], "sets"));
  if (!prepared || !obsolete.warn()) return nullptr;
  return prepared.release();
}

// For raw collections rows points to owned; for prepared ones owned stays untouched and rows
// points into value, which must then outlive its use. names may be null when the caller has no
// need of them.
bool rows_of(const vantrel::index::AncestorIndex& index, PyObject* value, const char* what,
             IdLists& owned, const IdLists*& rows, Ref* names) {
  if (!is_prepared_sets(value)) {
    rows = &owned;
    return collection_rows(index, value, what, owned, names);
  }
  const PreparedObject* prepared = as_prepared(value);
  // The fingerprint alone does not bound the ids, since an unpickled object brings both from its
  // state. A largest id of 7 gives a bound of 8 and so needs an index of at least 8 terms.
  if (prepared->fingerprint != index.fingerprint() || prepared->id_bound > index.size()) {
    PyErr_Format(PyExc_ValueError,
                 "%s was prepared by an index of other content (other terms, ancestors or "
                 "information content); prepare it with this index",
                 what);
    return false;
  }
  rows = prepared->lists;
  // Handed out as a new list, the form collection_rows uses for keys. Positions count as names
  // here, so a prepared sequence yields 0, 1, 2 and so on.
  if (names != nullptr) {
    PyObject* own_names = names_of(value);
    if (own_names == nullptr) return false;
    *names = Ref(PySequence_List(own_names));
    if (!*names) return false;
  }
  return true;
}

bool add_prepared_sets(PyObject* module) {
  // The type is static and shared by the process, so a repeated module initialisation skips the
  // set-up and only adds the type to the new module.
  static bool ready = false;
  if (!ready) {
    PyTypeObject& type = prepared_type;
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = "vantrel_index._native.PreparedSets";
    type.tp_basicsize = sizeof(PreparedObject);
    type.tp_dealloc = dealloc;
    type.tp_repr = repr;
    type.tp_as_mapping = &mapping_methods;
    // Py_TPFLAGS_HAVE_GC goes together with tp_traverse, tp_clear and PyObject_GC_Del: instances
    // carry a collector header that a plain free would not account for.
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    type.tp_traverse = traverse;
    type.tp_clear = clear;
    type.tp_free = PyObject_GC_Del;
    type.tp_doc =
        "Named term collections resolved once by AncestorIndex.prepare(); immutable and "
        "picklable.";
    type.tp_methods = prepared_methods;
    type.tp_getset = prepared_getset;
    type.tp_new = refuse_construction;
    if (PyType_Ready(&type) < 0) return false;
    ready = true;
  }
  // PyModule_AddObject takes over a reference only on success, so one is added for it here and
  // given back on failure.
  Py_INCREF(&prepared_type);
  if (PyModule_AddObject(module, "PreparedSets", reinterpret_cast<PyObject*>(&prepared_type)) < 0) {
    Py_DECREF(&prepared_type);
    return false;
  }
  return PyModule_AddFunctions(module, functions) == 0;
}

}  // namespace vantrel::py::index
