// A view of caller-owned grey pixels, as the detector reads them.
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

}  // namespace parivex
