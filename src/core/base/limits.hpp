// Limits on the work one call may do, process-wide and settable by the
// caller (vantrel_index.set_limits). Beyond a limit the work stops with
// ResourceLimit (errors.hpp) before it allocates what it would need.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

struct Limits {
  // Bytes of content one input may hold, counted after decompression:
  // 4 GiB, far above any released ontology or annotation file (the largest,
  // GO's annotations, are a few hundred MB).
  std::uint64_t input_bytes = std::uint64_t{4} << 30;
  // Entries of an ontology's closure (term, ancestor pairs): 100 million,
  // 400 MB as ids, over a hundred times GO's closure over is_a, part_of,
  // has_part, occurs_in and the regulates relations (about 800 thousand)
  // and four hundred times HPO's (about 220 thousand).
  std::uint64_t closure_entries = 100'000'000;
};

namespace limits_detail {
inline std::atomic<std::uint64_t> input_bytes{Limits{}.input_bytes};
inline std::atomic<std::uint64_t> closure_entries{Limits{}.closure_entries};
}  // namespace limits_detail

inline Limits current_limits() noexcept {
  return {limits_detail::input_bytes.load(std::memory_order_relaxed),
          limits_detail::closure_entries.load(std::memory_order_relaxed)};
}

inline void set_limits(const Limits& limits) noexcept {
  limits_detail::input_bytes.store(limits.input_bytes, std::memory_order_relaxed);
  limits_detail::closure_entries.store(limits.closure_entries, std::memory_order_relaxed);
}

}  // namespace vantrel
