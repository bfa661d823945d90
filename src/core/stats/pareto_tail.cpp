/*
 * Fits a generalized Pareto tail to the largest of a set of random scores and reads small p-values
 * off it. fit_tail turns the scores above a candidate threshold into excesses, passes them to
 * fit_pareto, and keeps the fit if its anderson_darling statistic does not exceed the critical
 * value for its shape; otherwise it retries with fewer scores. pareto_tail_p_value then evaluates
 * the kept tail through log_pareto_survival, the same function the test uses. Failure travels as
 * values: a scale of 0 marks a failed fit, and zero exceedances mark a missing tail.
 */
#include "core/stats/pareto_tail.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace vantrel::stats {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The profile log-likelihood per excess of theta = -shape / scale, up to a
// constant: log(-theta / k) - k - 1 with k = mean(log1p(-theta y)).
double profile_log_likelihood(std::span<const double> excesses, double theta) {
  double sum = 0.0;
  for (const double y : excesses) sum += std::log1p(-theta * y);
  const double k = sum / static_cast<double>(excesses.size());
  const double ratio = -theta / k;
  // At theta = 0 the ratio is 0 / 0. The negated comparison catches that NaN too, and the
  // -infinity returned becomes a weight of zero in fit_pareto.
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return -kInfinity;
  return std::log(ratio) - k - 1.0;
}

}  // namespace

ParetoFit fit_pareto(std::span<const double> excesses) {
  const std::size_t n = excesses.size();
  // The size test must come first, since front() and back() need a non-empty span. Ascending order
  // makes them the minimum and maximum, and the negated comparisons also reject NaN.
  if (n < 2 || !(excesses.front() < excesses.back()) || !(excesses.front() > 0.0) ||
      !std::isfinite(excesses.back()))
    return {};
  // The grid and its prior from Zhang and Stephens: theta below 1 / max y
  // (so that every log1p is defined), spread by the first quartile.
  const std::size_t points = 20 + static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
  // A one-based rank, rounded to nearest: 50 excesses give floor(12.5 + 0.5) = 13, read at index
  // 12.
  const std::size_t quartile = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::floor(static_cast<double>(n) / 4.0 + 0.5)));
  const double first_quartile = excesses[quartile - 1];
  std::vector<double> theta(points), log_likelihood(points);
  double most = -kInfinity;
  for (std::size_t j = 0; j < points; ++j) {
    // The root exceeds 1 for every j, so the second term is negative and theta stays below 1 /
    // max. With 27 points, j = 0 gives 1 - sqrt(54), about -6.35, before the division.
    theta[j] = 1.0 / excesses.back() +
               (1.0 - std::sqrt(static_cast<double>(points) / (static_cast<double>(j) + 0.5))) /
                   (3.0 * first_quartile);
    log_likelihood[j] = static_cast<double>(n) * profile_log_likelihood(excesses, theta[j]);
    most = std::max(most, log_likelihood[j]);
  }
  if (!std::isfinite(most)) return {};
  double weight_sum = 0.0, theta_sum = 0.0;
  for (std::size_t j = 0; j < points; ++j) {
    // Subtracting the maximum makes the largest weight exactly 1, so the exponentials cannot
    // overflow and weight_sum cannot be zero.
    const double weight = std::exp(log_likelihood[j] - most);
    weight_sum += weight;
    theta_sum += weight * theta[j];
  }
  const double estimate = theta_sum / weight_sum;
  double sum = 0.0, plain_sum = 0.0;
  for (const double y : excesses) {
    sum += std::log1p(-estimate * y);
    plain_sum += y;
  }
  ParetoFit fit;
  if (estimate == 0.0) {
    fit = {0.0, plain_sum / static_cast<double>(n)};  // the exponential limit
  } else {
    fit.shape = sum / static_cast<double>(n);
    fit.scale = -fit.shape / estimate;
  }
  if (!std::isfinite(fit.shape) || !(fit.scale > 0.0) || !std::isfinite(fit.scale)) return {};
  return fit;
}

double log_pareto_survival(double excess, ParetoFit fit) {
  if (!(excess > 0.0)) return 0.0;
  const double z = excess / fit.scale;
  // Below this |shape| the power form loses digits to cancellation; the
  // exponential limit is exact to the double's precision there.
  if (std::abs(fit.shape) < 1e-9) return -z;
  const double base = fit.shape * z;
  // Reached only with a negative shape: at shape -0.05 and scale 1, an excess of 20 gives base -1,
  // where the support ends.
  if (!(base > -1.0)) return -kInfinity;
  return -std::log1p(base) / fit.shape;
}

