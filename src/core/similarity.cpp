/*
 * Scores how alike two term sets or two terms are, from a closure table or from pair scores the
 * caller supplies. The closure-based functions expand both terms to ancestor sets under one
 * predicate selection, then compare the sets by overlap or by how rare their shared members are.
 * The supplied-score functions run the header's templates over table look-ups. No state is kept
 * between calls.
 */
#include "similarity.hpp"

#include "closure_table.hpp"
#include "failure.hpp"

namespace vantrel {

double calculate_jaccard_similarity(const EncodedTermSet& first,
                                    const EncodedTermSet& second) {
  return jaccard_index(first, second);
}

namespace {

// Null marks an absent key, which the look-ups below hand to `require`. A found pointer leads into
// the map itself, so it holds only while the map is unchanged.
template <class Map, class Key>
const typename Map::mapped_type* find_value(const Map& map, const Key& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

double pairwise_entity_resnik_score(const PairwiseScoreTable& map, const TermSet& from_set,
                                    const TermSet& to_set) {
  return best_match_average(from_set, to_set, [&map](const Term& a) {
    // The row is looked up once per `a`, not once per pair. `row` refers into the map, so the
    // returned callable stays usable after this one returns.
    const TermScoreMap& row = require(find_value(map, a));
    return [&row](const Term& b) { return require(find_value(row, b)); };
  });
}

double calculate_phenomizer_score(PairwiseScoreTable map, TermSet entity1, TermSet entity2) {
  // If either set is empty, the direction starting from it is NaN and so is the mean. Averages of
  // 2.0 and 1.0 give 1.5.
  const double forward = pairwise_entity_resnik_score(map, entity1, entity2);
  const double backward = pairwise_entity_resnik_score(map, entity2, entity1);
  return (forward + backward) * 0.5;
}

std::pair<Term, double> get_most_recent_common_ancestor_with_score(TermScoreMap map) {
  // Must come first: with no entry offered, `best.key` would still be null when dereferenced
  // below.
  if (map.empty()) fail(kAbsentValueMessage);
  HighestRanked<const Term*> best;
  for (const auto& [term, score] : map) best.offer(&term, score);
  return {*best.key, best.score};
}

}  // namespace vantrel

namespace vantrel {

double calculate_semantic_jaccard_similarity(const ClosureTable& table, std::string_view entity1,
                                             std::string_view entity2,
                                             const PredicateSelection& predicates) {
  const TermSet first = expand_term_using_closure(entity1, table, predicates);
  const TermSet second = expand_term_using_closure(entity2, table, predicates);
  return jaccard_index(first, second);
}

double calculate_max_information_content(const ClosureTable& table, std::string_view entity1,
                                         std::string_view entity2,
                                         const PredicateSelection& predicates) {
  // With no selection every predicate of the table counts; expanding a term
  // under all of them is expanding it under every predicate of its own entry.
  const TermSet first = expand_term_using_closure(entity1, table, predicates);
  const TermSet second = expand_term_using_closure(entity2, table, predicates);
  std::vector<std::string> candidates = common_ancestors(first, second);
  // Runs before the views below are taken, since erasing moves the strings they would point to.
  std::erase(candidates, kRootTerm);
  if (candidates.empty()) return 0.0;

  // Only the candidates' occurrences matter, so only they are counted; the
  // total still covers every selected member. Each term set costs the
  // smaller of its size and the number of candidates in probes.
  absl::flat_hash_map<std::string_view, std::uint64_t> occurrences;
  occurrences.reserve(candidates.size());
  for (const auto& candidate : candidates) occurrences.emplace(candidate, 0);
  std::uint64_t total = 0;
  for (const auto& [subject, sets] : table) {
    for (const auto& [predicate, objects] : sets) {
      if (predicates.has_value() && !predicates->contains(predicate)) continue;
      total += objects.size();
      // A set of 3 members against 10 candidates costs 3 probes; one of 500 members costs 10.
      if (objects.size() <= occurrences.size()) {
        for (const auto& member : objects)
          if (auto it = occurrences.find(member); it != occurrences.end()) ++it->second;
      } else {
        for (auto& [candidate, count] : occurrences) {
          const absl::string_view key(candidate.data(), candidate.size());
          count += objects.contains(key) ? 1 : 0;
        }
      }
    }
  }

  std::vector<double> contents;
  contents.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    const std::uint64_t count = occurrences.at(candidate);
    // A count of 0 would give an infinite content and win the maximum. A count of 2 in a total of
    // 8 gives 2.0.
    if (count > 0) contents.push_back(information_content(count, total));
  }
  return highest_information_content(contents);
}

}  // namespace vantrel
