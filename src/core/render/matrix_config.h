// MatrixConfig: the stripe settings of the watching picture, as the watch service hands them
// to the overlay at each start and settings change. What each field does to the picture is the
// renderer's business; odd values are the renderer's to tame, not the caller's.
#pragma once

#include <array>
#include <cstdint>

namespace parivex {

struct MatrixConfig {
  bool Enabled = true;                       // matrix_enabled
  double Coefficient = 2.0;                  // matrix_coefficient
  std::array<std::uint8_t, 4> Color{0, 0, 0, 255};  // matrix_color_hex as R, G, B; A = 255
  double StripeAlpha = 0.42;                 // matrix_stripe_alpha
  friend bool operator==(const MatrixConfig&, const MatrixConfig&) = default;
};

}  // namespace parivex
