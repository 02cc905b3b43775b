// PNG bytes of a picture, for the tools, the icons and the toast icon.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/error.h"

namespace parivex {

// A PNG file holding `width` × `height` straight-alpha RGBA pixels (stride 4 × width).
Result<std::vector<std::uint8_t>> EncodePng(int width, int height,
                                             std::span<const std::uint8_t> straightRgba);

}  // namespace parivex
