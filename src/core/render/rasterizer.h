// The antialiased scan converter behind Canvas::Fill and Canvas::Stroke.
//
// Edges are turned into fixed point with 8 fractional bits, and all further work is integer
// (cutting at the canvas's borders too: left of it only the winding counts, right of it
// nothing shows), so a shape moved by whole pixels gives the same pixels moved: each pixel gets
// the exact area of the shape's winding inside it, as in FreeType's "gray" rasterizer, and
// the non-zero rule takes its magnitude clamped to one. Rows are swept from an active edge
// list, and only the pixels between a row's leftmost and rightmost edges are touched, so a
// long thin shape costs what it covers, not its bounding box.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/render/path.h"
#include "core/render/rgba8.h"

namespace parivex {

// a / b rounded towards minus infinity, for b > 0: fixed-point positions left of the origin
// still fall into the pixel on their left.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b < 0) --q;
  return q;
}

// The covered pixels of one row: coverage[i] is pixel left + i.
struct CoverageRow {
  std::int32_t left = 0;
  std::vector<std::uint8_t> coverage;
};

// One edge in the rasterizer's fixed point (8 fractional bits), y0 < y1.
struct FixedEdge {
  std::int64_t x0, y0, x1, y1;
  std::int32_t dir;  // +1 for an edge drawn downwards, -1 upwards
  friend bool operator==(const FixedEdge&, const FixedEdge&) = default;
};

class Rasterizer {
 public:
  Rasterizer(int width, int height);

  // One directed edge of a closed outline, in canvas pixels.
  void AddLine(PathPoint a, PathPoint b);
  // The closed polygon through `points`.
  void AddPolygon(std::span<const PathPoint> points);

  // Composites `colour` at each pixel's coverage onto `pixels` (premultiplied RGBA of the
  // size given at construction), then forgets the edges.
  void Paint(std::uint8_t* pixels, Rgba8 colour);
  // The edges added so far, as they would be rasterized; the rasterizer forgets them.
  std::vector<FixedEdge> TakeEdges();
  // Edges taken from a rasterizer of the same height, moved right by `dx` whole pixels.
  void AddEdges(std::span<const FixedEdge> edges, std::int64_t dx);

  // The coverage of each row (0…255, the bytes Paint would composite with), then forgets the
  // edges.
  std::vector<CoverageRow> Coverage();

 private:
  struct Active {
    const FixedEdge* edge;
    std::int64_t xTop;  // fixed-point x where the edge enters the current row
    std::int64_t x;    // fixed-point x where the edge crosses the next row boundary
    std::int64_t rem;  // remainder of that division, 0 <= rem < dy
    std::int64_t stepQ, stepR;  // one row's advance: 256 * dx / dy as quotient and remainder
  };

  void addClippedX(double xa, double ya, double xb, double yb, int dir);
  void addFixed(double xa, double ya, double xb, double yb, int dir);
  void cellLine(std::int64_t xa, std::int32_t ya, std::int64_t xb, std::int32_t yb, int dir);
  void cell(std::int32_t ex, std::int32_t fxa, std::int32_t fxb, std::int32_t dy, int dir);
  template <class Sink>
  void sweep(Sink& sink);
  template <class Sink>
  void sweepRow(std::int32_t y, Sink& sink);

  int width_, height_;
  std::vector<FixedEdge> edges_;
  // One row of cells; slot x is pixel x.
  std::vector<std::int32_t> cover_;
  std::int32_t leftCover_ = 0;  // winding that comes into the row from left of the canvas
  std::vector<std::int64_t> area_;
  // The row's pixels that have cells, one bit each, and the range of words in use: the sweep
  // finds them in order without sorting, however many edges cross the row.
  std::vector<std::uint64_t> touched_;
  std::int32_t touchedLo_ = INT32_MAX, touchedHi_ = -1;
};

}  // namespace parivex
