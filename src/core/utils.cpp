#include "utils.hpp"

#include <limits>
#include <string_view>

#include "failure.hpp"

namespace vantrel {

std::tuple<EncodedTermSet, EncodedTermSet, CodeTable> numericize_sets(
    const TermSet& first, const TermSet& second) {
  const std::size_t upper_bound = first.size() + second.size();
  if (upper_bound > static_cast<std::size_t>(std::numeric_limits<TermCode>::max())) {
    // Only reachable when the union may overflow the code range; count it.
    std::size_t distinct = first.size();
    for (const auto& term : second) distinct += first.contains(term) ? 0 : 1;
    if (distinct > static_cast<std::size_t>(std::numeric_limits<TermCode>::max()))
      fail("too many distinct terms to encode as 32-bit codes");
  }

  // Codes of the first set's terms, looked up by view while the second set
  // is encoded, so no union of copies is built.
  absl::flat_hash_map<std::string_view, TermCode, TermHash, TermEqual> code_of;
  code_of.reserve(first.size());
  CodeTable codes;
  codes.reserve(upper_bound);
  EncodedTermSet encoded_first;
  encoded_first.reserve(first.size());
  EncodedTermSet encoded_second;
  encoded_second.reserve(second.size());

  TermCode next = 0;
  for (const auto& term : first) {
    ++next;
    code_of.emplace(term, next);
    codes.emplace(next, term);
    encoded_first.insert(next);
  }
  for (const auto& term : second) {
    if (auto it = code_of.find(term); it != code_of.end()) {
      encoded_second.insert(it->second);
    } else {
      ++next;
      codes.emplace(next, term);
      encoded_second.insert(next);
    }
  }
  return {std::move(encoded_first), std::move(encoded_second), std::move(codes)};
}

}  // namespace vantrel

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
    if (entry == nullptr || *entry_subject != triple.subject) {
      auto it = table.try_emplace(std::move(triple.subject)).first;
      entry_subject = &it->first;
      entry = &it->second;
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

}  // namespace vantrel
