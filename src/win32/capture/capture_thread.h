// The skeleton every camera's capture shares: a thread of its own that opens the device,
// reports the start, reads until stopped or lost, and releases the device before it ends; and
// the holder of a camera's latest capture, which a newer start, the camera's end or
// WaitReleased ends. A backend (Video for Windows, Media Foundation, MediaCapture) supplies
// only how it opens, reads and closes.
//
// Lifecycle: CaptureThread::Begin makes the capture, starts its thread and returns once the
// backend's Open has answered; a failed start has released the device and ended the thread by
// then. The capture ends when the token given to Begin is stopped (the stop event is set: the
// backend's Open or Read returns, the device is released at once, the thread ends), when End is
// called (it also joins the thread), when the capture is destroyed, or when Read reports a
// loss: the thread then releases the device, logs "<device>: caméra perdue : <why>" and calls
// onLost. The backend is destroyed with the capture, after its thread has ended.
// Threads: every CaptureBackend function runs on the capture thread, in the order Open, Read
// (only after a successful Open), Close (always, once). Begin and End may be called from any
// thread but the capture's own; onLost runs on the capture thread. CaptureHolder's functions
// may be called from any thread but a capture thread.
#pragma once

#include <windows.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/camera/camera_error.h"
#include "core/detect/capture_slot.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {

// How one interface opens, reads and closes a camera; every call is on the capture thread.
class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // Opens the device and, where the interface can tell, waits for its first frame; returns
  // early, with no error, once `stop` is set. The error is the one Start returns.
  virtual CameraError Open(HANDLE stop) = 0;
  // After a successful Open: reads until `stop` is set (no error) or the device is lost (why).
  virtual CameraError Read(HANDLE stop) = 0;
  // Releases whatever Open acquired, opened or not, so that the device is free on return.
  virtual void Close() = 0;
  // The device as the loss's log line names it: "camera 0 (MediaCapture)".
  virtual std::string Describe() const = 0;
  // What the capture thread is called in the line of an exception: "capture thread".
  virtual std::string ThreadName() const { return "capture thread"; }
};

class CaptureThread final : public CaptureRun {
 public:
  using OnLost = std::function<void(const CameraError&)>;

  explicit CaptureThread(std::unique_ptr<CaptureBackend> backend, OnLost onLost = {});
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;
  ~CaptureThread() override;

  // Starts the capture thread and returns once the backend opened (with `capture` set, the
  // capture running or, if `run` was stopped meanwhile, ending), or its error with the thread
  // ended and the device released.
  static CameraError Begin(std::unique_ptr<CaptureBackend> backend, OnLost onLost, std::stop_token run,
                           std::shared_ptr<CaptureThread>& capture);

  void End() override;

 private:
  void run(std::promise<CameraError>& started) noexcept;

  const std::unique_ptr<CaptureBackend> backend_;
  const OnLost onLost_;
  UniqueKernelHandle stop_;  // manual-reset: the capture is to end

  std::mutex endMu_;  // End may come from the camera and from a newer start at once
  std::jthread thread_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

// A camera's latest capture, ended or not: one start at a time, the older capture ended before
// a newer one starts, every start going through the process's capture slot.
class CaptureHolder {
 public:
  // Makes the capture: its error, or the capture in `made`.
  using Begin = std::function<CameraError(std::shared_ptr<CaptureRun>& made)>;

  CaptureHolder() = default;
  CaptureHolder(const CaptureHolder&) = delete;
  CaptureHolder& operator=(const CaptureHolder&) = delete;
  ~CaptureHolder();

  // Ends the capture held, then starts `begin` through the process's slot. The error is the
  // one `begin` returned, with its reason, or the slot's.
  CameraError Start(const Begin& begin);
  // Ends the capture held and returns once its device is released.
  void WaitReleased();

 private:
  std::mutex mu_;                    // one start at a time on this camera
  std::shared_ptr<CaptureRun> run_;  // guarded by mu_: the latest capture, ended or not
};

}  // namespace parivex::win32
