// A null distribution kept small: of each target's random scores only the
// order statistics that p-values need, as float32, with the target's fitted
// tail.
//
// Stored columns, ascending by score: every `stride`-th order statistic of
// the bulk (from the smallest up), then the `upper` largest scores one by
// one. Column c holds the score of descending rank ranks[c] (rank 1 the
// largest), the same ranks for every target. For 10,000 samples: the top 500
// and 250 bulk points, 3 KB a target.
//
// The p-value of an observed score x against one target, with k the random
// scores at or above x (compared as float32: the rounding can only count a
// score as reached, never the reverse, so p errs upwards by at most one
// float32 step):
//  - kEmpirical: k is known exactly (x above the bulk) and k >= kEmpiricalLeast,
//    or the tail has no accepted fit: (k + 1) / (samples + 1).
//  - kParetoTail: k < kEmpiricalLeast and the tail was fitted: the tail's
//    p-value, never above (kEmpiricalLeast + 1) / (samples + 1), so that a
//    higher score never gets a larger p than a lower one.
//  - kEmpiricalBound: x lies between two bulk columns, so k is known to
//    within `stride`: the largest k possible, (k_max + 1) / (samples + 1),
//    at most stride / (samples + 1) above the exact empirical p-value.
//  - kNone: x is NaN; p is NaN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/stats/pareto_tail.hpp"

namespace vantrel::stats {

enum class PMethod : std::uint8_t { kNone = 0, kEmpirical = 1, kEmpiricalBound = 2, kParetoTail = 3 };

// Below this many random scores at or above x the tail fit speaks.
inline constexpr std::size_t kEmpiricalLeast = 10;

// The columns kept for `samples` random scores: the top max(300, samples / 20)
// (enough for the fit's 251 top scores and empirical p-values to 0.05), and
// about 256 evenly spaced order statistics below them.
struct NullLayout {
  std::size_t samples = 0;
  std::size_t upper = 0;
  std::size_t stride = 0;
  std::vector<std::uint32_t> ranks;  // descending, ending with 1
};
NullLayout null_layout(std::size_t samples);

// A target's fitted tail as four doubles (threshold, shape, scale,
// exceedances), the form the binding stores.
inline constexpr std::size_t kTailFields = 4;

// The buffers a summary reuses from one target to the next.
struct SummaryScratch {
  std::vector<float> scores;
  std::vector<std::uint32_t> keys, spare;
};

// One target's stored columns and tail from its random scores
// first[0], first[step], ... (layout.samples of them; NaN kept as -inf):
// `kept` gets layout.ranks.size() floats, `tail` kTailFields doubles.
// A step reads a target's column of a samples x targets block in place.
void summarize_target(const NullLayout& layout, const double* first, std::size_t step,
                      SummaryScratch& scratch, std::span<float> kept,
                      std::span<double> tail);

// The p-value and method of each observed score: `kept` holds targets rows of
// layout.ranks.size() floats, `tails` targets rows of kTailFields doubles.
// Any content (unsorted rows, odd tails) gives values in (0, 1] or NaN,
// never a fault.
void compact_p_values(const NullLayout& layout, std::span<const float> kept,
                      std::span<const double> tails, std::span<const double> observed,
                      std::span<double> p, std::span<PMethod> methods);

// Unpacks a stored tail, refusing (exceedances 0) one that is not a fit this
// code could have made.
ParetoTail unpack_tail(const NullLayout& layout, std::span<const double> fields);

}  // namespace vantrel::stats
