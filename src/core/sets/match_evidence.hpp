// Which term of the other side is a term's best match, and the evidence a
// ranking row shows for it: each query term's best match in the target and
// the pair's most informative common ancestor.
//
// The rule of a tie (explain, ranking evidence and the command line all use
// it): among the terms reaching the best score, the term itself when the
// other side holds it; otherwise the most informative term, then by id.
// Index ids run from the most informative term down, ties by term bytes, so
// the rule is "the term itself, else the smallest id".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::index {

// Whether `candidate` replaces `current` as the best match of `term` when
// both score the same.
inline bool preferred_match(TermId term, TermId candidate, TermId current) noexcept {
  if (candidate == term) return true;
  if (current == term) return false;
  return candidate < current;
}

struct MatchEvidence {
  TermId term;                 // a query term
  TermId match;                // its best match in the target
  std::optional<TermId> mica;  // of term and match; none when they share no candidate
};

// For each target in `chosen` (positions into `targets`), each term of
// `query` with its best match in that target under a term-level `measure`
// (only scores above 0.0 make a match, as combine_scores starts a best
// match at 0.0; a term without one is left out), in query order. out[k]
// belongs to chosen[k].
void match_evidence(const AncestorIndex& index, Measure measure, std::span<const TermId> query,
                    const IdLists& targets, std::span<const std::uint32_t> chosen,
                    std::vector<std::vector<MatchEvidence>>& out);

}  // namespace vantrel::index
