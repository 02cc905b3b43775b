// Two copies of a program: this test program plays the running copy and starts itself again
// as the later copy, which runs one of the ChildCopy tests below and reports through its exit
// status.
#include "win32/shell/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "child_process.h"
#include "win32/shell/tray.h"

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

// The running copy's tray loop on a thread of its own, watching the request as the program
// does, and counting the calls.
class Watcher {
 public:
  Watcher() {
    // The request exists before the loop runs, so that a signal sent at once is not dropped
    // for want of someone watching.
    Result<UniqueKernelHandle> request = OpenShowPreferencesRequest();
    if (!request) {
      result_ = request.Err();
      return;
    }
    request_ = std::move(*request);
    std::promise<Tray*> made;
    std::future<Tray*> running = made.get_future();
    thread_ = std::jthread([this, &made] {
      Result<std::unique_ptr<Tray>> tray = Tray::Create({});
      if (!tray) {
        result_ = tray.Err();
        made.set_value(nullptr);
        return;
      }
      (*tray)->Watch(request_.Get(), [this] {
        if (calls_.fetch_add(1) == 0) firstCall_.set_value();
      });
      made.set_value(tray->get());
      (*tray)->Run();
    });
    tray_ = running.get();
  }

  // Waits for the first callback; false when none came within a minute.
  bool WaitForFirstCall() { return firstCall_.get_future().wait_for(60s) == std::future_status::ready; }

  // Ends the loop; requests already signalled are answered first. The number of calls.
  int Stop() {
    if (tray_) tray_->Quit();
    if (thread_.joinable()) thread_.join();
    return calls_.load();
  }
  const Error& Outcome() const { return result_; }
  int Calls() const { return calls_.load(); }

 private:
  UniqueKernelHandle request_;
  std::atomic<int> calls_{0};
  std::promise<void> firstCall_;
  Error result_;
  Tray* tray_ = nullptr;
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

// The running copy's tray window, as the later copy finds it.
class RunningTray {
 public:
  RunningTray() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = Tray::kWindowClass;
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, Tray::kWindowClass, L"Parivex", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  }
  RunningTray(const RunningTray&) = delete;
  RunningTray& operator=(const RunningTray&) = delete;
  ~RunningTray() {
    if (hwnd_) DestroyWindow(hwnd_);
    UnregisterClassW(Tray::kWindowClass, GetModuleHandleW(nullptr));
  }
  HWND Window() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// Windows refuses the running copy the foreground unless the later copy, which the user just
// started, lets it have it first: the later copy allows the running copy's own process, before
// the signal that makes it bring its window up.
TEST(ShowPreferences, TheRunningCopyIsAllowedTheForegroundBeforeItIsSignalled) {
  EXPECT_EQ(RunningCopyProcess(), 0u);
  Watcher watcher;  // its tray's window is the one a later copy looks for
  ASSERT_TRUE(watcher.Outcome().Ok()) << watcher.Outcome().Message();
  EXPECT_EQ(RunningCopyProcess(), GetCurrentProcessId());

  std::vector<DWORD> allowed;
  int callsWhenAllowed = -1;
  ASSERT_TRUE(SignalShowPreferences([&](DWORD process) {
                callsWhenAllowed = watcher.Calls();
                allowed.push_back(process);
                return TRUE;
              }).Ok());
  ASSERT_TRUE(watcher.WaitForFirstCall());
  EXPECT_EQ(allowed, std::vector<DWORD>{GetCurrentProcessId()});
  EXPECT_EQ(callsWhenAllowed, 0);
  watcher.Stop();
}

TEST(ShowPreferences, NoRunningTrayNoWatcherNothingAllowed) {
  int allowed = 0;
  EXPECT_TRUE(SignalShowPreferences([&](DWORD) { return ++allowed, TRUE; }).Ok());
  RunningTray tray;
  EXPECT_TRUE(SignalShowPreferences([&](DWORD) { return ++allowed, TRUE; }).Ok());
  EXPECT_EQ(allowed, 0) << "nobody watches: the request is dropped, and nothing is allowed";
}

TEST(ShowPreferences, TheWatcherEndsWhenStopped) {
  Watcher watcher;
  EXPECT_EQ(watcher.Stop(), 0);
  EXPECT_TRUE(watcher.Outcome().Ok()) << watcher.Outcome().Message();
}

}  // namespace
}  // namespace parivex::win32
