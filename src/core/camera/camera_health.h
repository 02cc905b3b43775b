// How the watch's camera is doing, as a snapshot for the diagnostic report: read while the
// camera runs, without waiting for it.
//
// Pure value; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/camera/camera_error.h"

namespace parivex {

struct CameraHealth {
  bool Capturing = false;          // a capture runs now
  bool WaitingForCamera = false;   // wanted and not running: an outage is going on
  int FramesLastMinute = 0;        // analysed frames in the last 60 seconds
  std::string LastError;           // the latest failure or loss; empty when none happened
  std::int64_t LastErrorAgoMs = 0; // how long ago it happened
  CameraProblem WaitingFor = CameraProblem::Missing;  // while waiting: the reason of the outage
  friend bool operator==(const CameraHealth&, const CameraHealth&) = default;
};

}  // namespace parivex
