#include "core/base/timer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/fake_clock.h"
#include "support/latch.h"

namespace parivex {
namespace {

TEST(Timer, FiresWhenTheClockReachesTheDelay) {
  testing::FakeClock clock;
  testing::Latch fired(1);
  Timer timer(clock, 600'000, [&] { fired.CountDown(); });
  clock.WaitForWaiters(1);
  clock.Advance(599'999);
  EXPECT_FALSE(fired.TryWait());
  clock.Advance(1);
  fired.Wait();
}

TEST(Timer, CancelledOrDestroyedTimerNeverFires) {
  testing::FakeClock clock;
  std::atomic<int> calls{0};
  {
    // Cancelled while armed, and its deadline passes while the timer still exists.
    Timer cancelled(clock, 10, [&] { ++calls; });
    clock.WaitForWaiters(1);
    cancelled.Cancel();
    clock.Advance(100);
  }
  {
    Timer destroyed(clock, 10, [&] { ++calls; });
  }  // its thread has ended here
  clock.Advance(100);
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace parivex
