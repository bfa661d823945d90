/*
 * Turns a Python mapping of items to terms into a corpus of term ids and has the core build a new
 * index from it. The options are parsed first, then one builder takes in the annotations item by
 * item while the GIL is held. The core computation runs with the GIL released, and its result is
 * wrapped as an object of self's type.
 */
#include "binding/index/annotation_ic.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/common/stop_polls.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/containers.hpp"
#include "binding/index/terms.hpp"
#include "core/index/annotation_corpus.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::CorpusBuilder;

// Reads one item's terms into the corpus; the core resolves them.
bool read_item(PyObject* item, PyObject* terms, CorpusBuilder& corpus) {
  auto describe = [item] { return Ref(PyUnicode_FromFormat("the annotations of %R", item)); };
  const bool read = for_each_member(terms, describe, [&](PyObject* term) {
    std::string_view text;
    if (!PyUnicode_Check(term)) {
      PyErr_Format(PyExc_TypeError, "the annotations of %R must be str, not %.200s (%R)", item,
                   Py_TYPE(term)->tp_name, term);
      return false;
    }
    if (!term_text(term, "a term", text)) return false;
    if (corpus.add(text)) return true;
    // If formatting the message fails, that failure's own exception stays set, so false comes with
    // an exception either way.
    Ref message(PyUnicode_FromFormat("unknown term %R in the annotations of %R", term, item));
    if (message) PyErr_SetObject(PyExc_KeyError, message.get());
    return false;
  });
  if (!read) return false;
  // Reached only after the item's last term was read; an error above fails the whole call, so no
  // half-read item goes to the core.
  corpus.end_item();
  return true;
}

// An empty optional means an exception is set, so callers test it before its value. The match is
// exact: 'Skip' or None is a ValueError.
std::optional<bool> skip_unknown_argument(PyObject* unknown) {
  if (unknown == nullptr) return false;
  if (PyUnicode_Check(unknown)) {
    if (PyUnicode_CompareWithASCIIString(unknown, "raise") == 0) return false;
    if (PyUnicode_CompareWithASCIIString(unknown, "skip") == 0) return true;
  }
  PyErr_Format(PyExc_ValueError, "unknown must be 'raise' or 'skip', not %R", unknown);
  return std::nullopt;
}

}  // namespace

PyObject* with_annotation_ic(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"annotations", "unknown", "per_namespace"};
  static constexpr Signature kSignature{"with_annotation_ic", kParams, 3, 1};
  PyObject* slots[3];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const std::optional<bool> skip_unknown = skip_unknown_argument(slots[1]);
  if (!skip_unknown) return nullptr;
  const bool per_namespace = slots[2] == Py_True;
  if (slots[2] != nullptr && !PyBool_Check(slots[2])) {
    PyErr_Format(PyExc_TypeError, "per_namespace must be a bool, not %.200s",
                 Py_TYPE(slots[2])->tp_name);
    return nullptr;
  }
  const AncestorIndex& index = *core_index(self);
  return translate_errors([&]() -> PyObject* {
    CorpusBuilder corpus(index, *skip_unknown);
    StopPoll poll = held_lock_poll();
    std::size_t counted = 0;  // ids by the items before, each a unit of work
    if (!for_each_entry(slots[0], "annotations", [&](PyObject* item, PyObject* terms) {
          // Charges the previous item's ids plus one for this item: after an item that added 5 ids
          // the tick is 6, and the first tick is 1.
          poll.tick(corpus.ids_added() - counted + 1);
          counted = corpus.ids_added();
          return read_item(item, terms, corpus);
        }))
      return nullptr;
    std::optional<AncestorIndex> result;
    {
      // The inner block takes the GIL back before wrap_index, which makes a Python object.
      GilReleased released;
      result.emplace(index.with_annotation_ic(corpus.take(), per_namespace));
    }
    return wrap_index(Py_TYPE(self), std::move(*result));
  });
}

}  // namespace vantrel::py::index
