// AncestorIndex.set_similarity_matrix: a collection-by-collection matrix.
#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/batch_run.hpp"
#include "core/index/batch_sets.hpp"
#include "binding/index/errors.hpp"
#include "binding/index/index_object.hpp"

namespace vantrel::py::index {

PyObject* batch_set_similarity_matrix(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"sets_a", "sets_b", "measure", "method", "threads", nullptr};
  PyObject* sets_a = nullptr;
  PyObject* sets_b = Py_None;
  PyObject* measure_arg = nullptr;
  PyObject* method_arg = nullptr;
  PyObject* threads_arg = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OOO$O:set_similarity_matrix",
                                   const_cast<char**>(keywords), &sets_a, &sets_b, &measure_arg,
                                   &method_arg, &threads_arg))
    return nullptr;
  vantrel::index::Measure measure;
  vantrel::index::Method method;
  unsigned threads = 1;
  if (!parse_measure(measure_arg, vantrel::index::MeasureScope::kCollections, measure) ||
      !parse_method(method_arg, method) || !parse_threads(threads_arg, threads))
    return nullptr;

  const vantrel::index::AncestorIndex& index = *core_index(self);
  vantrel::index::IdLists rows;
  vantrel::index::IdLists columns;
  const bool symmetric = sets_b == Py_None;
  if (!collection_rows(index, sets_a, "sets_a", rows) ||
      (!symmetric && !collection_rows(index, sets_b, "sets_b", columns)))
    return nullptr;

  const std::size_t width = symmetric ? rows.size() : columns.size();
  const std::size_t cells = rows.size() * width;
  MatrixOutput out;
  if (!out.allocate(rows.size(), width)) return nullptr;
  return translate_errors([&]() -> PyObject* {
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      return vantrel::index::set_score_matrix(index, measure, method, rows,
                                              symmetric ? nullptr : &columns, out.data(), run,
                                              vantrel::index::term_score_budget_for(cells));
    });
    return finished ? out.release() : nullptr;
  });
}

}  // namespace vantrel::py::index
