// The webcam through Windows.Media.Capture's MediaCapture in SharedReadOnly mode: the second
// reader Windows has documented since 10 1607, beside a video call that holds the camera in
// control. The chosen camera's frame source group (media_frame_sources.h) is opened for video
// only, frames in the processor's memory; a MediaFrameReader delivers its colour source's
// frames, asked as NV12 (the reader decodes whatever the camera sends, a call's MJPG too) and
// read by media_frame_handler.h. A call that takes control and changes the format is followed
// frame by frame: each SoftwareBitmap says its own format and size.
//
// A start fails with Unavailable when MediaCapture itself cannot be used (its classes missing
// on Wine or an N edition, its initialisation failing for a reason that is not the camera's):
// the caller then tries Media Foundation. A refusal that names its reason (the privacy settings
// block the camera, another program holds it exclusively) is the camera's answer and fails the
// start with that reason, as a start of Media Foundation would.
//
// Lifecycle: made by its user (the program's camera, camera_choice.h) with its settings and
// frame queue, which outlives every capture. Start opens the camera on a capture thread of its
// own and returns once the first frame has arrived, the start has failed, or the token has
// been stopped (at most kStartTimeoutMs for each step of the runtime and kFirstFrameTimeoutMs
// for the first frame). The capture ends when the token given to Start is stopped, when a
// newer start of any camera ends it (core/detect/capture_slot.h), when the camera is destroyed,
// or when the camera is lost (MediaCapture.Failed: unplugged, taken, blocked): the capture
// thread (capture_thread.h) then releases everything and calls onLost with the reason. A reader that merely falls
// silent is left to the camera keeper, which counts 5 s without an analysed frame as a loss.
// Threads: Start and the destructor from any thread but the capture's own.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "core/base/channel.h"
#include "core/base/types.h"
#include "core/camera/camera_error.h"
#include "core/detect/capture_slot.h"
#include "win32/capture/capture_thread.h"
#include "win32/capture/mf_source.h"
#include "win32/capture/vfw_camera.h"

namespace parivex::win32 {

struct MediaCaptureStart {
  CameraError Failure;       // empty: the capture runs, or the token was stopped while starting
  bool Unavailable = false;  // the failure is MediaCapture's: Media Foundation may do better
  std::string CameraName;    // the camera opened, for the log
};

class MediaCaptureCamera {
 public:
  static constexpr unsigned kStartTimeoutMs = 10'000;
  static constexpr unsigned kFirstFrameTimeoutMs = 10'000;

  MediaCaptureCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
                     std::function<void(const CameraError&)> onLost = {});
  MediaCaptureCamera(const MediaCaptureCamera&) = delete;
  MediaCaptureCamera& operator=(const MediaCaptureCamera&) = delete;
  ~MediaCaptureCamera() = default;  // ends the capture (CaptureHolder)

  // Opens the camera `target` names (its link, else its place in MediaCapture's list, else the
  // first) and reads it beside whoever controls it.
  MediaCaptureStart Start(std::stop_token run, const CameraTarget& target);

  // Returns once the last capture has released the camera (its reader stopped, MediaCapture
  // closed): after its token was stopped, before a suspend lets Windows sleep.
  void WaitReleased();

 private:
  const CameraSettings settings_;
  const std::shared_ptr<Channel<Frame>> frames_;
  const std::function<void(const CameraError&)> onLost_;
  CaptureHolder capture_;  // the latest capture, ended or not
};

}  // namespace parivex::win32
