// ChangedCells: which cells of a frame cut into a grid changed since they were last scanned, and
// which of them a band of rows or a rectangle of pixels reaches.
//
// The scene check (scene_change.h) finds the cells; the detector (Detector::Rescan) scans again
// only the windows that read a pixel of one, and keeps what the others found before. A talking
// user changes the edges of their head, their mouth and eyes, not the cells in between: the
// cells, not their box, keep the windows to scan few.
//
// The grid: up to kMaxColumns columns by any number of rows of cells of the same size, the
// image's width and height divided by them; the pixels left over past the last whole cell of a
// row or column (an image whose size is not a multiple of the grid's) belong to the last cell.
//
// Thread: a value; one thread at a time. Set reuses its buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/detect/gray_image.h"

namespace parivex {

class ChangedCells {
 public:
  // A row of cells is one 64-bit word.
  static constexpr int kMaxColumns = 64;

  // The grid over an image of `width` x `height` (each at least the grid's), with `changed`
  // holding one byte per cell, row by row, non-zero for a cell that changed (missing bytes:
  // unchanged). Columns past kMaxColumns are not kept.
  void Set(int width, int height, int columns, int rows, std::span<const std::uint8_t> changed);

  // Adds the changed cells of `other`, a grid over the same image; a grid with none changed, or
  // over another image or grid, becomes `other`.
  void Add(const ChangedCells& other);

  // No cell changed any more (the grid stays).
  void Clear();

  // The columns of cells (bit c for column c) that hold a changed cell in the rows of cells
  // that pixel rows [top, bottom) lie in (rows outside the image lie in none).
  std::uint64_t ColumnsReached(int top, int bottom) const;

  // Whether any pixel of `pixels` lies in a changed cell.
  bool Reaches(const ImageRect& pixels) const;

  // The pixel columns of the cell columns [first, end), as Left and Right (Top and Bottom: the
  // image's).
  ImageRect CellPixels(int first, int end) const;

  // The cell holding pixel (x, y) of the image.
  int CellColumn(int x) const;
  int CellRow(int y) const;

  // The image the grid is over.
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The pixels of the changed cells' box; empty when none changed.
  const ImageRect& Box() const { return box_; }
  int Count() const { return count_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int columns_ = 1;
  int rows_ = 1;
  int cellWidth_ = 1;
  int cellHeight_ = 1;
  int count_ = 0;
  ImageRect box_;
  std::vector<std::uint64_t> rowBits_;  // per row of cells: its changed columns
};

}  // namespace parivex
