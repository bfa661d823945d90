/*
 * Filters target positions into `out`, then orders them by descending score, fully ordering just
 * the requested top when more candidates survive.
 */
#include "core/sets/ranking.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::index {

void rank_row(std::span<const double> scores, const RankRule& rule, const TieOrder& ties,
              std::vector<std::uint32_t>& out, std::optional<std::uint32_t> excluded,
              std::span<const std::uint8_t> dropped) {
  out.clear();
  if (rule.top == 0) return;
  for (std::uint32_t t = 0; t < scores.size(); ++t) {
    if (excluded && t == *excluded) continue;
    if (!dropped.empty() && dropped[t] != 0) continue;
    // The negated >= also drops a NaN score, for which the comparison is false, whenever a minimum
    // is set.
    if (rule.min_score && !(scores[t] >= *rule.min_score)) continue;
    out.push_back(t);
  }
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const bool a_nan = std::isnan(scores[a]);
    const bool b_nan = std::isnan(scores[b]);
    // NaN goes after the numbers, since comparing it by value would break the strict weak ordering
    // the sorts require: unfiltered scores {0.2, NaN, 0.9} rank as 2, 0, 1.
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && scores[a] != scores[b]) return scores[a] > scores[b];
    return ties.before(a, b);
  };
  const std::size_t count = std::min(rule.top, out.size());
  if (count < out.size()) {
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count), out.end(),
                      before);
    out.resize(count);
  } else {
    std::sort(out.begin(), out.end(), before);
  }
}

}  // namespace vantrel::index
