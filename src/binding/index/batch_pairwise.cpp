// AncestorIndex.pairwise: a term-by-term score matrix.
#include <optional>
#include <span>
#include <vector>

#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/run_released.hpp"
#include "binding/index/terms.hpp"
#include "core/measures/batch_terms.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/index_object.hpp"

namespace vantrel::py::index {

PyObject* batch_pairwise(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"terms_a", "terms_b", "measure", "threads",
                                                 "obsolete"};
  // The figures count the parameters, the required ones and the keyword-only ones at the end: here
  // five, of which terms_a is required and threads and obsolete go by keyword.
  static constexpr Signature kSignature{"pairwise", kParams, 5, 1, 2};
  PyObject* slots[5];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  PyObject* terms_a = slots[0];
  PyObject* terms_b = slots[1] != nullptr ? slots[1] : Py_None;
  PyObject* measure_arg = slots[2];
  PyObject* threads_arg = slots[3] != nullptr ? slots[3] : Py_None;
  const vantrel::index::AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  unsigned threads = 1;
  if (!parse_measure_for(index, measure_arg, vantrel::index::MeasureScope::kTermPairs, measure) ||
      !parse_threads(threads_arg, threads))
    return nullptr;
  // Parsed before the term lists are read, while warn() comes after both, so one call covers the
  // terms of rows and columns.
  ObsoleteScope obsolete;
  if (!obsolete.parse(slots[4])) return nullptr;

  std::vector<vantrel::index::TermId> rows;
  std::vector<vantrel::index::TermId> columns;
  const bool symmetric = terms_b == Py_None;
  if (!term_list_ids(index, terms_a, "terms_a", rows) ||
      (!symmetric && !term_list_ids(index, terms_b, "terms_b", columns)) || !obsolete.warn())
    return nullptr;

  MatrixOutput out;
  // The array is created while the lock is held. The released run then writes through out.data()
  // alone.
  if (!out.allocate(rows.size(), symmetric ? rows.size() : columns.size())) return nullptr;
  return translate_errors([&]() -> PyObject* {
    // No value stands for terms_a against itself. An empty terms_b is a different case: it gives
    // an empty span and an array of shape (len(terms_a), 0).
    const auto column_terms =
        symmetric ? std::nullopt : std::optional<std::span<const vantrel::index::TermId>>(columns);
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      return vantrel::index::term_score_matrix(index, measure, rows, column_terms, out.data(), run);
    });
    // Returning null relies on an exception being set already when the run stops early.
    return finished ? out.release() : nullptr;
  });
}

}  // namespace vantrel::py::index
