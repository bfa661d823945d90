/*
 * Writes each corrected p-value to the place in q that its p-value has in p; Holm is worked out
 * here through sorted positions, while Benjamini-Hochberg is handed to the stats code.
 */
#include "core/enrichment/multiple_testing.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

#include "core/stats/p_values.hpp"

namespace vantrel::enrichment {
namespace {

void holm(std::span<const double> p, std::span<double> q) {
  std::vector<std::size_t> order(p.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  const double m = static_cast<double>(p.size());
  double running = 0.0;
  for (std::size_t j = 0; j < order.size(); ++j) {
    // j counts from 0, so m - j is the header's m - j + 1. For p = {0.03, 0.01, 0.04} the scaled
    // values in ascending order are 0.03, 0.06, 0.04, and the running maximum lifts the last to
    // 0.06.
    const double scaled = std::min(1.0, (m - static_cast<double>(j)) * p[order[j]]);
    running = std::max(running, scaled);
    q[order[j]] = running;
  }
}

}  // namespace

void correct_p_values(std::span<const double> p, Correction correction, std::span<double> q) {
  switch (correction) {
    case Correction::kNone:
      std::copy(p.begin(), p.end(), q.begin());
      return;
    case Correction::kBonferroni: {
      const double m = static_cast<double>(p.size());
      for (std::size_t i = 0; i < p.size(); ++i) q[i] = std::min(1.0, m * p[i]);
      return;
    }
    case Correction::kHolm:
      holm(p, q);
      return;
    case Correction::kBenjaminiHochberg:
      stats::benjamini_hochberg(p, q);
      return;
  }
}

}  // namespace vantrel::enrichment
