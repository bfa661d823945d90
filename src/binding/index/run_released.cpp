#include "binding/index/run_released.hpp"

#include "binding/index/batch_args.hpp"

#include "binding/common/gil_released.hpp"

#include "core/parallel/chunked_run.hpp"

namespace vantrel::py::index {

bool parse_threads(PyObject* value, unsigned& threads) {
  if (value == nullptr || value == Py_None) {
    threads = parallel::available_threads();
    return true;
  }
  const Ref number = as_int(value);
  if (!number) {
    if (!PyErr_Occurred())
      PyErr_Format(PyExc_TypeError,
                   "threads must be None (every available CPU) or a positive int, not %.200s",
                   Py_TYPE(value)->tp_name);
    return false;
  }
  int overflow = 0;
  const long long count = PyLong_AsLongLongAndOverflow(number.get(), &overflow);
  if (count == -1 && PyErr_Occurred()) return false;
  if (overflow < 0 || (overflow == 0 && count < 1)) {
    PyErr_Format(PyExc_ValueError,
                 "threads must be None (every available CPU) or a positive int, not %R", value);
    return false;
  }
  // Threads beyond the number of chunks would idle; the run never starts
  // more than there are chunks, so a huge request is capped harmlessly.
  constexpr long long kMostThreads = 1024;
  threads = overflow > 0 || count > kMostThreads ? kMostThreads : static_cast<unsigned>(count);
  return true;
}

bool run_released(unsigned threads,
                  const std::function<bool(const vantrel::index::ChunkRunner&)>& kernel) {
  // The chunked run polls on this thread only, so the poll may take the
  // lock back. Only a raising signal handler stops a run, and its exception
  // is then set; a C++ exception leaves once the lock is held again.
  GilReleased released;
  StopPoll poll = released.poll();
  // A chunk is a fraction of a millisecond to a few: below a few chunks a
  // thread costs more to start (much more on a loaded machine) than it
  // takes off, so small runs stay on the calling thread. The results are
  // the same bits on any number of threads.
  constexpr std::size_t kChunksForThreads = 4;
  const vantrel::index::ChunkRunner runner =
      [&](std::size_t chunk_count, const std::function<void(std::size_t)>& body) {
        return parallel::run_chunks(chunk_count, chunk_count < kChunksForThreads ? 1 : threads,
                                    body, &poll);
      };
  return kernel(runner);
}

}  // namespace vantrel::py::index
