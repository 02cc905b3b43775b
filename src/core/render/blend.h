// Source-over compositing of one straight colour at a given coverage onto premultiplied RGBA
// bytes. Integer arithmetic with exact rounding, so pictures are the same bytes everywhere.
#pragma once

#include <cstdint>

#include "core/render/rgba8.h"

namespace parivex::blend {

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255 + 127.
inline std::uint32_t div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// The premultiplied source for `colour` painted at `coverage` (0…255).
struct Source {
  std::uint32_t r = 0, g = 0, b = 0, a = 0;
  std::uint32_t inv = 255;  // 255 - a
};

inline Source MakeSource(Rgba8 colour, std::uint32_t coverage) {
  Source s;
  s.a = div255(colour.A * coverage);
  s.r = div255(colour.R * s.a);
  s.g = div255(colour.G * s.a);
  s.b = div255(colour.B * s.a);
  s.inv = 255 - s.a;
  return s;
}

inline void Pixel(std::uint8_t* p, const Source& s) {
  p[0] = static_cast<std::uint8_t>(s.r + div255(p[0] * s.inv));
  p[1] = static_cast<std::uint8_t>(s.g + div255(p[1] * s.inv));
  p[2] = static_cast<std::uint8_t>(s.b + div255(p[2] * s.inv));
  p[3] = static_cast<std::uint8_t>(s.a + div255(p[3] * s.inv));
}

// `count` pixels from `p` with one source.
void Span(std::uint8_t* p, int count, const Source& s);

}  // namespace parivex::blend
