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

// One picture of an ICO file: its size and where its bytes (a PNG file or a bitmap without
// file header) lie in the file.
struct IcoEntry {
  int Width = 0;  // 1 to 256
  int Height = 0;
  std::size_t Offset = 0;
  std::size_t Size = 0;
};

// The directory of an ICO file; an error when it is not one or an entry lies outside it.
Result<std::vector<IcoEntry>> ReadIcoDirectory(std::span<const std::uint8_t> file);

// The picture to show at `size` pixels: the smallest at least that wide, else the largest.
// The directory must not be empty.
const IcoEntry& PickIcoEntry(const std::vector<IcoEntry>& entries, int size);

}  // namespace parivex
