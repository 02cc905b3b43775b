#include "core/base/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "support/fake_clock.h"

namespace parivex {
namespace {

TEST(Timer, FiresWhenTheClockReachesTheDelay) {
  testing::FakeClock clock;
  std::latch fired(1);
  Timer timer(clock, 600'000, [&] { fired.count_down(); });
  clock.WaitForWaiters(1);
  clock.Advance(599'999);
  EXPECT_FALSE(fired.try_wait());
  clock.Advance(1);
  fired.wait();
}

TEST(Timer, CancelledOrDestroyedTimerNeverFires) {
  testing::FakeClock clock;
  std::atomic<int> calls{0};
  {
    Timer cancelled(clock, 10, [&] { ++calls; });
    cancelled.Cancel();
    Timer destroyed(clock, 10, [&] { ++calls; });
  }  // both threads have ended here
  clock.Advance(100);
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace parivex
