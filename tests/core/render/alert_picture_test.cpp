#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/render/overlay_picture.h"
#include "core/render/picture_steps.h"
#include "core/text/font_search.h"
#include "golden.h"

namespace parivex {
namespace {

constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::vector<std::uint8_t> alert(int w, int h, const FontSearch& fonts) {
  Canvas c(w, h);
  renderAlert(c, w, h, fonts);
  return std::move(c).TakePixels();
}

TEST(AlertPicture, IgnoresAlphaAndStripeSettings) {
  MatrixConfig odd;
  odd.Enabled = false;
  odd.Coefficient = -1;
  odd.Color = {255, 255, 0, 7};
  odd.StripeAlpha = 9;
  const auto a = RenderOverlay(320, 200, true, 0.2, MatrixConfig{});
  EXPECT_EQ(a, RenderOverlay(320, 200, true, 0.82, odd));
  EXPECT_EQ(a, RenderOverlay(320, 200, true, 0.0, MatrixConfig{}));
}

TEST(AlertPicture, PanelHatchAndBanner) {
  const int w = 1000, h = 600;
  FontCache cache;
  const auto px = alert(w, h, FontSearch({"/nonexistent/font.ttf"}, cache));
  const auto at = [&](int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; };
  // The panel everywhere, with or without a faint touch of the hatch.
  for (int x = 0; x < 100; ++x) {
    EXPECT_GE(at(x, 300)[3], 242);
    EXPECT_GE(at(x, 300)[0], 29);
  }
  // The banner's body, right of the eye and clear of the text: opaque crimson.
  const int bannerY = static_cast<int>(0.73 * h);
  const std::uint8_t* b = at(static_cast<int>(0.5 * w - 0.2 * w), bannerY - static_cast<int>(0.04 * h));
  EXPECT_EQ(b[0], 192);
  EXPECT_EQ(b[1], 23);
  EXPECT_EQ(b[2], 43);
  EXPECT_EQ(b[3], 255);
}

TEST(AlertPicture, HatchCoversAPictureMuchWiderThanHigh) {
  const int w = 5000, h = 100;
  FontCache cache;
  const auto px = alert(w, h, FontSearch({"/nonexistent/font.ttf"}, cache));
  // Along a row, the hatch makes the red channel rise and fall: at both ends of the picture.
  for (int x0 : {0, w - 20}) {
    int lo = 255, hi = 0;
    for (int x = x0; x < x0 + 20; ++x) {
      lo = std::min<int>(lo, px[(static_cast<std::size_t>(10) * w + x) * 4]);
      hi = std::max<int>(hi, px[(static_cast<std::size_t>(10) * w + x) * 4]);
    }
    EXPECT_LT(lo, hi) << x0;
  }
}

// The hatch lines drawn in one pass against each stroked on its own: the same bytes, whether
// the lines are far enough apart for one pass (tall pictures) or not (short ones).
TEST(AlertPicture, HatchInOnePassMatchesStrokingEachLine) {
  for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {500, 2000}, {3000, 90}, {64, 40}}) {
    Canvas together(w, h), each(w, h);
    together.FillRect(0, 0, w, h, {31, 9, 9, 242});
    each.FillRect(0, 0, w, h, {31, 9, 9, 242});
    drawHatch(together, w, h, StripeMethod::Fastest);
    drawHatch(each, w, h, StripeMethod::EachStroked);
    EXPECT_TRUE(std::equal(together.Pixels().begin(), together.Pixels().end(), each.Pixels().begin()))
        << w << "x" << h;
  }
}

TEST(AlertPicture, WithoutAnyFontTheBuiltInFaceIsUsed) {
  const int w = 640, h = 360;
  FontCache cache;
  const auto px = alert(w, h, FontSearch({"/nonexistent/a.ttf", "/nonexistent/b.ttf"}, cache));
  // The title row holds red text pixels.
  int red = 0;
  for (int x = 0; x < w; ++x) {
    for (int y = static_cast<int>(0.14 * h) - 8; y < static_cast<int>(0.14 * h) + 8; ++y) {
      const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      red += p[0] > 200 && p[1] < 100;
    }
  }
  EXPECT_GT(red, 50);
  testing::ExpectGolden("alert_builtin_640x360", w, h, px);
}

TEST(AlertPicture, GoldenWithDejaVu) {
  if (!std::filesystem::exists(kDejaVuBold)) GTEST_SKIP() << kDejaVuBold << " is missing (fonts-dejavu-core)";
  for (auto [w, h] : {std::pair{1920, 1080}, {800, 600}}) {
    FontCache cache;
    const auto px = alert(w, h, FontSearch({"/nonexistent/first.ttf", kDejaVuBold}, cache));
    testing::ExpectGolden("alert_dejavu_" + std::to_string(w) + "x" + std::to_string(h), w, h, px);
  }
}

}  // namespace
}  // namespace parivex
