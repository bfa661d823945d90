// Term-by-term score matrices: one row term against many column terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/ancestor_index.hpp"
#include "index/batch_runner.hpp"
#include "index/set_methods.hpp"

namespace vantrel::index {

// Scores one row term against any number of column terms with the same
// arithmetic as the single-pair methods (the same bits). The row's
// ancestors are marked in a bitset; a column's MICA is then the first of its
// ancestors (ascending, so most informative first) that is marked, and its
// shared-ancestor count the number of marked ones.
class RowScorer {
 public:
  RowScorer(const AncestorIndex& index, Measure measure);

  void set_row(TermId row);
  double score(TermId column) const noexcept;

 private:
  bool marked(TermId id) const noexcept { return (bits_[id >> 6] >> (id & 63)) & 1u; }

  const AncestorIndex& index_;
  Measure measure_;
  TermId candidates_;
  std::optional<TermId> row_;
  std::vector<std::uint64_t> bits_;
};

// Scores of distinct row terms against distinct column terms, row-major
// into grid[r * columns.size() + c]. `symmetric` says the columns are the
// rows: only the upper half is scored, then mirrored.
bool score_term_grid(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                     std::span<const TermId> columns, bool symmetric, double* grid,
                     const ChunkRunner& run);

// Scores of every row term against every column term, row-major into
// out[r * columns.size() + c]. With `columns` absent the rows are compared
// with themselves and only one half of the matrix is computed (the other
// is its mirror image: every term-level measure is symmetric to the bit).
// Repeated terms are scored once. Measure is term-level. Returns false when
// the runner stopped; `out` is then partly written.
bool term_score_matrix(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                       std::optional<std::span<const TermId>> columns, double* out,
                       const ChunkRunner& run);

}  // namespace vantrel::index
