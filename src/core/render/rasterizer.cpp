#include "core/render/rasterizer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>

#include "core/render/blend.h"

namespace parivex {
namespace {

constexpr int kShift = 8;
constexpr std::int32_t kOne = 1 << kShift;
// Geometry within this many pixels of the canvas goes into fixed point as it is; further out
// it is cut first.
constexpr double kGuard = 1 << 22;

std::int64_t toFixed(double v) { return static_cast<std::int64_t>(std::floor(v * kOne + 0.5)); }

}  // namespace

Rasterizer::Rasterizer(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      cover_(static_cast<std::size_t>(width_) + 1, 0),
      area_(static_cast<std::size_t>(width_) + 1, 0),
      touched_(static_cast<std::size_t>(width_) / 64 + 1, 0) {}

void Rasterizer::AddPolygon(std::span<const PathPoint> points) {
  if (points.size() < 2) return;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) AddLine(points[i], points[i + 1]);
  AddLine(points.back(), points.front());
}

void Rasterizer::AddLine(PathPoint a, PathPoint b) {
  if (a.y == b.y || width_ == 0 || height_ == 0) return;  // horizontal edges add no winding
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  int dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  const double w = width_, h = height_;
  if (b.y <= 0 || a.y >= h) return;
  const auto inGuard = [&](PathPoint p) {
    return p.x >= -kGuard && p.x <= w + kGuard && p.y >= -kGuard && p.y <= h + kGuard;
  };
  if (inGuard(a) && inGuard(b)) {
    // The usual case: the edge goes in whole, and rows and columns are cut in fixed point,
    // so that moving a shape by whole pixels moves its pixels and changes none of them.
    addFixed(a.x, a.y, b.x, b.y, dir);
    return;
  }
  // Far-flung geometry is cut in floating point first, to keep the fixed-point products in
  // range.
  const double dxdy = (b.x - a.x) / (b.y - a.y);
  if (a.y < 0) {
    a.x = a.x + (0 - a.y) * dxdy;
    a.y = 0;
  }
  if (b.y > h) {
    b.x = b.x + (h - b.y) * dxdy;
    b.y = h;
  }
  addClippedX(a.x, a.y, b.x, b.y, dir);
}

// Splits the edge where it crosses the canvas's left and right borders.
void Rasterizer::addClippedX(double xa, double ya, double xb, double yb, int dir) {
  const double w = width_;
  const auto yAt = [&](double x) { return ya + (x - xa) * (yb - ya) / (xb - xa); };
  // Left border: the part left of it winds the pixels of the row from the border on.
  if (xa < 0 || xb < 0) {
    if (xa < 0 && xb < 0) {
      addFixed(0, ya, 0, yb, dir);
      return;
    }
    const double yc = std::clamp(yAt(0), ya, yb);
    if (xa < 0) {
      addFixed(0, ya, 0, yc, dir);
      xa = 0;
      ya = yc;
    } else {
      addFixed(0, yc, 0, yb, dir);
      xb = 0;
      yb = yc;
    }
  }
  // Right border: the part right of it shades no pixel.
  if (xa > w || xb > w) {
    if (xa > w && xb > w) return;
    const double yc = std::clamp(yAt(w), ya, yb);
    if (xa > w) {
      xa = w;
      ya = yc;
    } else {
      xb = w;
      yb = yc;
    }
  }
  addFixed(xa, ya, xb, yb, dir);
}

void Rasterizer::addFixed(double xa, double ya, double xb, double yb, int dir) {
  FixedEdge e{toFixed(xa), toFixed(ya), toFixed(xb), toFixed(yb), dir};
  if (e.y0 >= e.y1) return;  // shorter than a fixed-point step
  if (e.y1 <= 0 || e.y0 >= static_cast<std::int64_t>(height_) << kShift) return;
  edges_.push_back(e);
}

std::vector<FixedEdge> Rasterizer::TakeEdges() {
  std::vector<FixedEdge> out;
  out.swap(edges_);
  return out;
}

void Rasterizer::AddEdges(std::span<const FixedEdge> edges, std::int64_t dx) {
  for (FixedEdge e : edges) {
    e.x0 += dx << kShift;
    e.x1 += dx << kShift;
    edges_.push_back(e);
  }
}

void Rasterizer::cell(std::int32_t ex, std::int32_t fxa, std::int32_t fxb, std::int32_t dy, int dir) {
  if (ex >= width_ || dy == 0) return;
  const std::int32_t word = ex >> 6;
  touched_[word] |= std::uint64_t{1} << (ex & 63);
  touchedLo_ = std::min(touchedLo_, word);
  touchedHi_ = std::max(touchedHi_, word);
  cover_[ex] += dir * dy;
  area_[ex] += static_cast<std::int64_t>(dir) * (fxa + fxb) * dy;
}

// One piece of an edge inside a single pixel row: ya and yb are relative to the row's top
// (0…kOne, ya < yb), xa and xb absolute and possibly outside the canvas. Walks the pixels the
// piece passes through. Left of the canvas only the winding matters (it reaches every pixel
// of the row), so those cells collapse into leftCover_; right of it nothing shows. The y
// where the piece crosses a pixel border is computed the same way whether the walk visits the
// pixels beyond the edge of the canvas or skips them.
void Rasterizer::cellLine(std::int64_t xa, std::int32_t ya, std::int64_t xb, std::int32_t yb, int dir) {
  if (ya == yb) return;
  const std::int64_t right = static_cast<std::int64_t>(width_) << kShift;
  if (xa < 0 && xb < 0) {
    leftCover_ += dir * (yb - ya);
    return;
  }
  if (xa >= right && xb >= right) return;
  const std::int64_t exa = xa >> kShift, exb = xb >> kShift;
  if (exa == exb) {
    cell(static_cast<std::int32_t>(exa), static_cast<std::int32_t>(xa - (exa << kShift)),
         static_cast<std::int32_t>(xb - (exb << kShift)), yb - ya, dir);
    return;
  }
  const std::int64_t dx = xb - xa;
  const std::int64_t dy = static_cast<std::int64_t>(yb) - ya;
  std::int64_t ex = exa, x = xa;
  std::int32_t y = ya;
  if (dx > 0) {
    const auto yAt = [&](std::int64_t bx) { return static_cast<std::int32_t>(ya + FloorDiv((bx - xa) * dy, dx)); };
    if (ex < 0) {
      const std::int32_t by = yAt(0);
      leftCover_ += dir * (by - y);
      ex = 0;
      x = 0;
      y = by;
    }
    for (; ex < exb; ++ex) {
      if (ex >= width_) return;
      const std::int64_t bx = (ex + 1) << kShift;
      const std::int32_t by = yAt(bx);
      cell(static_cast<std::int32_t>(ex), static_cast<std::int32_t>(x - (ex << kShift)), kOne, by - y, dir);
      x = bx;
      y = by;
    }
    cell(static_cast<std::int32_t>(exb), 0, static_cast<std::int32_t>(xb - (exb << kShift)), yb - y, dir);
  } else {
    const auto yAt = [&](std::int64_t bx) { return static_cast<std::int32_t>(ya + FloorDiv((xa - bx) * dy, -dx)); };
    if (ex >= width_) {
      const std::int32_t by = yAt(right);
      ex = width_ - 1;
      x = right;
      y = by;
    }
    for (; ex > exb; --ex) {
      const std::int64_t bx = ex << kShift;
      const std::int32_t by = yAt(bx);
      cell(static_cast<std::int32_t>(ex), static_cast<std::int32_t>(x - (ex << kShift)), 0, by - y, dir);
      x = bx;
      y = by;
      if (ex == 0) {
        leftCover_ += dir * (yb - y);
        return;
      }
    }
    cell(static_cast<std::int32_t>(exb), kOne, static_cast<std::int32_t>(xb - (exb << kShift)), yb - y, dir);
  }
}

// Walks a row's cells left to right: each cell pixel gets its own coverage, and the run up to
// the next cell the constant coverage of the winding so far.
template <class Sink>
void Rasterizer::sweepRow(std::int32_t y, Sink& sink) {
  std::int32_t acc = leftCover_;  // winding of the row so far, in kOne units
  leftCover_ = 0;
  std::int32_t next = 0;  // first pixel not yet handed out
  const auto spanCoverage = [](std::int32_t winding) {
    const std::uint32_t w = static_cast<std::uint32_t>(std::min(std::abs(winding), kOne));
    return (w * 255 + kOne / 2) >> kShift;
  };
  for (std::int32_t word = touchedLo_; word <= touchedHi_; ++word) {
    for (std::uint64_t bits = touched_[word]; bits != 0; bits &= bits - 1) {
      const std::int32_t x = (word << 6) + std::countr_zero(bits);
      if (acc != 0 && x > next) sink.Run(y, next, x - next, spanCoverage(acc));
      acc += cover_[x];
      // Twice the covered area in kOne² units: full winding to the left, less the part of
      // this pixel right of its edges.
      const std::int64_t area2 = static_cast<std::int64_t>(acc) * (2 * kOne) - area_[x];
      const std::uint64_t a = static_cast<std::uint64_t>(std::min<std::int64_t>(std::abs(area2), 2 * kOne * kOne));
      const std::uint32_t c = static_cast<std::uint32_t>((a * 255 + kOne * kOne) >> (2 * kShift + 1));
      if (c != 0) sink.Run(y, x, 1, c);
      cover_[x] = 0;
      area_[x] = 0;
      next = x + 1;
    }
    touched_[word] = 0;
  }
  if (acc != 0 && next < width_) sink.Run(y, next, width_ - next, spanCoverage(acc));
  touchedLo_ = std::numeric_limits<std::int32_t>::max();
  touchedHi_ = -1;
}

namespace {

struct CompositeSink {
  std::uint8_t* pixels;
  int width;
  blend::Source sources[256];  // the premultiplied source at each coverage
  CompositeSink(std::uint8_t* p, int w, Rgba8 colour) : pixels(p), width(w) {
    for (std::uint32_t c = 0; c < 256; ++c) sources[c] = blend::MakeSource(colour, c);
  }
  void Run(std::int32_t y, std::int32_t x, std::int32_t count, std::uint32_t coverage) {
    std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
    if (count == 1) {
      blend::Pixel(p, sources[coverage]);
    } else {
      blend::Span(p, count, sources[coverage]);
    }
  }
};

struct CoverageSink {
  std::vector<CoverageRow>& rows;
  void Run(std::int32_t y, std::int32_t x, std::int32_t count, std::uint32_t coverage) {
    CoverageRow& row = rows[y];
    if (row.coverage.empty()) row.left = x;
    row.coverage.resize(static_cast<std::size_t>(x - row.left), 0);  // a gap is uncovered
    row.coverage.insert(row.coverage.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(coverage));
  }
};

}  // namespace

void Rasterizer::Paint(std::uint8_t* pixels, Rgba8 colour) {
  if (colour.A == 0) {
    edges_.clear();
    return;
  }
  CompositeSink sink{pixels, width_, colour};
  sweep(sink);
}

std::vector<CoverageRow> Rasterizer::Coverage() {
  std::vector<CoverageRow> rows(static_cast<std::size_t>(height_));
  CoverageSink sink{rows};
  sweep(sink);
  return rows;
}

template <class Sink>
void Rasterizer::sweep(Sink& sink) {
  if (edges_.empty()) return;
  std::sort(edges_.begin(), edges_.end(), [](const FixedEdge& a, const FixedEdge& b) { return a.y0 < b.y0; });
  std::vector<Active> active;
  std::size_t nextEdge = 0;
  const std::int32_t firstRow = static_cast<std::int32_t>(std::max<std::int64_t>(edges_.front().y0 >> kShift, 0));
  for (std::int32_t r = firstRow; r < height_; ++r) {
    const std::int32_t top = r << kShift, bottom = top + kOne;
    while (nextEdge < edges_.size() && edges_[nextEdge].y0 < bottom) {
      const FixedEdge& e = edges_[nextEdge++];
      const std::int64_t dx = e.x1 - e.x0, dy = e.y1 - e.y0;
      // An edge from above the canvas enters its first row where it crosses the row's top.
      Active a{&e, e.y0 >= top ? e.x0 : e.x0 + FloorDiv((top - e.y0) * dx, dy), 0, 0, 0, 0};
      // x where the edge meets this row's bottom, then one row at a time exactly.
      const std::int64_t num = (bottom - e.y0) * dx;
      a.x = e.x0 + FloorDiv(num, dy);
      a.rem = num - FloorDiv(num, dy) * dy;
      a.stepQ = FloorDiv(kOne * dx, dy);
      a.stepR = kOne * dx - a.stepQ * dy;
      active.push_back(a);
    }
    if (active.empty()) {
      if (nextEdge == edges_.size()) break;
      continue;
    }
    for (Active& a : active) {
      const FixedEdge& e = *a.edge;
      const bool startsHere = e.y0 >= top;
      const bool endsHere = e.y1 <= bottom;
      // Where the edge enters this row: its start, or where it left the row above.
      const std::int64_t xTop = startsHere ? e.x0 : a.xTop;
      const std::int32_t yTop = startsHere ? static_cast<std::int32_t>(e.y0 - top) : 0;
      const std::int64_t xBottom = endsHere ? e.x1 : a.x;
      const std::int32_t yBottom = endsHere ? static_cast<std::int32_t>(e.y1 - top) : kOne;
      cellLine(xTop, yTop, xBottom, yBottom, e.dir);
    }
    sweepRow(r, sink);
    // Advance to the next row boundary and drop the edges that ended.
    std::size_t kept = 0;
    for (Active& a : active) {
      if (a.edge->y1 <= bottom) continue;
      const std::int64_t dy = a.edge->y1 - a.edge->y0;
      a.xTop = a.x;
      a.x += a.stepQ;
      a.rem += a.stepR;
      if (a.rem >= dy) {
        ++a.x;
        a.rem -= dy;
      }
      active[kept++] = a;
    }
    active.resize(kept);
    if (active.empty() && nextEdge == edges_.size()) break;
  }
  edges_.clear();
}

}  // namespace parivex
