// Ending a long computation early when its caller asks (Ctrl-C in Python).
//
// The computation reports its progress with tick(); about every 10 ms of
// work the poll asks the caller's check whether to stop, and when it says so
// the computation unwinds with Interrupted (RAII releases what it holds).
// The clock is read only every few thousand ticks, so a tick costs a
// decrement and a compare.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace vantrel {

// Thrown when the caller's check asked to stop. Whoever asked knows why, and
// has already recorded it.
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

class StopPoll {
 public:
  // A poll that never stops the computation.
  StopPoll() = default;
  // `should_stop` is asked about every 10 ms of work.
  explicit StopPoll(std::function<bool()> should_stop)
      : should_stop_(std::move(should_stop)), last_check_(Clock::now()) {}

  // Counts `units` of work (a record, a triple).
  void tick(std::uint64_t units = 1) {
    if (countdown_ > units) {
      countdown_ -= units;
      return;
    }
    countdown_ = kUnitsPerClockRead;
    if (!should_stop_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_check_ < kInterval) return;
    last_check_ = now;
    if (should_stop_()) throw Interrupted();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint64_t kUnitsPerClockRead = 4096;
  static constexpr std::chrono::milliseconds kInterval{10};

  std::function<bool()> should_stop_;
  Clock::time_point last_check_{};
  std::uint64_t countdown_ = kUnitsPerClockRead;
};

}  // namespace vantrel
