#include "core/parallel/chunked_run.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantrel::parallel {
namespace {

// State shared by the threads of one run.
class Run {
 public:
  Run(std::size_t chunk_count, const std::function<void(std::size_t)>& body)
      : chunk_count_(chunk_count), body_(body) {}

  // Claims and runs chunks until none is left or the run stops; `between`
  // is called after each chunk and may stop the run.
  template <class Between>
  void work(Between&& between) {
    while (!stopped_.load(std::memory_order_relaxed)) {
      const std::size_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunk_count_) return;
      try {
        body_(chunk);
      } catch (...) {
        record_failure(chunk, std::current_exception());
        return;
      }
      between();
    }
  }

  // A helper thread's whole life: work, then report that it has finished.
  void help() {
    work([] {});
    std::lock_guard<std::mutex> lock(helpers_mutex_);
    --helpers_running_;
    helpers_done_.notify_all();
  }

  void add_helper() {
    std::lock_guard<std::mutex> lock(helpers_mutex_);
    ++helpers_running_;
  }
  void remove_helper() {
    std::lock_guard<std::mutex> lock(helpers_mutex_);
    --helpers_running_;
  }

  // Waits for the helpers in slices of `slice`, calling `between` after each.
  template <class Between>
  void wait_for_helpers(std::chrono::steady_clock::duration slice, Between&& between) {
    std::unique_lock<std::mutex> lock(helpers_mutex_);
    while (helpers_running_ > 0) {
      if (helpers_done_.wait_for(lock, slice, [&] { return helpers_running_ == 0; })) return;
      lock.unlock();
      between();
      lock.lock();
    }
  }

  void stop() { stopped_.store(true, std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  bool finished_every_chunk() const {
    return !stopped() && failure_ == nullptr;
  }

  void rethrow_failure() {
    if (failure_ != nullptr) std::rethrow_exception(failure_);
  }

 private:
  void record_failure(std::size_t chunk, std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(failure_mutex_);
    if (failure_ == nullptr || chunk < failed_chunk_) {
      failure_ = std::move(failure);
      failed_chunk_ = chunk;
    }
    stop();
  }

  const std::size_t chunk_count_;
  const std::function<void(std::size_t)>& body_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex helpers_mutex_;
  std::condition_variable helpers_done_;
  std::size_t helpers_running_ = 0;
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
  std::size_t failed_chunk_ = 0;
};

}  // namespace

bool run_chunks(std::size_t chunk_count, unsigned threads,
                const std::function<void(std::size_t)>& body, StopPoll* poll) {
  Run run(chunk_count, body);
  const std::size_t helpers =
      threads <= 1 || chunk_count <= 1
          ? 0
          : std::min<std::size_t>(threads, chunk_count) - 1;
  std::vector<std::thread> workers;
  workers.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    run.add_helper();
    try {
      workers.emplace_back([&run] { run.help(); });
    } catch (const std::system_error&) {
      run.remove_helper();
      break;  // Fewer threads than asked for give the same results.
    }
  }

  auto between = [&] {
    if (poll == nullptr || run.stopped()) return;
    if (poll->stop_requested()) run.stop();
  };
  // The waiting thread wakes up as often as the poll wants to be asked.
  const auto wait_slice = poll != nullptr ? poll->interval() : StopPoll::kInterval;
  try {
    run.work(between);
    // Long chunks may still run on the helpers: keep polling meanwhile.
    run.wait_for_helpers(wait_slice, between);
  } catch (...) {
    // Only a throwing poll gets here: stop the helpers before unwinding.
    run.stop();
    for (auto& worker : workers) worker.join();
    throw;
  }
  for (auto& worker : workers) worker.join();
  run.rethrow_failure();
  return run.finished_every_chunk();
}

unsigned available_threads() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace vantrel::parallel
