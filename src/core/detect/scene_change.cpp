#include "core/detect/scene_change.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Why kMaxCellChange is 4 grey levels. On the shared clips (a speaker talking and nodding, 10
// frames a second) consecutive frames move their largest cell by 4.5 to 22 grey levels: a
// person who is there moves, and such frames are scanned. A camera's noise of 3 grey levels a
// pixel (the test clips' filming) moves a cell by about 0.4 (the mean of 64 pixels), its
// largest of 1,200 cells by under 2. So a cell within the bound shows what its windows were
// scanned on, the room's light aside: the frames of a still scene (a user reading, a photograph
// on the wall) are left out, and around a talking speaker only the cells that moved are scanned
// again (about 7 % of them on the clips; their windows are about half of the frame's). The
// watch's own tests play the clips and the built ones (somebody coming in, leaving, a slow pan
// of the camera) with and without this rule and require the same alerts at the same frames.

namespace parivex {
namespace {

#if defined(__SSE2__)
// The sums of one row of cells eight pixels wide (the camera's 320 columns in 40 cells), down
// `height` rows of `stride` bytes: a sum of absolute differences against zero adds up eight
// bytes at once, two cells to a register.
void sumCellsOfEight(const std::uint8_t* row, int stride, int height, int cells, std::uint32_t* sums) {
  const __m128i zero = _mm_setzero_si128();
  for (int c = 0; c + 2 <= cells; c += 2) {
    __m128i both = zero;
    const std::uint8_t* p = row + 8 * c;
    for (int y = 0; y < height; ++y, p += stride) {
      both = _mm_add_epi64(both, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero));
    }
    sums[c] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(both));
    sums[c + 1] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(both, 8)));
  }
}
#endif

}  // namespace

bool SceneChange::thumbnail(const Frame& frame, std::vector<std::uint32_t>& out) {
  if (frame.Width < kColumns || frame.Height < kRows) return false;
  const std::size_t pixels = static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height);
  if (frame.Gray.size() < pixels) return false;
  const int blockWidth = frame.Width / kColumns;
  const int blockHeight = frame.Height / kRows;
  out.assign(static_cast<std::size_t>(kColumns) * kRows, 0);
  const std::uint8_t* row = frame.Gray.data();
#if defined(__SSE2__)
  if (blockWidth == 8 && kColumns % 2 == 0) {
    for (int cellRow = 0; cellRow < kRows; ++cellRow, row += static_cast<std::size_t>(blockHeight) * frame.Width) {
      sumCellsOfEight(row, frame.Width, blockHeight, kColumns, &out[static_cast<std::size_t>(cellRow) * kColumns]);
    }
    return true;
  }
#endif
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
  return plan(frame, nowMs, false) != ScanKind::None;
}

ScanKind SceneChange::Plan(const Frame& frame, std::int64_t nowMs) { return plan(frame, nowMs, true); }

ScanKind SceneChange::plan(const Frame& frame, std::int64_t nowMs, bool parts) {
  lastChange_ = -1;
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
    return ScanKind::Whole;
  }
  // The brightness change of the whole picture, taken out of every cell.
  std::int64_t total = 0;
  for (std::size_t i = 0; i < current_.size(); ++i) {
    total += static_cast<std::int64_t>(current_[i]) - static_cast<std::int64_t>(reference_[i]);
  }
  const std::int64_t n = static_cast<std::int64_t>(current_.size());
  // In grey levels a pixel: the sums are of whole blocks, and scaled by the cell count.
  const std::int64_t scale =
      static_cast<std::int64_t>(frame.Width / kColumns) * static_cast<std::int64_t>(frame.Height / kRows) * n;
  const std::int64_t bound = static_cast<std::int64_t>(kMaxCellChange) * scale;
  std::int64_t largest = 0;
  int count = 0;
  mask_.resize(current_.size());
  for (std::size_t i = 0; i < current_.size(); ++i) {
    std::int64_t d = (static_cast<std::int64_t>(current_[i]) - static_cast<std::int64_t>(reference_[i])) * n - total;
    d = d < 0 ? -d : d;
    largest = std::max(largest, d);
    mask_[i] = d > bound ? 1 : 0;
    count += mask_[i];
  }
  lastChange_ = static_cast<int>((largest + scale / 2) / scale);
  if (count == 0) return ScanKind::None;
  if (!parts || count > kMaxPartCells) {
    reference_.swap(current_);
    wholeMs_ = nowMs;
    return ScanKind::Whole;
  }
  // Every window over a changed cell is scanned: those cells are their new references. The
  // others keep theirs, which the windows that kept their candidates were scanned against.
  for (std::size_t i = 0; i < current_.size(); ++i) {
    if (mask_[i] != 0) reference_[i] = current_[i];
  }
  changed_.Set(frame.Width, frame.Height, kColumns, kRows, mask_);
  return ScanKind::Part;
}

}  // namespace parivex
