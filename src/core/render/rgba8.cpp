/*
 * Turns a fraction into a byte, settling out-of-range input before the cast.
 */
#include "core/render/rgba8.h"

#include <cmath>

namespace parivex {

std::uint8_t AlphaByte(double fraction) {
  if (!(fraction > 0)) return 0;  // also NaN
  if (fraction >= 1) return 255;
  // 0.5 gives 127.5, stored as 127.
  return static_cast<std::uint8_t>(std::floor(255.0 * fraction));
}

}  // namespace parivex
