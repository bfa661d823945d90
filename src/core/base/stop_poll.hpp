// The one way a long computation of the core stops early when its caller
// asks (Ctrl-C in Python): readers, builders, the batch run and the
// many-against-many kernels all take a StopPoll.
//
// A computation asks the poll in one of two ways:
//  - tick(units) counts work (a line, a record, a term); about every 10 ms
//    of work the poll asks the caller's check, and when it says stop the
//    computation unwinds with Interrupted (RAII releases what it holds).
//    The clock is read only every few thousand units, so a tick costs a
//    decrement and a compare.
//  - stop_requested() asks the check if the interval has passed since it
//    last did, without throwing: the chunked thread runner uses it between
//    chunks and stops handing out work.
// Once the check has said stop, the poll says stop from then on without
// asking again (the caller's check has recorded why: asking twice could
// lose that).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "core/base/errors.hpp"

namespace vantrel {

class StopPoll {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{10};

  // A poll that never stops the computation.
  StopPoll() = default;
  // `should_stop` is asked at most every `interval`, from the thread that
  // ticks (or runs the chunks).
  explicit StopPoll(std::function<bool()> should_stop, Clock::duration interval = kInterval)
      : should_stop_(std::move(should_stop)), interval_(interval), last_check_(Clock::now()) {}

  // Counts `units` of work; throws Interrupted when the check said stop.
  void tick(std::uint64_t units = 1) {
    if (countdown_ > units) {
      countdown_ -= units;
      return;
    }
    countdown_ = kUnitsPerClockRead;
    if (stop_requested()) throw Interrupted();
  }

  // Throws Interrupted when the check says stop (asked if the interval has
  // passed).
  void check() {
    if (stop_requested()) throw Interrupted();
  }

  // True once the check has said stop; asks it when the interval has passed.
  bool stop_requested() {
    if (stopped_) return true;
    if (!should_stop_) return false;
    const Clock::time_point now = Clock::now();
    if (now - last_check_ < interval_) return false;
    last_check_ = now;
    stopped_ = should_stop_();
    return stopped_;
  }

  Clock::duration interval() const noexcept { return interval_; }

  // Whether a check is there to ask (a default poll never stops).
  bool active() const noexcept { return static_cast<bool>(should_stop_); }

 private:
  static constexpr std::uint64_t kUnitsPerClockRead = 4096;

  std::function<bool()> should_stop_;
  Clock::duration interval_ = kInterval;
  Clock::time_point last_check_{};
  std::uint64_t countdown_ = kUnitsPerClockRead;
  bool stopped_ = false;
};

}  // namespace vantrel
