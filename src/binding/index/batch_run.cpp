/*
 * Turns a Python thread argument into a count and runs chunked C++ work with the interpreter lock
 * released. The run and its poll callback share one saved thread state, which the callback
 * replaces each time it gives the lock back, so the final restore uses the latest one.
 */
#include "index/batch_run.hpp"

#include <exception>

#include "parallel/chunked_run.hpp"

namespace vantrel::py::index {

bool parse_threads(PyObject* value, unsigned& threads) {
  if (value == nullptr || value == Py_None) {
    threads = parallel::available_threads();
    return true;
  }
  // bool is a subclass of int, so True needs its own refusal. 70000 becomes 65535, while 0 and
  // negative numbers fall through to the ValueError.
  if (PyLong_Check(value) && !PyBool_Check(value)) {
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (count == -1 && PyErr_Occurred()) return false;
    if (overflow > 0 || (overflow == 0 && count >= 1)) {
      // More threads than chunks give nothing; the run caps them anyway.
      threads = overflow > 0 || count > 0xFFFF ? 0xFFFF : static_cast<unsigned>(count);
      return true;
    }
  }
  PyErr_Format(PyExc_ValueError,
               "threads must be None (every available CPU) or a positive int, not %R",
               value);
  return false;
}

bool run_released(std::size_t chunk_count, unsigned threads,
                  const std::function<void(std::size_t)>& body) {
  PyThreadState* state = PyEval_SaveThread();
  const parallel::Poll poll = [&state] {
    PyEval_RestoreThread(state);
    const bool go_on = PyErr_CheckSignals() == 0;
    state = PyEval_SaveThread();
    return go_on;
  };
  bool finished = false;
  // Held until the lock is back, because an exception leaving directly would skip
  // PyEval_RestoreThread.
  std::exception_ptr failure;
  try {
    finished = parallel::run_chunks(chunk_count, threads, body, poll);
  } catch (...) {
    failure = std::current_exception();
  }
  PyEval_RestoreThread(state);
  if (failure) std::rethrow_exception(failure);
  // Only a raising signal handler stops the run, and its exception is set.
  return finished;
}

}  // namespace vantrel::py::index
