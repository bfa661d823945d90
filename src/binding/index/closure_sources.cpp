/*
 * Builds an index of the caller's class from nested mappings, from rows of three strs or from
 * serialized bytes. The first two share one path: build checks the class and the predicate
 * selection, makes a collector, lets the reader feed it and hands the finished input to make_index
 * once the reader has returned true. A reader that fails halfway leaves just the collector to
 * drop. Bytes are decoded with the interpreter lock released and wrapped after it is held again.
 */
#include "binding/index/closure_sources.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/common/stop_polls.hpp"
#include "binding/index/containers.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"
#include "core/index/index_codec.hpp"
#include "core/sources/ontology_files.hpp"
#include "core/sources/triple_collector.hpp"
#include "core/base/types.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::ClosureInput;

using vantrel::sources::TripleCollector;

// Accepts the base class itself as well as its subclasses. `out` is borrowed from the argument.
// The type check comes first because the cast is valid for type objects alone.
bool builder_class(PyObject* object, PyTypeObject*& out) {
  if (!PyType_Check(object) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(object),
                                                 index_type())) {
    PyErr_SetString(PyExc_TypeError, "expected a subclass of AncestorIndexBase");
    return false;
  }
  out = reinterpret_cast<PyTypeObject*>(object);
  return true;
}

// None selects every predicate; any other collection of str, its members.
bool predicate_selection(PyObject* object, std::optional<TermSet>& out) {
  // `out` left empty stands for no filter. An empty collection is different: it stores a set
  // without members.
  if (object == Py_None) return true;
  // Collected in a local and moved out at the end, so a bad member leaves `out` as it was.
  TermSet selection;
  if (!for_each_member(object, described_as("predicates"), [&](PyObject* item) {
        std::string_view text;
        if (!term_text(item, "every predicate", text)) return false;
        selection.emplace(text);
        return true;
      }))
    return false;
  out = std::move(selection);
  return true;
}

bool read_closure_table(PyObject* table, TripleCollector& collector) {
  // One tick per subject lets a long table be interrupted while the lock stays held.
  StopPoll poll = held_lock_poll();
  return for_each_entry(table, "the closure table", [&](PyObject* subject, PyObject* relations) {
    poll.tick();
    std::string_view subject_text;
    if (!PyUnicode_Check(subject)) {
      PyErr_Format(PyExc_TypeError, "closure table keys must be str, not %.200s (key %R)",
                   Py_TYPE(subject)->tp_name, subject);
      return false;
    }
    if (!term_text(subject, "a closure table key", subject_text)) return false;
    // The subject reaches the collector before its relations are looked at, so one with an empty
    // mapping is passed on too.
    const std::uint32_t position = collector.subject(subject_text);
    if (!is_mapping(relations)) {
      PyErr_Format(PyExc_TypeError,
                   "the closure table entry of %R must be a mapping of predicates to terms, "
                   "not %.200s",
                   subject, Py_TYPE(relations)->tp_name);
      return false;
    }
    return for_each_entry(relations, "a closure table entry", [&](PyObject* predicate,
                                                                  PyObject* objects) {
      std::string_view predicate_text;
      if (!PyUnicode_Check(predicate)) {
        PyErr_Format(PyExc_TypeError, "predicates of %R must be str, not %.200s (%R)", subject,
                     Py_TYPE(predicate)->tp_name, predicate);
        return false;
      }
      if (!term_text(predicate, "a predicate", predicate_text)) return false;
      // Empty for a predicate outside the selection. Its terms are still walked and checked, so a
      // wrong type there fails the call, but they are not added.
      const std::optional<std::uint32_t> selected = collector.predicate(predicate_text);
      // Building this text formats two objects, so it is left to a function that for_each_member
      // calls just when it has an error to report.
      auto describe = [&] {
        return Ref(PyUnicode_FromFormat("the terms of %R under %R", subject, predicate));
      };
      return for_each_member(objects, describe, [&](PyObject* object) {
        std::string_view object_text;
        if (!PyUnicode_Check(object)) {
          PyErr_Format(PyExc_TypeError, "the terms of %R under %R must be str, not %.200s (%R)",
                       subject, predicate, Py_TYPE(object)->tp_name, object);
          return false;
        }
        if (!term_text(object, "a term", object_text)) return false;
        if (selected) collector.add(position, *selected, object_text);
        return true;
      });
    });
  });
}

