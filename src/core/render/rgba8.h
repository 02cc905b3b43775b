// A colour as the program's settings and pictures name it: straight (not premultiplied) red,
// green, blue and alpha bytes. The canvas premultiplies when it paints.
#pragma once

#include <cstdint>

namespace parivex {

struct Rgba8 {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  std::uint8_t A = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// The alpha byte of a fraction: ⌊255 × f⌋ with f clamped to 0…1 first, so that a product of
// settings above 1 saturates instead of wrapping, and a NaN paints nothing.
std::uint8_t AlphaByte(double fraction);

}  // namespace parivex
