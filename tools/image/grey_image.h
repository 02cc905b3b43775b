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
// stb_image fills the pixels a truncated file lacks with zeros, so 18 bytes of TGA header can
// announce a picture of gigabytes. No format read here packs more pixels than this into a
// byte (deflate at its best, about 1000 to 1; RLE TGA 64 to 1), so a header that announces
// more for the file's length belongs to a truncated or forged file.
inline constexpr long long kMaxPixelsPerByte = 4096;

// The picture in `bytes`: PNG, BMP, TGA or Netpbm, of at most `maxPixels` pixels.
Result<GreyImage> DecodeGreyImage(std::string_view bytes, long long maxPixels = kMaxImagePixels);

// A Netpbm grey or colour map: P2 or P3 (text), P5 or P6 (binary), 8 or 16 bits per sample,
// scaled to 0..255 by the header's maximum value.
Result<GreyImage> DecodePnm(std::string_view bytes, long long maxPixels = kMaxImagePixels);

// The picture in a file; the message names the reason, not the file.
Result<GreyImage> ReadGreyImage(const std::filesystem::path& path);

}  // namespace parivex
