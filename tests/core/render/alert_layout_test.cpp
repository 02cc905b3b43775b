#include "core/render/alert_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/render/canvas.h"
#include "core/render/overlay_picture.h"
#include "core/render/picture_steps.h"
#include "core/render/text_fit.h"
#include "core/text/font_paths.h"

namespace parivex {
namespace {

constexpr std::string_view kHeadline = "REGARD INDISCRET";
constexpr std::string_view kHint = "Quelqu'un observe votre écran — Ctrl+Maj+C pour ignorer";

std::string joined(const std::vector<AlertLine>& lines, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += (s.empty() ? "" : " ") + lines[i].text;
  return s;
}

// The fonts the alert is checked with: Liberation Sans Bold has Arial Bold's widths (one of
// the fonts the program looks for on Windows), DejaVu Sans Bold is a wider one.
struct Fonts {
  std::string name;
  std::vector<std::string> paths;  // none: the built-in face
};

std::vector<Fonts> fontSets() {
  return {{"Liberation", {test_fonts::kLiberationBold}}, {"DejaVu", {test_fonts::kDejaVuBold}}, {"built-in", {}}};
}

bool loads(const Fonts& fonts) {
  FontCache cache;
  return fonts.paths.empty() || FontSearch(fonts.paths, cache).Find(10).has_value();
}

// The alpha the shape leaves on an otherwise empty canvas: 255 where it covers a pixel whole.
template <typename Draw>
Canvas shapeAlone(int w, int h, Draw draw) {
  Canvas c(w, h);
  draw(c);
  return c;
}

// Every pixel of the banner's text lies on a pixel the banner covers whole and off the eye;
// every pixel of the title lies on the monitor. Checked against the shapes as they are
// painted, not against the numbers that placed them.
void expectTextInItsRooms(const AlertLayout& a, const PixelRect& monitor, int w, int h, const std::string& what) {
  const Canvas banner = shapeAlone(w, h, [&](Canvas& c) {
    Path p;
    p.AddRoundedRect(a.bannerX, a.bannerY, a.bannerWidth, a.bannerHeight, a.bannerRadius);
    c.Fill(p, {255, 255, 255, 255});
  });
  const Canvas eye = shapeAlone(w, h, [&](Canvas& c) { drawAlertEye(c, a.eyeX, a.eyeY, a.eyeSize); });
  int inked = 0;
  for (const AlertLine& line : a.banner) {
    // The whole ink of the line, not the part the layout keeps.
    const TextMask m = line.face.DrawCentred(line.text, line.x, line.y);
    ASSERT_FALSE(m.Empty()) << what << ": " << line.text;
    for (int y = m.top; y < m.top + m.height; ++y) {
      for (int x = m.left; x < m.left + m.width; ++x) {
        if (m.At(x, y) == 0) continue;
        ++inked;
        ASSERT_EQ(banner.PixelAt(x, y).A, 255) << what << ": \"" << line.text << "\" leaves the banner at " << x << "," << y;
        ASSERT_EQ(eye.PixelAt(x, y).A, 0) << what << ": \"" << line.text << "\" runs over the eye at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(inked, 100) << what << ": the banner's text is drawn";
  for (const AlertLine& line : a.title) {
    const TextMask m = line.face.DrawCentred(line.text, line.x, line.y);
    for (int y = m.top; y < m.top + m.height; ++y) {
      for (int x = m.left; x < m.left + m.width; ++x) {
        if (m.At(x, y) == 0) continue;
        ASSERT_TRUE(x >= monitor.left && x < monitor.left + monitor.width && y >= monitor.top &&
                    y < monitor.top + monitor.height)
            << what << ": the title leaves the screen at " << x << "," << y;
      }
    }
  }
}

TEST(AlertLayout, EveryLineStaysInItsRoomOnEveryShapeOfScreen) {
  struct Screen {
    int w, h;
  };
  const Screen screens[] = {{800, 600}, {1024, 768}, {1080, 1920}, {768, 1366}, {1920, 1080}, {1280, 1024},
                            {3440, 1440}, {1366, 768}, {600, 1024}};
  for (const Fonts& fonts : fontSets()) {
    if (!loads(fonts)) {
      ADD_FAILURE() << fonts.name << " is missing";
      continue;
    }
    for (const Screen& s : screens) {
      FontCache cache;
      const FontSearch search(fonts.paths.empty() ? std::vector<std::string>{"/nonexistent.ttf"} : fonts.paths, cache);
      const PixelRect monitor{0, 0, s.w, s.h};
      const AlertLayout a = LayAlert(monitor, monitor, search);
      const std::string what = fonts.name + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
      expectTextInItsRooms(a, monitor, s.w, s.h, what);
      // Nothing is lost to the fitting: both texts are there whole, in order.
      const auto hintFrom = static_cast<std::size_t>(
          std::find_if(a.banner.begin(), a.banner.end(), [](const AlertLine& l) { return l.colour == kAlertHintColour; }) -
          a.banner.begin());
      EXPECT_EQ(joined(a.banner, 0, hintFrom), kHeadline) << what;
      EXPECT_EQ(joined(a.banner, hintFrom, a.banner.size()), kHint) << what;
      if (fonts.paths.empty()) continue;
      // A font is never set below the readable floor on these screens, unless its own size
      // already is.
      for (const AlertLine& line : a.banner) {
        const double formula = (line.colour == kAlertHintColour ? 0.014 : 0.026) * s.h;
        EXPECT_GE(line.face.Size(), std::min(kReadableFloorPx, formula) - 1e-9) << what << ": " << line.text;
      }
    }
  }
}

TEST(AlertLayout, LandscapeScreensKeepTheFormulaSizes) {
  FontCache cache;
  const FontSearch liberation({test_fonts::kLiberationBold}, cache);
  if (!liberation.Find(10)) GTEST_SKIP() << "Liberation Sans Bold is missing";
  for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 720}, {2560, 1440}, {3840, 2160}, {1920, 1200},
                      {1280, 800}, {1440, 900}, {2560, 1600}}) {
    const PixelRect monitor{0, 0, w, h};
    const AlertLayout a = LayAlert(monitor, monitor, liberation);
    const std::string what = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_EQ(a.title.size(), 1u) << what;
    ASSERT_EQ(a.banner.size(), 2u) << what;
    EXPECT_DOUBLE_EQ(a.title[0].face.Size(), 0.018 * h) << what;
    EXPECT_DOUBLE_EQ(a.banner[0].face.Size(), 0.026 * h) << what;
    EXPECT_DOUBLE_EQ(a.banner[1].face.Size(), 0.014 * h) << what;
    EXPECT_DOUBLE_EQ(a.bannerWidth, 0.42 * w) << what;
    EXPECT_DOUBLE_EQ(a.bannerHeight, 0.115 * h) << what;
    EXPECT_DOUBLE_EQ(a.banner[0].y, a.bannerY + 0.5 * a.bannerHeight - 0.18 * a.bannerHeight) << what;
  }
}

TEST(AlertLayout, TwoMonitorsSideBySideShowTwoWholeAlerts) {
  FontCache cache;
  const FontSearch liberation({test_fonts::kLiberationBold}, cache);
  if (!liberation.Find(10)) GTEST_SKIP() << "Liberation Sans Bold is missing";
  const int w = 3840, h = 1080;
  const std::vector<PixelRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  const PixelRect canvas{0, 0, w, h};
  const AlertLayout left = LayAlert(monitors[0], canvas, liberation);
  const AlertLayout right = LayAlert(monitors[1], canvas, liberation);
  // Each banner centred on its own monitor, and the right one the left one moved across.
  EXPECT_DOUBLE_EQ(left.bannerX + 0.5 * left.bannerWidth, 960);
  EXPECT_DOUBLE_EQ(right.bannerX + 0.5 * right.bannerWidth, 1920 + 960);
  EXPECT_DOUBLE_EQ(right.bannerHeight, left.bannerHeight);
  ASSERT_EQ(right.banner.size(), left.banner.size());
  for (std::size_t i = 0; i < left.banner.size(); ++i) {
    EXPECT_EQ(right.banner[i].ink.left, left.banner[i].ink.left + 1920);
    EXPECT_EQ(right.banner[i].ink.coverage, left.banner[i].ink.coverage) << left.banner[i].text;
  }
  expectTextInItsRooms(left, monitors[0], w, h, "left");
  expectTextInItsRooms(right, monitors[1], w, h, "right");

  // On the picture: crimson on each monitor's banner, the panel at the bezel between them.
  Canvas c(w, h);
  renderAlert(c, monitors, liberation);
  const int row = static_cast<int>(left.bannerY + 0.9 * left.bannerHeight);
  const Rgba8 crimson{192, 23, 43, 255};
  EXPECT_EQ(c.PixelAt(static_cast<int>(left.bannerX + 0.6 * left.bannerHeight), row), crimson);
  EXPECT_EQ(c.PixelAt(static_cast<int>(right.bannerX + 0.6 * right.bannerHeight), row), crimson);
  for (int x = 1900; x < 1940; ++x) {
    const Rgba8 p = c.PixelAt(x, row);
    EXPECT_GE(p.A, 242) << x;
    EXPECT_LT(p.R, 40) << x << ": the bezel shows the panel, not a banner";
  }
}

TEST(AlertLayout, EachMonitorIsLaidOutByItsOwnHeight) {
  FontCache cache;
  const FontSearch liberation({test_fonts::kLiberationBold}, cache);
  if (!liberation.Find(10)) GTEST_SKIP() << "Liberation Sans Bold is missing";
  // A laptop's 1920 × 1080 screen left of a 4K monitor, their bottoms level.
  const PixelRect canvas{0, 0, 5760, 2160};
  const PixelRect laptop{0, 1080, 1920, 1080}, big{1920, 0, 3840, 2160};
  for (const PixelRect& m : {laptop, big}) {
    const AlertLayout a = LayAlert(m, canvas, liberation);
    const std::string what = std::to_string(m.width) + "x" + std::to_string(m.height);
    ASSERT_EQ(a.title.size(), 1u);
    EXPECT_DOUBLE_EQ(a.title[0].face.Size(), 0.018 * m.height) << what;
    EXPECT_DOUBLE_EQ(a.title[0].y, m.top + 0.14 * m.height) << what;
    EXPECT_DOUBLE_EQ(a.title[0].x, m.left + 0.5 * m.width) << what;
    EXPECT_DOUBLE_EQ(a.bannerHeight, 0.115 * m.height) << what;
    EXPECT_DOUBLE_EQ(a.bannerY + 0.5 * a.bannerHeight, m.top + 0.73 * m.height) << what;
    EXPECT_DOUBLE_EQ(a.banner[0].face.Size(), 0.026 * m.height) << what;
    EXPECT_DOUBLE_EQ(a.banner[1].face.Size(), 0.014 * m.height) << what;
    expectTextInItsRooms(a, m, canvas.width, canvas.height, what);
  }
}

// The picture for one monitor covering it is the picture drawn without monitors, whatever
// else the list holds that shows nothing more: a cloned display, an empty or an off-picture
// rectangle. A monitor reaching past the picture is laid out on the part it shows.
TEST(AlertPicture, MonitorListsThatShowOneScreenDrawOnePicture) {
  FontCache cache;
  const FontSearch fonts({test_fonts::kLiberationBold, "/nonexistent.ttf"}, cache);
  const int w = 800, h = 450;
  Canvas plain(w, h);
  renderAlert(plain, std::span<const PixelRect>{}, fonts);
  const std::vector<std::vector<PixelRect>> lists = {
      {{0, 0, w, h}},
      {{0, 0, w, h}, {0, 0, w, h}},
      {{0, 0, w, h}, {0, 0, 0, 0}, {5000, 0, 100, 100}, {10, 10, -5, 40}},
      {{-200, 0, w + 200, h + 300}},
  };
  for (std::size_t i = 0; i < lists.size(); ++i) {
    Canvas c(w, h);
    renderAlert(c, lists[i], fonts);
    EXPECT_TRUE(std::equal(c.Pixels().begin(), c.Pixels().end(), plain.Pixels().begin())) << "list " << i;
  }
  EXPECT_EQ(RenderOverlay(w, h, true, 0.5, MatrixConfig{}, lists[1]), RenderOverlay(w, h, true, 0.5, MatrixConfig{}));
}

TEST(AlertPicture, TinyAndOddMonitorsStillGiveAPicture) {
  FontCache cache;
  const FontSearch fonts({test_fonts::kLiberationBold}, cache);
  for (const PixelRect& m : {PixelRect{0, 0, 1, 1}, PixelRect{0, 0, 40, 30}, PixelRect{0, 0, 3000, 20},
                             PixelRect{0, 0, 20, 3000}, PixelRect{-100, -100, 50, 50}}) {
    Canvas c(200, 200);
    renderAlert(c, std::span<const PixelRect>(&m, 1), fonts);
    EXPECT_GE(c.PixelAt(100, 100).A, 242) << m.width << "x" << m.height;
  }
}

}  // namespace
}  // namespace parivex
