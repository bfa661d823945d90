#include "core/stats/compact_null.hpp"
#include "core/stats/pareto_tail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vantrel::stats {
namespace {

// n draws of a generalized Pareto distribution by inversion.
std::vector<double> pareto_draws(double shape, double scale, std::size_t n, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> draws(n);
  for (double& y : draws) {
    const double u = 1.0 - uniform(engine);  // in (0, 1]
    y = shape == 0.0 ? -scale * std::log(u) : scale * (std::pow(u, -shape) - 1.0) / shape;
  }
  std::sort(draws.begin(), draws.end());
  return draws;
}

class KnownShapes : public testing::TestWithParam<double> {};

TEST_P(KnownShapes, TheFitRecoversTheShapeAndTheFarTail) {
  const double shape = GetParam();
  const auto draws = pareto_draws(shape, 2.0, 5000, 7);
  const ParetoFit fit = fit_pareto(draws);
  EXPECT_NEAR(fit.shape, shape, 0.12);
  // The survival at the true 1e-4 quantile, twice beyond the draws, within
  // a factor of 3 (one standard error of the shape moves it by about 2).
  const ParetoFit truth{shape, 2.0};
  const double y = shape == 0.0 ? 2.0 * std::log(1e4) : 2.0 * (std::pow(1e-4, -shape) - 1.0) / shape;
  ASSERT_NEAR(std::exp(log_pareto_survival(y, truth)), 1e-4, 1e-9);
  const double fitted = std::exp(log_pareto_survival(y, fit));
  EXPECT_GT(fitted, 1e-4 / 3.0);
  EXPECT_LT(fitted, 1e-4 * 3.0);
  EXPECT_LE(anderson_darling(draws, fit), anderson_darling_critical(fit.shape));
}

INSTANTIATE_TEST_SUITE_P(Shapes, KnownShapes, testing::Values(-0.3, 0.0, 0.2));

TEST(ParetoTail, TheTestRejectsAboutOneFitInTwentyOfTrueParetoSamples) {
  // The 5% critical values hold for this estimator: among 400 samples of 250
  // true Pareto excesses, the test rejects near 5%.
  for (const double shape : {-0.4, 0.0, 0.3}) {
    int rejected = 0;
    for (unsigned seed = 0; seed < 400; ++seed) {
      const auto draws = pareto_draws(shape, 1.0, 250, 1000 + seed);
      const ParetoFit fit = fit_pareto(draws);
      if (anderson_darling(draws, fit) > anderson_darling_critical(fit.shape)) ++rejected;
    }
    EXPECT_GE(rejected, 5) << shape;
    EXPECT_LE(rejected, 45) << shape;
  }
}

TEST(ParetoTail, ABimodalTopIsRejectedAndTiesFitNothing) {
  // The top scores on ten levels of thirty ties each: a step function that
  // no continuous tail fits.
  std::vector<float> top;
  for (int i = 0; i < 300; ++i) top.push_back(static_cast<float>(i / 30));
  EXPECT_EQ(fit_tail(top, 10000).exceedances, 0u);
  const std::vector<float> tied(300, 1.5f);
  EXPECT_EQ(fit_tail(tied, 10000).exceedances, 0u);
  EXPECT_EQ(fit_pareto(std::vector<double>(10, 1.0)).scale, 0.0);
}

TEST(CompactNull, LayoutKeepsTheTopAndSpacedBulk) {
  const NullLayout layout = null_layout(10000);
  EXPECT_EQ(layout.upper, 500u);
  EXPECT_EQ(layout.ranks.front(), 10000u);
  EXPECT_EQ(layout.ranks.back(), 1u);
  EXPECT_LE(layout.ranks.size(), 500u + 257u);
  EXPECT_TRUE(std::is_sorted(layout.ranks.rbegin(), layout.ranks.rend()));
  EXPECT_TRUE(null_layout(0).ranks.empty());
  EXPECT_EQ(null_layout(40).ranks.size(), 40u);
}

TEST(CompactNull, PValuesFollowTheScoreAndStayInRange) {
  // Exponential random scores: the tail is fitted, and p falls with the
  // score through the bulk, the exact top and the fitted tail.
  const std::size_t n = 10000;
  const NullLayout layout = null_layout(n);
  std::vector<double> scores = pareto_draws(0.0, 1.0, n, 3);
  std::shuffle(scores.begin(), scores.end(), std::mt19937_64(4));
  SummaryScratch scratch;
  std::vector<float> kept(layout.ranks.size());
  std::vector<double> tail(kTailFields);
  summarize_target(layout, scores.data(), 1, scratch, kept, tail);
  ASSERT_GT(tail[3], 0.0);
  std::vector<double> observed;
  for (double x = -1.0; x < 40.0; x += 0.01) observed.push_back(x);
  observed.push_back(std::numeric_limits<double>::infinity());
  observed.push_back(1e300);
  std::vector<double> p(observed.size());
  std::vector<PMethod> methods(observed.size());
  for (std::size_t i = 0; i < observed.size(); ++i)
    compact_p_values(layout, kept, tail, {&observed[i], 1}, {&p[i], 1}, {&methods[i], 1});
  bool saw[4] = {};
  for (std::size_t i = 0; i < observed.size(); ++i) {
    EXPECT_GT(p[i], 0.0);
    EXPECT_LE(p[i], 1.0);
    if (i > 0) EXPECT_LE(p[i], p[i - 1]) << observed[i];
    saw[static_cast<int>(methods[i])] = true;
  }
  EXPECT_TRUE(saw[1] && saw[2] && saw[3]);
  // The true p at x = log(1e5) is 1e-5, ten times beyond the samples; the
  // fit of 250 exceedances has a shape error of about 0.06, which moves it
  // by a factor of about 4.
  double x = std::log(1e5), at = 0.0;
  PMethod method{};
  compact_p_values(layout, kept, tail, {&x, 1}, {&at, 1}, {&method, 1});
  EXPECT_EQ(method, PMethod::kParetoTail);
  EXPECT_GT(at, 1e-5 / 5.0);
  EXPECT_LT(at, 1e-5 * 5.0);
}

TEST(CompactNull, KeepsTheOrderStatisticsOfAnyScores) {
  // Signs, zeros of both signs, infinities and NaN (kept as -inf), as the
  // radix sort of the summary orders them.
  std::mt19937_64 engine(9);
  std::normal_distribution<double> normal(0.0, 1e3);
  const double inf = std::numeric_limits<double>::infinity();
  for (const std::size_t n : {0u, 1u, 7u, 1000u, 5000u}) {
    std::vector<double> scores(n);
    for (double& x : scores) x = normal(engine);
    const double specials[] = {0.0, -0.0, inf, -inf, std::nan(""), 1e300, -1e300, 1e-45};
    for (std::size_t i = 0; i < n && i < 8; ++i) scores[i * (n / 8 + 1) % n] = specials[i];
    std::vector<float> expected;
    for (const double x : scores)
      expected.push_back(std::isnan(x) ? -std::numeric_limits<float>::infinity()
                         : x > 3.4e38 ? std::numeric_limits<float>::infinity()
                         : x < -3.4e38 ? -std::numeric_limits<float>::infinity()
                                       : static_cast<float>(x));
    std::sort(expected.begin(), expected.end());
    const NullLayout layout = null_layout(n);
    SummaryScratch scratch;
    std::vector<float> kept(layout.ranks.size());
    std::vector<double> tail(kTailFields);
    summarize_target(layout, scores.data(), 1, scratch, kept, tail);
    for (std::size_t c = 0; c < kept.size(); ++c)
      ASSERT_EQ(kept[c], expected[n - layout.ranks[c]]) << n << " " << c;
  }
}

TEST(CompactNull, ARejectedOrCorruptTailFallsBackToCounting) {
  const std::size_t n = 1000;
  const NullLayout layout = null_layout(n);
  std::vector<float> kept(layout.ranks.size());
  for (std::size_t c = 0; c < kept.size(); ++c) kept[c] = static_cast<float>(c);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::vector<double>& tail : std::vector<std::vector<double>>{
           {0, 0, 0, 0}, {1.0, 0.1, -2.0, 100}, {nan, 0.1, 1.0, 100}, {1.0, 0.1, 1.0, 7},
           {1.0, 0.1, 1.0, 100.5}, {1.0, 0.1, 1.0, 1e300}}) {
    double x = 1e9, p = 0.0, none = nan, p_none = 0.0;
    PMethod method{}, method_none{};
    compact_p_values(layout, kept, tail, {&x, 1}, {&p, 1}, {&method, 1});
    EXPECT_EQ(method, PMethod::kEmpirical);
    EXPECT_EQ(p, 1.0 / 1001.0);
    compact_p_values(layout, kept, tail, {&none, 1}, {&p_none, 1}, {&method_none, 1});
    EXPECT_TRUE(std::isnan(p_none));
    EXPECT_EQ(method_none, PMethod::kNone);
  }
}

}  // namespace
}  // namespace vantrel::stats
