// One capture at a time in the process, and the newest start wins.
//
// A webcam driver serves one capture: a second connection fails or steals the frames. When the
// watch starts while the calibration preview runs, the preview must end and the watch get the
// camera, not the other way round. So every start goes through the slot, which ends the
// capture holding it (and waits until its device is released) before the new one connects.
//
// Lifecycle: one slot for the process (Process()), living until its end; tests make their own.
// Threads: Start may be called from any thread, never from a capture's own thread. Starts are
// serialised: while one runs, another waits.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/base/error.h"

namespace parivex {

// A running capture as the slot sees it.
class CaptureRun {
 public:
  virtual ~CaptureRun() = default;
  // Ends the capture if it still runs and returns once its device is released. Idempotent;
  // callable from any thread but the capture's own.
  virtual void End() = 0;
};

class CaptureSlot {
 public:
  using Starter = std::function<Result<std::shared_ptr<CaptureRun>>()>;

  // Ends the capture holding the slot, then calls `start`; the capture it makes holds the slot.
  // A failed start leaves the slot empty. The error is the starter's.
  Error Start(const Starter& start);

  static CaptureSlot& Process();

 private:
  std::mutex mu_;  // held for a whole start: two devices never connect at once
  std::shared_ptr<CaptureRun> current_;
};

}  // namespace parivex
