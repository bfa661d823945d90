// Similarity measures over term sets, closure tables and caller-supplied
// scores.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>
#include <utility>

#include "types.hpp"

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

// Jaccard index |a & b| / |a | b| of two sets, counted without building
// either set. Two empty sets give 0/0, which is NaN.
template <class SetA, class SetB>
double jaccard_index(const SetA& a, const SetB& b) {
  const std::uint64_t common = count_common(a, b);
  const std::uint64_t either =
      static_cast<std::uint64_t>(a.size()) + static_cast<std::uint64_t>(b.size()) - common;
  return static_cast<double>(common) / static_cast<double>(either);
}

// Jaccard index of two encoded term sets (see numericize_sets).
double calculate_jaccard_similarity(const EncodedTermSet& first,
                                    const EncodedTermSet& second);

// Jaccard index of the ancestor sets of two terms, each expanded through
// `table` under the same predicate selection. NaN when both are empty.
double calculate_semantic_jaccard_similarity(const ClosureTable& table, std::string_view entity1,
                                             std::string_view entity2,
                                             const PredicateSelection& predicates);

// Members of `first` that `second` also holds, in `first`'s iteration order.
// Works for any set types with iteration and contains().
template <class SetA, class SetB>
std::vector<typename SetA::value_type> common_ancestors(const SetA& first, const SetB& second) {
  std::vector<typename SetA::value_type> common;
  if (first.size() == 0 || second.size() == 0) return common;
  for (const auto& member : first)
    if (second.contains(member)) common.push_back(member);
  return common;
}

// The root term, never a candidate for the most informative common ancestor.
inline constexpr std::string_view kRootTerm = "owl:Thing";

// -log2(occurrences / total), in that order of operations. Needs
// 1 <= occurrences <= total, so the value is never negative (but may be -0.0).
inline double information_content(std::uint64_t occurrences, std::uint64_t total) {
  return -std::log2(static_cast<double>(occurrences) / static_cast<double>(total));
}

// The largest value of `values` above 0.0, or 0.0: only a strictly greater
// value replaces the best so far, so -0.0 never wins over 0.0.
template <class Values>
double highest_information_content(const Values& values) {
  double best = 0.0;
  for (const double value : values)
    if (value > best) best = value;
  return best;
}

// Information content of the most informative common ancestor of two terms
// (their Resnik similarity). Occurrences are counted over the whole table on
// every call: every member of every selected term set is one occurrence of
// that member. "owl:Thing" is never a candidate; no candidate gives 0.0.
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

// The symmetric phenomizer score: the mean of the best-match averages in
// both directions. The table is read as given; no symmetry is assumed.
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
