// What the preferences window's tests drive it with: a fake of the watch and of the preview
// camera, finding controls under the window, and catching the message boxes its thread opens.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/channel.h"
#include "core/base/clock.h"
#include "core/camera/sources.h"
#include "core/watch/window_source.h"
#include "support/latch.h"
#include "win32/base/unique_handle.h"
#include "win32/preferences/preferences_dialog.h"

namespace parivex::win32::testing {

namespace fs = std::filesystem;

// What the window reads from the watch: set by the test, and every IsRunning call counted so
// that a test can wait for the status task's next refreshes.
class FakeSource final : public WindowSource {
 public:
  explicit FakeSource(const fs::path& statsFile) : stats_(Stats::New(SystemClock(), statsFile)) {}

  bool IsRunning() const override {
    std::unique_lock lock(mu_);
    // Held: as the service is while it starts or stops its camera under its lock.
    cv_.wait(lock, [&] { return !held_; });
    ++calls_;
    cv_.notify_all();
    return running_;
  }
  // Makes IsRunning wait until Release.
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    cv_.notify_all();
  }
  DetectionInput LatestDetection() const override {
    std::lock_guard lock(mu_);
    return latest_;
  }
  std::optional<CameraProblem> CameraWaitingFor() const override {
    std::lock_guard lock(mu_);
    return waitingFor_;
  }
  ::parivex::Stats& Stats() const override { return *stats_; }

  void Set(bool running, DetectionInput latest = {}, std::optional<CameraProblem> waitingFor = std::nullopt) {
    std::lock_guard lock(mu_);
    running_ = running;
    latest_ = std::move(latest);
    waitingFor_ = waitingFor;
  }
  // Waits for `n` more IsRunning calls: after two, a whole refresh has run since the call.
  bool WaitCalls(int n) {
    std::unique_lock lock(mu_);
    const int target = calls_ + n;
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return calls_ >= target; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  mutable int calls_ = 0;
  bool held_ = false;
  bool running_ = false;
  DetectionInput latest_;
  std::optional<CameraProblem> waitingFor_;
  std::unique_ptr<::parivex::Stats> stats_;
};

// A preview camera whose frames the test puts on its queue.
class FakePreviewCamera final : public FrameSource {
 public:
  explicit FakePreviewCamera(std::shared_ptr<Channel<Frame>> frames) : frames_(std::move(frames)) {}
  CameraError Start(std::stop_token) override { return {}; }
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }

 private:
  std::shared_ptr<Channel<Frame>> frames_;
};

// A preview camera that is slow to start, as Media Foundation is while it waits for a camera's
// first frame: Start returns once the test releases it, after `startMs` (when given), or at
// once when its stop token fires. It counts its starts and the starts that were cancelled.
class SlowPreviewCamera final : public FrameSource {
 public:
  struct Shared {
    UniqueKernelHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // manual-reset
    DWORD startMs = INFINITE;
    std::atomic<int> starting{0};   // inside Start now
    std::atomic<int> starts{0};
    std::atomic<int> cancelled{0};
  };
  SlowPreviewCamera(std::shared_ptr<Shared> shared, std::shared_ptr<Channel<Frame>> frames)
      : shared_(std::move(shared)), frames_(std::move(frames)) {}
  CameraError Start(std::stop_token stop) override {
    ++shared_->starts;
    ++shared_->starting;
    UniqueKernelHandle stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::stop_callback onStop(stop, [&] { SetEvent(stopped.Get()); });
    const HANDLE events[] = {shared_->release.Get(), stopped.Get()};
    const DWORD r = WaitForMultipleObjects(2, events, FALSE, shared_->startMs);
    --shared_->starting;
    if (r == WAIT_OBJECT_0 + 1) {
      ++shared_->cancelled;
      return Error("stopped while starting");
    }
    return {};
  }
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Channel<Frame>> frames_;
};

inline std::wstring textOf(HWND hwnd) {
  wchar_t buf[512] = {};
  GetWindowTextW(hwnd, buf, 512);
  return buf;
}

inline HWND findControl(HWND dialog, int id) {
  struct Search {
    int id;
    HWND found = nullptr;
  } search{id};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        if (GetDlgCtrlID(child) != s->id) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline int countPreferencesWindows() {
  int n = 0;
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (std::wstring(cls) == kPreferencesClass) ++*reinterpret_cast<int*>(lp);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

// Catches the message boxes a window's thread opens, through a CBT hook on that thread.
class BoxWatcher {
 public:
  explicit BoxWatcher(DWORD thread) {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CBT, &BoxWatcher::proc, nullptr, thread);
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;
  ~BoxWatcher() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  bool Hooked() const { return hook_ != nullptr; }
  HWND WaitShown() {
    shown_.Wait();
    return box_;
  }
  void WaitGone() { gone_.Wait(); }

 private:
  static LRESULT CALLBACK proc(int code, WPARAM wp, LPARAM lp) {
    BoxWatcher* self = current_;
    const auto hwnd = reinterpret_cast<HWND>(wp);
    if (self != nullptr && code == HCBT_ACTIVATE && self->box_ == nullptr) {
      wchar_t cls[16] = {};
      GetClassNameW(hwnd, cls, 16);
      if (std::wstring(cls) == L"#32770") {
        self->box_ = hwnd;
        self->shown_.CountDown();
      }
    } else if (self != nullptr && code == HCBT_DESTROYWND && hwnd == self->box_) {
      self->gone_.CountDown();
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }

  static inline BoxWatcher* current_ = nullptr;
  HHOOK hook_ = nullptr;
  HWND box_ = nullptr;
  parivex::testing::Latch shown_{1};
  parivex::testing::Latch gone_{1};
};

// Every text of a window and its children.
inline std::wstring allTexts(HWND hwnd) {
  std::wstring out = textOf(hwnd);
  EnumChildWindows(
      hwnd,
      [](HWND child, LPARAM lp) -> BOOL {
        *reinterpret_cast<std::wstring*>(lp) += L"|" + textOf(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace parivex::win32::testing
