// Each query collection's best targets without the whole score matrix:
// queries are scored block by block and only each query's best `top` are
// kept, so memory grows with queries x top, not queries x targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/batch_runner.hpp"
#include "core/sets/resnik_best_matches.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::index {

struct TopMatch {
  std::uint32_t query;   // position among the queries
  std::uint32_t target;  // position among the targets
  double score;
};

// What to keep of each query's scores.
struct TopMatchRule {
  std::size_t top = static_cast<std::size_t>(-1);  // at most this many per query
  std::optional<double> min_score;                 // scores at or above it (NaN never)
  // tie_rank[t]: target t's place in name order; ties in score go by it.
  std::span<const std::uint64_t> tie_rank;
  // excluded[q]: a target never kept for query q (none when out of range).
  std::span<const std::int64_t> excluded;
};

// Query cells scored per block, at most (unless one query has more targets).
inline constexpr std::size_t kTopMatchBlockCells = std::size_t{1} << 21;

// Appends each query's kept matches to `out`, queries in order, each best
// first (NaN last, then by tie_rank): the order and scores of ranking that
// query alone against the targets. Scores are set_similarity's bits.
// `prebuilt`, when not null, is the targets' Resnik best-match data
// (built from `targets`). Returns false when the runner stopped.
bool top_matches(const AncestorIndex& index, Measure measure, Method method,
                 const IdLists& queries, const IdLists& targets, const TopMatchRule& rule,
                 std::vector<TopMatch>& out, const ChunkRunner& run,
                 std::size_t block_cells = kTopMatchBlockCells,
                 const ResnikTargets* prebuilt = nullptr);

}  // namespace vantrel::index
