// Two copies of a program: this test program plays the running copy and starts itself again
// as the later copy, which runs one of the ChildCopy tests below and reports through its exit
// status.
#include "win32/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "child_process.h"

namespace parivex::win32 {
namespace {

using testing::RunChildTest;
using namespace std::chrono_literals;

// --- What the later copy runs (only when started by a test below) ---

TEST(ChildCopy, DISABLED_FindsAnotherCopy) {
  Result<InstanceGuard> guard = Acquire();
  ASSERT_TRUE(guard) << guard.Err().Message();
  EXPECT_TRUE(guard->AnotherCopyRuns());
}

TEST(ChildCopy, DISABLED_IsTheOnlyCopy) {
  Result<InstanceGuard> guard = Acquire();
  ASSERT_TRUE(guard) << guard.Err().Message();
  EXPECT_FALSE(guard->AnotherCopyRuns());
}

TEST(ChildCopy, DISABLED_SignalsOnce) { EXPECT_TRUE(SignalShowPreferences().Ok()); }

TEST(ChildCopy, DISABLED_SignalsThreeTimes) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SignalShowPreferences().Ok());
}

// --- The running copy ---

TEST(SingleInstance, ALaterCopyFindsTheRunningOneUntilItEnds) {
  {
    Result<InstanceGuard> first = Acquire();
    ASSERT_TRUE(first) << first.Err().Message();
    EXPECT_FALSE(first->AnotherCopyRuns());
    EXPECT_EQ(RunChildTest(L"ChildCopy.DISABLED_FindsAnotherCopy"), 0);
    // A later copy found the first and let go of the mutex: a third still finds the first.
    EXPECT_EQ(RunChildTest(L"ChildCopy.DISABLED_FindsAnotherCopy"), 0);
  }
  // The running copy has ended (its guard is gone): the next copy is the only one.
  EXPECT_EQ(RunChildTest(L"ChildCopy.DISABLED_IsTheOnlyCopy"), 0);
}

// The running copy's watcher on a thread of its own, counting the callbacks.
class Watcher {
 public:
  Watcher()
      // The event exists before the watcher thread runs, so that a signal sent at once is not
      // dropped for want of someone watching; the watcher opens this same event.
      : early_(CreateEventW(nullptr, FALSE, FALSE, kShowPreferencesEventName)),
        thread_([this](std::stop_token stop) {
          result_ = WatchShowPreferences(
              [this] {
                if (calls_.fetch_add(1) == 0) firstCall_.set_value();
              },
              stop);
        }) {}

  // Waits for the first callback; false when none came within a minute.
  bool WaitForFirstCall() { return firstCall_.get_future().wait_for(60s) == std::future_status::ready; }

  // Stops the watcher; requests already signalled are answered first. The number of calls.
  int Stop() {
    thread_.request_stop();
    thread_.join();
    return calls_.load();
  }
  const Error& Outcome() const { return result_; }

 private:
  UniqueKernelHandle early_;
  std::atomic<int> calls_{0};
  std::promise<void> firstCall_;
  Error result_;
  std::jthread thread_;
};

TEST(ShowPreferences, ASignalFromALaterCopyWakesTheWatcherOnce) {
  Watcher watcher;
  EXPECT_EQ(RunChildTest(L"ChildCopy.DISABLED_SignalsOnce"), 0);
  ASSERT_TRUE(watcher.WaitForFirstCall());
  EXPECT_EQ(watcher.Stop(), 1);
  EXPECT_TRUE(watcher.Outcome().Ok()) << watcher.Outcome().Message();
}

TEST(ShowPreferences, ThreeQuickSignalsGiveOneToThreeCalls) {
  Watcher watcher;
  EXPECT_EQ(RunChildTest(L"ChildCopy.DISABLED_SignalsThreeTimes"), 0);
  ASSERT_TRUE(watcher.WaitForFirstCall());
  const int calls = watcher.Stop();
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, 3);
}

TEST(ShowPreferences, WithNoWatcherASignalIsDroppedWithoutError) {
  // No copy of this test program holds the event now.
  EXPECT_EQ(RunChildTest(L"ChildCopy.DISABLED_SignalsOnce"), 0);
  // Nor did the dropped signal leave one behind for a watcher started later.
  UniqueKernelHandle event(OpenEventW(SYNCHRONIZE, FALSE, kShowPreferencesEventName));
  EXPECT_FALSE(event);
}

TEST(ShowPreferences, TheWatcherEndsWhenStopped) {
  Watcher watcher;
  EXPECT_EQ(watcher.Stop(), 0);
  EXPECT_TRUE(watcher.Outcome().Ok()) << watcher.Outcome().Message();
}

}  // namespace
}  // namespace parivex::win32
