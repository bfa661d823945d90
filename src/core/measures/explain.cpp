#include "core/measures/explain.hpp"

#include <limits>

namespace vantrel::index {
namespace {

// The best of `count` scores read by score(k), as combine_scores finds it:
// from 0.0, replaced only by a strictly greater score.
template <class Score>
void best_of(const AncestorIndex& index, TermId term, std::span<const TermId> others,
             Score&& score, TermMatch& out) {
  out.term = term;
  if (others.empty()) {
    out.score = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  double best = 0.0;
  for (std::size_t k = 0; k < others.size(); ++k) {
    const double value = score(k);
    if (value > best) {
      best = value;
      out.match = others[k];
    }
  }
  out.score = best;
  if (out.match) out.mica = index.mica(term, *out.match);
}

}  // namespace

Explanation explain(const AncestorIndex& index, std::span<const TermId> a,
                    std::span<const TermId> b, Measure measure, Method method) {
  if (is_set_level(measure))
    throw InputError(
        "a set-level measure compares whole ancestor expansions and has no per-term matches");
  const std::size_t rows = a.size();
  const std::size_t cols = b.size();
  std::vector<double> grid(rows * cols);
  RowScorer scorer(index);
  for (std::size_t i = 0; i < rows; ++i) {
    scorer.set_row(a[i]);
    for (std::size_t j = 0; j < cols; ++j) grid[i * cols + j] = scorer.score(measure, b[j]);
  }
  Explanation result;
  result.score = combine_scores(method, rows, cols,
                                [&](std::size_t i, std::size_t j) { return grid[i * cols + j]; });
  result.forward.resize(rows);
  for (std::size_t i = 0; i < rows; ++i)
    best_of(index, a[i], b, [&](std::size_t j) { return grid[i * cols + j]; }, result.forward[i]);
  result.backward.resize(cols);
  for (std::size_t j = 0; j < cols; ++j)
    best_of(index, b[j], a, [&](std::size_t i) { return grid[i * cols + j]; }, result.backward[j]);
  return result;
}

}  // namespace vantrel::index
