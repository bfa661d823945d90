// AncestorIndex.rank: one collection against named collections, best first.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/run_released.hpp"
#include "core/sets/batch_sets.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/prepared_sets.hpp"
#include "binding/index/ranking_args.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {
namespace {

// The ranking as a list: targets by score, best first, NaN last; names in
// Python's order within a tie (sorted by the interpreter, so any names that
// compare work, and names that do not raise TypeError).
PyObject* ranked_list(PyObject* names, const std::vector<double>& scores, std::size_t top,
                      std::optional<double> min_score) {
  std::vector<std::size_t> order;
  order.reserve(scores.size());
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (!min_score || scores[i] >= *min_score) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool a_nan = std::isnan(scores[a]);
    const bool b_nan = std::isnan(scores[b]);
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && scores[a] != scores[b]) return scores[a] > scores[b];
    return a < b;
  });
  Ref result(PyList_New(0));
  if (!result) return nullptr;
  auto same_score = [&](std::size_t a, std::size_t b) {
    return scores[a] == scores[b] || (std::isnan(scores[a]) && std::isnan(scores[b]));
  };
  for (std::size_t begin = 0; begin < order.size() && static_cast<std::size_t>(PyList_GET_SIZE(result.get())) < top;) {
    std::size_t end = begin + 1;
    while (end < order.size() && same_score(order[begin], order[end])) ++end;
    Ref tied(PyList_New(static_cast<Py_ssize_t>(end - begin)));
    if (!tied) return nullptr;
    for (std::size_t k = begin; k < end; ++k) {
      PyObject* name = PyList_GET_ITEM(names, static_cast<Py_ssize_t>(order[k]));
      Py_INCREF(name);
      PyList_SET_ITEM(tied.get(), static_cast<Py_ssize_t>(k - begin), name);
    }
    if (end - begin > 1 && PyList_Sort(tied.get()) < 0) return nullptr;
    Ref score(PyFloat_FromDouble(scores[order[begin]]));
    if (!score) return nullptr;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(tied.get()); ++k) {
      if (static_cast<std::size_t>(PyList_GET_SIZE(result.get())) >= top) break;
      Ref pair(PyTuple_Pack(2, PyList_GET_ITEM(tied.get(), k), score.get()));
      if (!pair || PyList_Append(result.get(), pair.get()) < 0) return nullptr;
    }
    begin = end;
  }
  return result.release();
}

}  // namespace

PyObject* batch_rank(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"query", "targets",   "measure", "method",
                                                 "top",   "min_score", "threads"};
  static constexpr Signature kSignature{"rank", kParams, 7, 2, 1};
  PyObject* slots[7];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  PyObject* query = slots[0];
  PyObject* targets = slots[1];
  PyObject* measure_arg = slots[2];
  PyObject* method_arg = slots[3];
  PyObject* top_arg = slots[4] != nullptr ? slots[4] : Py_None;
  PyObject* min_score_arg = slots[5] != nullptr ? slots[5] : Py_None;
  PyObject* threads_arg = slots[6] != nullptr ? slots[6] : Py_None;
  const vantrel::index::AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  vantrel::index::Method method;
  unsigned threads = 1;
  std::size_t top = 0;
  std::optional<double> min_score;
  if (!parse_set_choices(index, measure_arg, method_arg, measure, method) ||
      !parse_top(top_arg, top) ||
      !parse_min_score(min_score_arg, min_score) || !parse_threads(threads_arg, threads))
    return nullptr;
  if (!is_mapping(targets) && !is_prepared_sets(targets)) {
    PyErr_Format(PyExc_TypeError, "targets must be a mapping of names to term collections, not %.200s",
                 Py_TYPE(targets)->tp_name);
    return nullptr;
  }

  std::vector<vantrel::index::TermId> query_ids;
  vantrel::index::IdLists rows;
  vantrel::index::IdLists owned_columns;
  const vantrel::index::IdLists* column_lists = nullptr;
  Ref names;
  if (!collection_ids(index, query, "query", query_ids) ||
      !rows_of(index, targets, "targets", owned_columns, column_lists, &names))
    return nullptr;
  const vantrel::index::IdLists& columns = *column_lists;
  rows.push_back(query_ids);

  // Prepared targets keep their Resnik best-match data between calls.
  const vantrel::index::ResnikTargets* prepared = nullptr;
  if (vantrel::index::has_resnik_best_matches(measure, method) && is_prepared_sets(targets)) {
    prepared = resnik_targets_of(targets, index, threads);
    if (prepared == nullptr) return nullptr;
  }
  return translate_errors([&]() -> PyObject* {
    std::vector<double> scores(columns.size());
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      if (prepared != nullptr) return prepared->score(index, method, rows, 0, 1, scores.data(), run);
      return vantrel::index::set_score_matrix(index, measure, method, rows, column_lists,
                                              scores.data(), run);
    });
    if (!finished) return nullptr;
    return ranked_list(names.get(), scores, top, min_score);
  });
}

}  // namespace vantrel::py::index
