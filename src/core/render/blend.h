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

// Saturating, like the vector code in Span: a channel never wraps round even if the
// destination were not properly premultiplied.
inline std::uint8_t channel(std::uint32_t src, std::uint32_t dst, std::uint32_t inv) {
  const std::uint32_t v = src + div255(dst * inv);
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

inline void Pixel(std::uint8_t* p, const Source& s) {
  p[0] = channel(s.r, p[0], s.inv);
  p[1] = channel(s.g, p[1], s.inv);
  p[2] = channel(s.b, p[2], s.inv);
  p[3] = channel(s.a, p[3], s.inv);
}

// `count` pixels from `p` with one source.
void Span(std::uint8_t* p, int count, const Source& s);

}  // namespace parivex::blend
