// The enrichment arithmetic on its own: hypergeometric tails against exact
// small cases, and the multiple-testing corrections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/enrichment/hypergeometric.hpp"
#include "core/enrichment/multiple_testing.hpp"
#include "core/base/failure.hpp"

namespace {

using vantrel::enrichment::Alternative;
using vantrel::enrichment::Correction;
using vantrel::enrichment::hypergeometric_p_value;
using vantrel::enrichment::LogFactorials;

// After step i the result is C(n - k + i, i), a whole number, so each division is exact for these
// small inputs. For C(4, 2) it goes 1, 3, 6.
double binomial(int n, int k) {
  double result = 1.0;
  for (int i = 1; i <= k; ++i) result = result * (n - k + i) / i;
  return result;
}

// P(X = x) for N = 10, K = 4, n = 5, by counting.
double small_pmf(int x) { return binomial(4, x) * binomial(6, 5 - x) / binomial(10, 5); }

// The counts for x = 0 to 4 are 6, 60, 120, 60 and 6 out of 252. Both tails include k itself, so k
// = 1 gives 246/252 above and 66/252 below. The cap at 1 absorbs rounding in the sums.
TEST(Hypergeometric, TailsOfASmallCaseAreItsSums) {
  const LogFactorials factorials(10);
  for (int k = 0; k <= 4; ++k) {
    double upper = 0.0, lower = 0.0;
    for (int x = k; x <= 4; ++x) upper += small_pmf(x);
    for (int x = 0; x <= k; ++x) lower += small_pmf(x);
    const vantrel::enrichment::Overlap overlap{static_cast<std::uint64_t>(k), 5, 4, 10};
    EXPECT_NEAR(hypergeometric_p_value(factorials, overlap, Alternative::kGreater),
                std::min(1.0, upper), 1e-15);
    EXPECT_NEAR(hypergeometric_p_value(factorials, overlap, Alternative::kLess),
                std::min(1.0, lower), 1e-15);
  }
  // Two-sided for k = 0: P(0) = P(4) = 6/252, and no other outcome is as
  // unlikely.
  EXPECT_NEAR(hypergeometric_p_value(factorials, {0, 5, 4, 10}, Alternative::kTwoSided),
              small_pmf(0) + small_pmf(4), 1e-15);
}

TEST(Hypergeometric, AFarTailStaysAboveZero) {
  const LogFactorials factorials(20000);
  // The expected overlap is 200 x 250 / 20000 = 2.5, so 150 lies far out, yet the result still
  // fits a double.
  const double p = hypergeometric_p_value(factorials, {150, 200, 250, 20000}, Alternative::kGreater);
  EXPECT_GT(p, 0.0);
  EXPECT_LT(p, 1e-250);  // about 1e-263
}

TEST(Hypergeometric, AnOverlapOutsideItsPopulationFails) {
  const LogFactorials factorials(10);
  // First an overlap of 3 in a sample of 2, then a population of 11 with factorials prepared only
  // up to 10.
  EXPECT_THROW(hypergeometric_p_value(factorials, {3, 2, 4, 10}, Alternative::kGreater),
               vantrel::FatalFailure);
  EXPECT_THROW(hypergeometric_p_value(factorials, {0, 5, 4, 11}, Alternative::kGreater),
               vantrel::FatalFailure);
}

TEST(MultipleTesting, CorrectionsOfAKnownList) {
  const std::vector<double> p{0.01, 0.04, 0.03, 0.5};
  std::vector<double> q(p.size());
  // Results keep the order of the input, not the sorted order. Here each value is multiplied by 4
  // and capped, so 0.5 becomes 1.
  vantrel::enrichment::correct_p_values(p, Correction::kBonferroni, q);
  EXPECT_EQ(q, (std::vector<double>{0.04, 0.16, 0.12, 1.0}));
  vantrel::enrichment::correct_p_values(p, Correction::kHolm, q);
  // 4 x 0.01, 3 x 0.03, max(0.09, 2 x 0.04), 1 x 0.5.
  EXPECT_EQ(q[0], 0.04);
  EXPECT_DOUBLE_EQ(q[2], 0.09);
  EXPECT_DOUBLE_EQ(q[1], 0.09);
  EXPECT_EQ(q[3], 0.5);
  // Sorted, the values times 4 / rank are 0.04, 0.06, 0.0533 and 0.5.
  vantrel::enrichment::correct_p_values(p, Correction::kBenjaminiHochberg, q);
  EXPECT_DOUBLE_EQ(q[0], 0.04);
  // 0.03 x 4 / 2 is above 0.04 x 4 / 3, which the step-up carries down.
  EXPECT_DOUBLE_EQ(q[2], 0.04 * 4 / 3);
  EXPECT_DOUBLE_EQ(q[1], 0.04 * 4 / 3);
  EXPECT_EQ(q[3], 0.5);
}

}  // namespace
