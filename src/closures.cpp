/*
 * Unites the ancestors listed for several terms, once with owned strings and once with ids, and
 * gives up with FatalFailure at the first term the map lacks.
 */
#include "closures.hpp"

#include "failure.hpp"

namespace vantrel {

TermSet expand_terms_using_closure(const TermSet& terms, const AncestorMap& ancestor_map) {
  TermSet expanded;
  for (const auto& term : terms) {
    const auto found = ancestor_map.find(term);
    if (found == ancestor_map.end()) fail(kAbsentValueMessage);
    expanded.insert(found->second.begin(), found->second.end());
  }
  return expanded;
}

void expand_terms_using_closure(std::span<const TermId> terms, const IdGroups& ancestor_map,
                                TermIdMarks& marks, std::vector<TermId>& out) {
  // Earlier contents go first, so terms must not view out itself.
  out.clear();
  marks.clear();
  for (const TermId term : terms) {
    if (!ancestor_map.contains(term)) fail(kAbsentValueMessage);
    for (const TermId ancestor : ancestor_map.values(term))
      if (marks.mark(ancestor)) out.push_back(ancestor);
  }
}

}  // namespace vantrel
