// LiveUpdates: the moving parts of the calibration tab. A status task wakes every 400 ms, reads
// the watch's status and hands it to the window thread for the status lines; while watching is
// off, a preview task starts the preview camera, sends its frames to the window thread for the
// picture, and stops it. Neither task touches a control: each hands a function to the window
// thread through UiPost.
//
// The window thread never waits for a camera or for the watch: starting a camera may take
// seconds (Media Foundation waits for its first frame), stopping one flushes it, and the
// watch's status waits while the service starts or stops its own camera under its lock. So
// the status is read on the status task, and the preview's start and stop run on the preview
// task; the window thread only asks for them and goes on.
//
// Lifecycle: made on the window thread when the window opens; StartStatus then StartPreview
// before the dialog is built. Stop (the stop step: "Enregistrer", "Fermer", closing) ends the
// status task and asks the preview task to stop its camera; it runs any number of times and
// acts once. The destructor stops and joins both tasks (the preview task once its camera has
// stopped), so no task outlives the window.
// Threads: every operation on the window thread. ReadStatus runs on the status task, the
// camera factory and the camera's Start on the preview task; ShowStatus and ShowFrame on the
// window thread. The status task's timer is the only periodic wake-up of the window, and only
// while the status task runs.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/base/types.h"
#include "core/camera/sources.h"
#include "core/detect/camera_list.h"
#include "core/ui_model/status_texts.h"
#include "core/watch/window_source.h"
#include "win32/base/ui_post.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {

class LiveUpdates {
 public:
  // A camera for one preview: the camera chosen in the list, 5 frames a second, 320 × 240.
  using CameraFactory = std::function<std::unique_ptr<FrameSource>(const CameraInfo& camera)>;
  struct Targets {
    std::function<CalibrationStatus()> ReadStatus;       // on the status task, every tick
    std::function<void(CalibrationStatus)> ShowStatus;   // on the window thread
    std::function<void(Frame)> ShowFrame;                // on the window thread, per preview frame
  };

  LiveUpdates(WindowSource& source, UiPost& post, CameraFactory newCamera, Targets targets);
  LiveUpdates(const LiveUpdates&) = delete;
  LiveUpdates& operator=(const LiveUpdates&) = delete;
  ~LiveUpdates();

  void StartStatus();
  // Asks for the preview on `camera`, in place of the one running or starting; none starts
  // while watching is on (one camera at a time: the watch has it). Returns at once.
  void StartPreview(const CameraInfo& camera);
  // Asks for the preview to stop. Returns at once.
  void CancelPreview();
  void Stop();

 private:
  // What the window last asked of the preview task: a camera to preview, or none.
  struct Request {
    std::optional<CameraInfo> camera;
  };

  void statusLoop() noexcept;
  void previewLoop(std::stop_token end) noexcept;
  void ask(Request request);
  // On the preview task: runs one preview until it is cancelled.
  void runPreview(const CameraInfo& camera, std::stop_token cancel);

  WindowSource& source_;
  UiPost& post_;
  const CameraFactory newCamera_;
  const Targets targets_;

  UniqueKernelHandle done_;   // manual-reset: set once by the stop step
  std::atomic<bool> stopped_{false};
  std::jthread status_;
  // One status at a time on its way to the window: a busy window thread skips refreshes.
  std::shared_ptr<std::atomic<bool>> statusPending_ = std::make_shared<std::atomic<bool>>(false);

  std::mutex mu_;
  std::condition_variable_any asked_;
  std::optional<Request> pending_;          // guarded by mu_: the newest request not yet taken
  std::optional<std::stop_source> current_;  // guarded by mu_: cancels the preview running or starting
  std::jthread preview_;
  // One frame at a time on its way to the window: a busy window thread skips frames instead
  // of queueing them.
  std::shared_ptr<std::atomic<bool>> framePending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace parivex::win32
