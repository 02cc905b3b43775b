// Pictures read by the command-line tools, turned into grey the way the camera path does it
// (77 R + 150 G + 29 B, over 256).
//
// The files are whatever a user points the tools at, so reading is bounded before anything is
// allocated: a picture's size is read from its header first and a picture of more than
// kMaxImagePixels is refused; a Netpbm file must hold the bytes its header announces. Netpbm
// files (P2, P3, P5, P6) are read here; PNG, BMP and TGA go to stb_image, built with only
// those decoders (see stb_image_impl.cpp for why the others are left out).
//
// Pure functions of their input; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace parivex {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width × height, rows top to bottom
};

// 100 megapixels: ten times a camera frame of the largest kind, and 400 MB once decoded.
inline constexpr long long kMaxImagePixels = 100'000'000;

// The picture in `bytes`: PNG, BMP, TGA or Netpbm.
Result<GreyImage> DecodeGreyImage(std::string_view bytes);

// A Netpbm grey or colour map: P2 or P3 (text), P5 or P6 (binary), 8 or 16 bits per sample,
// scaled to 0..255 by the header's maximum value.
Result<GreyImage> DecodePnm(std::string_view bytes);

// The picture in a file; the message names the reason, not the file.
Result<GreyImage> ReadGreyImage(const std::filesystem::path& path);

}  // namespace parivex
