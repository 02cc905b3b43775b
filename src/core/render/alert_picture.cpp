#include <cmath>
#include <optional>
#include <string_view>

#include "core/render/diagonal_lines.h"
#include "core/render/picture_steps.h"
#include "core/text/face.h"

namespace parivex {
namespace {

constexpr std::string_view kTitle = "A L E R T E   I N T R U S I O N";
constexpr std::string_view kHeadline = "REGARD INDISCRET";
constexpr std::string_view kHint = "Quelqu'un observe votre écran — Ctrl+Maj+C pour ignorer";

void drawCentred(Canvas& canvas, const Face& face, std::string_view text, double x, double y, Rgba8 colour) {
  // Only the ink on the canvas: a font drawn far too large must not cost more than the picture.
  const TextMask mask = face.DrawCentred(text, x, y, PixelRect{0, 0, canvas.Width(), canvas.Height()});
  if (mask.Empty()) return;
  canvas.FillMask(mask.left, mask.top, mask.width, mask.height, mask.coverage, colour);
}

// A face found at `size`, or `current` when no font of the list loads.
Face findOr(const FontSearch& fonts, double size, const Face& current) {
  std::optional<Face> found = fonts.Find(size);
  return found ? *found : current;
}

}  // namespace

void drawHatch(Canvas& canvas, int w, int h, StripeMethod method) {
  // Faint red lines, 45 degrees like the watching stripes.
  const double height = h;
  StrokeDiagonals(canvas, height, DiagonalStarts(w, height, 0.055 * height), 0.025 * height, {204, 0, 0, 10},
                  method == StripeMethod::Fastest);
}

void renderAlert(Canvas& canvas, int w, int h, const FontSearch& fonts) {
  const double width = w, height = h;
  canvas.FillRect(0, 0, width, height, {31, 9, 9, 242});

  drawHatch(canvas, w, h, StripeMethod::Fastest);

  // The face in use: the built-in one until a font loads; each line keeps the last found.
  Face face = findOr(fonts, 0.018 * height, Face::BuiltIn());
  drawCentred(canvas, face, kTitle, 0.5 * width, 0.14 * height, {244, 67, 54, 255});

  const double bw = 0.42 * width, bh = 0.115 * height;
  const double bx = 0.5 * width - 0.5 * bw, by = 0.73 * height - 0.5 * bh;
  Path banner;
  banner.AddRoundedRect(bx, by, bw, bh, 0.4 * bh);
  canvas.Fill(banner, {192, 23, 43, 255});

  drawAlertEye(canvas, bx + 0.85 * bh, by + 0.5 * bh, 0.6 * bh);

  // The text column: the middle of the banner right of its first 1.6 × bh.
  const double tx = (bx + 1.6 * bh) + 0.5 * (bw - 1.6 * bh);
  const double ty = by + 0.5 * bh;
  face = findOr(fonts, 0.026 * height, face);
  drawCentred(canvas, face, kHeadline, tx, ty - 0.18 * bh, {255, 255, 255, 255});
  face = findOr(fonts, 0.014 * height, face);
  drawCentred(canvas, face, kHint, tx, ty + 0.18 * bh, {255, 255, 255, 198});
}

}  // namespace parivex
