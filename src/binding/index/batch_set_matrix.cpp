// AncestorIndex.set_similarity_matrix: a collection-by-collection matrix.
#include "binding/index/batch_args.hpp"
#include "binding/index/terms.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/run_released.hpp"
#include "core/sets/batch_sets.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/prepared_sets.hpp"

namespace vantrel::py::index {

PyObject* batch_set_similarity_matrix(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"sets_a", "sets_b", "measure", "method",
                                                 "threads", "obsolete"};
  static constexpr Signature kSignature{"set_similarity_matrix", kParams, 6, 1, 2};
  PyObject* slots[6];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  PyObject* sets_a = slots[0];
  PyObject* sets_b = slots[1] != nullptr ? slots[1] : Py_None;
  PyObject* measure_arg = slots[2];
  PyObject* method_arg = slots[3];
  PyObject* threads_arg = slots[4] != nullptr ? slots[4] : Py_None;
  const vantrel::index::AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  vantrel::index::Method method;
  unsigned threads = 1;
  // These choices are checked before any collection is read, so a wrong measure, method or thread
  // count is reported without converting the sets.
  if (!parse_set_choices(index, measure_arg, method_arg, measure, method) ||
      !parse_threads(threads_arg, threads))
    return nullptr;
  ObsoleteScope obsolete;
  if (!obsolete.parse(slots[5])) return nullptr;

  vantrel::index::IdLists owned_rows;
  vantrel::index::IdLists owned_columns;
  const vantrel::index::IdLists* row_lists = nullptr;
  const vantrel::index::IdLists* column_lists = nullptr;
  // An absent sets_b and an explicit None are the same case. column_lists then stays null, so
  // later uses of it must test symmetric first.
  const bool symmetric = sets_b == Py_None;
  if (!rows_of(index, sets_a, "sets_a", owned_rows, row_lists) ||
      (!symmetric && !rows_of(index, sets_b, "sets_b", owned_columns, column_lists)) ||
      !obsolete.warn())
    return nullptr;
  const vantrel::index::IdLists& rows = *row_lists;

  const std::size_t width = symmetric ? rows.size() : column_lists->size();
  // The number of scores to compute, for example 12 for three rows and four columns. It only sets
  // the term score budget of the general path below.
  const std::size_t cells = rows.size() * width;
  MatrixOutput out;
  // Made before the lock is released, since creating the array is Python work. The scorers then
  // fill its memory directly.
  if (!out.allocate(rows.size(), width)) return nullptr;
  // Prepared columns keep their Resnik best-match data between calls.
  PyObject* column_object = symmetric ? sets_a : sets_b;
  const vantrel::index::ResnikTargets* prepared = nullptr;
  // As the prepared scorer receives the method but no measure, this condition is what ties it to a
  // fitting measure. Building the data can fail, and null then ends the call.
  if (vantrel::index::has_resnik_best_matches(measure, method) &&
      is_prepared_sets(column_object)) {
    prepared = resnik_targets_of(column_object, index, threads);
    if (prepared == nullptr) return nullptr;
  }
  return translate_errors([&]() -> PyObject* {
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      // The range 0 to rows.size() covers the whole matrix, where rank asks for its single row.
      if (prepared != nullptr)
        return prepared->score(index, method, rows, 0, rows.size(), out.data(), run);
      // A null column list means that the rows also serve as columns, matching the width chosen
      // above.
      return vantrel::index::set_score_matrix(index, measure, method, rows,
                                              symmetric ? nullptr : column_lists, out.data(), run,
                                              vantrel::index::term_score_budget_for(cells));
    });
    // The array is handed over only after a complete run. If the run stopped early, out keeps it
    // and the caller gets null instead of a partly filled matrix.
    return finished ? out.release() : nullptr;
  });
}

}  // namespace vantrel::py::index
