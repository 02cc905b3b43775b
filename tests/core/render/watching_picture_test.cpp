#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/render/overlay_picture.h"
#include "core/render/picture_steps.h"

namespace parivex {
namespace {

struct Picture {
  int w, h;
  std::vector<std::uint8_t> px;
  Rgba8 At(int x, int y) const {
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

Picture watching(int w, int h, double alpha, const MatrixConfig& m) {
  return {w, h, RenderOverlay(w, h, false, alpha, m)};
}

MatrixConfig plain() {
  MatrixConfig m;
  m.Enabled = false;
  return m;
}

TEST(WatchingPicture, PlainVeilIsUniform) {
  const Picture p = watching(64, 48, 0.5, plain());
  ASSERT_EQ(p.px.size(), 64u * 48u * 4u);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) ASSERT_EQ(p.At(x, y), (Rgba8{0, 0, 0, 127}));
  }
}

// The alpha bytes for the five filter strengths, plain and under stripes (default StripeAlpha).
TEST(WatchingPicture, AlphaBytesOfTheFilterStrengths) {
  struct Case {
    double alpha;
    int plain, veil, stripe;
  };
  const Case cases[] = {{0.2, 51, 20, 42}, {0.35, 89, 35, 74}, {0.5, 127, 51, 107},
                        {0.65, 165, 66, 139}, {0.82, 209, 83, 175}};
  for (const Case& k : cases) {
    EXPECT_EQ(watching(8, 8, k.alpha, plain()).At(3, 3).A, k.plain) << k.alpha;
    // White stripes on a 200-pixel-wide picture: the veil shows between stripes, and a pixel
    // fully inside a stripe is the stripe over the veil.
    MatrixConfig m;
    m.Color = {255, 255, 255, 255};
    const Picture p = watching(200, 100, k.alpha, m);
    std::vector<int> alphas;
    for (int x = 0; x < 200; ++x) alphas.push_back(p.At(x, 50).A);
    const int lo = *std::min_element(alphas.begin(), alphas.end());
    const int hi = *std::max_element(alphas.begin(), alphas.end());
    EXPECT_EQ(lo, k.veil) << k.alpha;
    EXPECT_EQ(hi, k.stripe + (k.veil * (255 - k.stripe) + 127) / 255) << k.alpha;
  }
}

TEST(WatchingPicture, DefaultStripes) {
  const Picture p = watching(400, 200, 0.5, MatrixConfig{});
  int inside = 0, between = 0;
  for (int y = 20; y < 180; ++y) {
    double covered = 0;  // in pixels fully inside a stripe
    for (int x = 0; x < 400; ++x) {
      const Rgba8 c = p.At(x, y);
      EXPECT_EQ(c.R, 0);
      if (c.A == 137) ++inside;
      if (c.A == 51) ++between;
      covered += (c.A - 51) / 86.0;
      // Every 40 pixels along x, and the pattern moves one pixel right per row.
      if (x + 40 < 400) {
        EXPECT_EQ(c, p.At(x + 40, y)) << x << "," << y;
      }
      if (x + 1 < 400 && y + 1 < 180) {
        EXPECT_EQ(c, p.At(x + 1, y + 1)) << x << "," << y;
      }
    }
    // A stripe 20 wide across a 45-degree line spans 20·√2 ≈ 28.3 pixels of a row out of 40.
    EXPECT_NEAR(covered, 10 * 20 * std::sqrt(2.0), 10 * 0.1) << y;
  }
  EXPECT_GT(inside, 0);
  EXPECT_GT(between, 0);
}

TEST(WatchingPicture, AlphaZeroIsFullyTransparent) {
  for (const MatrixConfig& m : {plain(), MatrixConfig{}}) {
    for (std::uint8_t b : watching(90, 40, 0.0, m).px) ASSERT_EQ(b, 0);
  }
}

TEST(WatchingPicture, TheColoursAlphaByteChangesNothing) {
  for (bool enabled : {false, true}) {
    MatrixConfig a, b;
    a.Enabled = b.Enabled = enabled;
    a.Color = {10, 200, 30, 255};
    b.Color = {10, 200, 30, 0};
    EXPECT_EQ(watching(120, 70, 0.65, a).px, watching(120, 70, 0.65, b).px);
  }
}

TEST(WatchingPicture, UnusableCoefficientsDrawTheDefaultStripes) {
  const auto reference = watching(150, 90, 0.5, MatrixConfig{}).px;
  for (double c : {0.0, -3.0, 0.01, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    MatrixConfig m;
    m.Coefficient = c;
    EXPECT_EQ(watching(150, 90, 0.5, m).px, reference) << c;
  }
}

TEST(WatchingPicture, ExtremeSettingsStillGiveAPicture) {
  // The smallest usable coefficient: a stripe every pixel.
  MatrixConfig fine;
  fine.Coefficient = 0.05;
  const Picture f = watching(300, 200, 0.5, fine);
  EXPECT_GT(f.At(150, 100).A, 51);
  // A huge one: one stripe wider than the picture covers it all.
  MatrixConfig huge;
  huge.Coefficient = 1e300;
  const Picture g = watching(300, 200, 0.5, huge);
  for (int x = 0; x < 300; x += 17) EXPECT_EQ(g.At(x, 100).A, 137) << x;
}

TEST(WatchingPicture, StripeAlphaAboveOneSaturates) {
  MatrixConfig m;
  m.StripeAlpha = 5;  // 2 × 5 × 0.82 = 8.2 of full opacity
  m.Color = {255, 255, 255, 255};
  const Picture p = watching(200, 100, 0.82, m);
  int opaque = 0;
  for (int x = 0; x < 200; ++x) {
    const Rgba8 c = p.At(x, 50);
    EXPECT_GE(c.A, 83);  // never wraps below the veil
    if (c == Rgba8{255, 255, 255, 255}) ++opaque;
  }
  EXPECT_GT(opaque, 100);
}

TEST(WatchingPicture, StripesCoverAPictureMuchWiderThanHigh) {
  const Picture p = watching(6000, 120, 0.5, MatrixConfig{});
  for (int y : {0, 60, 119}) {
    for (int x0 : {0, 2980, 5960}) {
      int covered = 0;
      for (int x = x0; x < x0 + 40; ++x) covered += p.At(x, y).A > 51;
      EXPECT_GT(covered, 20) << x0 << "," << y;
    }
  }
}

// The stamped stripes (and the one-pass stripes of other periods) against every stripe
// stroked on its own: the same bytes.
TEST(WatchingPicture, FastStripesMatchStrokingEachStripe) {
  struct Case {
    int w, h;
    double coefficient;
    double alpha;
  };
  const Case cases[] = {{1920, 1080, 2.0, 0.5}, {3840, 2160, 2.0, 0.82}, {1366, 768, 1.0, 0.65},
                        {1000, 1000, 2.5, 0.82}, {5000, 200, 2.0, 0.35},  {7, 3, 2.0, 0.5},
                        {640, 480, 0.05, 0.5},   {300, 900, 1.37, 0.5},   {1920, 1080, 1.37, 0.65},
                        {800, 600, 0.3, 0.5},    {300, 2000, 3.0, 0.2},   {100, 100, 1e9, 0.5}};
  for (const Case& k : cases) {
    MatrixConfig m;
    m.Coefficient = k.coefficient;
    m.Color = {200, 30, 90, 255};
    Canvas fast(k.w, k.h), each(k.w, k.h);
    renderMatrix(fast, k.w, k.h, k.alpha, m, StripeMethod::Fastest);
    renderMatrix(each, k.w, k.h, k.alpha, m, StripeMethod::EachStroked);
    EXPECT_TRUE(std::equal(fast.Pixels().begin(), fast.Pixels().end(), each.Pixels().begin()))
        << k.w << "x" << k.h << " coefficient " << k.coefficient;
  }
}

TEST(RenderOverlay, EmptySizeGivesAnEmptyPicture) {
  EXPECT_TRUE(RenderOverlay(0, 100, false, 0.5, MatrixConfig{}).empty());
  EXPECT_TRUE(RenderOverlay(100, -1, true, 0.5, MatrixConfig{}).empty());
}

}  // namespace
}  // namespace parivex
