// Why two term collections score what they score: each term's best match on
// the other side, the match's score and the pair's most informative common
// ancestor, with the combined score of the method, the terms' labels and the
// measure's and method's own names: everything a caller shows, in one call.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/set_methods.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::index {

// A term's label: its name in the index's metadata; none without metadata
// or a name.
using Label = std::optional<std::string_view>;

struct TermMatch {
  TermId term = 0;
  // The other side's term that gave the best score (above 0.0); of several,
  // the term itself when the other side holds it, else the most informative,
  // then by id (preferred_match). None when no score is above 0.0, as a
  // best match then stays at its starting 0.0 in the combination.
  std::optional<TermId> match;
  double score = 0.0;               // NaN when the other side is empty
  std::optional<TermId> mica;       // of term and match
  double mica_information_content = 0.0;  // 0.0 without a MICA, as index.mica gives it
  Label term_label, match_label, mica_label;
};

struct Explanation {
  double score = 0.0;               // the bits of set_similarity
  std::vector<TermMatch> forward;   // one per term of the first collection, in its order
  std::vector<TermMatch> backward;  // one per term of the second collection
  std::string_view measure;         // the measure's and method's own names
  std::string_view method;
};

// Explains set_similarity(index, a, b, measure, method) for two canonical
// collections (canonicalize) under a term-level measure: each term score is
// computed once, fed to combine_scores and compared for the best matches on
// the way, so the matches are the ones the score is made of. `poll`, when
// given, is ticked once per term score (Interrupted when it says stop).
// Throws InputError for a set-level measure.
Explanation explain(const AncestorIndex& index, std::span<const TermId> a,
                    std::span<const TermId> b, Measure measure, Method method,
                    StopPoll* poll = nullptr);

}  // namespace vantrel::index
