#include "core/detect/frame_light.h"

#include <cmath>
#include <cstddef>

namespace parivex {
namespace {

constexpr int kBlock = 4;
constexpr int kStep = 2 * kBlock;  // every other block, in both directions

}  // namespace

FrameLight MeasureLight(const Frame& frame) {
  FrameLight light;
  const std::size_t width = frame.Width > 0 ? static_cast<std::size_t>(frame.Width) : 0;
  const std::size_t height = frame.Height > 0 ? static_cast<std::size_t>(frame.Height) : 0;
  if (width < kBlock || height < kBlock || frame.Gray.size() < width * height) return light;
  // Sums of block sums, in integers: a block sums to at most 16 × 255 = 4,080, whose square
  // times the blocks of any frame fits 64 bits many times over.
  std::int64_t sum = 0;
  std::int64_t squares = 0;
  int blocks = 0;
  for (std::size_t top = 0; top + kBlock <= height; top += kStep) {
    for (std::size_t left = 0; left + kBlock <= width; left += kStep) {
      std::int64_t block = 0;
      for (std::size_t y = top; y < top + kBlock; ++y) {
        const std::uint8_t* row = frame.Gray.data() + y * width + left;
        block += row[0] + row[1] + row[2] + row[3];
      }
      sum += block;
      squares += block * block;
      ++blocks;
    }
  }
  const double n = blocks;
  const double meanSum = static_cast<double>(sum) / n;
  const double variance = static_cast<double>(squares) / n - meanSum * meanSum;
  light.Blocks = blocks;
  light.Mean = meanSum / (kBlock * kBlock);
  light.Spread = std::sqrt(variance > 0 ? variance : 0.0) / (kBlock * kBlock);
  return light;
}

bool TooDarkForAFace(const FrameLight& light) {
  return light.Blocks > 0 && light.Mean < kDarkMean && light.Spread < kDarkSpread;
}

}  // namespace parivex
