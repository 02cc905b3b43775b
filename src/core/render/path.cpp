#include "core/render/path.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace parivex {
namespace {

// Unit vectors at multiples of 11.25 degrees, clockwise on screen from +x, built from nested
// square roots (half-angle formulas) so that circles do not depend on the C library's sine.
struct Directions {
  std::array<PathPoint, 32> v;
  Directions() {
    const double s2 = std::sqrt(2.0);
    const double c225 = std::sqrt(2.0 + s2) / 2;    // cos 22.5
    const double s225 = std::sqrt(2.0 - s2) / 2;    // sin 22.5
    const double c1125 = std::sqrt(2.0 + std::sqrt(2.0 + s2)) / 2;
    const double s1125 = std::sqrt(2.0 - std::sqrt(2.0 + s2)) / 2;
    const double c3375 = std::sqrt(2.0 + std::sqrt(2.0 - s2)) / 2;
    const double s3375 = std::sqrt(2.0 - std::sqrt(2.0 - s2)) / 2;
    const double c45 = s2 / 2;
    const std::array<PathPoint, 8> quarter = {{{1, 0},
                                               {c1125, s1125},
                                               {c225, s225},
                                               {c3375, s3375},
                                               {c45, c45},
                                               {s3375, c3375},
                                               {s225, c225},
                                               {s1125, c1125}}};
    for (int q = 0; q < 4; ++q) {
      for (int i = 0; i < 8; ++i) {
        PathPoint p = quarter[i];
        // Rotating by 90 degrees clockwise on screen: (x, y) -> (-y, x).
        for (int k = 0; k < q; ++k) p = {-p.y, p.x};
        v[q * 8 + i] = p;
      }
    }
  }
};

const Directions& directions() {
  static const Directions d;
  return d;
}

// 1 / cos(11.25 degrees): how far out the control point of a 22.5-degree arc lies.
double controlDistance() {
  static const double d = 2.0 / std::sqrt(2.0 + std::sqrt(2.0 + std::sqrt(2.0)));
  return d;
}

// Quadratic pieces of 22.5 degrees each, from direction index `from` (in steps of 11.25
// degrees, even) for `pieces` pieces, clockwise. The current point must be the arc's start.
void addArc(Path& path, double cx, double cy, double r, int from, int pieces) {
  const auto& d = directions().v;
  const double rc = r * controlDistance();
  for (int i = 0; i < pieces; ++i) {
    const PathPoint& mid = d[(from + 2 * i + 1) % 32];
    const PathPoint& end = d[(from + 2 * i + 2) % 32];
    path.QuadTo(cx + rc * mid.x, cy + rc * mid.y, cx + r * end.x, cy + r * end.y);
  }
}

}  // namespace

void Path::ensureStarted(double x, double y) {
  if (!hasCurrent_) {
    MoveTo(x, y);
  } else if (needsMove_) {
    MoveTo(start_.x, start_.y);
  }
}

void Path::MoveTo(double x, double y) {
  verbs_.push_back(Verb::Move);
  points_.push_back({x, y});
  start_ = {x, y};
  hasCurrent_ = true;
  needsMove_ = false;
}

void Path::LineTo(double x, double y) {
  ensureStarted(x, y);
  verbs_.push_back(Verb::Line);
  points_.push_back({x, y});
}

void Path::QuadTo(double cx, double cy, double x, double y) {
  ensureStarted(cx, cy);
  verbs_.push_back(Verb::Quad);
  points_.push_back({cx, cy});
  points_.push_back({x, y});
}

void Path::Close() {
  if (!hasCurrent_ || needsMove_) return;
  verbs_.push_back(Verb::Close);
  needsMove_ = true;
}

void Path::AddCircle(double cx, double cy, double r) {
  if (!(r > 0)) return;
  MoveTo(cx + r, cy);
  addArc(*this, cx, cy, r, 0, 16);
  Close();
}

void Path::AddRect(double x, double y, double w, double h) {
  MoveTo(x, y);
  LineTo(x + w, y);
  LineTo(x + w, y + h);
  LineTo(x, y + h);
  Close();
}

void Path::AddRoundedRect(double x, double y, double w, double h, double r) {
  const double limit = std::min(std::abs(w), std::abs(h)) / 2;
  r = std::min(r, limit);
  if (!(r > 0)) {
    AddRect(x, y, w, h);
    return;
  }
  // Clockwise from the end of the top-left corner; each corner is four 22.5-degree pieces.
  MoveTo(x + r, y);
  LineTo(x + w - r, y);
  addArc(*this, x + w - r, y + r, r, 24, 4);  // top-right: from straight up to the right
  LineTo(x + w, y + h - r);
  addArc(*this, x + w - r, y + h - r, r, 0, 4);  // bottom-right
  LineTo(x + r, y + h);
  addArc(*this, x + r, y + h - r, r, 8, 4);  // bottom-left
  LineTo(x, y + r);
  addArc(*this, x + r, y + r, r, 16, 4);  // top-left
  Close();
}

}  // namespace parivex
