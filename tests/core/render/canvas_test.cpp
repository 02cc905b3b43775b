#include "core/render/canvas.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace parivex {
namespace {

// The sum of a canvas's alpha bytes in whole pixels: the painted area.
double paintedArea(const Canvas& c) {
  double sum = 0;
  for (std::size_t i = 3; i < c.Pixels().size(); i += 4) sum += c.Pixels()[i];
  return sum / 255.0;
}

TEST(Canvas, StartsTransparent) {
  Canvas c(7, 5);
  ASSERT_EQ(c.Pixels().size(), 7u * 5u * 4u);
  for (std::uint8_t b : c.Pixels()) ASSERT_EQ(b, 0);
}

TEST(Canvas, NegativeOrZeroSizeIsEmpty) {
  for (auto [w, h] : {std::pair{-3, 4}, {4, 0}, {0, 0}}) {
    Canvas c(w, h);
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.Height(), 0);
    EXPECT_TRUE(c.Pixels().empty());
    c.FillRect(0, 0, 10, 10, {1, 2, 3, 255});  // nothing to paint, nothing to break
  }
}

TEST(Canvas, WholeCanvasFillGivesExactlyThePremultipliedColour) {
  struct Case {
    Rgba8 colour;
    Rgba8 expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 127}, {0, 0, 0, 127}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{31, 9, 9, 242}, {29, 9, 9, 242}},  // 31 × 242 / 255 = 29.4
      {{200, 100, 50, 128}, {100, 50, 25, 128}},
      {{10, 20, 30, 0}, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    Canvas c(33, 9);
    c.FillRect(0, 0, 33, 9, k.colour);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 33; ++x) ASSERT_EQ(c.PixelAt(x, y), k.expected) << x << "," << y;
    }
  }
}

TEST(Canvas, SourceOverRoundsLikeTheVeilUnderAStripe) {
  Canvas c(40, 3);  // wider than one vector step, so both blending paths run
  c.FillRect(0, 0, 40, 3, {0, 0, 0, 51});
  c.FillRect(0, 0, 40, 3, {0, 0, 0, 107});
  for (int x = 0; x < 40; ++x) EXPECT_EQ(c.PixelAt(x, 1).A, 137) << x;  // 107 + 51 × 148 / 255
}

TEST(Canvas, FractionalRectangleEdgesAreAntialiased) {
  Canvas c(10, 4);
  c.FillRect(2.5, 0, 5, 4, {0, 0, 0, 255});
  EXPECT_EQ(c.PixelAt(1, 1).A, 0);
  EXPECT_EQ(c.PixelAt(2, 1).A, 128);  // half covered
  EXPECT_EQ(c.PixelAt(3, 1).A, 255);
  EXPECT_EQ(c.PixelAt(7, 1).A, 128);
  EXPECT_EQ(c.PixelAt(8, 1).A, 0);
}

TEST(Canvas, CircleCoversItsArea) {
  for (double r : {3.0, 10.5, 40.0}) {
    Canvas c(100, 100);
    Path p;
    p.AddCircle(50.3, 49.6, r);
    c.Fill(p, {255, 255, 255, 255});
    EXPECT_NEAR(paintedArea(c), std::numbers::pi * r * r, 0.01 * std::numbers::pi * r * r + 1) << r;
    EXPECT_EQ(c.PixelAt(50, 50).A, 255);
  }
}

TEST(Canvas, NonZeroRule) {
  // Two squares drawn the same way round: their overlap is painted once, not twice.
  Canvas same(20, 10);
  Path p;
  p.AddRect(0, 0, 12, 10);
  p.AddRect(8, 0, 12, 10);
  same.Fill(p, {0, 0, 0, 128});
  EXPECT_EQ(same.PixelAt(10, 5).A, 128);
  EXPECT_EQ(same.PixelAt(2, 5).A, 128);

  // The inner square drawn the other way round cuts a hole.
  Canvas hole(20, 20);
  Path q;
  q.AddRect(0, 0, 20, 20);
  q.MoveTo(5, 5);
  q.LineTo(5, 15);
  q.LineTo(15, 15);
  q.LineTo(15, 5);
  q.Close();
  hole.Fill(q, {0, 0, 0, 255});
  EXPECT_EQ(hole.PixelAt(10, 10).A, 0);
  EXPECT_EQ(hole.PixelAt(2, 10).A, 255);
}

