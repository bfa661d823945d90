/*
 * Runs numbered chunks of work on several threads and checks that each runs once, that errors and
 * stop requests come back to the caller, and that ranges are cut by cost. What the chunk bodies
 * share between threads is atomic, while variables meant for the calling thread are plain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel/chunked_run.hpp"

namespace vantrel::parallel {
namespace {

TEST(RunChunks, EveryChunkRunsOnceOnAnyThreadCount) {
  // Zero threads is a valid request, and so are more threads than chunks.
  for (unsigned threads : {0u, 1u, 2u, 3u, 8u, 64u}) {
    for (std::size_t chunks : {0u, 1u, 2u, 7u, 1000u}) {
      std::vector<std::atomic<int>> runs(chunks);
      EXPECT_TRUE(run_chunks(chunks, threads, [&](std::size_t c) { ++runs[c]; }));
      for (std::size_t c = 0; c < chunks; ++c) ASSERT_EQ(runs[c].load(), 1) << threads << " " << c;
    }
  }
}

TEST(RunChunks, OneThreadRunsOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  EXPECT_TRUE(run_chunks(50, 1, [&](std::size_t) {
    elsewhere |= std::this_thread::get_id() != caller;
  }));
  EXPECT_FALSE(elsewhere);
}

TEST(RunChunks, LowestFailingChunkIsRethrownAfterOthersFinish) {
  std::atomic<int> running{0};
  std::atomic<bool> overlapped_rethrow{false};
  try {
    run_chunks(400, 4, [&](std::size_t c) {
      ++running;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      // Counted down before the throw, so running is zero in the catch only if no other body is
      // still under way.
      --running;
      if (c == 3 || c == 5) throw std::runtime_error("chunk " + std::to_string(c));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    overlapped_rethrow = running.load() != 0;
    // Chunks are claimed in order, so 3 has always run when 5 runs.
    EXPECT_EQ(std::string(e.what()), "chunk 3");
  }
  EXPECT_FALSE(overlapped_rethrow);
}

TEST(RunChunks, PollStopsTheRunBetweenChunks) {
  for (unsigned threads : {1u, 2u, 4u}) {
    std::atomic<std::size_t> ran{0};
    int polls = 0;
    // Says stop at the third question and must not be asked again. Three polls are due after a few
    // milliseconds, while all the chunks would need at least two seconds on one thread and half a
    // second on four.
    StopPoll poll([&] { return ++polls >= 3; }, std::chrono::milliseconds(1));
    const bool finished = run_chunks(
        100'000, threads,
        [&](std::size_t) {
          ++ran;
          std::this_thread::sleep_for(std::chrono::microseconds(20));
        },
        &poll);
    EXPECT_FALSE(finished);
    EXPECT_EQ(polls, 3);
    EXPECT_LT(ran.load(), 100'000u);
  }
}

TEST(RunChunks, CallerPollsWhileHelpersRunLongChunks) {
  const auto caller = std::this_thread::get_id();
  int polls = 0;
  StopPoll poll(
      [&] {
        ++polls;
        return false;
      },
      std::chrono::milliseconds(5));
  const bool finished = run_chunks(
      1000, 2,
      [&](std::size_t) {
        const bool helper = std::this_thread::get_id() != caller;
        // While the helper sleeps 60 ms in one chunk, the caller gets through the short ones and
        // then has to wait. Polls must go on during that wait too.
        std::this_thread::sleep_for(helper ? std::chrono::microseconds(60'000)
                                           : std::chrono::microseconds(10));
      },
      &poll);
  EXPECT_TRUE(finished);
  EXPECT_GE(polls, 5);
}

TEST(AvailableThreads, AtLeastOne) { EXPECT_GE(available_threads(), 1u); }

TEST(SplitByCost, BoundsDependOnlyOnCosts) {
  EXPECT_EQ(split_by_cost(0, 10, [](std::size_t) { return 1; }), (std::vector<std::size_t>{0}));
  // A range ends once its cost reaches 2, and the last one takes what is left.
  EXPECT_EQ(split_by_cost(5, 2, [](std::size_t) { return 1; }),
            (std::vector<std::size_t>{0, 2, 4, 5}));
  // A triangle: falling costs give widening ranges.
  EXPECT_EQ(split_by_cost(6, 7, [](std::size_t i) { return 6 - i; }),
            (std::vector<std::size_t>{0, 2, 4, 6}));
}

}  // namespace
}  // namespace vantrel::parallel
