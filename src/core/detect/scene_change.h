// SceneChange: tells whether a frame needs the face scan, or shows the scene of the last frame
// scanned so nearly that the scan would find the same faces. A user working alone changes little
// from one frame to the next, and the scan is nearly all of a frame's cost: a frame that is not
// scanned costs one pass over its pixels instead.
//
// Each frame is reduced to a thumbnail of kColumns x kRows cells, each the mean of its block of
// pixels. Against the thumbnail of the last frame scanned, once the whole picture's brightness
// change is taken out (the detector compares pixels with pixels, so a change of the room's
// light moves none of its tests), no cell may have changed by more than kMaxCellChange grey
// levels. Anything that moves in the picture moves cells by far more than that: a face coming
// into view changes the cells it covers by tens of grey levels, a turn of the camera shifts
// every edge. A webcam's noise, averaged over a block of 64 pixels, moves a cell by a fraction
// of a grey level. Why the figure holds, measured on the test clips, is told in
// scene_change.cpp.
//
// However still the scene, a frame is scanned at least every kMaxSkipMs, so that a slow change
// that never passes the bound at one frame still shows within a second, and a frame whose size
// changed, or that comes after a gap in time, is scanned too.
//
// Lifecycle: one object per frame path (the analysis task), fed its frames in order. Threads:
// one thread at a time. Allocates only at the first frame (and at a change of frame size).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/types.h"

namespace parivex {

class SceneChange {
 public:
  static constexpr int kColumns = 40;
  static constexpr int kRows = 30;
  static constexpr int kMaxCellChange = 4;
  static constexpr std::int64_t kMaxSkipMs = 1'000;

  // Whether `frame`, seen at `nowMs` (a monotonic time), must be scanned. When it must, its
  // thumbnail becomes the one later frames are compared with: the caller scans it.
  bool NeedsScan(const Frame& frame, std::int64_t nowMs);

  // The largest change of a cell between the last two frames looked at, brightness change
  // taken out, in grey levels; -1 when there was nothing to compare with. For tests and tools.
  int LastChange() const { return lastChange_; }

  // Forgets the last frame scanned: the next frame is scanned.
  void Reset() { hasReference_ = false; }

 private:
  // Fills `out` with the block sums of `frame`; false when the frame is too small to be cut
  // into blocks or lies about its size.
  bool thumbnail(const Frame& frame, std::vector<std::uint32_t>& out);

  std::vector<std::uint32_t> reference_;
  std::vector<std::uint32_t> current_;
  std::vector<std::uint32_t> rowSums_;
  int width_ = 0;
  int height_ = 0;
  std::int64_t scannedMs_ = 0;
  bool hasReference_ = false;
  int lastChange_ = -1;
};

}  // namespace parivex
