#include "core/stats/p_values.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace vantrel::stats {

void empirical_p_values(std::span<const double> sorted, std::size_t samples,
                        std::span<const double> observed, std::span<double> out) {
  // Each row is searched where it lies in a large table, so a search is a
  // chain of cache misses. The searches of kLanes rows advance together,
  // branch-free, with each lane's next probe prefetched: their
  // misses overlap instead of queueing one after another.
  constexpr std::size_t kLanes = 32;
  const double denominator = static_cast<double>(samples) + 1.0;
  for (std::size_t first = 0; first < observed.size(); first += kLanes) {
    const std::size_t lanes = std::min(kLanes, observed.size() - first);
    const double* base[kLanes];
    for (std::size_t lane = 0; lane < lanes; ++lane)
      base[lane] = sorted.data() + (first + lane) * samples;
    std::size_t length = samples;
    while (length > 1) {
      const std::size_t half = length / 2;
      const std::size_t next = length - half;  // the length after this step
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        const double* row = base[lane];
        base[lane] = row[half] < observed[first + lane] ? row + half : row;
        __builtin_prefetch(base[lane] + next / 2);  // the next step's probe
      }
      length = next;
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      const std::size_t t = first + lane;
      const double score = observed[t];
      if (std::isnan(score)) {
        out[t] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      const double* row = sorted.data() + t * samples;
      // The first position holding a score at or above the observed one.
      const std::size_t position =
          static_cast<std::size_t>(base[lane] - row) + (length == 1 && *base[lane] < score);
      out[t] = (static_cast<double>(samples - position) + 1.0) / denominator;
    }
  }
}

void benjamini_hochberg(std::span<const double> p, std::span<double> q) {
  std::fill(q.begin(), q.end(), std::numeric_limits<double>::quiet_NaN());
  std::vector<std::size_t> order;
  order.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!std::isnan(p[i])) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  const double m = static_cast<double>(order.size());
  double running = 1.0;  // the cap, and then the minimum from the right
  for (std::size_t rank = order.size(); rank > 0; --rank) {
    const std::size_t i = order[rank - 1];
    // p m / rank is at least p in exact arithmetic; its rounding may land
    // one ulp below, and a q-value below its own p-value is no q-value.
    running = std::min(running, std::max(p[i], p[i] * m / static_cast<double>(rank)));
    q[i] = running;
  }
}

}  // namespace vantrel::stats
