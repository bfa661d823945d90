// The arithmetic that turns counts and best-match averages into a score,
// shared by the module's measures and the index's set methods so that both
// give the same bits.
#pragma once

#include <cstdint>

namespace vantrel {

// Jaccard index of two sets of the given sizes that share `common`
// members: |a & b| / |a | b|. Two empty sets give 0/0, which is NaN.
inline double jaccard_of_counts(std::uint64_t size_a, std::uint64_t size_b,
                                std::uint64_t common) {
  return static_cast<double>(common) / static_cast<double>(size_a + size_b - common);
}

// The symmetric phenomizer score from the best-match averages of the two
// directions: their mean.
inline double phenomizer_of_directions(double forward, double backward) {
  return (forward + backward) * 0.5;
}

}  // namespace vantrel
