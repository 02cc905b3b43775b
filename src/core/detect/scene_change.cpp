#include "core/detect/scene_change.h"

#include <algorithm>

// Why kMaxCellChange is 4 grey levels. On the shared clips (a speaker talking and nodding, 10
// frames a second) consecutive frames move their largest cell by 4.5 to 22 grey levels: a
// person who is there moves, and such frames are scanned. A camera's noise of 3 grey levels a
// pixel (the test clips' filming) moves a cell by about 0.4 (the mean of 64 pixels), its
// largest of 1,200 cells by under 2. So a frame that passes the bound shows the same people in
// the same places, the room's light aside: the frames of a still scene (a user reading, a
// photograph on the wall) are the ones left out. The watch's own tests play the clips and the
// built ones (somebody coming in, leaving, a slow pan of the camera) with and without this rule
// and require the same alerts at the same frames.

namespace parivex {

bool SceneChange::thumbnail(const Frame& frame, std::vector<std::uint32_t>& out) {
  if (frame.Width < kColumns || frame.Height < kRows) return false;
  const std::size_t pixels = static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height);
  if (frame.Gray.size() < pixels) return false;
  const int blockWidth = frame.Width / kColumns;
  const int blockHeight = frame.Height / kRows;
  out.assign(static_cast<std::size_t>(kColumns) * kRows, 0);
  const std::uint8_t* row = frame.Gray.data();
  for (int cellRow = 0; cellRow < kRows; ++cellRow) {
    std::uint32_t* sums = &out[static_cast<std::size_t>(cellRow) * kColumns];
    for (int y = 0; y < blockHeight; ++y, row += frame.Width) {
      const std::uint8_t* p = row;
      for (int c = 0; c < kColumns; ++c) {
        std::uint32_t s = 0;
        for (int x = 0; x < blockWidth; ++x) s += p[x];
        sums[c] += s;
        p += blockWidth;
      }
    }
  }
  return true;
}

bool SceneChange::NeedsScan(const Frame& frame, std::int64_t nowMs) {
  return plan(frame, nowMs, false).Kind != ScanKind::None;
}

ScanPlan SceneChange::Plan(const Frame& frame, std::int64_t nowMs) { return plan(frame, nowMs, true); }

ScanPlan SceneChange::plan(const Frame& frame, std::int64_t nowMs, bool parts) {
  lastChange_ = -1;
  const PixelRect whole{0, 0, frame.Height, frame.Width};
  const bool usable = thumbnail(frame, current_);
  const bool comparable = usable && hasReference_ && frame.Width == width_ && frame.Height == height_ &&
                          nowMs >= wholeMs_ && nowMs - wholeMs_ < kMaxWholeMs;
  if (!comparable) {
    if (usable) {
      reference_.swap(current_);
      width_ = frame.Width;
      height_ = frame.Height;
    }
    hasReference_ = usable;
    wholeMs_ = nowMs;
    return {ScanKind::Whole, whole};
  }
  // The brightness change of the whole picture, taken out of every cell.
  std::int64_t total = 0;
  for (std::size_t i = 0; i < current_.size(); ++i) {
    total += static_cast<std::int64_t>(current_[i]) - static_cast<std::int64_t>(reference_[i]);
  }
  const std::int64_t n = static_cast<std::int64_t>(current_.size());
  // In grey levels a pixel: the sums are of whole blocks, and scaled by the cell count.
  const int blockWidth = frame.Width / kColumns;
  const int blockHeight = frame.Height / kRows;
  const std::int64_t scale = static_cast<std::int64_t>(blockWidth) * blockHeight * n;
  const std::int64_t bound = static_cast<std::int64_t>(kMaxCellChange) * scale;
  std::int64_t largest = 0;
  int top = kRows, left = kColumns, bottom = 0, right = 0;  // the changed cells' box
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(column);
      std::int64_t d = (static_cast<std::int64_t>(current_[i]) - static_cast<std::int64_t>(reference_[i])) * n - total;
      d = d < 0 ? -d : d;
      largest = std::max(largest, d);
      if (d > bound) {
        top = std::min(top, row);
        left = std::min(left, column);
        bottom = std::max(bottom, row + 1);
        right = std::max(right, column + 1);
      }
    }
  }
  lastChange_ = static_cast<int>((largest + scale / 2) / scale);
  if (bottom == 0) return {ScanKind::None, {}};
  if (!parts || (bottom - top) * (right - left) > kMaxPartCells) {
    reference_.swap(current_);
    wholeMs_ = nowMs;
    return {ScanKind::Whole, whole};
  }
  // The windows over the box are scanned: its cells are their new references. The pixels past
  // the last block of a row or column (a frame whose size is not a multiple of the cells') go
  // with the last cell.
  for (int row = top; row < bottom; ++row) {
    const auto from = current_.begin() + row * kColumns;
    std::copy(from + left, from + right, reference_.begin() + row * kColumns + left);
  }
  PixelRect area;
  area.Top = top * blockHeight;
  area.Left = left * blockWidth;
  area.Bottom = bottom == kRows ? frame.Height : bottom * blockHeight;
  area.Right = right == kColumns ? frame.Width : right * blockWidth;
  return {ScanKind::Part, area};
}

}  // namespace parivex
