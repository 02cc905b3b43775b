#include "core/detect/frame_conversion.h"

namespace parivex {

std::optional<Frame> ConvertBgrFrame(const std::uint8_t* data, std::size_t bytesUsed, int width,
                                     int height) {
  if (data == nullptr || bytesUsed == 0 || width <= 0 || height <= 0) return std::nullopt;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  const std::size_t rowBytes = 3 * w;
  const std::size_t stride = (rowBytes + 3) / 4 * 4;

  Frame frame;
  frame.Width = width;
  frame.Height = height;
  frame.Gray.assign(w * h, 0);
  for (std::size_t r = 0; r < h; ++r) {
    const std::size_t start = (h - 1 - r) * stride;
    if (bytesUsed < start + rowBytes) break;
    const std::uint8_t* bgr = data + start;
    std::uint8_t* grey = frame.Gray.data() + r * w;
    for (std::size_t c = 0; c < w; ++c, bgr += 3) {
      const unsigned blue = bgr[0], green = bgr[1], red = bgr[2];
      grey[c] = static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
    }
  }
  return frame;
}

}  // namespace parivex
