#include "core/render/diagonal_lines.h"

#include <algorithm>
#include <cmath>

#include "core/render/blend.h"
#include "core/render/flatten.h"
#include "core/render/rasterizer.h"
#include "core/render/stroker.h"

namespace parivex {
namespace {

// One line's outline in fixed point, moved so that its leftmost point lies in pixel column 0,
// and the coverage that outline rasterizes to.
struct Stamp {
  std::vector<FixedEdge> edges;
  std::vector<CoverageRow> rows;
};

// `coverage` composited with `sources` onto a row of pixels, starting at canvas column `left`.
void compositeRow(std::uint8_t* row, int w, std::int64_t left, const std::vector<std::uint8_t>& coverage,
                  const blend::Source* sources) {
  const std::int64_t begin = std::max<std::int64_t>(0, -left);
  const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(coverage.size()), w - left);
  for (std::int64_t i = begin; i < end;) {
    const std::uint8_t c = coverage[i];
    std::int64_t j = i + 1;
    while (j < end && coverage[j] == c) ++j;
    if (c != 0) {
      std::uint8_t* p = row + 4 * (left + i);
      if (j - i >= 4) {
        blend::Span(p, static_cast<int>(j - i), sources[c]);
      } else {
        for (std::int64_t k = i; k < j; ++k, p += 4) blend::Pixel(p, sources[c]);
      }
    }
    i = j;
  }
}

}  // namespace

std::vector<double> DiagonalStarts(double w, double h, double step) {
  const double d = std::sqrt(w * w + h * h);
  std::vector<double> xs;
  if (!(step > 0)) return xs;
  for (double x = -d; x < d + w; x += step) xs.push_back(x);
  return xs;
}

void StrokeDiagonals(Canvas& canvas, double h, const std::vector<double>& starts, double width, Rgba8 colour,
                     bool together) {
  const int cw = canvas.Width(), ch = canvas.Height();
  if (!together) {
    for (double x : starts) {
      Path line;
      line.MoveTo(x, 0);
      line.LineTo(x + h, h);
      canvas.Stroke(line, width, colour);
    }
    return;
  }
  if (cw == 0 || colour.A == 0) return;
  // Each line is outlined exactly as Stroke would outline it. Lines whose fixed-point outlines
  // differ only by whole pixels rasterize to the same coverage moved by those pixels, so each
  // distinct outline is rasterized once; the lines then go onto the canvas row by row, in
  // order, which composites every pixel exactly as one Stroke per line would.
  std::vector<Stamp> stamps;
  struct Placed {
    std::size_t stamp;
    std::int64_t left;  // canvas column of the stamp's column 0
  };
  std::vector<Placed> placed;
  for (double x : starts) {
    Path line;
    line.MoveTo(x, 0);
    line.LineTo(x + h, h);
    Rasterizer outline(cw, ch);
    StrokePolylines(Flatten(line), width, outline);
    std::vector<FixedEdge> edges = outline.TakeEdges();
    if (edges.empty()) continue;
    std::int64_t minX = edges.front().x0, maxX = minX;
    for (const FixedEdge& e : edges) {
      minX = std::min({minX, e.x0, e.x1});
      maxX = std::max({maxX, e.x0, e.x1});
    }
    const std::int64_t left = FloorDiv(minX, 256);
    for (FixedEdge& e : edges) {
      e.x0 -= left * 256;
      e.x1 -= left * 256;
    }
    std::size_t k = 0;
    while (k < stamps.size() && stamps[k].edges != edges) ++k;
    if (k == stamps.size()) {
      Rasterizer strip(static_cast<int>(FloorDiv(maxX - left * 256, 256)) + 2, ch);
      strip.AddEdges(edges, 0);
      stamps.push_back({std::move(edges), strip.Coverage()});
    }
    placed.push_back({k, left});
  }
  blend::Source sources[256];
  for (std::uint32_t c = 0; c < 256; ++c) sources[c] = blend::MakeSource(colour, c);
  std::uint8_t* pixels = canvas.Pixels().data();
  for (int y = 0; y < ch; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * cw * 4;
    for (const Placed& p : placed) {
      const CoverageRow& r = stamps[p.stamp].rows[y];
      if (!r.coverage.empty()) compositeRow(row, cw, p.left + r.left, r.coverage, sources);
    }
  }
}

}  // namespace parivex