TEST(Canvas, OpenSubpathsAreClosedForFilling) {
  Canvas c(10, 10);
  Path p;
  p.MoveTo(0, 0);
  p.LineTo(10, 0);
  p.LineTo(10, 10);
  p.LineTo(0, 10);
  c.Fill(p, {0, 0, 0, 255});
  EXPECT_EQ(c.PixelAt(5, 5).A, 255);
  EXPECT_NEAR(paintedArea(c), 100, 1e-9);
}

TEST(Canvas, StrokeIsCentredWithRoundCaps) {
  Canvas c(40, 20);
  Path p;
  p.MoveTo(10, 10);
  p.LineTo(30, 10);
  c.Stroke(p, 4, {0, 0, 0, 255});
  EXPECT_EQ(c.PixelAt(20, 8).A, 255);   // rows 8 and 11 lie inside 8…12
  EXPECT_EQ(c.PixelAt(20, 11).A, 255);
  EXPECT_EQ(c.PixelAt(20, 7).A, 0);
  EXPECT_EQ(c.PixelAt(20, 12).A, 0);
  EXPECT_GT(c.PixelAt(8, 9).A, 200);    // the cap reaches 2 pixels beyond the end
  EXPECT_EQ(c.PixelAt(6, 9).A, 0);
  // Body 20 × 4 plus two half discs of radius 2.
  EXPECT_NEAR(paintedArea(c), 80 + std::numbers::pi * 4, 0.5);
}

TEST(Canvas, StrokedPolylineAndClosedShapeCoverTheirRims) {
  // A closed square rim 2 wide with round outer corners: its area is the outer rounded square
  // less the inner square.
  Canvas c(40, 40);
  Path p;
  p.AddRect(10, 10, 20, 20);
  c.Stroke(p, 2, {0, 0, 0, 255});
  EXPECT_NEAR(paintedArea(c), (22 * 22 - 4 + std::numbers::pi) - 18 * 18, 0.5);
  EXPECT_EQ(c.PixelAt(20, 20).A, 0);  // the inside stays empty
  EXPECT_EQ(c.PixelAt(20, 9).A, 255);

  // A sharp V: the inside of the turn must not leave a hole or a double-painted seam.
  Canvas v(60, 60);
  Path q;
  q.MoveTo(5, 5);
  q.LineTo(30, 50);
  q.LineTo(55, 5);
  v.Stroke(q, 8, {0, 0, 0, 128});
  for (int y = 30; y < 48; ++y) EXPECT_LE(v.PixelAt(30, y).A, 128) << y;
  EXPECT_EQ(v.PixelAt(30, 47).A, 128);
}

TEST(Canvas, ShapesBeyondTheEdgesAreCutNotWrapped) {
  Canvas c(10, 10);
  Path p;
  p.AddRect(-1e7, -5, 1e7 + 3, 8);  // from far past the left edge to x = 3
  c.Fill(p, {0, 0, 0, 255});
  EXPECT_EQ(c.PixelAt(0, 0).A, 255);
  EXPECT_EQ(c.PixelAt(2, 2).A, 255);
  EXPECT_EQ(c.PixelAt(3, 2).A, 0);
  EXPECT_EQ(c.PixelAt(0, 3).A, 0);
  Path huge;
  huge.AddCircle(5, 5, 1e12);
  c.Fill(huge, {255, 255, 255, 255});
  EXPECT_EQ(c.PixelAt(9, 9), (Rgba8{255, 255, 255, 255}));
}

