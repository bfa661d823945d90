#include "core/enrichment/hypergeometric.hpp"

#include <algorithm>
#include <cmath>

#include "core/base/failure.hpp"

namespace vantrel::enrichment {
namespace {

// A tolerance of the two-sided test: outcomes this close in probability to
// the observed one count as equally likely (scipy's epsilon).
constexpr long double kTieTolerance = 1e-14L;
// A tail stops once what is left of it cannot move the sum's last digit.
constexpr long double kNegligible = 1e-22L;

// The distribution of one overlap: its support, and the ratios between the
// probabilities of neighbouring outcomes.
class Hypergeometric {
 public:
  explicit Hypergeometric(const Overlap& o) : o_(o) {
    low_ = o.n + o.K > o.N ? o.n + o.K - o.N : 0;
    high_ = std::min(o.n, o.K);
  }

  std::uint64_t low() const noexcept { return low_; }
  std::uint64_t high() const noexcept { return high_; }
  // The most likely outcome (the largest one where several are).
  std::uint64_t mode() const noexcept {
    const long double m = static_cast<long double>(o_.n + 1) * static_cast<long double>(o_.K + 1) /
                          static_cast<long double>(o_.N + 2);
    return std::clamp(static_cast<std::uint64_t>(m), low_, high_);
  }
  // P(X = x + 1) / P(X = x), for x < high.
  long double up(std::uint64_t x) const noexcept {
    return static_cast<long double>(o_.K - x) * static_cast<long double>(o_.n - x) /
           (static_cast<long double>(x + 1) * static_cast<long double>(o_.N - o_.K - o_.n + x + 1));
  }
  // P(X = x - 1) / P(X = x), for x > low.
  long double down(std::uint64_t x) const noexcept {
    return static_cast<long double>(x) * static_cast<long double>(o_.N - o_.K - o_.n + x) /
           (static_cast<long double>(o_.K - x + 1) * static_cast<long double>(o_.n - x + 1));
  }
  long double log_probability(const LogFactorials& f, std::uint64_t x) const noexcept {
    const Overlap& o = o_;
    return f(o.K) - f(x) - f(o.K - x) + f(o.N - o.K) - f(o.n - x) - f(o.N - o.K - o.n + x) -
           (f(o.N) - f(o.n) - f(o.N - o.n));
  }

  // The sum of P(X = y) / P(X = from) over y >= from when upward, y <=
  // from otherwise, given the value `start` at `from` (relative to k).
  long double tail(std::uint64_t from, long double start, bool upward) const noexcept {
    long double term = start;
    long double sum = start;
    std::uint64_t x = from;
    while (upward ? x < high_ : x > low_) {
      const long double ratio = upward ? up(x) : down(x);
      term *= ratio;
      x = upward ? x + 1 : x - 1;
      sum += term;
      // Ratios only shrink moving away from the mode: once below 1 the
      // rest is at most a geometric series.
      if (ratio < 1.0L && term < sum * kNegligible * (1.0L - ratio)) break;
    }
    return sum;
  }

 private:
  Overlap o_;
  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
};

double capped(long double log_pk, long double relative_sum) {
  const long double p = std::exp(log_pk) * relative_sum;
  return static_cast<double>(std::min(p, 1.0L));
}

}  // namespace

LogFactorials::LogFactorials(std::uint64_t largest) : values_(largest + 1) {
  for (std::uint64_t i = 0; i <= largest; ++i)
    values_[i] = std::lgamma(static_cast<long double>(i) + 1.0L);
}

double hypergeometric_p_value(const LogFactorials& log_factorials, const Overlap& overlap,
                              Alternative alternative) {
  const Overlap& o = overlap;
  if (!(o.N <= log_factorials.largest() && o.n <= o.N && o.K <= o.N && o.k <= o.n &&
        o.k <= o.K && o.n - o.k <= o.N - o.K))
    fail("hypergeometric_p_value: an overlap outside its population");
  const Hypergeometric dist(o);
  const std::uint64_t k = o.k;
  if (alternative == Alternative::kGreater && k == dist.low()) return 1.0;
  if (alternative == Alternative::kLess && k == dist.high()) return 1.0;
  const long double log_pk = dist.log_probability(log_factorials, k);
  if (alternative == Alternative::kGreater) return capped(log_pk, dist.tail(k, 1.0L, true));
  if (alternative == Alternative::kLess) return capped(log_pk, dist.tail(k, 1.0L, false));

  // Two-sided: walk from k to the mode, then past it to the first outcome
  // no more likely than k.
  const std::uint64_t mode = dist.mode();
  const bool below = k < mode;
  long double relative = 1.0L;  // P(X = x) / P(X = k)
  std::uint64_t x = k;
  while (x != mode) {
    relative *= below ? dist.up(x) : dist.down(x);
    x = below ? x + 1 : x - 1;
  }
  if (1.0L - 1.0L / relative <= kTieTolerance) return 1.0;
  const long double gamma = 1.0L + kTieTolerance;
  while (relative > gamma && (below ? x < dist.high() : x > dist.low())) {
    relative *= below ? dist.up(x) : dist.down(x);
    x = below ? x + 1 : x - 1;
  }
  long double sum = dist.tail(k, 1.0L, !below);
  if (relative <= gamma) sum += dist.tail(x, relative, below);
  return capped(log_pk, sum);
}

}  // namespace vantrel::enrichment
