// The webcam through Video for Windows (avicap32): a hidden capture window per capture, on a
// thread of its own, whose driver hands each previewed frame to a callback that turns it into
// a grey frame and queues it for the analyzer.
//
// Only driver 0 is used: on Windows 10 and 11 it is the system's mapper to the camera (the
// other indices name no driver), and every other index would only be probed for nothing.
// The capture window is "ParivexCap"; the probe window of ListVfwCameras is "ParxCapProbe".
// The driver is asked for 24-bit frames of the camera's size; when it refuses, the format it
// really uses is read back and its frames are converted by that format (core/detect). At most
// one capture runs in the process and the newest start wins (core/detect/capture_slot.h):
// starting the watch ends the calibration preview rather than leaving the watch without
// frames. Another capture interface (Media Foundation) fits beside this one behind the same
// FrameSource contract.
//
// Lifecycle: made by its user (start-up for the watch, the preferences for the preview) with
// its settings and frame queue, which outlives every capture and is never closed. Start
// begins a capture and returns once the preview runs or the start has failed; the capture ends
// when the token given to Start is stopped, when a newer Start (of any camera) ends it, or
// when the camera is destroyed; the capture thread (capture_thread.h) then releases the driver
// and the window. The same camera may be started again.
// Threads: Start and the destructor may be called from any thread but a capture thread; the
// frame callback runs on the capture's own thread, which dispatches the capture window's
// messages until the stop. ListVfwCameras runs on the caller's thread.
#pragma once

#include <windows.h>

#include <memory>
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

namespace parivex::win32 {

// Makes a hidden capture window of the given name and size on the calling thread; null when
// none can be made. The program uses avicap32's; tests give a window that plays a driver.
using CaptureWindowFactory = HWND (*)(const wchar_t* name, int width, int height);
HWND CreateVfwCaptureWindow(const wchar_t* name, int width, int height);

struct CameraSettings {
  int DeviceId = 0;   // the camera's index (Media Foundation's); Video for Windows uses driver 0
  int FpsLimit = 10;  // frames a second asked of the driver; at least 1
  int Width = 320;    // the size asked of the driver and of every frame queued
  int Height = 240;
  // The camera's symbolic link (camera_id): it names the camera wherever it sits in the list,
  // DeviceId serving only when it is empty or absent. Video for Windows has none.
  std::string CameraId;
};

class VfwCamera final : public FrameSource {
 public:
  VfwCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
         CaptureWindowFactory createWindow = CreateVfwCaptureWindow);
  VfwCamera(const VfwCamera&) = delete;
  VfwCamera& operator=(const VfwCamera&) = delete;
  ~VfwCamera() override = default;  // ends the capture (CaptureHolder)

  // Errors, word for word: "camera: capCreateCaptureWindow failed" when no capture window can
  // be made, "camera 0: capDriverConnect failed (caméra non disponible)" when driver 0 cannot
  // be connected. A token already stopped still starts the preview, which then ends at once.
  CameraError Start(std::stop_token run) override;
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }
  // Joins the capture thread of a run whose token was stopped: the driver is disconnected.
  void WaitReleased() override;

 private:
  const CameraSettings settings_;
  const std::shared_ptr<Channel<Frame>> frames_;
  const CaptureWindowFactory createWindow_;
  CaptureHolder capture_;  // the latest capture, ended or not
};

// Driver 0 when it can be connected and `count` is at least 1; nothing otherwise. A driver held
// by a capture of this process counts as connectable without being probed: it is connected,
// and a probe of it would fail.
std::vector<CameraInfo> ListVfwCameras(int count, CaptureWindowFactory createWindow = CreateVfwCaptureWindow);

}  // namespace parivex::win32
