// The overlay as the receiver of the system's notices: each message sent to its window the way
// Windows sends it, and what reaches the receivers, in which order, on which thread.
#include <initguid.h>  // GUID_CONSOLE_DISPLAY_STATE from winnt.h, to check the overlay's own copy

#include "win32/screen/overlay_window.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/latch.h"
#include "window_sync.h"

namespace parivex::win32 {
namespace {

using parivex::testing::LogCapture;
using testing::Sync;
using Events = std::vector<Event>;

// The events handed on, in order, and the threads they came on.
class Recorder {
 public:
  SystemNotices Notices(std::function<bool(std::int64_t)> waitCaptureStopped = {}) {
    return {[this](Event event) {
              std::lock_guard lock(mu_);
              events_.push_back(event);
              threads_.insert(GetCurrentThreadId());
            },
            std::move(waitCaptureStopped)};
  }
  Events Take() {
    std::lock_guard lock(mu_);
    return std::exchange(events_, {});
  }
  std::set<DWORD> Threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

 private:
  std::mutex mu_;
  Events events_;
  std::set<DWORD> threads_;
};

// The console display's state, as Windows hands it to the window: a POWERBROADCAST_SETTING
// whose data is the DWORD state.
class DisplayState {
 public:
  explicit DisplayState(DWORD state, const GUID& setting = GUID_CONSOLE_DISPLAY_STATE) {
    auto* s = reinterpret_cast<POWERBROADCAST_SETTING*>(bytes_);
    s->PowerSetting = setting;
    s->DataLength = sizeof state;
    std::memcpy(s->Data, &state, sizeof state);
  }
  LPARAM Param() { return reinterpret_cast<LPARAM>(bytes_); }

