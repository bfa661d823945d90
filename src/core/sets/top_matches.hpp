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
#include "core/sets/excluded_terms.hpp"
#include "core/sets/ranking.hpp"
#include "core/sets/resnik_best_matches.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::index {

struct TopMatch {
  std::uint32_t query;   // position among the queries
  std::uint32_t target;  // position among the targets
  double score;
  std::uint32_t conflicts = 0;  // the target's terms the query's excluded terms rule out
};

// What to keep of each query's scores: the ranking's rule per query.
struct TopMatchRule {
  RankRule keep;
  TieOrder ties;  // the targets' names
  // excluded[q]: a target never kept for query q (none when negative or out
  // of range).
  std::span<const std::int64_t> excluded;
  // The phenotypes each query rules out: none when empty, one for every
  // query when it holds one, else excluded_terms[q] for query q.
  std::span<const ExcludedTerms> excluded_terms;
  // Leave out the targets holding a ruled-out term (they take no place
  // under `top`), rather than only counting their conflicts.
  bool drop_conflicting = false;

  const ExcludedTerms* excluded_terms_of(std::size_t query) const noexcept {
    if (excluded_terms.empty()) return nullptr;
    const ExcludedTerms& terms = excluded_terms[excluded_terms.size() == 1 ? 0 : query];
    return terms.empty() ? nullptr : &terms;
  }
};

// Query cells scored per block, at most (unless one query has more targets).
inline constexpr std::size_t kTopMatchBlockCells = std::size_t{1} << 21;

// Appends each query's kept matches to `out`, queries in order, each best
// first: rank_row's order and scores of that query alone against the
// targets. Scores are set_similarity's bits.
// `prebuilt`, when not null, is the targets' Resnik best-match data
// (built from `targets`). Returns false when the runner stopped.
bool top_matches(const AncestorIndex& index, Measure measure, Method method,
                 const IdLists& queries, const IdLists& targets, const TopMatchRule& rule,
                 std::vector<TopMatch>& out, const ChunkRunner& run,
                 std::size_t block_cells = kTopMatchBlockCells,
                 const ResnikTargets* prebuilt = nullptr);

}  // namespace vantrel::index
