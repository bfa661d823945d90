// Collapsing a list of overlapping terms into groups of similar terms,
// one representative each (as REVIGO and rrvgo reduce enrichment results).
//
// The rule: terms are visited from best to worst; each joins the group of
// the first representative (in the order the groups were started) it is
// at least `threshold` similar to, or else starts a group of its own and
// is its representative. Best is the lowest score (p-values, q-values);
// without scores, the most informative term. Ties go to the term's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/set_methods.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::enrichment {

struct TermGroup {
  std::uint32_t representative = 0;    // a position into the terms given
  std::vector<std::uint32_t> members;  // positions, in visiting order, representative first
};

// The similarity the rule compares with the threshold: the term measure
// itself, except Resnik, which is divided by the larger IC of the two terms
// so that it runs from 0 to 1 (NaN when that IC is 0 or missing). Term
// measures only: not a distance, not a measure of collections.
double reduction_similarity(const index::AncestorIndex& index, index::Measure measure,
                            index::TermId a, index::TermId b);

// The positions of `terms` in visiting order: ascending by score (NaN
// last) when `scores` is given (parallel to terms), else by IC descending
// (NaN last); ties by the term's bytes.
std::vector<std::uint32_t> visiting_order(const index::AncestorIndex& index,
                                          std::span<const index::TermId> terms,
                                          std::optional<std::span<const double>> scores);

// The groups of distinct `terms`, in the order they were started.
std::vector<TermGroup> reduce_terms(const index::AncestorIndex& index,
                                    std::span<const index::TermId> terms,
                                    std::optional<std::span<const double>> scores,
                                    index::Measure measure, double threshold, StopPoll& poll);

}  // namespace vantrel::enrichment
