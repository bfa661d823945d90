// Running a computation split into fixed chunks on several threads.
//
// The chunks are fixed by the caller before the run starts, independently of
// the thread count; each chunk writes only its own part of the output. Which
// thread runs which chunk varies between runs, what a chunk computes does
// not, so results are the same bits on any number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "core/base/stop_poll.hpp"

namespace vantrel::parallel {

// Runs body(chunk) once for every chunk in [0, chunk_count) on at most
// `threads` threads, the calling thread among them (threads <= 1 runs every
// chunk on the calling thread, starting no thread).
//
// `poll`, when given, is asked (stop_requested) on the calling thread between
// its chunks and while it waits for the other threads; it is never touched
// by another thread. Returns true when every chunk ran. When the poll says
// stop, chunks that have started finish, no other chunk starts, and the
// result is false.
// An exception from a body stops the run the same way and is rethrown once
// every thread has finished (when several chunks threw: the one of the lowest
// chunk).
bool run_chunks(std::size_t chunk_count, unsigned threads,
                const std::function<void(std::size_t)>& body,
                StopPoll* poll = nullptr);

// The number of CPUs this process may run on (its affinity mask), at least 1.
unsigned available_threads();

// Splits [0, count) into consecutive ranges whose costs are about
// `target_cost` each: cost(i) is the work of item i. The split depends only
// on the costs, never on the thread count. Returns the range boundaries,
// starting with 0 and ending with count.
template <class Cost>
std::vector<std::size_t> split_by_cost(std::size_t count, double target_cost, Cost&& cost) {
  std::vector<std::size_t> bounds{0};
  double filled = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    filled += static_cast<double>(cost(i));
    if (filled >= target_cost) {
      bounds.push_back(i + 1);
      filled = 0.0;
    }
  }
  if (bounds.back() != count) bounds.push_back(count);
  return bounds;
}

}  // namespace vantrel::parallel
