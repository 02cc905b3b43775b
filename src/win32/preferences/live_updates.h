// LiveUpdates: the moving parts of the calibration tab. A status task wakes every 400 ms and
// asks the window thread to refresh the status lines; while watching is off, a preview camera
// sends its frames to the window thread for the picture. Neither task touches a control:
// each hands a function to the window thread through UiPost.
//
// Lifecycle: made on the window thread when the window opens; StartStatus then StartPreview
// before the dialog is built. Stop (the stop step: "Enregistrer", "Fermer", closing) ends the
// status task and the preview; it runs any number of times and acts once. The destructor
// stops and joins everything, so no task outlives the window.
// Threads: every operation on the window thread. The status task's timer is the only
// periodic wake-up of the window, and only while the status task runs.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/base/types.h"
#include "core/watch/sources.h"
#include "core/watch/window_source.h"
#include "win32/ui_post.h"
#include "win32/unique_handle.h"

namespace parivex::win32 {

class LiveUpdates {
 public:
  // A camera for one preview: the device index, 5 frames a second, 320 × 240.
  using CameraFactory = std::function<std::unique_ptr<FrameSource>(int device)>;
  struct Targets {
    std::function<void()> Refresh;            // on the window thread, every tick
    std::function<void(Frame)> ShowFrame;     // on the window thread, per preview frame
  };

  LiveUpdates(WindowSource& source, UiPost& post, CameraFactory newCamera, Targets targets);
  LiveUpdates(const LiveUpdates&) = delete;
  LiveUpdates& operator=(const LiveUpdates&) = delete;
  ~LiveUpdates();

  void StartStatus();
  // (Re)starts the preview on `device`; only stops the current one while watching is on.
  void StartPreview(int device);
  void CancelPreview();
  void Stop();

  bool PreviewRunning() const { return preview_.has_value(); }

 private:
  void statusLoop() noexcept;
  void previewLoop(std::shared_ptr<Channel<Frame>> frames, std::stop_token stop) noexcept;

  WindowSource& source_;
  UiPost& post_;
  const CameraFactory newCamera_;
  const Targets targets_;

  UniqueKernelHandle done_;   // manual-reset: set once by the stop step
  std::atomic<bool> stopped_{false};
  std::jthread status_;

  // The running preview: its cancellation, its camera and the task reading its frames. The
  // cancellation stays here when the camera failed to start, for the next CancelPreview.
  struct Preview {
    std::stop_source cancel;
    std::unique_ptr<FrameSource> camera;
    std::jthread task;
  };
  std::optional<Preview> preview_;
  // One frame at a time on its way to the window: a busy window thread skips frames instead
  // of queueing them.
  std::shared_ptr<std::atomic<bool>> framePending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace parivex::win32
