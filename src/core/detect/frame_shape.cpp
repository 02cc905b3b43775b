#include "core/detect/frame_shape.h"

#include <algorithm>
#include <cstdint>

namespace parivex {

FrameSize KeptShape(int width, int height, int outHeight) {
  if (outHeight <= 0) outHeight = kFrameHeight;
  if (width <= 0 || height <= 0) return {outHeight * 4 / 3, outHeight};
  const std::int64_t scaled = (2 * static_cast<std::int64_t>(outHeight) * width + height) / (2 * height);
  const std::int64_t widest = 4 * static_cast<std::int64_t>(outHeight);
  const std::int64_t narrowest = std::max<std::int64_t>(1, outHeight / 4);
  return {static_cast<int>(std::clamp(scaled, narrowest, widest)), outHeight};
}

FrameSize ScaledCaptureSize(int width, int height, int outHeight) {
  FrameSize size = KeptShape(width, height, outHeight);
  size.Width += size.Width % 2;
  size.Height += size.Height % 2;
  return size;
}

bool FourByThree(int width, int height) {
  return width > 0 && height > 0 && 3 * static_cast<std::int64_t>(width) == 4 * static_cast<std::int64_t>(height);
}

}  // namespace parivex
