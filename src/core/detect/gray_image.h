// A view of caller-owned grey pixels, as the detector reads them, and a rectangle of them.
#pragma once

#include <cstdint>

namespace parivex {

// Rows rows of Columns bytes, Stride bytes apart.
struct GrayImage {
  const std::uint8_t* Pixels = nullptr;
  int Rows = 0;
  int Columns = 0;
  int Stride = 0;
};

// Pixels of an image: rows [Top, Bottom), columns [Left, Right).
struct ImageRect {
  int Top = 0;
  int Left = 0;
  int Bottom = 0;
  int Right = 0;
  bool Empty() const { return Bottom <= Top || Right <= Left; }
  friend bool operator==(const ImageRect&, const ImageRect&) = default;
};

}  // namespace parivex
