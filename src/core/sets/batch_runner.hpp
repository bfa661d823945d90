// How the batch kernels hand their chunks to whoever runs them: on the
// calling thread, on a pool of threads, with or without a way to stop.
#pragma once

#include <cstddef>
#include <functional>

namespace vantrel::index {

// Runs body(chunk) for every chunk in [0, chunk_count); false when the run
// was stopped before every chunk ran (the kernel then gives up at once).
using ChunkRunner =
    std::function<bool(std::size_t chunk_count, const std::function<void(std::size_t)>& body)>;

// Every chunk on the calling thread, in order.
inline bool run_in_order(std::size_t chunk_count, const std::function<void(std::size_t)>& body) {
  for (std::size_t chunk = 0; chunk < chunk_count; ++chunk) body(chunk);
  return true;
}

}  // namespace vantrel::index
