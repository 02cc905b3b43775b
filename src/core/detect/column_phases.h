// A grey image split by column modulo a step: the `step` phases of each row side by side, phase
// p holding columns p, p + step, p + 2·step, ...
//
// The detector's windows of one side sit `step` columns apart along a row, so a node's pixel
// for neighbouring windows is one phase's neighbouring bytes: one vector load reads it for a
// whole run of windows. Every phase row ends in `padding` spare bytes, so that a load that runs
// past a row's last window stays inside the buffer.
//
// The pixels are stored with their top bit flipped (p XOR 0x80): compared as signed bytes, the
// one comparison vector units have for bytes, they then order as the pixels do unsigned.
//
// The rows are split as the scan asks for them: a scan of the windows over what changed in a
// frame reads a band of it, often a small one.
//
// Thread: one ColumnPhases belongs to one detector and its thread. Start reuses the
// buffer; a pointer from Data() holds until the next Start.
#pragma once

#include <cstdint>
#include <vector>

#include "core/detect/gray_image.h"

namespace parivex {

class ColumnPhases {
 public:
  // Takes `image` for the split (which the caller checked: pixels, positive size, stride at least
  // a row), with no row split yet; then Rows splits rows [top, bottom) of it (clamped to the
  // image), and the rows between those split before and these: the split rows stay one band.
  void Start(const GrayImage& image, int step, int padding);
  void Rows(int top, int bottom);

  const std::uint8_t* Data() const { return buffer_.data(); }
  // Bytes from one image row to the next, all phases together.
  std::int32_t RowStride() const { return rowStride_; }
  // Where pixel (row, column) of the image sits in Data(), flipped, for any row and column.
  std::int32_t Offset(int row, int column) const {
    return row * rowStride_ + (column % step_) * phaseWidth_ + column / step_;
  }

 private:
  std::vector<std::uint8_t> buffer_;
  void splitRow(int y);

  std::vector<std::uint8_t> scratch_;  // one row, halved, while a step of 4 is split
  GrayImage image_;  // being split
  int splitTop_ = 0;     // the band of rows split: [splitTop_, splitBottom_)
  int splitBottom_ = 0;
  int step_ = 1;
  std::int32_t phaseWidth_ = 0;  // one phase's row, padding included
  std::int32_t rowStride_ = 0;
};

}  // namespace parivex
