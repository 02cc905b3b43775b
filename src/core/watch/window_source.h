// WindowSource: what the preferences window reads from the watch service: whether watching is
// on, whether it waits for its camera and why, the latest analysed frame and the statistics
// store. The service provides it; the
// window's tests give it a fake.
//
// Lifecycle: outlives every preferences window (start-up makes the service before the first
// window can open and destroys it after the last has closed).
// Threads: any thread may call any operation; none waits for a window or the camera.
#pragma once

#include <optional>

#include "core/base/types.h"
#include "core/camera/camera_error.h"
#include "core/stats/stats.h"

namespace parivex {

class WindowSource {
 public:
  virtual ~WindowSource() = default;
  virtual bool IsRunning() const = 0;
  // Why the filter, switched on, waits for its camera now (no camera, in use, blocked, no
  // frame, a covered lens); none when it does not wait.
  virtual std::optional<CameraProblem> CameraWaitingFor() const = 0;
  virtual DetectionInput LatestDetection() const = 0;
  virtual ::parivex::Stats& Stats() const = 0;
};

}  // namespace parivex
