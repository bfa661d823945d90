#include "core/stats/compact_null.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace vantrel::stats {
namespace {

constexpr std::size_t kLeastUpper = 300;
constexpr std::size_t kUpperShare = 20;  // the top 1 / 20 of the samples
constexpr std::size_t kBulkColumns = 256;

// x as float32 without the undefined conversion of a double beyond float's
// range; in range, rounding to nearest.
float as_float(double x) {
  constexpr double kMost = std::numeric_limits<float>::max();
  if (x > kMost) return std::numeric_limits<float>::infinity();
  if (x < -kMost) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

// The bits of a float as an unsigned key in the float's order (-inf first;
// no NaN comes here): negative floats have every bit flipped, the others
// only the sign bit.
std::uint32_t sort_key(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

float from_sort_key(std::uint32_t key) {
  return std::bit_cast<float>(key & 0x80000000u ? key & 0x7FFFFFFFu : ~key);
}

// Sorts floats by a radix sort of their keys, a byte per pass: the
// summary sorts every target's scores, and for thousands of floats four
// linear passes take a fraction of a comparison sort's time.
void radix_sort(std::vector<float>& values, std::vector<std::uint32_t>& keys,
                std::vector<std::uint32_t>& spare) {
  const std::size_t n = values.size();
  keys.resize(n);
  spare.resize(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = sort_key(values[i]);
  for (unsigned shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, 257> starts{};
    for (const std::uint32_t key : keys) ++starts[((key >> shift) & 0xFFu) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    for (const std::uint32_t key : keys) spare[starts[(key >> shift) & 0xFFu]++] = key;
    keys.swap(spare);
  }
  for (std::size_t i = 0; i < n; ++i) values[i] = from_sort_key(keys[i]);
}

}  // namespace

NullLayout null_layout(std::size_t samples) {
  NullLayout layout;
  layout.samples = samples;
  layout.upper = std::min(samples, std::max(kLeastUpper, samples / kUpperShare));
  const std::size_t bulk = samples - layout.upper;
  layout.stride = bulk == 0 ? 0 : (bulk + kBulkColumns - 1) / kBulkColumns;
  for (std::size_t rank = samples; rank > layout.upper; rank -= layout.stride)
    layout.ranks.push_back(static_cast<std::uint32_t>(rank));
  for (std::size_t rank = layout.upper; rank > 0; --rank)
    layout.ranks.push_back(static_cast<std::uint32_t>(rank));
  return layout;
}

void summarize_target(const NullLayout& layout, const double* first, std::size_t step,
                      SummaryScratch& scratch, std::span<float> kept,
                      std::span<double> tail) {
  const std::size_t n = layout.samples;
  std::vector<float>& sorted = scratch.scores;
  sorted.resize(n);
  for (std::size_t s = 0; s < n; ++s) {
    const double value = first[s * step];
    sorted[s] = std::isnan(value) ? -std::numeric_limits<float>::infinity() : as_float(value);
  }
  radix_sort(sorted, scratch.keys, scratch.spare);
  for (std::size_t c = 0; c < layout.ranks.size(); ++c) kept[c] = sorted[n - layout.ranks[c]];
  const ParetoTail fitted = fit_tail(kept.subspan(kept.size() - layout.upper), n);
  tail[0] = fitted.threshold;
  tail[1] = fitted.fit.shape;
  tail[2] = fitted.fit.scale;
  tail[3] = static_cast<double>(fitted.exceedances);
}

ParetoTail unpack_tail(const NullLayout& layout, std::span<const double> fields) {
  const double exceedances = fields[3];
  const double most = static_cast<double>(
      std::min(kMostExceedances, layout.upper == 0 ? 0 : layout.upper - 1));
  if (!(exceedances >= static_cast<double>(kLeastExceedances) && exceedances <= most &&
        exceedances == std::floor(exceedances)))
    return {};
  const ParetoTail tail{fields[0], {fields[1], fields[2]},
                        static_cast<std::uint32_t>(exceedances)};
  if (!std::isfinite(tail.threshold) || !std::isfinite(tail.fit.shape) ||
      !std::isfinite(tail.fit.scale) || !(tail.fit.scale > 0.0))
    return {};
  return tail;
}

void compact_p_values(const NullLayout& layout, std::span<const float> kept,
                      std::span<const double> tails, std::span<const double> observed,
                      std::span<double> p, std::span<PMethod> methods) {
  const std::size_t columns = layout.ranks.size();
  const std::size_t n = layout.samples;
  const double denominator = static_cast<double>(n) + 1.0;
  const double tail_cap = static_cast<double>(kEmpiricalLeast + 1) / denominator;
  for (std::size_t t = 0; t < observed.size(); ++t) {
    const double x = observed[t];
    if (std::isnan(x)) {
      p[t] = std::numeric_limits<double>::quiet_NaN();
      methods[t] = PMethod::kNone;
      continue;
    }
    const float* row = kept.data() + t * columns;
    const std::size_t c =
        static_cast<std::size_t>(std::lower_bound(row, row + columns, as_float(x)) - row);
    // The random scores at or above x: at least the rank of the first stored
    // score at or above x, fewer than the rank of the stored score below it.
    std::size_t least = 0, most = 0;
    if (c == 0) {
      least = most = n;
    } else if (c < columns) {
      least = layout.ranks[c];
      most = layout.ranks[c - 1] - 1;
    }
    if (least != most) {
      p[t] = (static_cast<double>(most) + 1.0) / denominator;
      methods[t] = PMethod::kEmpiricalBound;
      continue;
    }
    const ParetoTail tail = unpack_tail(layout, tails.subspan(t * kTailFields, kTailFields));
    if (least < kEmpiricalLeast && tail.exceedances > 0) {
      p[t] = std::min(pareto_tail_p_value(tail, n, x), tail_cap);
      methods[t] = PMethod::kParetoTail;
    } else {
      p[t] = (static_cast<double>(least) + 1.0) / denominator;
      methods[t] = PMethod::kEmpirical;
    }
  }
}

}  // namespace vantrel::stats
