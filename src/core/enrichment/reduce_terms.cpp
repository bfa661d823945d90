/*
 * Groups similar terms greedily. The terms are first sorted into a visiting order, then each is
 * compared with the representatives found so far, stopping at the first that reaches the
 * threshold. The similarity of a single pair and the scores in the grouping loop go through the
 * same normalisation, so both are on one scale.
 */
#include "core/enrichment/reduce_terms.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/base/failure.hpp"

namespace vantrel::enrichment {

using index::AncestorIndex;
using index::Measure;
using index::TermId;

namespace {

// The score of a and b as the rule compares it (Resnik divided by the
// larger IC).
double normalised(const AncestorIndex& index, Measure measure, TermId a, TermId b, double score) {
  if (measure != Measure::kResnik) return score;
  const double largest = std::max(index.information_content(a), index.information_content(b));
  // Gives NaN where the division would be by 0; since NaN fails the >= test, such a pair is never
  // grouped.
  return largest > 0.0 ? score / largest : std::nan("");
}

void require_similarity(Measure measure) {
  if (index::is_set_level(measure) || index::is_distance(measure))
    fail("reduce_terms: not a term similarity");
}

}  // namespace

double reduction_similarity(const AncestorIndex& index, Measure measure, TermId a, TermId b) {
  require_similarity(measure);
  return normalised(index, measure, a, b, index::term_score(index, measure, a, b));
}

std::vector<std::uint32_t> visiting_order(const AncestorIndex& index, std::span<const TermId> terms,
                                          std::optional<std::span<const double>> scores) {
  std::vector<std::uint32_t> order(terms.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  // The key of a position: lower visits first, NaN after every number.
  const auto key = [&](std::uint32_t i) {
    return scores ? (*scores)[i] : -index.information_content(terms[i]);
  };
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const double x = key(a);
    const double y = key(b);
    // The NaN cases come before x < y: NaN compares false both ways, so it would count as equal to
    // 1 and to 2 while these differ, which breaks the ordering std::sort relies on.
    if (std::isnan(x) != std::isnan(y)) return std::isnan(y);
    if (!std::isnan(x) && x != y) return x < y;
    return index.name(terms[a]) < index.name(terms[b]);
  });
  return order;
}

std::vector<TermGroup> reduce_terms(const AncestorIndex& index, std::span<const TermId> terms,
                                    std::optional<std::span<const double>> scores,
                                    Measure measure, double threshold, StopPoll& poll) {
  require_similarity(measure);
  std::vector<TermGroup> groups;
  // The visited term's ancestors marked once, each representative scored
  // against them: the bits of term_score.
  index::RowScorer scorer(index);
  for (const std::uint32_t position : visiting_order(index, terms, scores)) {
    const TermId term = terms[position];
    scorer.set_row(term);
    TermGroup* joined = nullptr;
    for (TermGroup& group : groups) {
      poll.tick();
      const TermId representative = terms[group.representative];
      // NaN never reaches the threshold.
      if (normalised(index, measure, term, representative, scorer.score(measure, representative)) >=
          threshold) {
        joined = &group;
        break;
      }
    }
    if (joined == nullptr) {
      groups.push_back({position, {}});
      // The pointer is taken after push_back, which may move the groups to new storage; it is not
      // kept beyond this pass.
      joined = &groups.back();
    }
    joined->members.push_back(position);
  }
  return groups;
}

}  // namespace vantrel::enrichment
