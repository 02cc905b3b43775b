// The program's camera: Media Foundation when it lists a camera, Video for Windows otherwise
// (core/detect/capture_path.h), chosen again at every start so that a camera plugged in, or
// media features installed, count from the next start on. The camera list of the preferences
// comes from the same choice: Media Foundation's devices in the system's order, or the Video
// for Windows drivers that connect.
//
// Lifecycle: as Camera and MfCamera, whose runs it hands out; both share its frame queue.
// Threads: Start and the destructor from any thread but a capture thread; ListCameras on the
// caller's thread.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "core/detect/camera_list.h"
#include "win32/capture/camera.h"
#include "win32/capture/mf_capture.h"

namespace parivex::win32 {

class ChosenCamera final : public FrameSource {
 public:
  // `onLost` is MfCamera's; `createWindow` is Camera's (tests give a fake driver's window).
  ChosenCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
               std::function<void(const CameraError&)> onLost = {},
               CaptureWindowFactory createWindow = CreateVfwCaptureWindow);

  // Logs the path taken ("camera: Media Foundation, 2 caméras"), then starts on it; the
  // error is that path's own.
  CameraError Start(std::stop_token run) override;
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }
  void WaitReleased() override;

 private:
  const std::shared_ptr<Channel<Frame>> frames_;
  MfCamera mf_;
  Camera vfw_;
};

// Up to `count` cameras: Media Foundation's 0 to n − 1 when it lists any, else the Video for
// Windows drivers 0 to count − 1 that connect.
std::vector<CameraInfo> ListChosenCameras(int count, CaptureWindowFactory createWindow = CreateVfwCaptureWindow);

class ChosenCameraLister final : public CameraLister {
 public:
  std::vector<CameraInfo> ListCameras(int count) override { return ListChosenCameras(count); }
};

}  // namespace parivex::win32
