// Term-by-term score matrices: by descendant bitsets for the MICA-defined
// measures (mica_fill.hpp), a row at a time by RowScorer (set_methods.hpp)
// for the others.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "core/index/ancestor_index.hpp"
#include "core/sets/batch_runner.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::index {

// Scores of distinct row terms against distinct column terms, row-major
// into grid[r * columns.size() + c]. `symmetric` says the columns are the
// rows. MICA-defined measures fill blocks of `column_block` columns by
// descendant bitsets (mica_fill.hpp; 0: the default block), other measures
// and small grids walk ancestors cell by cell; every path gives the bits of
// the single pair call.
bool score_term_grid(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                     std::span<const TermId> columns, bool symmetric, double* grid,
                     const ChunkRunner& run, std::size_t column_block = 0);

// Scores of every row term against every column term, row-major into
// out[r * columns.size() + c]. With `columns` absent the rows are compared
// with themselves; the walk per cell then computes one half and mirrors it
// (every term-level measure is symmetric to the bit), the bitset fill
// computes every cell (filling beats writing a column at a time).
// Repeated terms are scored once. Measure is term-level. Returns false when
// the runner stopped; `out` is then partly written.
bool term_score_matrix(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                       std::optional<std::span<const TermId>> columns, double* out,
                       const ChunkRunner& run, std::size_t column_block = 0);

}  // namespace vantrel::index
