#include "core/detect/changed_cells.h"

#include <algorithm>
#include <bit>

namespace parivex {

void ChangedCells::Set(int width, int height, int columns, int rows, std::span<const std::uint8_t> changed) {
  const int given = std::max(1, columns);
  columns_ = std::min(given, kMaxColumns);
  rows_ = std::max(1, rows);
  width_ = std::max(width, columns_);
  height_ = std::max(height, rows_);
  cellWidth_ = width_ / columns_;
  cellHeight_ = height_ / rows_;
  rowBits_.assign(static_cast<std::size_t>(rows_), 0);
  count_ = 0;
  std::uint64_t anyColumn = 0;
  int top = -1, bottom = 0;
  for (int r = 0; r < rows_; ++r) {
    std::uint64_t bits = 0;
    for (int c = 0; c < columns_; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * given + c;
      if (i < changed.size() && changed[i] != 0) bits |= std::uint64_t{1} << c;
    }
    rowBits_[r] = bits;
    count_ += std::popcount(bits);
    anyColumn |= bits;
    if (bits != 0) {
      if (top < 0) top = r;
      bottom = r + 1;
    }
  }
  box_ = {};
  if (count_ > 0) {
    const ImageRect columnsSpan = CellPixels(std::countr_zero(anyColumn), 64 - std::countl_zero(anyColumn));
    box_ = {top * cellHeight_, columnsSpan.Left, bottom == rows_ ? height_ : bottom * cellHeight_, columnsSpan.Right};
  }
}

void ChangedCells::Add(const ChangedCells& other) {
  const bool sameGrid = width_ == other.width_ && height_ == other.height_ && columns_ == other.columns_ &&
                        rows_ == other.rows_ && rowBits_.size() == other.rowBits_.size();
  if (count_ == 0 || !sameGrid) {
    *this = other;  // the buffer is reused when it is large enough
    return;
  }
  if (other.count_ == 0) return;
  count_ = 0;
  for (std::size_t r = 0; r < rowBits_.size(); ++r) {
    rowBits_[r] |= other.rowBits_[r];
    count_ += std::popcount(rowBits_[r]);
  }
  // Both boxes are whole cells, and so is the box of their cells together.
  box_ = {std::min(box_.Top, other.box_.Top), std::min(box_.Left, other.box_.Left),
          std::max(box_.Bottom, other.box_.Bottom), std::max(box_.Right, other.box_.Right)};
}

void ChangedCells::Clear() {
  std::fill(rowBits_.begin(), rowBits_.end(), 0);
  count_ = 0;
  box_ = {};
}

int ChangedCells::CellColumn(int x) const { return std::clamp(x / cellWidth_, 0, columns_ - 1); }
int ChangedCells::CellRow(int y) const { return std::clamp(y / cellHeight_, 0, rows_ - 1); }

ImageRect ChangedCells::CellPixels(int first, int end) const {
  return {0, first * cellWidth_, height_, end >= columns_ ? width_ : end * cellWidth_};
}

std::uint64_t ChangedCells::ColumnsReached(int top, int bottom) const {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  std::uint64_t bits = 0;
  if (count_ == 0 || bottom <= top) return bits;
  for (int r = CellRow(top), last = CellRow(bottom - 1); r <= last; ++r) bits |= rowBits_[r];
  return bits;
}

bool ChangedCells::Reaches(const ImageRect& pixels) const {
  const int left = std::max(pixels.Left, 0);
  const int right = std::min(pixels.Right, width_);
  if (right <= left) return false;
  const int first = CellColumn(left), last = CellColumn(right - 1);
  const std::uint64_t columns = (last - first + 1 >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last - first + 1)) - 1) << first;
  return (ColumnsReached(pixels.Top, pixels.Bottom) & columns) != 0;
}

}  // namespace parivex
