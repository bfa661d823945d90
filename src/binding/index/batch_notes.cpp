// The rankings' notes on rows ranked elsewhere (the p-value paths, which
// rank a row of scores with _ranked_positions): _conflict_counts, each
// target's terms that a query's excluded phenotypes rule out, and
// _row_notes, the conflicting terms and best-match evidence of chosen rows.
// Both are the core's (ExcludedTerms, match_evidence), as top_matches'
// notes are.
#include <vector>

#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/prepared_sets.hpp"
#include "binding/index/ranking_notes.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {

using vantrel::index::AncestorIndex;
using vantrel::index::IdLists;
using vantrel::index::TermId;

// Both arguments are required. No targets give an empty bytes object, not an error.
PyObject* batch__conflict_counts(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"targets", "excluded"};
  static constexpr Signature kSignature{"_conflict_counts", kParams, 2, 2};
  PyObject* slots[2];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  IdLists owned;
  const IdLists* targets = nullptr;
  vantrel::index::ExcludedTerms ruled_out;
  // The lists are read through the pointer that rows_of sets. It may refer to owned, so owned has
  // to live until the last use of targets.
  if (!rows_of(index, slots[0], "targets", owned, targets) ||
      !read_excluded(index, slots[1], ruled_out))
    return nullptr;
  // Native-endian uint32 counts, one per target, for numpy.frombuffer.
  Ref result(PyBytes_FromStringAndSize(
      nullptr, static_cast<Py_ssize_t>(targets->size() * sizeof(std::uint32_t))));
  if (!result) return nullptr;
  // Writing into a bytes object is allowed here because it was just created and no other code
  // holds a reference to it yet. Filling it in place avoids a second copy of the counts.
  auto* counts = reinterpret_cast<std::uint32_t*>(PyBytes_AS_STRING(result.get()));
  for (std::size_t t = 0; t < targets->size(); ++t) counts[t] = ruled_out.count((*targets)[t]);
  return result.release();
}

// Finds the evidence for the chosen rows in one core call, then walks those rows again to list
// their conflicting terms and pair the two.
PyObject* batch__row_notes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"query", "targets", "positions", "measure",
                                                 "excluded"};
  static constexpr Signature kSignature{"_row_notes", kParams, 5, 5};
  PyObject* slots[5];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  // The measure is settled before terms are read, so an unsuitable measure is reported ahead of a
  // bad term.
  if (!parse_measure_for(index, slots[3], vantrel::index::MeasureScope::kCollections, measure) ||
      !check_evidence_measure(measure))
    return nullptr;
  std::vector<TermId> query;
  IdLists owned;
  const IdLists* targets = nullptr;
  vantrel::index::ExcludedTerms ruled_out;
  if (!collection_ids(index, slots[0], "query", query) ||
      !rows_of(index, slots[1], "targets", owned, targets) ||
      !read_excluded(index, slots[4], ruled_out))
    return nullptr;
  Ref items(PySequence_Fast(slots[2], "positions must be a sequence of ints"));
  if (!items) return nullptr;
  std::vector<std::uint32_t> chosen;
  // The size and the item array are read afresh on each turn, because converting an item can run
  // its __index__, which is Python code that may change the list.
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    const Py_ssize_t position = PyNumber_AsSsize_t(PySequence_Fast_ITEMS(items.get())[k],
                                                    PyExc_OverflowError);
    // -1 is both a possible value and the error mark, so the pending exception tells them apart. A
    // number too large for Py_ssize_t raises OverflowError instead of being clipped.
    if (position == -1 && PyErr_Occurred()) return nullptr;
    // Negative positions do not count from the end. With four targets, 0 to 3 pass, while -1 and 4
    // raise IndexError.
    if (position < 0 || static_cast<std::size_t>(position) >= targets->size()) {
      PyErr_Format(PyExc_IndexError, "position %zd is no target", position);
      return nullptr;
    }
    chosen.push_back(static_cast<std::uint32_t>(position));
  }
  return translate_errors([&]() -> PyObject* {
    std::vector<std::vector<vantrel::index::MatchEvidence>> evidence;
    // evidence is indexed by place in chosen, not by target: for positions [7, 2], evidence[0]
    // belongs to target 7.
    vantrel::index::match_evidence(index, measure, query, *targets, chosen, evidence);
    Ref result(PyList_New(static_cast<Py_ssize_t>(chosen.size())));
    if (!result) return nullptr;
    std::vector<TermId> conflicts;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      conflicts.clear();
      ruled_out.list((*targets)[chosen[k]], conflicts);
      Ref ids(term_tuple(index, conflicts));
      // When the first tuple failed, the second is not built, so no further Python work runs with
      // an exception pending, and the one test of found covers both failures.
      Ref found(ids ? evidence_tuple(index, evidence[k]) : nullptr);
      if (!found) return nullptr;
      // PyTuple_Pack takes its own references, so ids and found still release theirs. The list
      // takes over the new tuple. A null stored on failure does no harm, since a list may be freed
      // with empty slots.
      PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(k),
                      PyTuple_Pack(2, ids.get(), found.get()));
      if (PyList_GET_ITEM(result.get(), static_cast<Py_ssize_t>(k)) == nullptr) return nullptr;
    }
    return result.release();
  });
}

}  // namespace vantrel::py::index