 private:
  alignas(POWERBROADCAST_SETTING) unsigned char bytes_[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
};

using Step = std::function<void(HWND)>;

// Power notices are sent (the window's procedure has run when SendMessage returns); session
// notices are posted, as Windows does.
Step power(WPARAM code) {
  return [code](HWND hwnd) { SendMessageW(hwnd, WM_POWERBROADCAST, code, 0); };
}
Step display(DWORD state, const GUID& setting = GUID_CONSOLE_DISPLAY_STATE) {
  return [state, setting](HWND hwnd) {
    DisplayState data(state, setting);
    SendMessageW(hwnd, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, data.Param());
  };
}
Step session(WPARAM code) {
  return [code](HWND hwnd) { PostMessageW(hwnd, WM_WTSSESSION_CHANGE, code, 0); };
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  Events events;
};

void play(const std::vector<Case>& cases, bool remote = false) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    std::atomic<int> acknowledged{0};
    OverlaySystem system;
    system.RemoteSession = [remote] { return remote; };
    Win32Overlay overlay(recorder.Notices(), [&] { ++acknowledged; }, system);
    for (const Step& step : c.steps) step(overlay.Window());
    Sync(overlay.Thread());  // the posted messages came before this task
    overlay.Close();         // hands on what is queued, then ends the notice thread
    EXPECT_EQ(recorder.Take(), c.events);
    EXPECT_EQ(acknowledged.load(), 0);
  }
}

TEST(Win32OverlayNotices, EachNoticeBecomesItsEvents) {
  play({
      {"suspend", {power(PBT_APMSUSPEND)}, {EventSuspend}},
      {"resume with the user there", {power(PBT_APMRESUMESUSPEND)}, {EventResume}},
      {"an unattended wake alone watches nothing", {power(PBT_APMRESUMEAUTOMATIC)}, {}},
      {"a wake reported both ways resumes once",
       {power(PBT_APMRESUMEAUTOMATIC), power(PBT_APMRESUMESUSPEND)}, {EventResume}},
      {"the screen dark", {display(0)}, {EventDisplayOff}},
      {"the screen lit", {display(1)}, {EventDisplayOn}},
      {"the screen dimmed counts as lit", {display(2)}, {EventDisplayOn}},
      {"another power setting", {display(0, GUID_ACDC_POWER_SOURCE)}, {}},
      {"a display state outside the three", {display(3)}, {}},
      {"a power setting notice without its data",
       {[](HWND hwnd) { SendMessageW(hwnd, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0); }}, {}},
      {"lock", {session(WTS_SESSION_LOCK)}, {EventSessionLock}},
      {"unlock", {session(WTS_SESSION_UNLOCK)}, {EventSessionUnlock}},
      {"the console's user switched away", {session(WTS_CONSOLE_DISCONNECT)}, {EventSessionDisconnect}},
      {"a remote desktop closed", {session(WTS_REMOTE_DISCONNECT)}, {EventSessionDisconnect}},
      {"back at the console", {session(WTS_CONSOLE_CONNECT)}, {EventSessionConnect}},
      {"a remote desktop opened: the client's screen is lit",
       {session(WTS_REMOTE_CONNECT)}, {EventSessionConnect, EventDisplayOn}},
      {"other power notices",
       {power(PBT_APMPOWERSTATUSCHANGE), power(6 /* PBT_APMRESUMECRITICAL */), power(0 /* PBT_APMQUERYSUSPEND */)},
       {}},
      {"other session notices",
       {session(WTS_SESSION_LOGON), session(WTS_SESSION_LOGOFF), session(9 /* WTS_SESSION_REMOTE_CONTROL */)}, {}},
      {"a hot key while no alert is shown",
       {[](HWND hwnd) { SendMessageW(hwnd, WM_HOTKEY, Win32Overlay::kHotKeyId, 0); }}, {}},
      {"Windows' first report after the registration: the screen lit",
       {display(1), power(PBT_APMSUSPEND), display(0), power(PBT_APMRESUMEAUTOMATIC), display(1)},
       {EventDisplayOn, EventSuspend, EventDisplayOff, EventDisplayOn}},
  });
}

// A remote user looks at the client's screen, not the console's.
TEST(Win32OverlayNotices, InARemoteSessionTheConsolesScreenIsNobodysConcern) {
  play({{"dark and lit", {display(0), display(1), display(2)}, {}},
        {"the session's own notices still count",
         {session(WTS_REMOTE_DISCONNECT), session(WTS_REMOTE_CONNECT)},
         {EventSessionDisconnect, EventSessionConnect, EventDisplayOn}},
        {"and the power notices", {power(PBT_APMSUSPEND), power(PBT_APMRESUMESUSPEND)}, {EventSuspend, EventResume}}},
       /*remote=*/true);
}

// A capture that follows what the events ask on a thread of its own, some time after it is
// told, as the camera keeper's does.
class FakeCapture {
 public:
  FakeCapture() : worker_([this](std::stop_token stop) { follow(stop); }) {}
  ~FakeCapture() {
    worker_.request_stop();
    worker_.join();
  }

