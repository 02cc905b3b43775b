// A camera's failure as the program tells it: the text for the log, and what the user can be
// told of it.
//
// Pure values; any thread.
#pragma once

#include <utility>

#include "core/base/error.h"

namespace parivex {

// Why a camera cannot be used, in the terms the user is told: none is there (unplugged, gone
// across a sleep), another program holds it, Windows' privacy settings block it, it was opened
// but sends no frame, or its frames are black (a privacy shutter, a camera key, a finger on
// the lens: the camera streams on, but shows nothing a face could be found in).
enum class CameraProblem { Missing, InUse, Blocked, Stalled, Masked };

// A camera's failure: the text for the log, and what to tell the user.
class CameraError : public Error {
 public:
  CameraError() = default;
  // NOLINTNEXTLINE: implicit, so that any Error is a camera failure whose cause is unknown.
  CameraError(Error error, CameraProblem problem = CameraProblem::Missing)
      : Error(std::move(error)), problem_(problem) {}
  CameraProblem Problem() const { return problem_; }

 private:
  CameraProblem problem_ = CameraProblem::Missing;
};

}  // namespace parivex
