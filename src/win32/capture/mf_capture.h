// The webcam through Media Foundation: the platform's capture interface, which lists every
// camera (the frame server's too) and delivers the camera's own formats. A source reader in
// asynchronous mode hands each sample to a callback on Media Foundation's work queue
// (mf_reader_callback.h), which keeps the configured rate, turns the sample into a grey frame
// and offers it to the frame queue. The native type asked for is chosen by
// core/detect/native_type_choice.h.
//
// The same capture plays a video file as a camera (mf_source.h): from the media source on,
// every step is the one a camera takes. Wine lists no camera, so the demo and the tests run
// the real capture code that way.
//
// Media Foundation is loaded at run time (mf_api.h): without it, CountMfCameras says why and
// the caller falls back to Video for Windows.
//
// Lifecycle: an MfCamera is made by its user with its settings and frame queue, which
// outlives every capture and is never closed. Start opens the camera on a capture thread of
// its own and returns once the first frame has arrived or the start has failed (at most
// kFirstFrameTimeoutMs). The capture ends when the token given to Start is stopped, when a
// newer Start (of any camera, core/detect/capture_slot.h) ends it, when the camera is
// destroyed, or when the camera is lost (unplugged, taken by another program): the capture
// thread (capture_thread.h) then releases it, logs it and calls onLost. Ending shuts the media
// source down at once, which turns the camera's light off.
// Threads: Start and the destructor may be called from any thread but the capture's own;
// CountMfCameras from any thread (it joins or leaves the caller's COM apartment as it is).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/base/types.h"
#include "core/camera/sources.h"
#include "core/detect/camera_list.h"
#include "core/detect/capture_slot.h"
#include "win32/capture/capture_thread.h"
#include "win32/capture/mf_source.h"
#include "win32/capture/vfw_camera.h"

namespace parivex::win32 {

// How many video capture devices Media Foundation lists; an error (with the reason) when
// Media Foundation is missing or cannot be started.
Result<int> CountMfCameras();

// The same devices, in the system's order, each with its index, symbolic link and name.
Result<std::vector<CameraInfo>> ListMfCameras();

class MfCamera final : public FrameSource {
 public:
  static constexpr unsigned kFirstFrameTimeoutMs = 10'000;

  // `onLost` (optional) is called on the capture thread after a camera lost while running
  // has been released, with the error that says why.
  MfCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
           std::function<void(const CameraError&)> onLost = {});
  // A video file played as the camera `settings` describe (its DeviceId unused). The end of a
  // file that does not loop is a loss, reported to `onLost` as a camera's.
  MfCamera(VideoFile file, CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
           std::function<void(const CameraError&)> onLost = {});
  MfCamera(const MfCamera&) = delete;
  MfCamera& operator=(const MfCamera&) = delete;
  ~MfCamera() override = default;  // ends the capture (CaptureHolder)

  // Errors name the device and end with "(caméra non disponible)" like those of Video for
  // Windows: "camera 1: Media Foundation liste 1 caméra (caméra non disponible)"; for a file,
  // its path: "camera: fichier vidéo Z:\clips\two.avi: CreateObjectFromURL: …".
  CameraError Start(std::stop_token run) override;
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }
  // Joins the capture thread of a run whose token was stopped: the media source is shut down.
  void WaitReleased() override;

 private:
  const MfOrigin origin_;
  const CameraSettings settings_;
  const std::shared_ptr<Channel<Frame>> frames_;
  const std::function<void(const CameraError&)> onLost_;
  CaptureHolder capture_;  // the latest capture, ended or not
};

}  // namespace parivex::win32
