#include "win32/preferences/live_updates.h"

#include <exception>
#include <string>
#include <utility>

#include "core/base/log.h"
#include "win32/base/system_error.h"

namespace parivex::win32 {
namespace {

constexpr LONG kStatusPeriodMs = 400;

}  // namespace

LiveUpdates::LiveUpdates(WindowSource& source, UiPost& post, CameraFactory newCamera, Targets targets)
    : source_(source),
      post_(post),
      newCamera_(std::move(newCamera)),
      targets_(std::move(targets)),
      done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!done_) Log("ui: CreateEventW failed: " + LastError().Message());
  try {
    preview_ = std::jthread([this](std::stop_token end) { previewLoop(std::move(end)); });
  } catch (const std::exception& e) {
    Log(std::string("ui: preview task: ") + e.what());
  }
}

LiveUpdates::~LiveUpdates() {
  Stop();
  if (status_.joinable()) status_.join();
  if (preview_.joinable()) {
    preview_.request_stop();  // wakes the wait for a request; the cancel above ends a preview
    preview_.join();
  }
}

void LiveUpdates::StartStatus() {
  if (!done_ || status_.joinable() || stopped_) return;
  try {
    status_ = std::jthread([this] { statusLoop(); });
  } catch (const std::exception& e) {
    Log(std::string("ui: status task: ") + e.what());
  }
}

void LiveUpdates::statusLoop() noexcept {
  // A periodic waitable timer keeps the 400 ms rhythm whatever each refresh costs.
  UniqueKernelHandle ticker(CreateWaitableTimerW(nullptr, FALSE, nullptr));
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(kStatusPeriodMs) * 10'000;  // relative, 100 ns units
  if (!ticker || !SetWaitableTimer(ticker.Get(), &due, kStatusPeriodMs, nullptr, nullptr, FALSE)) {
    Log("ui: status timer: " + LastError().Message());
    return;
  }
  const HANDLE handles[] = {done_.Get(), ticker.Get()};
  for (;;) {
    const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0 + 1) break;  // done, or a wait that failed: either way the end
    try {
      // Read here, not on the window thread: the watch may hold its lock for seconds while it
      // starts its camera. The window has not shown the last one yet: this tick is skipped.
      if (!targets_.ReadStatus || statusPending_->exchange(true)) continue;
      CalibrationStatus status = targets_.ReadStatus();
      const bool posted = post_.Post([show = targets_.ShowStatus, pending = statusPending_, s = std::move(status)]() mutable {
        struct Done {
          std::atomic<bool>& flag;
          ~Done() { flag.store(false); }
        } done{*pending};  // once shown, even when showing threw
        if (show) show(std::move(s));
      });
      if (!posted) statusPending_->store(false);
    } catch (const std::exception& e) {
      statusPending_->store(false);
      Log(std::string("ui: status task: ") + e.what());
    }
  }
  CancelWaitableTimer(ticker.Get());
}

void LiveUpdates::ask(Request request) {
  std::lock_guard lock(mu_);
  pending_ = std::move(request);
  // The preview running or starting gives way at once: a camera's start watches this too.
  if (current_) current_->request_stop();
  asked_.notify_all();
}

void LiveUpdates::StartPreview(const CameraInfo& camera) {
  if (stopped_) return;
  ask(Request{camera});
}

void LiveUpdates::CancelPreview() { ask(Request{std::nullopt}); }

void LiveUpdates::Stop() {
  if (!stopped_.exchange(true) && done_) SetEvent(done_.Get());
  CancelPreview();
}

void LiveUpdates::previewLoop(std::stop_token end) noexcept {
  for (;;) {
    Request request;
    std::stop_token cancel;
    {
      std::unique_lock lock(mu_);
      if (!asked_.wait(lock, end, [&] { return pending_.has_value(); })) return;
      request = std::move(*pending_);
      pending_.reset();
      if (!request.camera) continue;
      current_.emplace();
      cancel = current_->get_token();
    }
    try {
      runPreview(*request.camera, cancel);
    } catch (const std::exception& e) {
      Log(std::string("ui: preview task: ") + e.what());
    }
    std::lock_guard lock(mu_);
    current_.reset();
  }
}

void LiveUpdates::runPreview(const CameraInfo& device, std::stop_token cancel) {
  if (!newCamera_ || source_.IsRunning()) return;  // one camera at a time: the watch has it
  std::unique_ptr<FrameSource> camera = newCamera_(device);
  if (const Error err = camera ? camera->Start(cancel) : Error("no camera")) {
    Log("ui: preview cam\u00e9ra " + std::to_string(device.Index) + ": " + err.Message());
    return;
  }
  const std::shared_ptr<Channel<Frame>> frames = camera->Frames();
  while (std::optional<Frame> frame = frames->Receive(cancel)) {
    if (framePending_->exchange(true)) continue;  // the window has not shown the last one yet
    post_.Post([show = targets_.ShowFrame, pending = framePending_, f = std::move(*frame)]() mutable {
      pending->store(false);
      if (show) show(std::move(f));
    });
  }
  // Cancelled: the camera has released the device on the stop; it goes here, off the window.
  camera.reset();
  framePending_->store(false);
}

}  // namespace parivex::win32
