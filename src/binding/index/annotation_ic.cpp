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

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::AnnotationCorpus;
using vantrel::index::Resolution;
using vantrel::index::TermId;

// Reads one item's terms into the corpus as ids.
bool read_item(const AncestorIndex& index, PyObject* item, PyObject* terms, bool skip_unknown,
               AnnotationCorpus& corpus, std::vector<TermId>& ids) {
  ids.clear();
  auto describe = [item] { return Ref(PyUnicode_FromFormat("the annotations of %R", item)); };
  const bool read = for_each_member(terms, describe, [&](PyObject* term) {
    std::string_view text;
    if (!PyUnicode_Check(term)) {
      PyErr_Format(PyExc_TypeError, "the annotations of %R must be str, not %.200s (%R)", item,
                   Py_TYPE(term)->tp_name, term);
      return false;
    }
    if (!term_text(term, "a term", text)) return false;
    const Resolution found = index.resolve(text);
    switch (found.kind) {
      case Resolution::Kind::kUnknown:
        if (!skip_unknown) {
          Ref message(PyUnicode_FromFormat("unknown term %R in the annotations of %R", term, item));
          if (message) PyErr_SetObject(PyExc_KeyError, message.get());
          return false;
        }
        ++corpus.report.skipped;
        corpus.report.skipped_terms.emplace_back(text);
        break;
      case Resolution::Kind::kMapped:
        ++corpus.report.mapped;
        [[fallthrough]];
      case Resolution::Kind::kTerm:
        ids.insert(ids.end(), found.ids.begin(), found.ids.end());
        break;
    }
    return true;
  });
  if (!read) return false;
  corpus.items.push_back(ids);
  return true;
}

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
  static constexpr std::string_view kParams[] = {"annotations", "unknown"};
  static constexpr Signature kSignature{"with_annotation_ic", kParams, 2, 1};
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const std::optional<bool> skip_unknown = skip_unknown_argument(slots[1]);
  if (!skip_unknown) return nullptr;
  const AncestorIndex& index = *core_index(self);
  return translate_errors([&]() -> PyObject* {
    AnnotationCorpus corpus;
    std::vector<TermId> ids;
    StopPoll poll = held_lock_poll();
    if (!for_each_entry(slots[0], "annotations", [&](PyObject* item, PyObject* terms) {
          poll.tick(ids.size() + 1);
          return read_item(index, item, terms, *skip_unknown, corpus, ids);
        }))
      return nullptr;
    std::optional<AncestorIndex> result;
    {
      GilReleased released;
      result.emplace(index.with_annotation_ic(std::move(corpus)));
    }
    return wrap_index(Py_TYPE(self), std::move(*result));
  });
}

}  // namespace vantrel::py::index
