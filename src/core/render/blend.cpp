#include "core/render/blend.h"

#include <cstring>

namespace parivex::blend {

void Span(std::uint8_t* p, int count, const Source& s) {
  if (count <= 0 || s.a == 0) return;
  if (s.a == 255) {
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(s.r), static_cast<std::uint8_t>(s.g),
                                static_cast<std::uint8_t>(s.b), 255};
    std::uint32_t word;
    std::memcpy(&word, px, 4);
    for (int i = 0; i < count; ++i) std::memcpy(p + 4 * i, &word, 4);
    return;
  }
  for (int i = 0; i < count; ++i) Pixel(p + 4 * i, s);
}

}  // namespace parivex::blend
