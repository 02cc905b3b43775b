// The machine's clock's waits: they end at their deadline, never before, and at once on a stop,
// whichever thread asks for it. Both builds run them: the Windows one waits on the system's own
// lock and condition (core/base/monitor.h).
#include "core/base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace parivex {
namespace {

TEST(SystemClock, AWaitEndsAtItsDeadlineAndNotBefore) {
  Clock& clock = SystemClock();
  for (const std::int64_t aheadMs : {-1000, 0, 1, 30}) {
    const std::int64_t deadline = clock.SteadyMs() + aheadMs;
    EXPECT_TRUE(clock.WaitUntil(deadline, {})) << aheadMs;
    EXPECT_GE(clock.SteadyMs(), deadline) << aheadMs;
  }
}

TEST(SystemClock, AStopEndsEveryWaitWithFalse) {
  Clock& clock = SystemClock();
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(clock.WaitUntil(Clock::kNever, stopped.get_token()));
  EXPECT_FALSE(clock.WaitFor(60'000, stopped.get_token()));

  // Several threads at once, each with its own deadline far off, ended by one stop.
  std::stop_source stop;
  std::vector<int> results(4, -1);
  {
    std::vector<std::jthread> waiters;
    for (std::size_t i = 0; i < results.size(); ++i) {
      waiters.emplace_back([&, i] {
        const std::int64_t deadline = i % 2 ? Clock::kNever : clock.SteadyMs() + 600'000;
        results[i] = clock.WaitUntil(deadline, stop.get_token()) ? 1 : 0;
      });
    }
    stop.request_stop();
  }
  EXPECT_EQ(results, std::vector<int>(4, 0));
}

// The clock keeps the wake-up of a few tokens registered from one wait to the next; waits on
// more tokens at once than that must still each end on their own stop, and only on it.
TEST(SystemClock, WaitsOnManyTokensAtOnceEachEndOnTheirOwnStop) {
  Clock& clock = SystemClock();
  constexpr std::size_t kThreads = 12;
  std::vector<std::stop_source> stops(kThreads);
  std::vector<std::atomic<bool>> ended(kThreads);
  std::latch paced(kThreads);
  std::vector<std::jthread> waiters;
  for (std::size_t i = 0; i < kThreads; ++i) {
    waiters.emplace_back([&, i] {
      // A few short waits first, as a camera pacing its frames makes, then one for the stop.
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(clock.WaitFor(2, stops[i].get_token()));
      paced.count_down();
      EXPECT_FALSE(clock.WaitUntil(Clock::kNever, stops[i].get_token()));
      ended[i] = true;
    });
  }
  paced.wait();
  for (std::size_t i = 0; i < kThreads; ++i) {
    stops[i].request_stop();
    waiters[i].join();
    EXPECT_TRUE(ended[i]) << i;
    for (std::size_t later = i + 1; later < kThreads; ++later) EXPECT_FALSE(ended[later]) << later;
  }
}

}  // namespace
}  // namespace parivex
