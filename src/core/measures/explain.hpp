// Why two term collections score what they score: each term's best match on
// the other side, the match's score and the pair's most informative common
// ancestor, with the combined score of the method.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::index {

struct TermMatch {
  TermId term = 0;
  // The other side's term that gave the best score: the first one, in that
  // side's order, scoring above 0.0. None when no score is above 0.0, as a
  // best match then stays at its starting 0.0 in the combination.
  std::optional<TermId> match;
  double score = 0.0;            // NaN when the other side is empty
  std::optional<TermId> mica;    // of term and match
};

struct Explanation {
  double score = 0.0;              // the bits of set_similarity
  std::vector<TermMatch> forward;  // one per term of the first collection, in its order
  std::vector<TermMatch> backward; // one per term of the second collection
};

// Explains set_similarity(index, a, b, measure, method) for two canonical
// collections (canonicalize) under a term-level measure: the grid of term
// scores is computed once, combined by combine_scores and searched for the
// best matches with the same comparisons, so the matches are the ones the
// score is made of. Throws InputError for a set-level measure.
Explanation explain(const AncestorIndex& index, std::span<const TermId> a,
                    std::span<const TermId> b, Measure measure, Method method);

}  // namespace vantrel::index