  void OnEvent(Event event) {
    std::lock_guard lock(mu_);
    if (event == EventSuspend) wanted_ = false;
    if (event == EventResume) wanted_ = true;
    cv_.notify_all();
  }
  bool WaitStopped(std::int64_t timeoutMs) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !capturing_; });
  }
  bool Capturing() {
    std::lock_guard lock(mu_);
    return capturing_;
  }
  bool Wanted() {
    std::lock_guard lock(mu_);
    return wanted_;
  }

 private:
  void follow(std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (cv_.wait(lock, stop, [&] { return capturing_ != wanted_; })) {
      lock.unlock();
      std::this_thread::yield();  // the camera takes its time
      lock.lock();
      capturing_ = wanted_;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable_any cv_;
  bool wanted_ = true;
  bool capturing_ = true;
  std::jthread worker_;
};

// A sleep cancelled at once, a hundred times over, in both orders, the notices sent and posted
// as a window can get them: the receivers hear them in that order, on the notice thread, and
// a sent suspend returns only once the capture has stopped.
TEST(Win32OverlayNotices, SuspendAndResumeInQuickSuccessionKeepTheirOrder) {
  for (const bool post : {false, true}) {
    for (const bool suspendFirst : {true, false}) {
      SCOPED_TRACE(std::string(post ? "posted" : "sent") + (suspendFirst ? ", suspend first" : ", resume first"));
      FakeCapture capture;
      Recorder recorder;
      SystemNotices notices = recorder.Notices([&](std::int64_t ms) { return capture.WaitStopped(ms); });
      notices.OnEvent = [&, record = notices.OnEvent](Event event) {
        record(event);
        capture.OnEvent(event);
      };
      Win32Overlay overlay(notices, {});
      const HWND hwnd = overlay.Window();
      Events sent;
      int stillCapturing = 0;
      for (int i = 0; i < 100; ++i) {
        for (const bool suspend : {suspendFirst, !suspendFirst}) {
          const WPARAM code = suspend ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND;
          sent.push_back(suspend ? EventSuspend : EventResume);
          if (post) {
            PostMessageW(hwnd, WM_POWERBROADCAST, code, 0);
            continue;
          }
          SendMessageW(hwnd, WM_POWERBROADCAST, code, 0);
          if (suspend && capture.Capturing()) ++stillCapturing;
        }
      }
      Sync(overlay.Thread());
      overlay.Close();
      EXPECT_EQ(stillCapturing, 0) << "a suspend returned with the capture still running";
      EXPECT_EQ(recorder.Take(), sent);
      EXPECT_EQ(capture.Wanted(), suspendFirst) << "the state ends where the last notice says";
      const std::set<DWORD> threads = recorder.Threads();
      ASSERT_EQ(threads.size(), 1u) << "one notice thread";
      EXPECT_EQ(*threads.begin(), overlay.NoticeThreadId());
      EXPECT_NE(*threads.begin(), overlay.Thread().ThreadId());
    }
  }
}

// A capture that will not stop holds the suspend up for the overlay's bound only: Windows gives
// the window about two seconds.
TEST(Win32OverlayNotices, ASuspendWaitsNoLongerThanItsBound) {
  LogCapture log;
  parivex::testing::Latch release(1);
  Recorder recorder;
  Win32Overlay overlay(recorder.Notices([&](std::int64_t) {
                         release.Wait();  // a camera that does not let go
                         return false;
                       }),
                       {});
  const auto start = std::chrono::steady_clock::now();
  SendMessageW(overlay.Window(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  release.CountDown();
  overlay.Close();
  EXPECT_EQ(recorder.Take(), Events{EventSuspend});
  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "overlay: mise en veille : la capture ne s'est pas arrêtée en 1000 ms"),
            lines.end());
  // Information for a person reading the output, not a timed check.
  std::printf("the suspend returned after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

TEST(Win32OverlayNotices, AStoppedCaptureIsLoggedWithItsTime) {
  LogCapture log;
  Recorder recorder;
  Win32Overlay overlay(recorder.Notices([](std::int64_t) { return true; }), {});
  SendMessageW(overlay.Window(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  overlay.Close();
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("overlay: mise en veille : capture arrêtée en ", 0) == 0 && line.ends_with(" ms");
  })) << "no line saying how long the capture took to stop";
}

TEST(Win32OverlayNotices, AReceiverRunsOnTheNoticeThreadAndMayCallTheOverlay) {
  // A receiver that drives the overlay (as the watch service does) must not find the window's
  // thread stuck in its own procedure.
  parivex::testing::Latch locked(1);
  std::unique_ptr<Win32Overlay> overlay;
  std::atomic<DWORD> receiverThread{0};
  overlay = NewOverlayWindow({[&](Event) {
    receiverThread = GetCurrentThreadId();
    overlay->SetAlertMode(false);
    overlay->Hide();
    Sync(overlay->Thread());
    locked.CountDown();
  }});
  SendMessageW(overlay->Window(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  locked.Wait();
  EXPECT_EQ(receiverThread.load(), overlay->NoticeThreadId());
  EXPECT_NE(receiverThread.load(), overlay->Thread().ThreadId());
  overlay->Close();
}

TEST(Win32OverlayNotices, ReceiversMayBeAbsent) {
  auto overlay = NewOverlayWindow({});
  for (WPARAM code : {PBT_APMSUSPEND, PBT_APMRESUMESUSPEND}) SendMessageW(overlay->Window(), WM_POWERBROADCAST, code, 0);
  DisplayState dark(0);
  SendMessageW(overlay->Window(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, dark.Param());
  for (WPARAM code : {WTS_SESSION_LOCK, WTS_REMOTE_CONNECT}) PostMessageW(overlay->Window(), WM_WTSSESSION_CHANGE, code, 0);
  Sync(overlay->Thread());
  overlay->Close();
  SUCCEED();
}

// The registration for session notices fails until the terminal services have started: it is
// tried again when they say they are ready, or on a timer where they cannot say so, and the
// failure is logged once.
class SessionRegistration {
 public:
  explicit SessionRegistration(int failures) : failures_(failures) {}
  std::function<bool(HWND)> Seam() {
    return [this](HWND) {
      const int call = ++calls_;
      tried_.CountDown();
      if (call <= failures_) {
        SetLastError(RPC_S_INVALID_BINDING);
        return false;
      }
      registered_.CountDown();
      return true;
    };
  }
  void WaitFirstTry() { tried_.Wait(); }
  void WaitRegistered() { registered_.Wait(); }
  int Calls() const { return calls_.load(); }

 private:
  const int failures_;
  std::atomic<int> calls_{0};
  parivex::testing::Latch tried_{1}, registered_{1};
};

std::vector<std::string> linesWith(const LogCapture& log, const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : log.Lines()) {
    if (line.find(text) != std::string::npos) out.push_back(line);
  }
  return out;
}

TEST(Win32OverlayNotices, SessionNoticesAreRegisteredOnceTheTerminalServicesAreReady) {
  LogCapture log;
  // The services' event exists and is not set yet, as at a logon.
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"Global\\TermSrvReadyEvent");
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another test left the event behind";
  {
    SessionRegistration registration(1);
    OverlaySystem system;
    system.RegisterSession = registration.Seam();
    Win32Overlay overlay({}, {}, system);
    registration.WaitFirstTry();
    EXPECT_EQ(registration.Calls(), 1);
    SetEvent(ready);
    registration.WaitRegistered();
    EXPECT_EQ(registration.Calls(), 2);
  }
  {
    SCOPED_TRACE("closed while still waiting for the services");
    ResetEvent(ready);
    SessionRegistration registration(100);
    OverlaySystem system;
    system.RegisterSession = registration.Seam();
    Win32Overlay overlay({}, {}, system);
    registration.WaitFirstTry();
    overlay.Close();
    EXPECT_EQ(registration.Calls(), 1);
  }
  CloseHandle(ready);
  const auto failed = linesWith(log, "WTSRegisterSessionNotification failed: ");
  ASSERT_EQ(failed.size(), 2u) << "once per overlay";
  EXPECT_TRUE(failed[0].ends_with("; nouvel essai quand les services Bureau à distance seront prêts")) << failed[0];
  EXPECT_EQ(linesWith(log, "overlay: notifications de session reçues après 2 essais").size(), 1u);
}

TEST(Win32OverlayNotices, WithoutTheServicesEventTheRegistrationIsRetriedOnATimer) {
  LogCapture log;
  ASSERT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"Global\\TermSrvReadyEvent"), nullptr) << "Wine has no such event";
  SessionRegistration registration(2);
  OverlaySystem system;
  system.RegisterSession = registration.Seam();
  Win32Overlay overlay({}, {}, system);
  registration.WaitRegistered();  // after 1 s, then 2 s more
  EXPECT_EQ(registration.Calls(), 3);
  overlay.Close();
  const auto failed = linesWith(log, "WTSRegisterSessionNotification failed: ");
  ASSERT_EQ(failed.size(), 1u) << "logged once";
  EXPECT_TRUE(failed[0].ends_with("; nouvel essai dans 1 s, puis de moins en moins souvent")) << failed[0];
  EXPECT_EQ(linesWith(log, "overlay: notifications de session reçues après 3 essais").size(), 1u);
}

}  // namespace
}  // namespace parivex::win32
