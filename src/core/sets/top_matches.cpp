#include "core/sets/top_matches.hpp"

#include <algorithm>
#include <cmath>

#include "core/sets/batch_sets.hpp"
#include "core/sets/resnik_best_matches.hpp"

namespace vantrel::index {
namespace {

// The kept targets of one query's row of scores, in ranking order.
void keep_best(std::span<const double> scores, std::uint32_t query, const TopMatchRule& rule,
               std::vector<std::uint32_t>& candidates, std::vector<TopMatch>& kept) {
  const std::int64_t excluded =
      query < rule.excluded.size() ? rule.excluded[query] : std::int64_t{-1};
  candidates.clear();
  for (std::uint32_t t = 0; t < scores.size(); ++t) {
    if (static_cast<std::int64_t>(t) == excluded) continue;
    if (rule.min_score && !(scores[t] >= *rule.min_score)) continue;
    candidates.push_back(t);
  }
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const bool a_nan = std::isnan(scores[a]);
    const bool b_nan = std::isnan(scores[b]);
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && scores[a] != scores[b]) return scores[a] > scores[b];
    return rule.tie_rank[a] < rule.tie_rank[b];
  };
  const std::size_t count = std::min(rule.top, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count),
                    candidates.end(), before);
  for (std::size_t k = 0; k < count; ++k)
    kept.push_back({query, candidates[k], scores[candidates[k]]});
}

}  // namespace

bool top_matches(const AncestorIndex& index, Measure measure, Method method,
                 const IdLists& queries, const IdLists& targets, const TopMatchRule& rule,
                 std::vector<TopMatch>& out, const ChunkRunner& run, std::size_t block_cells,
                 const ResnikTargets* prebuilt) {
  const std::size_t width = targets.size();
  if (width == 0 || rule.top == 0) return true;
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
      keep_best(std::span<const double>(scores.data() + row * width, width),
                static_cast<std::uint32_t>(first + row), rule, candidates, kept[row]);
    });
    if (!finished) return false;
    for (const auto& row : kept) out.insert(out.end(), row.begin(), row.end());
  }
  return true;
}

}  // namespace vantrel::index
