#include "core/detect/frame_pacer.h"

namespace parivex {

FramePacer::FramePacer(int fps)
    : period_(kTicksPerSecond / (fps < 1 ? 1 : fps)), slack_(period_ / 4) {}

bool FramePacer::Take(std::int64_t timestamp) {
  if (!due_ || timestamp < last_ || timestamp >= *due_ + period_) {
    // First frame, a stream that went back, or one that stalled: start again from here.
    due_ = timestamp + period_;
    last_ = timestamp;
    return true;
  }
  last_ = timestamp;
  if (timestamp < *due_ - slack_) return false;
  *due_ += period_;
  return true;
}

}  // namespace parivex
