// The capture thread and the holder of a camera's latest capture, as capture_thread.h says.
#include "win32/capture/capture_thread.h"

#include <exception>
#include <future>
#include <utility>

#include "core/base/log.h"
#include "win32/base/system_error.h"

namespace parivex::win32 {

CaptureThread::CaptureThread(std::unique_ptr<CaptureBackend> backend, OnLost onLost)
    : backend_(std::move(backend)), onLost_(std::move(onLost)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CaptureThread::~CaptureThread() { End(); }

CameraError CaptureThread::Begin(std::unique_ptr<CaptureBackend> backend, OnLost onLost, std::stop_token run,
                                 std::shared_ptr<CaptureThread>& capture) {
  auto made = std::make_shared<CaptureThread>(std::move(backend), std::move(onLost));
  CaptureThread* self = made.get();
  if (!self->stop_) return Error("camera: CreateEventW failed: " + LastError().Message());
  // Armed first: a stop while the camera opens ends the wait for its first frame. Stopping
  // only asks the thread to end; the device is released there, at once, and the thread is
  // joined by whoever ends the capture next (a newer start, the camera).
  HANDLE stop = self->stop_.Get();
  self->onStop_.emplace(std::move(run), [stop] { SetEvent(stop); });
  std::promise<CameraError> started;
  std::future<CameraError> result = started.get_future();
  self->thread_ = std::jthread([self, &started] { self->run(started); });
  if (CameraError err = result.get()) {
    self->End();
    return err;
  }
  capture = std::move(made);
  return {};
}

void CaptureThread::End() {
  std::lock_guard lock(endMu_);
  onStop_.reset();  // waits for a stop callback that runs: none comes after this
  if (thread_.joinable()) {
    SetEvent(stop_.Get());
    thread_.join();
  }
}

// Every object of the backend's interface lives and dies on this thread.
void CaptureThread::run(std::promise<CameraError>& started) noexcept {
  bool reported = false;  // Begin waits for exactly one answer, whatever happens here
  bool closed = false;
  try {
    CameraError opened = backend_->Open(stop_.Get());
    const bool ok = !opened;
    reported = true;
    started.set_value(std::move(opened));  // `started` is gone after this
    CameraError lost;
    if (ok) lost = backend_->Read(stop_.Get());
    closed = true;
    backend_->Close();
    if (lost) {
      Log(backend_->Describe() + ": caméra perdue : " + lost.Message());
      if (onLost_) onLost_(lost);
    }
  } catch (const std::exception& e) {
    const std::string why = "camera: " + backend_->ThreadName() + ": " + e.what();
    Log(why);
    if (!reported) started.set_value(CameraError(Error(why)));
    // The device is released here all the same, before the thread ends.
    if (!closed) {
      try {
        backend_->Close();
      } catch (const std::exception& late) {
        Log("camera: " + backend_->ThreadName() + ": " + late.what());
      }
    }
  }
}

CaptureHolder::~CaptureHolder() {
  std::lock_guard lock(mu_);
  if (run_) run_->End();
}

CameraError CaptureHolder::Start(const Begin& begin) {
  std::lock_guard lock(mu_);
  if (run_) {
    run_->End();
    run_.reset();
  }
  // The slot passes errors on as plain ones; the reason is kept here.
  CameraError failure;
  const Error err = CaptureSlot::Process().Start([&]() -> Result<std::shared_ptr<CaptureRun>> {
    std::shared_ptr<CaptureRun> made;
    failure = begin(made);
    if (failure) return Error(failure);
    run_ = made;
    return run_;
  });
  if (!err) return {};
  return failure ? failure : CameraError(err);
}

void CaptureHolder::WaitReleased() {
  std::lock_guard lock(mu_);
  if (run_) run_->End();
  run_.reset();
}

}  // namespace parivex::win32
