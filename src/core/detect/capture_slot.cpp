#include "core/detect/capture_slot.h"

namespace parivex {

Error CaptureSlot::Start(const Starter& start) {
  std::lock_guard lock(mu_);
  if (current_) {
    current_->End();
    current_.reset();
  }
  Result<std::shared_ptr<CaptureRun>> run = start();
  if (!run) return run.Err();
  current_ = std::move(*run);
  return Error();
}

CaptureSlot& CaptureSlot::Process() {
  static CaptureSlot slot;
  return slot;
}

}  // namespace parivex