// Moving a shape by whole pixels moves its pixels and changes none of them, also when part of
// it lies beyond the left or top border: what the watching stripes rely on.
TEST(Canvas, WholePixelMovesMoveThePixels) {
  const auto draw = [](double dx, double dy) {
    Canvas c(60, 50);
    Path p;
    p.MoveTo(3.3 + dx, 4.7 + dy);
    p.QuadTo(40.1 + dx, -2.2 + dy, 30.6 + dx, 30.2 + dy);
    p.LineTo(8.9 + dx, 20.4 + dy);
    p.Close();
    c.Fill(p, {10, 200, 30, 200});
    Path s;
    s.MoveTo(2.2 + dx, 40.5 + dy);
    s.LineTo(35.7 + dx, 7.1 + dy);
    c.Stroke(s, 3.3, {255, 0, 0, 160});
    return c;
  };
  const Canvas base = draw(0, 0);
  for (auto [mx, my] : {std::pair{7, 3}, {-5, 0}, {0, -4}, {-9, -6}, {12, 9}}) {
    const Canvas moved = draw(mx, my);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 60; ++x) {
        const int sx = x - mx, sy = y - my;
        if (sx < 0 || sy < 0 || sx >= 60 || sy >= 50) continue;
        ASSERT_EQ(moved.PixelAt(x, y), base.PixelAt(sx, sy)) << x << "," << y << " moved " << mx << "," << my;
      }
    }
  }
}

TEST(Canvas, NonFiniteGeometryPaintsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Canvas c(10, 10);
  Path p;
  p.MoveTo(1, 1);
  p.LineTo(nan, 5);
  p.LineTo(8, 8);
  c.Fill(p, {0, 0, 0, 255});
  Path q;
  q.MoveTo(1, 1);
  q.LineTo(9, 9);
  c.Stroke(q, nan, {0, 0, 0, 255});
  c.Stroke(q, inf, {0, 0, 0, 255});
  c.Stroke(q, -2, {0, 0, 0, 255});
  c.FillRect(0, 0, inf, 5, {0, 0, 0, 255});
  for (std::uint8_t b : c.Pixels()) ASSERT_EQ(b, 0);
}

TEST(Canvas, FillMaskIsCutAtTheEdges) {
  Canvas c(4, 4);
  const std::vector<std::uint8_t> mask = {255, 128, 0,  //
                                          64, 255, 255};
  c.FillMask(-1, 3, 3, 2, mask, {255, 0, 0, 255});  // one column off the left, one row below
  EXPECT_EQ(c.PixelAt(0, 3), (Rgba8{128, 0, 0, 128}));
  EXPECT_EQ(c.PixelAt(1, 3), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(c.PixelAt(0, 2).A, 0);
  c.FillMask(0, 0, 3, 2, std::vector<std::uint8_t>(5, 255), {255, 0, 0, 255});  // too short: ignored
  EXPECT_EQ(c.PixelAt(0, 0).A, 0);
}

TEST(Canvas, DrawImageCompositesStraightPixels) {
  Canvas c(3, 1);
  c.FillRect(0, 0, 3, 1, {0, 0, 255, 255});
  const std::vector<std::uint8_t> image = {255, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 128};
  c.DrawImage(0, 0, 3, 1, image);
  EXPECT_EQ(c.PixelAt(0, 0), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(c.PixelAt(1, 0), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(c.PixelAt(2, 0), (Rgba8{0, 128, 127, 255}));
}

TEST(Canvas, StraightPixelsUndoThePremultiplication) {
  Canvas c(2, 1);
  c.FillRect(0, 0, 1, 1, {200, 100, 50, 128});
  const std::vector<std::uint8_t> s = c.StraightPixels();
  EXPECT_NEAR(s[0], 200, 1);
  EXPECT_NEAR(s[1], 100, 1);
  EXPECT_NEAR(s[2], 50, 1);
  EXPECT_EQ(s[3], 128);
  EXPECT_EQ(s[7], 0);
}

TEST(Canvas, TakePixelsHandsOverTheBuffer) {
  Canvas c(3, 2);
  const std::uint8_t* data = c.Pixels().data();
  std::vector<std::uint8_t> pixels = std::move(c).TakePixels();
  EXPECT_EQ(pixels.data(), data);
  EXPECT_EQ(pixels.size(), 24u);
}

TEST(AlphaByte, TruncatesAndClamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<double, int> cases[] = {{0.5, 127}, {0.2, 51}, {1.0, 255}, {0.999, 254},
                                          {1.7, 255}, {-0.3, 0},  {nan, 0},   {0.0039, 0}};
  for (auto [f, expected] : cases) EXPECT_EQ(AlphaByte(f), expected) << f;
}

}  // namespace
}  // namespace parivex
