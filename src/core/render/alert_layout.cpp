#include "core/render/alert_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/render/text_fit.h"

namespace parivex {
namespace {

constexpr std::string_view kTitle = "A L E R T E   I N T R U S I O N";
constexpr std::string_view kTitleWordBreak = "   ";  // its letters are spaced by one
constexpr std::string_view kHeadline = "REGARD INDISCRET";
constexpr std::string_view kHint = "Quelqu'un observe votre écran — Ctrl+Maj+C pour ignorer";

// The title keeps this fraction of the monitor's width clear on each side.
constexpr double kTitleMargin = 0.05;
// The tallest a banner is for its width: 5:4 screens and wider keep 0.115 × H; a portrait
// screen would otherwise give the eye most of the banner and its text a sliver.
constexpr double kBannerShape = 0.22;
// Room kept, as fractions of the banner's height, between the text column and the eye or the
// banner's right end, and between the text's ink and the banner's top and bottom.
constexpr double kColumnInset = 0.2;
constexpr double kInkInset = 0.08;
// Lines of one text broken in several follow each other at this many times their size.
constexpr double kLinePitch = 1.25;

// A face found at `size`, or `current` when no font of the list loads.
Face findOr(const FontSearch& fonts, double size, const Face& current) {
  std::optional<Face> found = fonts.Find(size);
  return found ? *found : current;
}

// The rows or columns [from, to) of a band of the picture, whole pixels around it.
PixelRect columns(double from, double to, const PixelRect& rows) {
  const double left = std::floor(from), right = std::ceil(to);
  return {static_cast<int>(left), rows.top, static_cast<int>(std::max(0.0, right - left)), rows.height};
}

// The pixels with ink: the mask's box holds the glyphs' boxes, blank edges included.
std::optional<PixelRect> inkBounds(const TextMask& mask) {
  int x0 = mask.width, y0 = mask.height, x1 = -1, y1 = -1;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (mask.coverage[static_cast<std::size_t>(y) * mask.width + x] == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return std::nullopt;
  return PixelRect{mask.left + x0, mask.top + y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Lines of one fitted text, their centres `pitch` apart starting at `firstY`.
void placeLines(const FittedText& fitted, double x, double firstY, double pitch, Rgba8 colour,
                const PixelRect& clip, std::vector<AlertLine>& out) {
  for (std::size_t i = 0; i < fitted.lines.size(); ++i) {
    AlertLine line;
    line.text = fitted.lines[i];
    line.face = fitted.face;
    line.x = x;
    line.y = firstY + static_cast<double>(i) * pitch;
    line.colour = colour;
    line.ink = fitted.face.DrawCentred(line.text, line.x, line.y, clip);
    out.push_back(std::move(line));
  }
}

}  // namespace

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const long long x0 = std::max(a.left, b.left), y0 = std::max(a.top, b.top);
  const long long x1 = std::min(static_cast<long long>(a.left) + a.width, static_cast<long long>(b.left) + b.width);
  const long long y1 = std::min(static_cast<long long>(a.top) + a.height, static_cast<long long>(b.top) + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

AlertLayout LayAlert(const PixelRect& monitor, const PixelRect& canvas, const FontSearch& fonts) {
  AlertLayout layout;
  const double mx = monitor.left, my = monitor.top;
  const double width = monitor.width, height = monitor.height;
  const PixelRect visible = Intersect(monitor, canvas);

  // Title. The face in use is the built-in one until a font loads; each text keeps the last
  // one found.
  Face face = findOr(fonts, 0.018 * height, Face::BuiltIn());
  const FittedText title = FitText(kTitle, face, width - 2 * kTitleMargin * width, kTitleWordBreak);
  const double titlePitch = kLinePitch * title.face.Size();
  const double titleTop = (my + 0.14 * height) - 0.5 * static_cast<double>(title.lines.size() - 1) * titlePitch;
  placeLines(title, mx + 0.5 * width, titleTop, titlePitch, kAlertTitleColour, visible, layout.title);

  // Banner, eye and text column.
  const double bw = 0.42 * width;
  const double bh = std::min(0.115 * height, kBannerShape * bw);
  const double bx = mx + (0.5 * width - 0.5 * bw);
  const double by = my + (0.73 * height - 0.5 * bh);
  const double ty = by + 0.5 * bh;
  const double tx = (bx + 1.6 * bh) + 0.5 * (bw - 1.6 * bh);  // the middle of the part right of the eye
  layout.eyeX = bx + 0.85 * bh;
  layout.eyeY = ty;
  layout.eyeSize = 0.6 * bh;
  layout.columnLeft = (bx + 1.6 * bh) + kColumnInset * bh;
  layout.columnRight = (bx + bw) - kColumnInset * bh;

  face = findOr(fonts, 0.026 * height, face);
  const FittedText headline = FitText(kHeadline, face, layout.columnRight - layout.columnLeft, " ");
  face = findOr(fonts, 0.014 * height, face);
  const FittedText hint = FitText(kHint, face, layout.columnRight - layout.columnLeft, " ");

  // The headline above the middle and the hint below it, 0.36 × bh apart; lines of a text
  // broken in several gather about those places, the whole centred on the banner's middle.
  const double p1 = kLinePitch * headline.face.Size(), p2 = kLinePitch * hint.face.Size();
  const double n1 = static_cast<double>(headline.lines.size() - 1), n2 = static_cast<double>(hint.lines.size() - 1);
  const double gap = std::max(0.18 * bh, 0.25 * (p1 + p2));
  const double middle = ty - 0.5 * (n2 * p2 - n1 * p1);
  const PixelRect column = Intersect(columns(layout.columnLeft, layout.columnRight, visible), visible);
  placeLines(headline, tx, (middle - gap) - n1 * p1, p1, kAlertHeadlineColour, column, layout.banner);
  placeLines(hint, tx, middle + gap, p2, kAlertHintColour, column, layout.banner);

  // The banner grows about its middle until every line's ink sits inside it, clear of its top,
  // its bottom and, near its right end, of the rounded corners.
  const double radius = 0.4 * bh;
  const double cornerFrom = (bx + bw) - radius;
  double half = 0.5 * bh;
  for (const AlertLine& line : layout.banner) {
    const std::optional<PixelRect> ink = inkBounds(line.ink);
    if (!ink) continue;
    const double reach = std::max(ty - ink->top, (ink->top + ink->height) - ty) + kInkInset * bh;
    double corner = 0;
    if (const double dx = (ink->left + ink->width) - cornerFrom; dx > 0) {
      corner = radius - std::sqrt(std::max(0.0, radius * radius - dx * dx));
    }
    half = std::max(half, reach + corner);
  }
  layout.bannerX = bx;
  layout.bannerWidth = bw;
  layout.bannerRadius = radius;
  if (half > 0.5 * bh) {
    layout.bannerY = ty - half;
    layout.bannerHeight = 2 * half;
  } else {
    layout.bannerY = by;
    layout.bannerHeight = bh;
  }
  return layout;
}

}  // namespace parivex
