/*
 * Replaces a set of terms with the union of their ancestor sets, once on owned strings and once on
 * pool ids, where a mark table filters out duplicates.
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
  // Room for every listed ancestor first, so the loop below writes without
  // checking capacity.
  std::size_t listed = 0;
  // This pass also checks the keys, so a missing one fails before `out` or `marks` is changed. An
  // ancestor listed by two terms counts twice, which makes the sum an upper bound.
  for (const TermId term : terms) {
    if (!ancestor_map.contains(term)) fail(kAbsentValueMessage);
    listed += ancestor_map.values(term).size();
  }
  out.resize(listed);
  marks.clear();
  TermId* next = out.data();
  for (const TermId term : terms)
    for (const TermId ancestor : ancestor_map.values(term))
      if (marks.mark(ancestor)) *next++ = ancestor;
  out.resize(static_cast<std::size_t>(next - out.data()));
}

}  // namespace vantrel
