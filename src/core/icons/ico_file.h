// The Windows icon file format: a directory of images, each a PNG file or a 32-bit bitmap.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/error.h"
#include "core/render/canvas.h"

namespace parivex {

// An ICO file holding the pictures in the order given, each square picture at most 256 wide.
// Pictures of 256 pixels are stored as PNG (Windows requires it for Vista-style icons);
// smaller ones as 32-bit BGRA bitmaps with straight alpha and an AND mask that marks the fully
// transparent pixels, the form every version of Windows draws with its alpha.
Result<std::vector<std::uint8_t>> EncodeIco(std::span<const Canvas> pictures);

}  // namespace parivex
