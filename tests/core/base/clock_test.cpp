// The machine's clock's waits: they end at their deadline, never before, and at once on a stop,
// whichever thread asks for it. Both builds run them: the Windows one waits on the system's own
// lock and condition (core/base/monitor.h).
#include "core/base/clock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace parivex
