// The binding side of a long computation: the thread-count argument, and a
// run of fixed chunks with the interpreter lock released that still answers
// Ctrl-C.
#pragma once

#include "ref.hpp"

#include <cstddef>
#include <functional>

namespace vantrel::py::index {

// Converts the `threads` argument: None is every CPU the process may use,
// otherwise a positive int. False with ValueError set.
bool parse_threads(PyObject* value, unsigned& threads);

// Runs body(chunk) for every chunk on `threads` threads with the interpreter
// lock released. About every 10 ms the calling thread takes the lock back to
// run signal handlers; when one raises (KeyboardInterrupt for Ctrl-C), the
// chunks that have started finish, no other starts, and the result is false
// with that exception set. A C++ exception from a body is rethrown here with
// the lock held. The body must not touch Python objects.
bool run_released(std::size_t chunk_count, unsigned threads,
                  const std::function<void(std::size_t)>& body);

}  // namespace vantrel::py::index
