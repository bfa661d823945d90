/*
 * Scans each chosen target in full for each query term, keeping one running best, and looks up the
 * common ancestor only for the winning pair.
 */
#include "core/sets/match_evidence.hpp"

namespace vantrel::index {

void match_evidence(const AncestorIndex& index, Measure measure, std::span<const TermId> query,
                    const IdLists& targets, std::span<const std::uint32_t> chosen,
                    std::vector<std::vector<MatchEvidence>>& out) {
  out.assign(chosen.size(), {});
  // One row of marks per query term, read against every chosen target.
  RowScorer scorer(index);
  for (const TermId term : query) {
    scorer.set_row(term);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      double best = 0.0;
      std::optional<TermId> match;
      for (const TermId other : targets[chosen[k]]) {
        const double value = scorer.score(measure, other);
        // A tie counts only once a match exists, so a score of 0.0, equal to the initial best,
        // never becomes a match; nor does NaN.
        if (value > best || (match && value == best && preferred_match(term, other, *match))) {
          best = value;
          match = other;
        }
      }
      if (match) out[k].push_back({term, *match, index.mica(term, *match)});
    }
  }
}

}  // namespace vantrel::index
