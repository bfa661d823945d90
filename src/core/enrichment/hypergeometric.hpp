// The p-value of an overlap: k of the n study items among the K of the N
// population items that carry a term, under the hypergeometric
// distribution (drawing n of N without replacement).
//
// Each tail is summed in long double relative to the probability of k
// itself: neighbouring probabilities follow from each other by exact
// ratios, so only P(X = k) comes from logarithms of factorials. Tails stay
// exact far below what a sum of doubles would underflow to.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::enrichment {

enum class Alternative {
  kGreater,   // P(X >= k): over-representation
  kLess,      // P(X <= k): under-representation
  kTwoSided,  // Fisher's exact test: every outcome at most as likely as k
};

// log(i!) for i = 0..largest, kept so each p-value needs three look-ups
// per factorial instead of a call to lgamma.
class LogFactorials {
 public:
  explicit LogFactorials(std::uint64_t largest);
  long double operator()(std::uint64_t i) const noexcept { return values_[i]; }
  std::uint64_t largest() const noexcept { return values_.size() - 1; }

 private:
  std::vector<long double> values_;
};

// The overlap of one term; requires k <= min(n, K), n <= N, K <= N and
// n - k <= N - K.
struct Overlap {
  std::uint64_t k = 0;  // study items with the term
  std::uint64_t n = 0;  // study items
  std::uint64_t K = 0;  // population items with the term
  std::uint64_t N = 0;  // population items
};

// The p-value of `overlap` (factorials up to overlap.N at least), capped at
// 1. Two-sided follows Fisher's test as scipy.stats.fisher_exact computes
// it: 1 when k is as likely as the mode (within a relative 1e-14), else
// the tail beyond k plus every outcome on the mode's other side at most
// (1 + 1e-14) times as likely as k.
double hypergeometric_p_value(const LogFactorials& log_factorials, const Overlap& overlap,
                              Alternative alternative);

}  // namespace vantrel::enrichment
