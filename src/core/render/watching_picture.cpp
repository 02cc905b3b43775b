#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/render/blend.h"
#include "core/render/diagonal_lines.h"
#include "core/render/flatten.h"
#include "core/render/picture_steps.h"
#include "core/render/rasterizer.h"
#include "core/render/stroker.h"

namespace parivex {
namespace {

// When the period is a whole number of pixels every stripe is the first one moved sideways by
// whole pixels, so one stripe's coverage serves them all: it is rasterized once, on a strip
// of its own whose origin lies a whole number of pixels from the canvas's, and each pixel then
// takes the veil composited with every stripe that covers it, in stripe order, as separate
// strokes would leave it. Each row is one period of pixels repeated, except near the ends of
// the run of stripes, where the pixels are worked out one by one.
void stampStripes(Canvas& canvas, int w, int h, const std::vector<double>& xs, double period, Rgba8 veil,
                  Rgba8 colour) {
  const double height = h;
  const std::int64_t p = static_cast<std::int64_t>(period);
  const std::int64_t count = static_cast<std::int64_t>(xs.size());
  const double margin = std::ceil(period / 4) + 2;
  const double base = std::floor(xs.front());
  Rasterizer raster(static_cast<int>(std::ceil(height + 2 * margin)) + 2, h);
  Path line;
  line.MoveTo(xs.front() - base + margin, 0);
  line.LineTo(xs.front() - base + margin + height, height);
  StrokePolylines(Flatten(line), period / 2, raster);
  const std::vector<CoverageRow> rows = raster.Coverage();
  const std::int64_t shift = static_cast<std::int64_t>(base - margin);  // canvas x of the strip's pixel 0

  blend::Source sources[256];
  for (std::uint32_t c = 0; c < 256; ++c) sources[c] = blend::MakeSource(colour, c);
  const blend::Source v = blend::MakeSource(veil, 255);
  const std::uint8_t veilPixel[4] = {static_cast<std::uint8_t>(v.r), static_cast<std::uint8_t>(v.g),
                                     static_cast<std::uint8_t>(v.b), static_cast<std::uint8_t>(v.a)};

  std::uint8_t* pixels = canvas.Pixels().data();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = pixels + static_cast<std::size_t>(y) * w * 4;
    const std::vector<std::uint8_t>& cov = rows[y].coverage;
    const std::int64_t len = static_cast<std::int64_t>(cov.size());
    const std::int64_t a = shift + rows[y].left;  // canvas x of the first stripe's first pixel here
    // Stripes reaching into the row: a + kP < w and a + kP + len > 0.
    const std::int64_t kLo = -FloorDiv(a + len - 1, p);
    const std::int64_t kHi = FloorDiv(w - 1 - a, p);
    const bool periodic = len > 0 && kLo >= 0 && kHi < count;
    const std::int64_t n = periodic ? std::min<std::int64_t>(p, w) : w;
    for (std::int64_t x = 0; x < n; ++x) {
      std::uint8_t* px = out + 4 * x;
      std::memcpy(px, veilPixel, 4);
      if (len == 0) continue;
      const std::int64_t i0 = ((x - a) % p + p) % p;  // offset into the stripe with the largest k
      if (i0 >= len) continue;
      const std::int64_t kMax = (x - a - i0) / p;
      // Offsets i0 + mP belong to stripe kMax - m: the smaller k, painted earlier, comes first.
      for (std::int64_t m = (len - 1 - i0) / p; m >= 0; --m) {
        const std::int64_t k = kMax - m;
        if (k < 0 || k >= count) continue;
        const std::uint8_t c = cov[static_cast<std::size_t>(i0 + m * p)];
        if (c != 0) blend::Pixel(px, sources[c]);
      }
    }
    if (periodic) {
      // Repeat the first period across the row, doubling the copied stretch each time.
      std::int64_t done = n;
      while (done < w) {
        const std::int64_t chunk = std::min(done, w - done);
        std::memcpy(out + 4 * done, out, static_cast<std::size_t>(chunk) * 4);
        done += chunk;
      }
    }
  }
}

}  // namespace

double StripeCoefficient(double coefficient) {
  // A hand-edited settings file may hold 0, a negative number or NaN; with those the stripe
  // loop below would never advance.
  return std::isfinite(coefficient) && coefficient >= kMinCoefficient ? coefficient : kDefaultCoefficient;
}

void renderMatrix(Canvas& canvas, int w, int h, double alpha, const MatrixConfig& m, StripeMethod method) {
  const std::uint8_t r = m.Color[0], g = m.Color[1], b = m.Color[2];  // the A byte is not used
  const double width = w, height = h;
  if (canvas.Width() != w || canvas.Height() != h || w <= 0 || h <= 0) return;
  if (!m.Enabled) {
    canvas.FillRect(0, 0, width, height, {r, g, b, AlphaByte(alpha)});
    return;
  }
  const Rgba8 veil{r, g, b, AlphaByte(0.4 * alpha)};
  const Rgba8 stripe{r, g, b, AlphaByte(2 * m.StripeAlpha * alpha)};
  const double d = std::sqrt(width * width + height * height);
  // Past this period one stripe, wider than the whole picture, covers it all; a larger one
  // would only push the geometry towards overflow.
  const double period = std::min(20 * StripeCoefficient(m.Coefficient), 4 * (d + width + height) + 4);
  const std::vector<double> xs = DiagonalStarts(width, height, period);
  bool stampable = method == StripeMethod::Fastest && stripe.A != 0 && !xs.empty() && period == std::floor(period);
  for (std::size_t k = 0; stampable && k < xs.size(); ++k) {
    stampable = xs[k] == xs.front() + static_cast<double>(k) * period;  // no rounding crept in
  }
  if (stampable) {
    stampStripes(canvas, w, h, xs, period, veil, stripe);
    return;
  }
  canvas.FillRect(0, 0, width, height, veil);
  if (stripe.A != 0) StrokeDiagonals(canvas, height, xs, period / 2, stripe, method == StripeMethod::Fastest);
}

}  // namespace parivex
