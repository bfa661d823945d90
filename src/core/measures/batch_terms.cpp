#include "core/measures/batch_terms.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/measures/mica_fill.hpp"
#include "core/parallel/chunked_run.hpp"

namespace vantrel::index {

namespace {

// About this many term pairs make one chunk: a millisecond or so of work,
// short enough for Ctrl-C to be prompt and for two threads to share evenly.
constexpr double kPairsPerChunk = 1 << 15;

// The distinct terms of a list in first-seen order, and each entry's
// position among them.
struct Distinct {
  std::vector<TermId> terms;
  std::vector<std::uint32_t> slot;
  bool repeats() const noexcept { return terms.size() != slot.size(); }
};

Distinct distinct_terms(std::span<const TermId> terms, std::vector<std::uint32_t>& seen) {
  constexpr auto kUnseen = std::numeric_limits<std::uint32_t>::max();
  Distinct result;
  result.slot.reserve(terms.size());
  for (const TermId term : terms) {
    if (seen[term] == kUnseen) {
      seen[term] = static_cast<std::uint32_t>(result.terms.size());
      result.terms.push_back(term);
    }
    result.slot.push_back(seen[term]);
  }
  for (const TermId term : result.terms) seen[term] = kUnseen;
  return result;
}

}  // namespace

namespace {

// The row scorer's grid: an ancestor walk per cell. Used for measures not
// defined by the MICA, and for grids too small to repay building bitsets.
bool score_grid_by_rows(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                        std::span<const TermId> columns, bool symmetric, double* grid,
                        const ChunkRunner& run) {
  const std::size_t width = columns.size();
  const auto bounds = parallel::split_by_cost(rows.size(), kPairsPerChunk, [&](std::size_t r) {
    return symmetric ? width - r : width;
  });
  return run(bounds.size() - 1, [&](std::size_t chunk) {
    RowScorer scorer(index);
    for (std::size_t r = bounds[chunk]; r < bounds[chunk + 1]; ++r) {
      scorer.set_row(rows[r]);
      double* line = grid + r * width;
      if (!symmetric) {
        for (std::size_t c = 0; c < width; ++c) line[c] = scorer.score(measure, columns[c]);
        continue;
      }
      // Cell (c, r) below the diagonal is written only by row r's chunk.
      for (std::size_t c = r; c < width; ++c) {
        const double value = scorer.score(measure, columns[c]);
        line[c] = value;
        grid[c * width + r] = value;
      }
    }
  });
}

// The cells of a term against itself, which the bitset fill cannot tell
// from other pairs: given term_score's value. Rows and columns are distinct.
bool set_same_terms(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                    std::span<const TermId> columns, double* grid) {
  constexpr auto kAbsent = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> column_of(index.size(), kAbsent);
  for (std::size_t c = 0; c < columns.size(); ++c)
    column_of[columns[c]] = static_cast<std::uint32_t>(c);
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (const std::uint32_t c = column_of[rows[r]]; c != kAbsent)
      grid[r * columns.size() + c] = term_score(index, measure, rows[r], rows[r]);
  return true;
}

// The bitset fill (mica_fill.hpp) over column blocks of `column_block`
// columns. Every cell is computed, also for a symmetric grid: mirroring
// would write a column at a time, slower than filling the cells again.
template <class Value>
bool score_grid_by_bitsets(const AncestorIndex& index, std::span<const TermId> rows,
                           std::span<const TermId> columns, double* grid, const ChunkRunner& run,
                           std::size_t column_block, Value value) {
  const std::size_t width = columns.size();
  const std::size_t block_count = (width + column_block - 1) / column_block;
  std::vector<std::optional<MicaColumnBlock>> blocks(block_count);
  const bool built = run(block_count, [&](std::size_t b) {
    const std::size_t first = b * column_block;
    blocks[b].emplace(index, columns.subspan(first, std::min(column_block, width - first)));
  });
  if (!built) return false;

  // Chunks of one block's columns over a range of rows; each row's
  // ancestors and the block's bitsets are read once per chunk.
  const std::size_t rows_per_chunk = std::max<std::size_t>(
      1, static_cast<std::size_t>(kPairsPerChunk * 4) / std::max<std::size_t>(column_block, 1));
  const std::size_t row_chunks = (rows.size() + rows_per_chunk - 1) / rows_per_chunk;
  return run(block_count * row_chunks, [&](std::size_t chunk) {
    const std::size_t b = chunk / row_chunks;
    const std::size_t first_row = (chunk % row_chunks) * rows_per_chunk;
    const std::size_t end_row = std::min(rows.size(), first_row + rows_per_chunk);
    const MicaColumnBlock& block = *blocks[b];
    std::vector<std::uint64_t> filled(block.words());
    for (std::size_t r = first_row; r < end_row; ++r)
      block.fill_row(index, rows[r], value, grid + r * width + b * column_block, filled.data());
  });
}

}  // namespace

bool score_term_grid(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                     std::span<const TermId> columns, bool symmetric, double* grid,
                     const ChunkRunner& run, std::size_t column_block) {
  // Below this many cells the bitsets cost more to build than they save.
  constexpr std::size_t kBitsetCells = 1 << 12;
  const bool small = rows.size() * columns.size() < kBitsetCells || rows.size() < 4;
  if (column_block == 0) column_block = kMicaColumnBlock;
  if (!small) {
    switch (measure) {
      case Measure::kResnik:
        return score_grid_by_bitsets(index, rows, columns, grid, run, column_block, ResnikValue{});
      case Measure::kLin:
        return score_grid_by_bitsets(index, rows, columns, grid, run, column_block, LinValue{});
      case Measure::kRelevance:
        return score_grid_by_bitsets(index, rows, columns, grid, run, column_block,
                                     RelevanceValue{});
      case Measure::kIcCoefficient:
        return score_grid_by_bitsets(index, rows, columns, grid, run, column_block,
                                     IcCoefficientValue{});
      case Measure::kJiangConrathDistance:
        return score_grid_by_bitsets(index, rows, columns, grid, run, column_block,
                                     JiangConrathDistanceValue{}) &&
               set_same_terms(index, measure, rows, columns, grid);
      case Measure::kJiangConrath:
        return score_grid_by_bitsets(index, rows, columns, grid, run, column_block,
                                     JiangConrathValue{}) &&
               set_same_terms(index, measure, rows, columns, grid);
      default:
        break;
    }
  }
  return score_grid_by_rows(index, measure, rows, columns, symmetric, grid, run);
}

bool term_score_matrix(const AncestorIndex& index, Measure measure, std::span<const TermId> rows,
                       std::optional<std::span<const TermId>> columns, double* out,
                       const ChunkRunner& run, std::size_t column_block) {
  std::vector<std::uint32_t> seen(index.size(), std::numeric_limits<std::uint32_t>::max());
  const Distinct row_terms = distinct_terms(rows, seen);
  const bool symmetric = !columns.has_value();
  const Distinct column_terms = symmetric ? row_terms : distinct_terms(*columns, seen);
  if (!row_terms.repeats() && !column_terms.repeats())
    return score_term_grid(index, measure, row_terms.terms, column_terms.terms, symmetric, out,
                           run, column_block);

  // Repeated terms: score the distinct ones, then copy each cell out.
  const std::size_t width = column_terms.terms.size();
  std::vector<double> grid(row_terms.terms.size() * width);
  if (!score_term_grid(index, measure, row_terms.terms, column_terms.terms, symmetric,
                       grid.data(), run, column_block))
    return false;
  const std::size_t out_width = column_terms.slot.size();
  const auto bounds = parallel::split_by_cost(rows.size(), kPairsPerChunk * 8,
                                              [&](std::size_t) { return out_width; });
  return run(bounds.size() - 1, [&](std::size_t chunk) {
    for (std::size_t r = bounds[chunk]; r < bounds[chunk + 1]; ++r) {
      const double* source = grid.data() + row_terms.slot[r] * width;
      double* line = out + r * out_width;
      for (std::size_t c = 0; c < out_width; ++c) line[c] = source[column_terms.slot[c]];
    }
  });
}

}  // namespace vantrel::index
