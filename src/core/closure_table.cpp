/*
 * Groups relation triples into a subject, predicate, objects table, and unites the ancestors of
 * terms from that table or from a ready-made ancestor map. An unknown term expands to an empty set
 * through the table, but fails the whole call through an ancestor map.
 */
#include "closure_table.hpp"

#include "failure.hpp"

namespace vantrel {

ClosureTable convert_list_of_tuples_to_hashmap(std::vector<RelationTriple> triples,
                                               StopPoll poll) {
  ClosureTable table;
  // Closure data usually lists one subject's triples together, so the last
  // subject's entry and the last term set are kept at hand.
  PredicateMap* entry = nullptr;
  const std::string* entry_subject = nullptr;
  TermSet* objects = nullptr;
  const std::string* objects_predicate = nullptr;
  for (auto& triple : triples) {
    poll.tick();
    // The comparison uses the key stored in the table, since the earlier triple's own string may
    // have been moved from. A new subject can rehash the table and move its entries, so both entry
    // pointers are taken afresh.
    if (entry == nullptr || *entry_subject != triple.subject) {
      auto it = table.try_emplace(std::move(triple.subject)).first;
      entry_subject = &it->first;
      entry = &it->second;
      // The cached set belongs to the previous subject, even where the next predicate is the same.
      objects = nullptr;
    }
    if (objects == nullptr || *objects_predicate != triple.predicate) {
      auto it = entry->try_emplace(std::move(triple.predicate)).first;
      objects_predicate = &it->first;
      objects = &it->second;
    }
    objects->insert(std::move(triple.object));
  }
  return table;
}

TermSet expand_term_using_closure(std::string_view term, const ClosureTable& table,
                                  const PredicateSelection& predicates) {
  TermSet expansion;
  const auto entry = table.find(absl::string_view(term.data(), term.size()));
  if (entry == table.end()) return expansion;
  const PredicateMap& sets = entry->second;
  if (!predicates.has_value()) {
    for (const auto& [predicate, objects] : sets) expansion.insert(objects.begin(), objects.end());
    return expansion;
  }
  // Walk whichever side is smaller; a selected predicate the entry lacks
  // contributes nothing.
  if (predicates->size() <= sets.size()) {
    // A present but empty selection takes this branch and yields nothing.
    for (const auto& predicate : *predicates) {
      if (auto it = sets.find(predicate); it != sets.end())
        expansion.insert(it->second.begin(), it->second.end());
    }
  } else {
    for (const auto& [predicate, objects] : sets) {
      if (predicates->contains(predicate)) expansion.insert(objects.begin(), objects.end());
    }
  }
  return expansion;
}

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
  // Every term is checked before out is touched, so a failure here leaves it unchanged.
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
  // Repeats leave spare room: lists 1, 2, 3 and 2, 3, 4 reserve 6 slots, fill 4, and are cut to 4.
  out.resize(static_cast<std::size_t>(next - out.data()));
}

}  // namespace vantrel
