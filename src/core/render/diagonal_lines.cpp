#include "core/render/diagonal_lines.h"

#include <cmath>

namespace parivex {

std::vector<double> DiagonalStarts(double w, double h, double step) {
  const double d = std::sqrt(w * w + h * h);
  std::vector<double> xs;
  if (!(step > 0)) return xs;
  for (double x = -d; x < d + w; x += step) xs.push_back(x);
  return xs;
}

void StrokeDiagonals(Canvas& canvas, double h, const std::vector<double>& starts, double width, Rgba8 colour,
                     bool together) {
  // A 45-degree line `width` wide spans width·√2 pixels of a row (its round caps reach no
  // further along the row); antialiasing adds a pixel on each side.
  const double reach = width * std::sqrt(2.0) + 4;
  for (std::size_t k = 1; together && k < starts.size(); ++k) together = starts[k] - starts[k - 1] >= reach;
  if (together) {
    Path lines;
    for (double x : starts) {
      lines.MoveTo(x, 0);
      lines.LineTo(x + h, h);
    }
    canvas.Stroke(lines, width, colour);
    return;
  }
  for (double x : starts) {
    Path line;
    line.MoveTo(x, 0);
    line.LineTo(x + h, h);
    canvas.Stroke(line, width, colour);
  }
}

}  // namespace parivex