double anderson_darling(std::span<const double> excesses, ParetoFit fit) {
  const std::size_t n = excesses.size();
  if (n == 0 || !(fit.scale > 0.0)) return kInfinity;
  std::vector<double> log_survival(n);
  for (std::size_t i = 0; i < n; ++i) log_survival[i] = log_pareto_survival(excesses[i], fit);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // log F(y_i) = log(1 - S(y_i)), computed from log S without losing the
    // small probabilities.
    const double log_cdf = std::log(-std::expm1(log_survival[i]));
    // Pairs the i-th smallest excess with the i-th largest. As i starts at 0, the weight 2i + 1
    // below is the formula's 2i - 1.
    const double term = log_cdf + log_survival[n - 1 - i];
    if (!std::isfinite(term)) return kInfinity;
    sum += static_cast<double>(2 * i + 1) * term;
  }
  return -static_cast<double>(n) - sum / static_cast<double>(n);
}

double anderson_darling_critical(double shape) {
  // Choulakian and Stephens tabulate k = -shape; the 5% column.
  struct Row {
    double k, critical;
  };
  static constexpr std::array<Row, 10> kTable{{{-0.9, 0.771},
                                               {-0.5, 0.830},
                                               {-0.2, 0.895},
                                               {-0.1, 0.924},
                                               {0.0, 0.962},
                                               {0.1, 1.003},
                                               {0.2, 1.052},
                                               {0.3, 1.113},
                                               {0.4, 1.189},
                                               {0.5, 1.282}}};
  const double k = -shape;
  if (!(k > kTable.front().k)) return kTable.front().critical;
  if (!(k < kTable.back().k)) return kTable.back().critical;
  // The two returns above leave k strictly inside the table, so the search stops at a valid row
  // with a neighbour below it.
  std::size_t i = 1;
  while (kTable[i].k < k) ++i;
  const Row& low = kTable[i - 1];
  const Row& high = kTable[i];
  // Shape 0.15 gives k = -0.15, halfway between -0.2 and -0.1: 0.895 + 0.029 / 2 = 0.9095.
  return low.critical + (high.critical - low.critical) * (k - low.k) / (high.k - low.k);
}

ParetoTail fit_tail(std::span<const float> top, std::size_t samples) {
  const std::size_t size = std::min(top.size(), samples);
  // One score more than the least number of exceedances is needed, because the threshold lies
  // between the last exceedance and the score below it.
  if (size < kLeastExceedances + 1) return {};
  const std::size_t first = std::min(kMostExceedances, size - 1);
  std::vector<double> excesses;
  excesses.reserve(first);
  // m is unsigned but cannot wrap: the body runs only with m at 50 or more, so the step leaves at
  // least 40.
  for (std::size_t m = first; m >= kLeastExceedances; m -= kExceedanceStep) {
    const double below = top[top.size() - m - 1];
    const double lowest = top[top.size() - m];
    // A threshold inside a tie would split equal scores between the tail
    // and the bulk; and a NaN score (kept as -inf) is no score to fit.
    if (!(below < lowest) || !std::isfinite(below) || !std::isfinite(top.back())) continue;
    // The midpoint lies below the lowest exceedance, which keeps the excesses positive as
    // fit_pareto requires.
    const double threshold = below + (lowest - below) / 2.0;
    excesses.clear();
    for (std::size_t i = top.size() - m; i < top.size(); ++i)
      excesses.push_back(static_cast<double>(top[i]) - threshold);
    ParetoFit fit = fit_pareto(excesses);
    if (!(fit.scale > 0.0) ||
        anderson_darling(excesses, fit) > anderson_darling_critical(fit.shape))
      continue;
    // The floor is applied after the test, which judged the unfloored fit. A mean excess of 2 then
    // gives scale 2 * 1.05 = 2.1, moving the end of support to 42.
    if (fit.shape < kLeastTailShape) {
      double sum = 0.0;
      for (const double y : excesses) sum += y;
      fit = {kLeastTailShape, sum / static_cast<double>(m) * (1.0 - kLeastTailShape)};
    }
    return {threshold, fit, static_cast<std::uint32_t>(m)};
  }
  return {};
}

double pareto_tail_p_value(const ParetoTail& tail, std::size_t samples, double score) {
  // Probabilities multiply as a sum of logs. A survival of -infinity becomes exp(-infinity) = 0,
  // which the maximum raises to the floor.
  const double log_p =
      std::log(static_cast<double>(tail.exceedances) / static_cast<double>(samples)) +
      log_pareto_survival(score - tail.threshold, tail.fit);
  return std::max(std::exp(log_p), tail_floor(samples));
}

double tail_floor(std::size_t samples) { return 1e-3 / (static_cast<double>(samples) + 1.0); }

}  // namespace vantrel::stats
