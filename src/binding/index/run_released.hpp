// The binding side of a long computation: the thread-count argument, and a
// kernel run with the interpreter lock released that still answers Ctrl-C.
#pragma once

#include "binding/common/ref.hpp"

#include <functional>

#include "core/sets/batch_runner.hpp"

namespace vantrel::py::index {

// Converts the `threads` argument: None (or absent) is every CPU the process
// may use, otherwise a positive int. TypeError for a non-int, ValueError for
// one below 1.
bool parse_threads(PyObject* value, unsigned& threads);

// Runs `kernel` with the interpreter lock released, handing it a runner that
// spreads chunks over `threads` threads. About every 10 ms the calling thread
// takes the lock back to run signal handlers; when one raises
// (KeyboardInterrupt for Ctrl-C) the chunks that have started finish, the
// kernel gives up, and the result is false with that exception set. A C++
// exception from the kernel is rethrown once the lock is held again. The
// kernel must not touch Python objects.
bool run_released(unsigned threads,
                  const std::function<bool(const vantrel::index::ChunkRunner&)>& kernel);

}  // namespace vantrel::py::index
