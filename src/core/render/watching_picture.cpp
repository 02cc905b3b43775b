#include <algorithm>
#include <cmath>

#include "core/render/picture_steps.h"

namespace parivex {

double StripeCoefficient(double coefficient) {
  // A hand-edited settings file may hold 0, a negative number or NaN; with those the stripe
  // loop below would never advance.
  return std::isfinite(coefficient) && coefficient >= kMinCoefficient ? coefficient : kDefaultCoefficient;
}

void renderMatrix(Canvas& canvas, int w, int h, double alpha, const MatrixConfig& m) {
  const std::uint8_t r = m.Color[0], g = m.Color[1], b = m.Color[2];  // the A byte is not used
  const double width = w, height = h;
  if (!m.Enabled) {
    canvas.FillRect(0, 0, width, height, {r, g, b, AlphaByte(alpha)});
    return;
  }
  canvas.FillRect(0, 0, width, height, {r, g, b, AlphaByte(0.4 * alpha)});
  const Rgba8 stripe{r, g, b, AlphaByte(2 * m.StripeAlpha * alpha)};
  if (stripe.A == 0) return;
  const double d = std::sqrt(width * width + height * height);
  // Past this period one stripe, wider than the whole picture, covers it all; a larger one
  // would only push the geometry towards overflow.
  const double period = std::min(20 * StripeCoefficient(m.Coefficient), 4 * (d + width + height) + 4);
  for (double x = -d; x < d + width; x += period) {
    Path line;
    line.MoveTo(x, 0);
    line.LineTo(x + height, height);
    canvas.Stroke(line, period / 2, stripe);
  }
}

}  // namespace parivex
