#include "core/render/blend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parivex::blend {

void Span(std::uint8_t* p, int count, const Source& s) {
  if (count <= 0 || s.a == 0) return;
  const std::uint8_t px[4] = {static_cast<std::uint8_t>(s.r), static_cast<std::uint8_t>(s.g),
                              static_cast<std::uint8_t>(s.b), static_cast<std::uint8_t>(s.a)};
  std::uint32_t word;
  std::memcpy(&word, px, 4);
  if (s.a == 255) {
    for (int i = 0; i < count; ++i) std::memcpy(p + 4 * i, &word, 4);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time, the same integer steps as Pixel: d * inv, then the exact rounded
  // division by 255 as (x + 128 + ((x + 128) >> 8)) >> 8, then a saturating add of the source.
  const __m128i zero = _mm_setzero_si128();
  const __m128i inv = _mm_set1_epi16(static_cast<short>(s.inv));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i src = _mm_set1_epi32(static_cast<int>(word));
  for (; i + 4 <= count; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inv), half);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inv), half);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    d = _mm_adds_epu8(_mm_packus_epi16(lo, hi), src);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), d);
  }
#endif
  for (; i < count; ++i) Pixel(p + 4 * i, s);
}

}  // namespace parivex::blend
