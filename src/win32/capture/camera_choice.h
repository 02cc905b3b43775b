// The program's camera, on the path that lets a video call in (core/detect/capture_path.h),
// chosen again at every start so that a camera plugged in, media features installed or a
// Windows update count from the next start on:
//   - on the builds that have it and not Media Foundation's sharing (14393 to 26099),
//     MediaCapture in SharedReadOnly mode (media_capture_camera.h);
//   - else, or when MediaCapture is unavailable, Media Foundation (mf_capture.h), which from
//     build 26100 opens the camera as a sharing instance;
//   - Video for Windows (camera.h) when Media Foundation is missing or lists no camera.
// The camera is the one camera_id names wherever it sits in Media Foundation's list, else the
// one at camera_device, else the first (core/detect/camera_identity.h). The camera list of the
// preferences comes from the same choice: Media Foundation's devices in the system's order,
// with their links and names, or the Video for Windows drivers that connect.
//
// Lifecycle: as VfwCamera, MfCamera and MediaCaptureCamera, whose runs it hands out; all share
// its frame queue.
// Threads: Start and the destructor from any thread but a capture thread; ListChosenCameras on
// the caller's thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/detect/camera_list.h"
#include "win32/capture/vfw_camera.h"
#include "win32/capture/media_capture_camera.h"
#include "win32/capture/mf_capture.h"

namespace parivex::win32 {

// What tests put in place of the machine's own, for ChosenCamera.
struct CameraSeams {
  CaptureWindowFactory CreateWindow = CreateVfwCaptureWindow;  // Video for Windows' capture window
  std::function<unsigned()> WindowsBuild;                      // empty: the running Windows' build
  // A video file that Media Foundation lists as its one camera and plays as it (Wine lists no
  // camera); none: Media Foundation's own devices.
  std::optional<VideoFile> MediaFoundationFile;
};

class ChosenCamera final : public FrameSource {
 public:
  // `onLost` is the captures' (MediaCapture's and Media Foundation's).
  ChosenCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
               std::function<void(const CameraError&)> onLost = {}, CameraSeams seams = {});

  // Logs the path taken ("camera: MediaCapture partagé, « Integrated Camera »", "camera:
  // MediaCapture indisponible (…), Media Foundation, 2 caméras", "camera: Media Foundation,
  // 2 caméras"), then starts on it; the error is that path's own.
  CameraError Start(std::stop_token run) override;
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }
  void WaitReleased() override;

 private:
  const CameraSettings settings_;
  const std::shared_ptr<Channel<Frame>> frames_;
  const CameraSeams seams_;
  MediaCaptureCamera shared_;
  MfCamera mf_;
  VfwCamera vfw_;
};

// Up to `count` cameras: Media Foundation's 0 to n − 1 (with their links and names) when it
// lists any, else the Video for Windows drivers 0 to count − 1 that connect.
std::vector<CameraInfo> ListChosenCameras(int count, CaptureWindowFactory createWindow = CreateVfwCaptureWindow);

}  // namespace parivex::win32
