// Similarity measures over term sets, closure tables and caller-supplied
// scores.
#pragma once

#include <cstdint>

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

}  // namespace vantrel
