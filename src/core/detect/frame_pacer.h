// Keeps the frames of a camera that runs faster than the configured rate down to that rate.
//
// A Media Foundation camera delivers at its native type's rate (30 frames a second for most
// webcams), whatever the analyzer needs; analysing every frame would cost three times the CPU
// of the configured 10. The pacer takes a frame when its timestamp reaches the next due time
// and moves the due time on by one period, so that 30 frames a second give exactly 10. A
// quarter period of slack absorbs the jitter of the camera's clock (a frame at 99.9 ms is
// taken for the one due at 100 ms). After a gap (the camera stalled) or a timestamp that
// goes back (the stream restarted), the pacer starts again from that frame rather than
// letting a burst through.
//
// Lifecycle: one per capture run. Threads: one thread at a time (the capture's).
#pragma once

#include <cstdint>
#include <optional>

namespace parivex {

class FramePacer {
 public:
  // Timestamps are in 100-nanosecond units (the capture interface's own clock).
  static constexpr std::int64_t kTicksPerSecond = 10'000'000;

  // `fps` below 1 is taken as 1.
  explicit FramePacer(int fps);

  // Whether the frame with this timestamp is to be analysed.
  bool Take(std::int64_t timestamp);

 private:
  std::int64_t period_;
  std::int64_t slack_;
  std::optional<std::int64_t> due_;  // none before the first frame
  std::int64_t last_ = 0;            // the latest timestamp seen
};

}  // namespace parivex
