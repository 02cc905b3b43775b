// Recording fakes of what a watching run reads from: the camera, the analyzer and the
// battery. The camera and the analyzer write their starts to a shared CallLog; the analyzer
// runs a real thread per run, so frames a test puts on the camera's queue reach its callback
// the way the face detector's would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/camera/sources.h"
#include "core/watch/battery_probe.h"
#include "support/call_log.h"

namespace parivex::testing {

class FakeCamera final : public FrameSource {
 public:
  explicit FakeCamera(CallLog& log) : log_(log) {}

  CameraError Start(std::stop_token run) override {
    std::function<void()> hook;
    CameraError err;
    {
      std::lock_guard lock(mu_);
      runs_.push_back(run);
      hook = onStart_;
      err = failWith_;
    }
    log_.Add("camera.Start");  // after the run is counted: a test waiting on the log sees it
    if (hook) hook();  // e.g. a camera slow to deliver its first frame
    return err;
  }
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }
  void WaitReleased() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mu_);
      ++releases_;
      hook = onRelease_;
    }
    // Not in the call log, which the tests compare start by start.
    if (hook) hook();  // e.g. a device slow to let go
  }
  std::size_t Releases() const {
    std::lock_guard lock(mu_);
    return static_cast<std::size_t>(releases_);
  }

  void FailWith(CameraError err) {
    std::lock_guard lock(mu_);
    failWith_ = std::move(err);
  }
  void OnStart(std::function<void()> hook) {
    std::lock_guard lock(mu_);
    onStart_ = std::move(hook);
  }
  void OnRelease(std::function<void()> hook) {
    std::lock_guard lock(mu_);
    onRelease_ = std::move(hook);
  }
  std::size_t Starts() const {
    std::lock_guard lock(mu_);
    return runs_.size();
  }
  // The token of the latest run (an empty token before the first).
  std::stop_token LatestRun() const {
    std::lock_guard lock(mu_);
    return runs_.empty() ? std::stop_token() : runs_.back();
  }
  // Whether every run handed out so far has been told to end.
  bool AllRunsStopped() const {
    std::lock_guard lock(mu_);
    for (const std::stop_token& run : runs_) {
      if (!run.stop_requested()) return false;
    }
    return true;
  }

 private:
  CallLog& log_;
  mutable std::mutex mu_;
  std::shared_ptr<Channel<Frame>> frames_ = std::make_shared<Channel<Frame>>(4);
  std::vector<std::stop_token> runs_;
  CameraError failWith_;
  std::function<void()> onStart_;
  std::function<void()> onRelease_;
  int releases_ = 0;
};

class FakeAnalyzer final : public FrameAnalyzer {
 public:
  using Callback = std::function<void(const Frame&)>;

  explicit FakeAnalyzer(CallLog& log, Callback callback = {})
      : log_(log), callback_(std::move(callback)) {}
  ~FakeAnalyzer() override { Join(); }

  // Ends the current run's thread now (tests call it before destroying what the callback uses).
  void Join() { thread_ = {}; }

  void Start(std::stop_token run, std::shared_ptr<Channel<Frame>> frames) override {
    log_.Add("analyzer.Start");
    thread_ = {};  // the previous run's thread, whose token is already stopped
    thread_ = std::jthread([this, run, frames](std::stop_token own) {
      // Ends with the run, or with this analyzer.
      std::stop_source either;
      std::stop_callback onRun(run, [&] { either.request_stop(); });
      std::stop_callback onOwn(own, [&] { either.request_stop(); });
      while (std::optional<Frame> frame = frames->Receive(either.get_token())) {
        if (callback_) callback_(*frame);
      }
    });
  }

 private:
  CallLog& log_;
  const Callback callback_;
  std::jthread thread_;
};

class FakeBatteryProbe final : public BatteryProbe {
 public:
  BatteryLevel Level() override {
    BatteryLevel level;
    {
      std::lock_guard lock(mu_);
      ++calls_;
      level = level_;
    }
    cv_.notify_all();
    return level;
  }

  void Set(BatteryLevel level) {
    std::lock_guard lock(mu_);
    level_ = level;
  }
  int Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  bool WaitForCalls(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return calls_ >= n; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  BatteryLevel level_;
  int calls_ = 0;
};

}  // namespace parivex::testing
