// AncestorIndex._top_matches: each query's best targets, kept while the
// scores are computed (the public method and its checks are in _index.py).
#include <cmath>
#include <optional>
#include <vector>

#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/run_released.hpp"
#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/prepared_sets.hpp"
#include "binding/index/ranking_args.hpp"
#include "core/sets/top_matches.hpp"

namespace vantrel::py::index {
namespace {

// A sequence of ints as 64-bit values; TypeError naming `what` otherwise.
template <class Int>
bool int_list(PyObject* value, const char* what, std::vector<Int>& out) {
  Ref list(PySequence_Fast(value, what));
  if (!list) return false;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(list.get());
  out.resize(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    const long long number = PyLong_AsLongLong(PySequence_Fast_GET_ITEM(list.get(), i));
    if (number == -1 && PyErr_Occurred()) return false;
    out[static_cast<std::size_t>(i)] = static_cast<Int>(number);
  }
  return true;
}

}  // namespace

PyObject* batch__top_matches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"queries", "targets",   "measure",  "method",
                                                 "top",     "min_score", "tie_ranks", "excluded",
                                                 "threads"};
  static constexpr Signature kSignature{"_top_matches", kParams, 9, 9};
  PyObject* slots[9];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  PyObject* queries = slots[0];
  PyObject* targets = slots[1];
  PyObject* measure_arg = slots[2];
  PyObject* method_arg = slots[3];
  PyObject* min_score_arg = slots[5];
  PyObject* tie_ranks_arg = slots[6];
  PyObject* excluded_arg = slots[7];
  PyObject* threads_arg = slots[8];
  const vantrel::index::AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  vantrel::index::Method method;
  unsigned threads = 1;
  // `top` and `min_score` read as rank reads them: None keeps every
  // target, and any larger int than the targets means the same.
  std::size_t top = 0;
  std::optional<double> min_score;
  if (!parse_set_choices(index, measure_arg, method_arg, measure, method) ||
      !parse_top(slots[4], top) || !parse_min_score(min_score_arg, min_score) ||
      !parse_threads(threads_arg, threads))
    return nullptr;
  vantrel::index::TopMatchRule rule;
  if (top != static_cast<std::size_t>(-1)) rule.top = top;
  if (min_score) rule.min_score = *min_score;
  std::vector<std::uint64_t> tie_ranks;
  std::vector<std::int64_t> excluded;
  if (!int_list(tie_ranks_arg, "tie_ranks must be a sequence of int", tie_ranks) ||
      (excluded_arg != Py_None &&
       !int_list(excluded_arg, "excluded must be a sequence of int", excluded)))
    return nullptr;

  vantrel::index::IdLists owned_queries;
  vantrel::index::IdLists owned_targets;
  const vantrel::index::IdLists* query_rows = nullptr;
  const vantrel::index::IdLists* target_rows = nullptr;
  if (!rows_of(index, queries, "queries", owned_queries, query_rows) ||
      !rows_of(index, targets, "targets", owned_targets, target_rows))
    return nullptr;
  if (tie_ranks.size() != target_rows->size()) {
    PyErr_SetString(PyExc_ValueError, "tie_ranks must hold one rank per target");
    return nullptr;
  }
  rule.tie_rank = tie_ranks;
  rule.excluded = excluded;
  const vantrel::index::ResnikTargets* prebuilt = nullptr;
  if (vantrel::index::has_resnik_best_matches(measure, method) && is_prepared_sets(targets)) {
    prebuilt = resnik_targets_of(targets, index, threads);
    if (prebuilt == nullptr) return nullptr;
  }

  return translate_errors([&]() -> PyObject* {
    std::vector<vantrel::index::TopMatch> matches;
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      return vantrel::index::top_matches(index, measure, method, *query_rows, *target_rows, rule,
                                         matches, run, vantrel::index::kTopMatchBlockCells,
                                         prebuilt);
    });
    if (!finished) return nullptr;
    Ref result(PyList_New(static_cast<Py_ssize_t>(matches.size())));
    if (!result) return nullptr;
    for (std::size_t k = 0; k < matches.size(); ++k) {
      PyObject* row = Py_BuildValue("(IId)", matches[k].query, matches[k].target, matches[k].score);
      if (row == nullptr) return nullptr;
      PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(k), row);
    }
    return result.release();
  });
}

}  // namespace vantrel::py::index
