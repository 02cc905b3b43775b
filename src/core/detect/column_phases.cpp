#include "core/detect/column_phases.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parivex {
namespace {

// Columns 0, 3, 6, ... to `first`, 1, 4, 7, ... to `second`, 2, 5, 8, ... to `third`.
void splitInThree(const std::uint8_t* src, int count, std::uint8_t* first, std::uint8_t* second,
                  std::uint8_t* third) {
  const int whole = count / 3;
  for (int j = 0; j < whole; ++j, src += 3) {
    first[j] = src[0];
    second[j] = src[1];
    third[j] = src[2];
  }
  if (3 * whole < count) first[whole] = src[0];
  if (3 * whole + 1 < count) second[whole] = src[1];
}

// Bytes 0, 2, 4, ... of `src` to `even`, bytes 1, 3, 5, ... to `odd`.
void deinterleave(const std::uint8_t* src, int count, std::uint8_t* even, std::uint8_t* odd) {
  int j = 0;
#if defined(__SSE2__)
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (; 2 * j + 32 <= count; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * j + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(even + j),
                     _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + j), _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
  }
#endif
  for (; 2 * j < count; ++j) {
    even[j] = src[2 * j];
    if (2 * j + 1 < count) odd[j] = src[2 * j + 1];
  }
}

// The top bit of every byte flipped.
void flipTopBits(std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(0x80));
  for (; i + 16 <= count; i += 16) {
    __m128i* at = reinterpret_cast<__m128i*>(bytes + i);
    _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), top));
  }
#endif
  for (; i < count; ++i) bytes[i] ^= 0x80;
}

void splitRowAnyStep(const std::uint8_t* src, int columns, int step, std::uint8_t* dst, std::int32_t phaseWidth) {
  for (int p = 0; p < step; ++p) {
    std::uint8_t* phase = dst + static_cast<std::ptrdiff_t>(p) * phaseWidth;
    for (int x = p, j = 0; x < columns; x += step, ++j) phase[j] = src[x];
  }
}

}  // namespace

void ColumnPhases::Start(const GrayImage& image, int step, int padding) {
  const std::int32_t phaseWidth = (image.Columns + step - 1) / step + padding;
  const std::int32_t rowStride = step * phaseWidth;
  const std::size_t size = static_cast<std::size_t>(image.Rows) * rowStride;
  if (step != step_ || phaseWidth != phaseWidth_ || buffer_.size() != size) {
    // A new layout. What the padding holds does not matter, only that it is there; zeros keep
    // it the same from run to run.
    buffer_.assign(size, 0);
    step_ = step;
    phaseWidth_ = phaseWidth;
    rowStride_ = rowStride;
  }
  image_ = image;
  splitTop_ = splitBottom_ = 0;
}

void ColumnPhases::Rows(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, image_.Rows);
  if (bottom <= top) return;
  if (splitBottom_ <= splitTop_) {
    splitTop_ = splitBottom_ = top;
  }
  for (int y = std::min(top, splitTop_); y < splitTop_; ++y) splitRow(y);
  for (int y = splitBottom_; y < bottom; ++y) splitRow(y);
  splitTop_ = std::min(top, splitTop_);
  splitBottom_ = std::max(bottom, splitBottom_);
}

void ColumnPhases::splitRow(int y) {
  const std::uint8_t* src = image_.Pixels + static_cast<std::ptrdiff_t>(y) * image_.Stride;
  std::uint8_t* dst = buffer_.data() + static_cast<std::size_t>(y) * rowStride_;
  const int columns = image_.Columns;
  const std::int32_t phaseWidth = phaseWidth_;
  switch (step_) {
    case 1:
      std::memcpy(dst, src, static_cast<std::size_t>(columns));
      break;
    case 2:
      deinterleave(src, columns, dst, dst + phaseWidth);
      break;
    case 3:
      splitInThree(src, columns, dst, dst + phaseWidth, dst + 2 * phaseWidth);
      break;
    case 4: {
      // Halved twice: the even columns hold phases 0 and 2, the odd ones 1 and 3.
      const int evenCount = (columns + 1) / 2;
      scratch_.resize(static_cast<std::size_t>(columns));
      std::uint8_t* even = scratch_.data();
      std::uint8_t* odd = even + evenCount;
      deinterleave(src, columns, even, odd);
      deinterleave(even, evenCount, dst, dst + 2 * phaseWidth);
      deinterleave(odd, columns / 2, dst + phaseWidth, dst + 3 * phaseWidth);
      break;
    }
    default:
      splitRowAnyStep(src, columns, step_, dst, phaseWidth);
      break;
  }
  flipTopBits(dst, static_cast<std::size_t>(rowStride_));
}

}  // namespace parivex
