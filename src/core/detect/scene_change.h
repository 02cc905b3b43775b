// SceneChange: tells whether a frame needs the face scan, or shows the scene of the last frame
// scanned so nearly that the scan would find the same faces. A user working alone changes little
// from one frame to the next, and the scan is nearly all of a frame's cost: a frame that is not
// scanned costs one pass over its pixels instead.
//
// Each frame is reduced to a thumbnail of kColumns x kRows cells, each the mean of its block of
// pixels. Against each cell's reference (the cell as it was when the windows over it were last
// scanned), once the whole picture's brightness change is taken out (the detector compares
// pixels with pixels, so a change of the room's light moves none of its tests), a cell has
// changed when it moved by more than kMaxCellChange grey levels. Anything that moves in the
// picture moves cells by far more than that: a face coming into view changes the cells it
// covers by tens of grey levels, a turn of the camera shifts every edge. A webcam's noise,
// averaged over a block of 64 pixels, moves a cell by a fraction of a grey level. Why the
// figure holds, measured on the test clips, is told in scene_change.cpp.
//
// No cell changed: the frame needs no scan. Some did, at most kMaxPartCells: only the windows
// that read a pixel of a changed cell need a scan (a person talking changes the edges of their
// head, their mouth and eyes, and nothing else); the others would find what they found before.
// More than that, or however still the scene once kMaxWholeMs has passed since the last scan of
// the whole frame, or a frame whose size changed, or one after a gap in time: the whole frame
// is scanned. A slow change is caught by the cells anyway, since a cell is compared with its
// reference, not with the frame before; the scan of the whole frame each second catches, within
// that second, what the cells' means do not show (a pattern that moves inside its cells).
//
// Lifecycle: one object per frame path (the analysis task), fed its frames in order. Threads:
// one thread at a time. Allocates only at the first frame (and at a change of frame size).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/types.h"
#include "core/detect/changed_cells.h"

namespace parivex {

// What a frame needs: no scan, a scan of the windows over the changed cells (Changed()), or a
// scan of the whole frame.
enum class ScanKind { None, Part, Whole };

class SceneChange {
 public:
  static constexpr int kColumns = 40;
  static constexpr int kRows = 30;
  static constexpr int kMaxCellChange = 4;
  static constexpr int kMaxPartCells = kColumns * kRows * 3 / 4;
  static constexpr std::int64_t kMaxWholeMs = 1'000;

  // What `frame`, seen at `nowMs` (a monotonic time), needs. The cells to be scanned become
  // the references later frames are compared with: the caller scans them.
  ScanKind Plan(const Frame& frame, std::int64_t nowMs);

  // The same for a caller that scans whole frames only: whether `frame` needs a scan (every
  // cell's reference then becomes this frame's).
  bool NeedsScan(const Frame& frame, std::int64_t nowMs);

  // The cells the last Plan found changed, for a scan of Part.
  const ChangedCells& Changed() const { return changed_; }

  // The largest change of a cell against its reference in the last frame looked at, brightness
  // change taken out, in grey levels; -1 when there was nothing to compare with. For tests and
  // tools.
  int LastChange() const { return lastChange_; }

  // Forgets the references: the next frame is scanned whole.
  void Reset() { hasReference_ = false; }

 private:
  ScanKind plan(const Frame& frame, std::int64_t nowMs, bool parts);
  // Fills `out` with the block sums of `frame`; false when the frame is too small to be cut
  // into blocks or lies about its size.
  bool thumbnail(const Frame& frame, std::vector<std::uint32_t>& out);

  std::vector<std::uint32_t> reference_;
  std::vector<std::uint32_t> current_;
  std::vector<std::uint8_t> mask_;  // per cell: changed
  ChangedCells changed_;
  int width_ = 0;
  int height_ = 0;
  std::int64_t wholeMs_ = 0;
  bool hasReference_ = false;
  int lastChange_ = -1;
};

}  // namespace parivex
