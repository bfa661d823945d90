// Similarity measures over term sets, closure tables and caller-supplied
// scores.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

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

}  // namespace vantrel
