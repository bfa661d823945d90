/*
 * Applies the measure templates of the header to owned maps and sets. Closure tables are read
 * through a borrowing adapter, and score tables through look-ups that fail when a pair is missing.
 */
#include "core/contract/similarity.hpp"

#include "core/contract/closure_table.hpp"
#include "core/base/failure.hpp"

namespace vantrel {

double calculate_jaccard_similarity(const EncodedTermSet& first,
                                    const EncodedTermSet& second) {
  return jaccard_index(first, second);
}

namespace {

template <class Map, class Key>
const typename Map::mapped_type* find_value(const Map& map, const Key& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

double pairwise_entity_resnik_score(const PairwiseScoreTable& map, const TermSet& from_set,
                                    const TermSet& to_set) {
  // The outer key is looked up once per member of `from_set`, and the returned callable then
  // searches only that row for each member of `to_set`.
  return best_match_average(from_set, to_set, [&map](const Term& a) {
    const TermScoreMap& row = require(find_value(map, a));
    return [&row](const Term& b) { return require(find_value(row, b)); };
  });
}

double calculate_phenomizer_score(PairwiseScoreTable map, TermSet entity1, TermSet entity2) {
  // The directions read different cells: for {a} and {b, c}, forward takes the best of map[a][b]
  // and map[a][c], while backward averages map[b][a] and map[c][a] if both are positive.
  const double forward = pairwise_entity_resnik_score(map, entity1, entity2);
  const double backward = pairwise_entity_resnik_score(map, entity2, entity1);
  return phenomizer_of_directions(forward, backward);
}

std::pair<Term, double> get_most_recent_common_ancestor_with_score(TermScoreMap map) {
  if (map.empty()) fail(kAbsentValueMessage);
  // Tracks the key by pointer, so only the winning term is copied. Scores of -3.0 and 2.0 give
  // -3.0, as magnitude decides and the sign is kept.
  HighestRanked<const Term*> best;
  for (const auto& [term, score] : map) best.offer(&term, score);
  return {*best.key, best.score};
}

}  // namespace vantrel

namespace vantrel {

double calculate_semantic_jaccard_similarity(const ClosureTable& table, std::string_view entity1,
                                             std::string_view entity2,
                                             const PredicateSelection& predicates) {
  return semantic_jaccard(OwnedClosureTable(table), entity1, entity2,
                          predicates ? &*predicates : nullptr);
}

double calculate_max_information_content(const ClosureTable& table, std::string_view entity1,
                                         std::string_view entity2,
                                         const PredicateSelection& predicates) {
  return max_information_content(OwnedClosureTable(table), entity1, entity2,
                                 predicates ? &*predicates : nullptr);
}

}  // namespace vantrel
