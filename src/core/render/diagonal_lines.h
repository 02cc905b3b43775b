// The 45-degree lines of the watching stripes and the alert hatch: from (x, 0) down to the
// right to (x + H, H), one for each start x, stroked in order of x.
#pragma once

#include <vector>

#include "core/render/canvas.h"

namespace parivex {

// The start of every line, as the loop "from -D while x < D + W, add step" makes them
// (D the picture's diagonal).
std::vector<double> DiagonalStarts(double w, double h, double step);

// Strokes every line on its own, in order, `width` wide. With `together` the pixels are the
// same, but lines that are whole pixels apart share one rasterization, and the canvas is
// painted in one pass down its rows instead of one pass per line.
void StrokeDiagonals(Canvas& canvas, double h, const std::vector<double>& starts, double width, Rgba8 colour,
                     bool together);

}  // namespace parivex
