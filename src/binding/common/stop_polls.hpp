// The core's stop poll (core/stop_poll.hpp) as the binding gives it: Ctrl-C
// stops a long call. The poll runs the interpreter's pending signal
// handlers; when one raises (KeyboardInterrupt for Ctrl-C) its exception is
// set and the poll says stop. Only calls that hold no borrowed view of the
// caller's objects may poll this way, since a handler is Python code.
//
//   held_lock_poll()        work done with the interpreter lock held
//                           (converting a large argument, building a
//                           result in place)
//   GilReleased::poll()     work done with the lock released: the lock is
//                           taken back just long enough to run the handlers
//                           (binding/common/gil_released.hpp)
#pragma once

#include "binding/common/ref.hpp"

#include "core/base/stop_poll.hpp"

namespace vantrel::py {

inline StopPoll held_lock_poll() {
  return StopPoll([] { return PyErr_CheckSignals() != 0; });
}

}  // namespace vantrel::py
