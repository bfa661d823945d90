#include "core/sets/batch_sets.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/measures/batch_terms.hpp"
#include "core/sets/resnik_best_matches.hpp"
#include "core/parallel/chunked_run.hpp"

namespace vantrel::index {
namespace {

// About this many term-score reads (or expanded ids merged) make one chunk.
constexpr double kReadsPerChunk = 1 << 16;

// Grids of at most this many rows are read column by column.
constexpr std::size_t kColumnMajorRows = 64;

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

// A list's share of a pair's work: its size plus one (an empty list still
// costs a visit).
template <class Lists>
std::vector<double> sizes_as_costs(const Lists& lists) {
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
  // Marks and a walk over every id: linear, where sorting the lists' ids
  // costs more than the rest of a one-query ranking.
  constexpr auto kAbsent = std::numeric_limits<std::uint32_t>::max();
  LocalColumns local;
  if (lists.ids.size() * 64 < index.size()) {
    // Few ids: sorting them beats a walk over the whole index.
    local.terms = lists.ids;
    canonicalize(local.terms);
    local.positions.reserve(lists.ids.size());
    for (const TermId id : lists.ids)
      local.positions.push_back(static_cast<std::uint32_t>(
          std::lower_bound(local.terms.begin(), local.terms.end(), id) - local.terms.begin()));
    return local;
  }
  std::vector<std::uint32_t> position(index.size(), kAbsent);
  for (const TermId id : lists.ids) position[id] = 0;
  for (TermId id = 0; id < index.size(); ++id) {
    if (position[id] == kAbsent) continue;
    position[id] = static_cast<std::uint32_t>(local.terms.size());
    local.terms.push_back(id);
  }
  local.positions.reserve(lists.ids.size());
  for (const TermId id : lists.ids) local.positions.push_back(position[id]);
  return local;
}

// Consecutive rows whose distinct terms' scores against every column term
// fit the budget (at least one row): the rows of one grid of term scores.
struct RowBlock {
  static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

  explicit RowBlock(std::size_t index_size) : slot(index_size, kAbsent) {}

  // Moves on to the rows after this block.
  void take_next(const IdLists& rows, std::size_t distinct_columns, std::size_t budget) {
    for (const TermId term : terms) slot[term] = kAbsent;
    terms.clear();
    begin = end;
    while (end < rows.size()) {
      std::size_t added = 0;
      for (const TermId term : rows[end]) added += slot[term] == kAbsent ? 1 : 0;
      if (end > begin && (terms.size() + added) * distinct_columns > budget) break;
      for (const TermId term : rows[end]) {
        if (slot[term] != kAbsent) continue;
        slot[term] = 0;
        terms.push_back(term);
      }
      ++end;
    }
    // Ascending grid rows: the order of the columns' terms, so one block
    // over every row of a symmetric call is a symmetric grid.
    std::sort(terms.begin(), terms.end());
    for (std::size_t p = 0; p < terms.size(); ++p) slot[terms[p]] = static_cast<std::uint32_t>(p);
    row_positions.clear();
    row_starts.clear();
    for (std::size_t i = begin; i < end; ++i) {
      row_starts.push_back(row_positions.size());
      for (const TermId term : rows[i]) row_positions.push_back(slot[term]);
    }
  }

  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<TermId> terms;                // distinct, ascending: the grid's rows
  std::vector<std::uint32_t> slot;          // by id: its grid row, or kAbsent
  std::vector<std::uint32_t> row_positions;  // the block's collections as grid rows
  std::vector<std::size_t> row_starts;      // where each collection starts in them
};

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

  RowBlock block(index.size());
  std::vector<double> grid;
  std::vector<double> transposed;
  while (block.end < rows.size()) {
    block.take_next(rows, distinct_columns, budget);
    // Every cell of the grid is written by the scoring.
    grid.resize(block.terms.size() * local.terms.size());
    const bool square = symmetric && block.begin == 0 && block.end == rows.size();
    if (!score_term_grid(index, measure, block.terms, local.terms, square, grid.data(), run))
      return false;

    const auto tiles = pair_tiles(row_cost, block.begin, block.end, column_cost, half);
    // With few grid rows (one query against many collections) a column
    // term's scores are read together: laid out column by column, they
    // share a cache line. The scores and their order of use stay the same.
    const std::size_t grid_rows = block.terms.size();
    const std::size_t grid_width = local.terms.size();
    std::size_t row_stride = grid_width;
    std::size_t column_stride = 1;
    if (grid_rows <= kColumnMajorRows && grid_rows > 1) {
      transposed.resize(grid.size());
      for (std::size_t r = 0; r < grid_rows; ++r)
        for (std::size_t c = 0; c < grid_width; ++c)
          transposed[c * grid_rows + r] = grid[r * grid_width + c];
      grid.swap(transposed);
      row_stride = 1;
      column_stride = grid_rows;
    }
    const bool finished = run_tiles(tiles, width, half, out, run, [&](std::size_t i, std::size_t j) {
      const std::uint32_t* row = block.row_positions.data() + block.row_starts[i - block.begin];
      const auto column = column_positions(j);
      return combine_scores(method, rows[i].size(), column.size(),
                            [&](std::size_t r, std::size_t c) {
                              return grid[row[r] * row_stride + column[c] * column_stride];
                            });
    });
    if (!finished) return false;
  }
  return true;
}

}  // namespace

bool set_score_matrix(const AncestorIndex& index, Measure measure, Method method,
                      const IdLists& rows, const IdLists* columns, double* out,
                      const ChunkRunner& run, std::size_t term_score_budget) {
  if (is_set_level(measure)) return set_level_matrix(index, measure, rows, columns, out, run);
  // Enough rows repay expanding every column collection once.
  constexpr std::size_t kRowsForBestMatches = 16;
  if (has_resnik_best_matches(measure, method) && rows.size() >= kRowsForBestMatches) {
    const IdLists& cols = columns == nullptr ? rows : *columns;
    const auto targets = ResnikTargets::build(index, cols, run);
    return targets && targets->score(index, method, rows, 0, rows.size(), out, run);
  }
  return term_level_matrix(index, measure, method, rows, columns, out, run, term_score_budget);
}

}  // namespace vantrel::index
