#include "win32/preferences/live_updates.h"

#include <exception>
#include <string>
#include <utility>

#include "core/base/log.h"
#include "win32/system_error.h"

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
}

LiveUpdates::~LiveUpdates() {
  Stop();
  if (status_.joinable()) status_.join();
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
      post_.Post(targets_.Refresh);
    } catch (const std::exception& e) {
      Log(std::string("ui: status task: ") + e.what());
    }
  }
  CancelWaitableTimer(ticker.Get());
}

void LiveUpdates::StartPreview(int device) {
  CancelPreview();
  if (source_.IsRunning()) return;  // one camera at a time: the watch has it
  Preview& p = preview_.emplace();
  if (!newCamera_) return;
  p.camera = newCamera_(device);
  Error err = p.camera ? p.camera->Start(p.cancel.get_token()) : Error("no camera");
  if (err) {
    Log("ui: preview cam\u00e9ra " + std::to_string(device) + ": " + err.Message());
    return;
  }
  try {
    p.task = std::jthread([this, frames = p.camera->Frames(), stop = p.cancel.get_token()] {
      previewLoop(frames, stop);
    });
  } catch (const std::exception& e) {
    Log(std::string("ui: preview task: ") + e.what());
  }
}

void LiveUpdates::previewLoop(std::shared_ptr<Channel<Frame>> frames, std::stop_token stop) noexcept {
  try {
    while (std::optional<Frame> frame = frames->Receive(stop)) {
      if (framePending_->exchange(true)) continue;  // the window has not shown the last one yet
      post_.Post([show = targets_.ShowFrame, pending = framePending_, f = std::move(*frame)]() mutable {
        pending->store(false);
        if (show) show(std::move(f));
      });
    }
  } catch (const std::exception& e) {
    Log(std::string("ui: preview task: ") + e.what());
  }
}

void LiveUpdates::CancelPreview() {
  if (!preview_) return;
  preview_->cancel.request_stop();
  if (preview_->task.joinable()) preview_->task.join();
  // The camera goes after its reader: it releases the device on the stop above.
  preview_.reset();
  framePending_->store(false);
}

void LiveUpdates::Stop() {
  if (!stopped_.exchange(true) && done_) SetEvent(done_.Get());
  CancelPreview();
}

}  // namespace parivex::win32
