#include "core/render/flatten.h"

#include <algorithm>
#include <cmath>

namespace parivex {
namespace {

// Beyond this many pieces a curve is many times larger than any screen: more pieces would
// only cost time.
constexpr int kMaxCurvePieces = 1024;

void flattenQuad(std::vector<PathPoint>& out, PathPoint p0, PathPoint c, PathPoint p1) {
  // A quadratic's second difference is constant: n chords stray at most |p0 - 2c + p1| / 4n².
  const double ddx = p0.x - 2 * c.x + p1.x;
  const double ddy = p0.y - 2 * c.y + p1.y;
  const double dd = std::sqrt(ddx * ddx + ddy * ddy);
  const double wanted = std::ceil(std::sqrt(dd / (4 * kFlattenTolerance)));
  const int n = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMaxCurvePieces)));
  const double ax = 2 * (c.x - p0.x), ay = 2 * (c.y - p0.y);
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    out.push_back({p0.x + t * ax + t * t * ddx, p0.y + t * ay + t * t * ddy});
  }
  out.push_back(p1);
}

}  // namespace

std::vector<Polyline> Flatten(const Path& path) {
  for (const PathPoint& p : path.Points()) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  }
  std::vector<Polyline> out;
  const auto& points = path.Points();
  std::size_t k = 0;
  for (Path::Verb verb : path.Verbs()) {
    switch (verb) {
      case Path::Verb::Move:
        out.push_back({{points[k++]}, false});
        break;
      case Path::Verb::Line:
        out.back().points.push_back(points[k++]);
        break;
      case Path::Verb::Quad:
        flattenQuad(out.back().points, out.back().points.back(), points[k], points[k + 1]);
        k += 2;
        break;
      case Path::Verb::Close:
        out.back().closed = true;
        break;
    }
  }
  return out;
}

}  // namespace parivex
