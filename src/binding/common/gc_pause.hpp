// Holds the cyclic garbage collector off while a large result is built.
//
// A result of tens of thousands of new dicts and sets triggers collections
// as it grows, and the older-generation ones traverse everything built so
// far, again and again; none of it can be garbage while the builder holds
// it. The collector is switched back on (if it was on) when the pause ends,
// and sees the new objects once at its next run.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py {

class GcPause {
 public:
  GcPause() noexcept {
#if PY_VERSION_HEX >= 0x030A0000
    was_enabled_ = PyGC_Disable() == 1;
#endif
  }
  ~GcPause() {
#if PY_VERSION_HEX >= 0x030A0000
    if (was_enabled_) PyGC_Enable();
#endif
  }
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;

 private:
  bool was_enabled_ = false;
};

}  // namespace vantrel::py
