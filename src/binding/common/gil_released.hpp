// Native work without the interpreter lock, so that the caller's other
// threads run meanwhile.
#pragma once

#include "binding/common/ref.hpp"

#include "core/base/stop_poll.hpp"

namespace vantrel::py {

// Releases the interpreter lock for its lifetime; it is taken back when the
// scope ends, also by an exception. No Python object may be touched inside,
// except through check_signals().
class GilReleased {
 public:
  GilReleased() noexcept : state_(PyEval_SaveThread()) {}
  ~GilReleased() { PyEval_RestoreThread(state_); }
  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;

  // Takes the lock back just long enough to run the pending signal
  // handlers (only the main thread runs any); false when one raised, its
  // exception then set. Call it only from the thread that released the lock.
  bool check_signals() noexcept {
    PyEval_RestoreThread(state_);
    const bool go_on = PyErr_CheckSignals() == 0;
    state_ = PyEval_SaveThread();
    return go_on;
  }

  // The core's stop poll on check_signals() (see stop_polls.hpp), for a
  // computation that runs in this scope on this thread.
  StopPoll poll() {
    return StopPoll([this] { return !check_signals(); });
  }

 private:
  PyThreadState* state_;
};

}  // namespace vantrel::py
