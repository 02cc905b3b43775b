// Notifier: the toasts and the alert sound.
//
// Lifecycle: made by start-up before the service, lives until the end of the process.
// Threads: any thread may call any operation. The three toasts return only once the toast has
// been handed to the system, which can take as long as starting an outside process: they hold
// their caller up, so callers make them last and never with a lock held that a window or the
// analyzer waits for (the camera toast comes from the camera keeper's own thread).
// PlayAlertSound returns at once; the sound plays on a task of its own. Failures are not
// reported: a missed toast is not worth stopping for.
#pragma once

#include "core/camera/camera_error.h"

namespace parivex {

class Notifier {
 public:
  virtual ~Notifier() = default;

  virtual void NotifyAlert() = 0;               // an onlooker was seen
  // The camera could not be had, for that reason; the filter waits for it.
  virtual void NotifyCameraUnavailable(CameraProblem problem) = 0;
  virtual void NotifyPaused() = 0;              // watching was paused from the tray
  virtual void PlayAlertSound() = 0;
};

}  // namespace parivex
