// Similarity measures over term sets, closure tables and caller-supplied
// scores.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>
#include <utility>

#include "core/base/information_content.hpp"
#include "core/base/score_arithmetic.hpp"
#include "core/contract/term_expansion.hpp"
#include "core/base/types.hpp"

namespace vantrel {

// Number of members shared by two sets: walks the smaller one (`a` on a tie)
// and probes the other. No probe is made when either set is empty. Works for
// any set type with size(), iteration and contains().
template <class SetA, class SetB>
std::uint64_t count_common(const SetA& a, const SetB& b) {
  if (a.size() == 0 || b.size() == 0) return 0;
  std::uint64_t common = 0;
  if (a.size() <= b.size()) {
    for (const auto& member : a) common += b.contains(member) ? 1 : 0;
  } else {
    for (const auto& member : b) common += a.contains(member) ? 1 : 0;
  }
  return common;
}

// Jaccard index of two sets, counted without building either set.
template <class SetA, class SetB>
double jaccard_index(const SetA& a, const SetB& b) {
  return jaccard_of_counts(a.size(), b.size(), count_common(a, b));
}

// Jaccard index of two encoded term sets (see numericize_sets).
double calculate_jaccard_similarity(const EncodedTermSet& first,
                                    const EncodedTermSet& second);

// ---- Measures over closure tables, written once for any table that
// expand_term can read and that also provides:
//   Expansion       the set type of an expanded term;
//   AncestorCount   the CommonAncestorCount for such sets;
//   is_root(term)   whether a member is the root term;
// and, for max_information_content's own pass over the table,
//   for_each_table_term_set(visit)   visit(predicate, &objects) for every
//                   term set of every entry.
// A selection is null (every predicate) or a set of predicates. The binding
// reads the caller's table in place for semantic_jaccard and
// start_common_ancestor_count, and feeds the count from its own check of the
// table instead of a second pass (see fn_max_information_content.cpp).

// Jaccard index of the ancestor sets of two terms, each expanded under the
// same selection. NaN when both are empty.
template <class Table, class Term, class Selection>
double semantic_jaccard(const Table& table, const Term& entity1, const Term& entity2,
                        const Selection* selection) {
  typename Table::Expansion first, second;
  expand_term(table, entity1, selection, first);
  expand_term(table, entity2, selection, second);
  return jaccard_index(first, second);
}

// The occurrence count for two terms' most informative common ancestor with
// its candidates found (from the two terms expanded under the selection)
// and no term set counted yet.
template <class Table, class Term, class Selection>
typename Table::AncestorCount start_common_ancestor_count(const Table& table,
                                                          const Term& entity1,
                                                          const Term& entity2,
                                                          const Selection* selection) {
  typename Table::Expansion first, second;
  expand_term(table, entity1, selection, first);
  expand_term(table, entity2, selection, second);
  return typename Table::AncestorCount(first, second,
                                       [&table](const auto& term) { return table.is_root(term); });
}

// Information content of the most informative common ancestor of two terms
// (their Resnik similarity), with occurrences counted over every selected
// term set of the table on every call. "owl:Thing" is never a candidate; no
// candidate gives 0.0.
template <class Table, class Term, class Selection>
double max_information_content(const Table& table, const Term& entity1, const Term& entity2,
                               const Selection* selection) {
  auto count = start_common_ancestor_count(table, entity1, entity2, selection);
  if (!count.has_candidates()) return 0.0;
  table.for_each_table_term_set([&](const auto& predicate, const auto& objects) {
    if (is_selected(selection, predicate)) count.count_term_set(*objects);
  });
  return count.result();
}

// semantic_jaccard on an owned table. NaN when both expansions are empty.
double calculate_semantic_jaccard_similarity(const ClosureTable& table, std::string_view entity1,
                                             std::string_view entity2,
                                             const PredicateSelection& predicates);

// max_information_content on an owned table: every member of every
// selected term set is one occurrence of that member.
double calculate_max_information_content(const ClosureTable& table, std::string_view entity1,
                                         std::string_view entity2,
                                         const PredicateSelection& predicates);
// ---- Aggregations over scores that the caller supplies.

// Best-match average from one group of terms to another: for each `a` of
// `from`, the best score of a pair (a, b) over every `b` of `to`, summed in
// `from`'s order and divided by `from`'s size. `row_of(a)` gives a callable
// `score(b)` for the pairs of `a`; either may fail when the table lacks the
// pair. `row_of` is not called when `to` is empty, so an empty `to` needs no
// table at all.
//
// A best score starts at 0.0 and is replaced only by a strictly greater
// score, so negative and NaN scores never win and a term whose `to` is empty
// contributes 0.0. An empty `from` gives 0/0, which is NaN.
template <class From, class To, class RowOf>
double best_match_average(const From& from, const To& to, RowOf&& row_of) {
  double sum = 0.0;
  const bool to_is_empty = to.size() == 0;
  for (const auto& a : from) {
    double best = 0.0;
    if (!to_is_empty) {
      auto&& score = row_of(a);
      for (const auto& b : to) {
        const double value = score(b);
        if (value > best) best = value;
      }
    }
    sum += best;
  }
  return sum / static_cast<double>(from.size());
}

// Best-match average of the scores `map[a][b]` from `from_set` to
// `to_set`. A pair missing from the table (outer or inner key) fails with
// the absent-value message; no look-up is made when `to_set` is empty.
double pairwise_entity_resnik_score(const PairwiseScoreTable& map, const TermSet& from_set,
                                    const TermSet& to_set);

// The symmetric phenomizer score of two sets over a score table. The table
// is read as given; no symmetry is assumed.
double calculate_phenomizer_score(PairwiseScoreTable map, TermSet entity1, TermSet entity2);

// Selection order of common-ancestor scores: by magnitude, NaN above every
// number, two NaNs equal. True when `held` ranks strictly above `candidate`.
inline bool ranks_above(double held, double candidate) noexcept {
  if (std::isnan(candidate)) return false;
  if (std::isnan(held)) return true;
  return std::fabs(held) > std::fabs(candidate);
}

// Keeps the highest-ranked of the (key, score) entries offered to it; an
// entry that ties with the one held replaces it, so among equals the one
// offered last wins. The held score keeps its sign.
template <class Key>
struct HighestRanked {
  Key key{};
  double score = 0.0;
  bool found = false;

  void offer(Key candidate, double candidate_score) {
    if (found && ranks_above(score, candidate_score)) return;
    key = std::move(candidate);
    score = candidate_score;
    found = true;
  }
};

// The entry of `map` whose score ranks highest (see ranks_above), visited in
// the map's iteration order, with its signed score. Fails with the
// absent-value message when the map is empty.
std::pair<Term, double> get_most_recent_common_ancestor_with_score(TermScoreMap map);

}  // namespace vantrel
