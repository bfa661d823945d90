/*
 * Finds each query's best targets without holding the whole grid of scores: queries are scored a
 * block of rows at a time, keep_best ranks and cuts each row, and only the kept matches outlive
 * the block. Scores come from ResnikTargets where measure and method allow it, built once for all
 * blocks unless the caller passes one, and otherwise from set_score_matrix. Kept rows are appended
 * to `out` in query order, whatever order the runner finishes them in. A stopped run returns false
 * and may leave earlier blocks' matches in `out`.
 */
#include "core/sets/top_matches.hpp"

#include <algorithm>

#include "core/sets/batch_sets.hpp"
#include "core/sets/resnik_best_matches.hpp"

namespace vantrel::index {
namespace {

// The kept targets of one query's row of scores, in ranking order, with
// their conflicts.
void keep_best(std::span<const double> scores, std::uint32_t query, const IdLists& targets,
               const TopMatchRule& rule, std::vector<std::uint32_t>& ranked,
               std::vector<TopMatch>& kept) {
  std::optional<std::uint32_t> excluded;
  // A negative entry, or a list too short to reach this query, excludes nothing.
  if (query < rule.excluded.size() && rule.excluded[query] >= 0)
    excluded = static_cast<std::uint32_t>(rule.excluded[query]);
  const ExcludedTerms* ruled_out = rule.excluded_terms_of(query);
  // Stays empty unless conflicts are to be dropped, which rank_row takes as no drops; conflicts
  // are then only counted.
  std::vector<std::uint8_t> dropped;
  if (ruled_out != nullptr && rule.drop_conflicting) ruled_out->mark_targets(targets, dropped);
  rank_row(scores, rule.keep, rule.ties, ranked, excluded, dropped);
  for (const std::uint32_t t : ranked)
    kept.push_back({query, t, scores[t], ruled_out ? ruled_out->count(targets[t]) : 0});
}

}  // namespace

bool top_matches(const AncestorIndex& index, Measure measure, Method method,
                 const IdLists& queries, const IdLists& targets, const TopMatchRule& rule,
                 std::vector<TopMatch>& out, const ChunkRunner& run, std::size_t block_cells,
                 const ResnikTargets* prebuilt) {
  const std::size_t width = targets.size();
  if (width == 0 || rule.keep.top == 0) return true;
  // 1000 cells over 300 targets make blocks of 3 rows; over 2000 targets, still 1 row.
  const std::size_t block_rows = std::max<std::size_t>(1, block_cells / width);
  std::unique_ptr<ResnikTargets> built;
  const ResnikTargets* resnik = nullptr;
  if (has_resnik_best_matches(measure, method)) {
    resnik = prebuilt;
    if (resnik == nullptr) {
      built = ResnikTargets::build(index, targets, run);
      if (!built) return false;
      resnik = built.get();
    }
  }
  std::vector<double> scores;
  std::vector<std::vector<TopMatch>> kept;
  for (std::size_t first = 0; first < queries.size(); first += block_rows) {
    const std::size_t end = std::min(queries.size(), first + block_rows);
    scores.resize((end - first) * width);
    if (resnik) {
      if (!resnik->score(index, method, queries, first, end, scores.data(), run)) return false;
    } else {
      IdLists block;
      for (std::size_t q = first; q < end; ++q) block.push_back(queries[q]);
      if (!set_score_matrix(index, measure, method, block, &targets, scores.data(), run,
                            term_score_budget_for(scores.size())))
        return false;
    }
    kept.assign(end - first, {});
    const bool finished = run(end - first, [&](std::size_t row) {
      std::vector<std::uint32_t> candidates;
      // The rule is indexed by position among all queries, hence first + row, while scores and
      // kept restart with each block.
      keep_best(std::span<const double>(scores.data() + row * width, width),
                static_cast<std::uint32_t>(first + row), targets, rule, candidates, kept[row]);
    });
    if (!finished) return false;
    for (const auto& row : kept) out.insert(out.end(), row.begin(), row.end());
  }
  return true;
}

}  // namespace vantrel::index
