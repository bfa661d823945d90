#include "index/batch_sets.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "index/batch_terms.hpp"
#include "parallel/chunked_run.hpp"

namespace vantrel::index {
namespace {

// About this many term-score reads (or expanded ids merged) make one chunk.
constexpr double kReadsPerChunk = 1 << 16;

// A run of one row's columns: the unit of work of the pair phase.
struct Tile {
  std::size_t row;
  std::size_t first_column;
  std::size_t end_column;
};

// Splits the pairs to compute into tiles of about kReadsPerChunk reads,
// row by row; a row's columns start at the diagonal when only half is
// computed. Depends only on the sizes, never on the thread count.
std::vector<Tile> pair_tiles(std::span<const double> row_cost, std::size_t row_begin,
                             std::size_t row_end, std::span<const double> column_cost,
                             bool half) {
  std::vector<Tile> tiles;
  const std::size_t width = column_cost.size();
  for (std::size_t i = row_begin; i < row_end; ++i) {
    const std::size_t first = half ? i : 0;
    double filled = 0.0;
    std::size_t start = first;
    for (std::size_t j = first; j < width; ++j) {
      filled += row_cost[i] * column_cost[j];
      if (filled >= kReadsPerChunk) {
        tiles.push_back({i, start, j + 1});
        start = j + 1;
        filled = 0.0;
      }
    }
    if (start < width) tiles.push_back({i, start, width});
  }
  return tiles;
}

// A collection's share of a pair's work: its size, at least 1.
std::vector<double> sizes_as_costs(const IdLists& lists) {
  std::vector<double> cost(lists.size());
  for (std::size_t j = 0; j < lists.size(); ++j)
    cost[j] = static_cast<double>(lists[j].size() + 1);
  return cost;
}

std::vector<double> sizes_as_costs(const std::vector<std::vector<TermId>>& lists) {
  std::vector<double> cost(lists.size());
  for (std::size_t j = 0; j < lists.size(); ++j)
    cost[j] = static_cast<double>(lists[j].size() + 1);
  return cost;
}

// Runs every tile: out(i, j) = pair(i, j), mirrored into (j, i) when half.
template <class Pair>
bool run_tiles(const std::vector<Tile>& tiles, std::size_t width, bool half, double* out,
               const ChunkRunner& run, Pair&& pair) {
  return run(tiles.size(), [&](std::size_t chunk) {
    const Tile& tile = tiles[chunk];
    double* line = out + tile.row * width;
    for (std::size_t j = tile.first_column; j < tile.end_column; ++j) {
      const double value = pair(tile.row, j);
      line[j] = value;
      if (half) out[j * width + tile.row] = value;
    }
  });
}

// Every collection's ancestor expansion, computed once.
bool expand_all(const AncestorIndex& index, const IdLists& lists,
                std::vector<std::vector<TermId>>& expanded, const ChunkRunner& run) {
  expanded.assign(lists.size(), {});
  const auto bounds = parallel::split_by_cost(lists.size(), kReadsPerChunk, [&](std::size_t i) {
    std::size_t ids = 1;
    for (const TermId term : lists[i]) ids += index.ancestors(term).size();
    return ids;
  });
  return run(bounds.size() - 1, [&](std::size_t chunk) {
    for (std::size_t i = bounds[chunk]; i < bounds[chunk + 1]; ++i)
      index.expand(lists[i], expanded[i]);
  });
}

bool set_level_matrix(const AncestorIndex& index, Measure measure, const IdLists& rows,
                      const IdLists* columns, double* out, const ChunkRunner& run) {
  const bool half = columns == nullptr;
  const IdLists& cols = half ? rows : *columns;
  std::vector<std::vector<TermId>> row_expansions;
  std::vector<std::vector<TermId>> column_expansions;
  if (!expand_all(index, rows, row_expansions, run)) return false;
  if (!half && !expand_all(index, cols, column_expansions, run)) return false;
  const auto& col_expansions = half ? row_expansions : column_expansions;

  // A merge of two expansions costs about the sum of their sizes; the
  // product is close enough to balance the tiles.
  const auto tiles = pair_tiles(sizes_as_costs(row_expansions), 0, rows.size(),
                                sizes_as_costs(col_expansions), half);
  return run_tiles(tiles, cols.size(), half, out, run, [&](std::size_t i, std::size_t j) {
    return set_level_score(index, measure, rows[i].empty() || cols[j].empty(), row_expansions[i],
                           col_expansions[j]);
  });
}

// Each term of the columns' collections as its position among their distinct
// terms, so a block's term scores are one dense grid.
struct LocalColumns {
  std::vector<TermId> terms;             // distinct, ascending
  std::vector<std::uint32_t> positions;  // the collections' terms, packed as in `lists`
};

LocalColumns localize(const AncestorIndex& index, const IdLists& lists) {
  LocalColumns local;
  local.terms = lists.ids;
  canonicalize(local.terms);
  std::vector<std::uint32_t> position(index.size(), 0);
  for (std::size_t p = 0; p < local.terms.size(); ++p)
    position[local.terms[p]] = static_cast<std::uint32_t>(p);
  local.positions.reserve(lists.ids.size());
  for (const TermId id : lists.ids) local.positions.push_back(position[id]);
  return local;
}

bool term_level_matrix(const AncestorIndex& index, Measure measure, Method method,
                       const IdLists& rows, const IdLists* columns, double* out,
                       const ChunkRunner& run, std::size_t budget) {
  const bool symmetric = columns == nullptr;
  const IdLists& cols = symmetric ? rows : *columns;
  // "avg" sums its grid in argument order, so (i, j) and (j, i) may differ
  // in the last bit: compute both.
  const bool half = symmetric && method != Method::kAvg;
  const std::size_t width = cols.size();
  const LocalColumns local = localize(index, cols);
  const std::size_t distinct_columns = std::max<std::size_t>(local.terms.size(), 1);
  const std::vector<double> row_cost = sizes_as_costs(rows);
  const std::vector<double> column_cost = sizes_as_costs(cols);
  auto column_positions = [&](std::size_t j) {
    const std::size_t begin = j == 0 ? 0 : cols.ends[j - 1];
    return std::span<const std::uint32_t>(local.positions.data() + begin, cols[j].size());
  };

  std::vector<std::uint32_t> block_slot(index.size(), std::numeric_limits<std::uint32_t>::max());
  std::vector<TermId> block_terms;
  std::vector<std::uint32_t> row_positions;  // the block's collections' terms as grid rows
  std::vector<double> grid;
  std::size_t block_begin = 0;
  while (block_begin < rows.size()) {
    // The block: rows while their distinct terms' scores fit the budget.
    std::size_t block_end = block_begin;
    block_terms.clear();
    while (block_end < rows.size()) {
      std::size_t added = 0;
      for (const TermId term : rows[block_end])
        if (block_slot[term] == std::numeric_limits<std::uint32_t>::max()) ++added;
      if (block_end > block_begin &&
          (block_terms.size() + added) * distinct_columns > budget)
        break;
      for (const TermId term : rows[block_end]) {
        if (block_slot[term] != std::numeric_limits<std::uint32_t>::max()) continue;
        block_slot[term] = 0;
        block_terms.push_back(term);
      }
      ++block_end;
    }
    // Ascending grid rows: the same order as the columns' terms, so one
    // block over every row of a symmetric call is a symmetric grid.
    std::sort(block_terms.begin(), block_terms.end());
    for (std::size_t p = 0; p < block_terms.size(); ++p)
      block_slot[block_terms[p]] = static_cast<std::uint32_t>(p);
    row_positions.clear();
    std::vector<std::size_t> row_starts;
    for (std::size_t i = block_begin; i < block_end; ++i) {
      row_starts.push_back(row_positions.size());
      for (const TermId term : rows[i]) row_positions.push_back(block_slot[term]);
    }

    grid.assign(block_terms.size() * local.terms.size(), 0.0);
    const bool square = symmetric && block_begin == 0 && block_end == rows.size();
    if (!score_term_grid(index, measure, block_terms, local.terms, square, grid.data(), run))
      return false;

    const auto tiles = pair_tiles(row_cost, block_begin, block_end, column_cost, half);
    const std::size_t grid_width = local.terms.size();
    const bool finished = run_tiles(tiles, width, half, out, run, [&](std::size_t i, std::size_t j) {
      const std::uint32_t* row = row_positions.data() + row_starts[i - block_begin];
      const auto column = column_positions(j);
      return combine_scores(method, rows[i].size(), column.size(),
                            [&](std::size_t r, std::size_t c) {
                              return grid[row[r] * grid_width + column[c]];
                            });
    });
    if (!finished) return false;
    for (const TermId term : block_terms) block_slot[term] = std::numeric_limits<std::uint32_t>::max();
    block_begin = block_end;
  }
  return true;
}

}  // namespace

bool set_score_matrix(const AncestorIndex& index, Measure measure, Method method,
                      const IdLists& rows, const IdLists* columns, double* out,
                      const ChunkRunner& run, std::size_t term_score_budget) {
  if (is_set_level(measure)) return set_level_matrix(index, measure, rows, columns, out, run);
  return term_level_matrix(index, measure, method, rows, columns, out, run, term_score_budget);
}

}  // namespace vantrel::index