bool read_triples(PyObject* triples, TripleCollector& collector) {
  // Zero-based number of the current triple, used in messages. It grows after a triple has been
  // taken in full, so a failing one is reported under its own number.
  Py_ssize_t row = 0;
  // Ctrl-C runs a handler (Python code) at the poll. A list or tuple read in
  // place is reread at every step and the member is held first, so that is
  // safe; a set's table read in place could be changed under the reading,
  // so a set of triples is read without polling.
  StopPoll poll = PyAnySet_Check(triples) ? StopPoll() : held_lock_poll();
  return for_each_member(triples, described_as("triples"), [&](PyObject* item) {
    const Ref held = Ref::borrow(item);
    poll.tick();
    if (!PyTuple_Check(item) && !PyList_Check(item)) {
      PyErr_Format(PyExc_TypeError,
                   "triple %zd must be a (subject, predicate, object) tuple, not %.200s", row,
                   Py_TYPE(item)->tp_name);
      return false;
    }
    // Fixes the three fields for the rest of the visit even if the item is a list, and holds their
    // strs while the views in `text` are in use.
    Ref fields(PySequence_Tuple(item));
    if (!fields) return false;
    if (PyTuple_GET_SIZE(fields.get()) != 3) {
      PyErr_Format(PyExc_ValueError, "triple %zd has %zd items, not 3: %R", row,
                   PyTuple_GET_SIZE(fields.get()), item);
      return false;
    }
    static const char* const kRoles[] = {"subject", "predicate", "object"};
    std::string_view text[3];
    for (int k = 0; k < 3; ++k) {
      PyObject* field = PyTuple_GET_ITEM(fields.get(), k);
      if (!PyUnicode_Check(field)) {
        PyErr_Format(PyExc_TypeError, "the %s of triple %zd must be str, not %.200s (%R)",
                     kRoles[k], row, Py_TYPE(field)->tp_name, field);
        return false;
      }
      if (!term_text(field, kRoles[k], text[k])) return false;
    }
    // The subject is passed on whether or not the predicate is selected, as in the closure table;
    // just the triple itself depends on the selection.
    const std::uint32_t subject = collector.subject(text[0]);
    if (const auto predicate = collector.predicate(text[1]))
      collector.add(subject, *predicate, text[2]);
    ++row;
    return true;
  });
}

template <class Read>
PyObject* build(const char* name, PyObject* const* args, Py_ssize_t nargs, Read&& read) {
  // The arguments are the class, the source and the predicates. The selection is read before the
  // source because the collector needs it from the start.
  if (!expect_positional(name, nargs, 3)) return nullptr;
  PyTypeObject* cls = nullptr;
  if (!builder_class(args[0], cls)) return nullptr;
  std::optional<TermSet> selection;
  if (!predicate_selection(args[2], selection)) return nullptr;
  return translate_errors([&]() -> PyObject* {
    TripleCollector collector(std::move(selection));
    if (!read(args[1], collector)) return nullptr;
    // finish() is called on an rvalue: it uses the collector up, and nothing may be added
    // afterwards.
    return make_index(cls, std::move(collector).finish());
  });
}

}  // namespace

PyObject* from_closure_table(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return build("_from_closure_table", args, nargs, read_closure_table);
}

PyObject* from_triples(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return build("_from_triples", args, nargs, read_triples);
}

PyObject* from_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_from_bytes", nargs, 2)) return nullptr;
  PyTypeObject* cls = nullptr;
  if (!builder_class(args[0], cls)) return nullptr;
  if (!PyBytes_Check(args[1])) {
    PyErr_Format(PyExc_TypeError, "index data must be bytes, not %.200s",
                 Py_TYPE(args[1])->tp_name);
    return nullptr;
  }
  // A view, not a copy. Bytes objects do not change and the caller holds this one for the whole
  // call, so it can be read without the lock.
  const std::string_view bytes(PyBytes_AS_STRING(args[1]),
                               static_cast<std::size_t>(PyBytes_GET_SIZE(args[1])));
  return translate_errors([&]() -> PyObject* {
    // Declared outside the inner scope so that the index outlives it; optional, because there is
    // nothing to put in it until the decoding is done.
    std::optional<vantrel::index::AncestorIndex> index;
    {
      // Leaving the scope takes the lock back, also when decoding throws, so translate_errors can
      // set the Python exception and wrap_index can make its object.
      GilReleased released;
      index.emplace(vantrel::index::decode_index(bytes));
    }
    return wrap_index(cls, std::move(*index));
  });
}

}  // namespace vantrel::py::index
