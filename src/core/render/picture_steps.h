// The drawing steps of the overlay's pictures, apart so that tests and tools can run each on
// a canvas of their choosing. Everything else calls RenderOverlay.
#pragma once

#include <span>

#include "core/render/canvas.h"
#include "core/render/matrix_config.h"
#include "core/text/font_search.h"
#include "core/text/text_mask.h"

namespace parivex {

// The stripe scale used when the settings' Coefficient is unusable (not a finite number of
// at least kMinCoefficient): stripes every 40 pixels, 20 wide.
inline constexpr double kDefaultCoefficient = 2.0;
inline constexpr double kMinCoefficient = 0.05;

// The Coefficient the watching picture draws with.
double StripeCoefficient(double coefficient);

// How the repeated lines of the pictures are drawn. EachStroked strokes every line on its own,
// the plain way. Fastest gives the same bytes faster: the watching stripes, when their period
// is a whole number of pixels, come from one rasterized stripe repeated along each row; other
// periods and the alert hatch rasterize each distinct line outline once (StrokeDiagonals).
enum class StripeMethod { Fastest, EachStroked };

// The watching picture on a fresh (fully transparent) w × h `canvas`: a veil of m's colour at
// `alpha`, or with the matrix enabled a veil at 0.4 × alpha crossed by 45-degree stripes.
void renderMatrix(Canvas& canvas, int w, int h, double alpha, const MatrixConfig& m,
                  StripeMethod method = StripeMethod::Fastest);

// The alert picture on `canvas`: the panel and its hatch over the whole canvas, and a title,
// banner, eye and lines on each of `monitors` (picture coordinates; none at all counts as one
// covering the canvas). Its text is set in the first font of `fonts` that loads (the Windows
// fonts by default), else in the built-in face.
void renderAlert(Canvas& canvas, std::span<const PixelRect> monitors, const FontSearch& fonts = FontSearch());
// The alert picture on `canvas` (w × h) for one monitor covering it.
void renderAlert(Canvas& canvas, int w, int h, const FontSearch& fonts = FontSearch());

// The alert picture's hatch of faint red 45-degree lines.
void drawHatch(Canvas& canvas, int w, int h, StripeMethod method = StripeMethod::Fastest);

// The crossed-out eye of the alert banner, centred on (ex, ey), `s` across.
void drawAlertEye(Canvas& canvas, double ex, double ey, double s);

}  // namespace parivex
