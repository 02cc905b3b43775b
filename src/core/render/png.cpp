/*
 * Checks a picture's size against its pixel buffer, has stb_image_write encode it in memory and
 * hands the bytes back in a vector.
 */
#include "core/render/png.h"

#include <cstdlib>
#include <limits>

// Static, so that other parts of the program may include stb_image_write for themselves.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace parivex {

Result<std::vector<std::uint8_t>> EncodePng(int width, int height,
                                             std::span<const std::uint8_t> straightRgba) {
  if (width <= 0 || height <= 0) return Error("png: empty picture");
  // Widened to 64 bits because the stride, width * 4, is passed on as an int: 536870911 is the
  // widest picture accepted. A buffer longer than needed passes.
  if (static_cast<long long>(width) * 4 > std::numeric_limits<int>::max() ||
      straightRgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return Error("png: pixel buffer does not match the size");
  }
  int length = 0;
  unsigned char* bytes = stbi_write_png_to_mem(straightRgba.data(), width * 4, width, height, 4, &length);
  if (bytes == nullptr) return Error("png: encoding failed");
  std::vector<std::uint8_t> out(bytes, bytes + length);
  // The encoder's buffer is ours to release, once its bytes are copied.
  STBIW_FREE(bytes);
  return out;
}

}  // namespace parivex
