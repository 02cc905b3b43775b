// Notifier: the toasts and the alert sound.
//
// Lifecycle: made by start-up before the service, lives until the end of the process.
// Threads: any thread may call any operation. The three toasts return only once the toast has
// been handed to the system, which can take as long as starting an outside process: they hold
// their caller up, so callers make them last and never with a lock held that a window or the
// analyzer waits for (the service's Start is the exception the design accepts: a failed camera
// start shows its toast with the service lock held). PlayAlertSound returns at once; the sound
// plays on a task of its own. Failures are not reported: a missed toast is not worth stopping
// for.
#pragma once

namespace parivex {

class Notifier {
 public:
  virtual ~Notifier() = default;

  virtual void NotifyAlert() = 0;               // an onlooker was seen
  virtual void NotifyCameraUnavailable() = 0;   // the camera could not be started
  virtual void NotifyPaused() = 0;              // watching was paused from the tray
  virtual void PlayAlertSound() = 0;
};

}  // namespace parivex
