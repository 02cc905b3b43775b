#include "core/render/stroker.h"

#include <cmath>

namespace parivex {
namespace {

// Deeper than this, an arc is already in 4096 pieces per half turn.
constexpr int kMaxArcDepth = 12;

struct Vec {
  double x = 0, y = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

Vec unit(Vec v) {
  const double len = std::sqrt(dot(v, v));
  return {v.x / len, v.y / len};
}

class Outline {
 public:
  Outline(double radius, Rasterizer& out) : r_(radius), out_(out) {}

  void LineTo(Vec p) { points_.push_back({p.x, p.y}); }

  // The arc about `c` from direction u to direction v (unit vectors, less than a half turn
  // apart), the short way, in chords that stay within the flattening tolerance. The arc's
  // start is already in the outline.
  void Arc(Vec c, Vec u, Vec v, int depth = 0) {
    const double half = std::sqrt(std::max(0.0, (1 + dot(u, v)) / 2));  // cos of half the angle
    if (depth >= kMaxArcDepth || r_ * (1 - half) <= kFlattenTolerance) {
      LineTo(c + v * r_);
      return;
    }
    const Vec m = unit(u + v);
    Arc(c, u, m, depth + 1);
    Arc(c, m, v, depth + 1);
  }

  // Half a turn about `c` from u to -u, passing through `through`.
  void HalfTurn(Vec c, Vec u, Vec through) {
    Arc(c, u, through);
    Arc(c, through, u * -1);
  }

  void Finish() {
    out_.AddPolygon(points_);
    points_.clear();
  }

  double Radius() const { return r_; }

 private:
  double r_;
  Rasterizer& out_;
  std::vector<PathPoint> points_;
};

// One side of a polyline (the side its normals (-dy, dx) point to), from the start of its
// first segment to the end of its last, with the joins at the vertices between. For a closed
// polyline `segments` includes the closing one and the join back at the start is added too.
void side(const std::vector<Vec>& p, const std::vector<Vec>& dirs, bool closed, Outline& o) {
  const double r = o.Radius();
  const std::size_t n = dirs.size();
  const auto normal = [&](std::size_t i) { return Vec{-dirs[i].y, dirs[i].x}; };
  o.LineTo(p[0] + normal(0) * r);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec end = p[(i + 1) % p.size()];
    o.LineTo(end + normal(i) * r);
    if (i + 1 == n && !closed) break;
    const std::size_t j = (i + 1) % n;
    const Vec n1 = normal(i), n2 = normal(j);
    const double turn = cross(dirs[i], dirs[j]);
    if (turn > 0) {
      // Turning towards this side: it is the inside of the turn.
      o.LineTo(end);
      o.LineTo(end + n2 * r);
    } else if (turn < 0) {
      o.Arc(end, n1, n2);
    } else if (dot(dirs[i], dirs[j]) < 0) {
      o.HalfTurn(end, n1, dirs[i]);  // the line doubles back on itself
    }
  }
}

void strokeOne(const Polyline& line, Outline& o) {
  // Drop repeated points: a segment without a direction has no sides.
  std::vector<Vec> p;
  for (const PathPoint& q : line.points) {
    const Vec v{q.x, q.y};
    if (p.empty() || v.x != p.back().x || v.y != p.back().y) p.push_back(v);
  }
  if (line.closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
  if (p.size() < 2) return;
  const bool closed = line.closed && p.size() > 2;
  std::vector<Vec> dirs;
  const std::size_t segments = closed ? p.size() : p.size() - 1;
  for (std::size_t i = 0; i < segments; ++i) dirs.push_back(unit(p[(i + 1) % p.size()] - p[i]));

  std::vector<Vec> rp(p.rbegin(), p.rend());
  std::vector<Vec> rdirs;
  if (closed) {
    // Reversed, the closed polyline starts at the same point: its segments run backwards from
    // the closing one.
    rp.insert(rp.begin(), rp.back());
    rp.pop_back();
    for (std::size_t i = 0; i < segments; ++i) rdirs.push_back(unit(rp[(i + 1) % rp.size()] - rp[i]));
  } else {
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) rdirs.push_back(*it * -1);
  }

  if (closed) {
    side(p, dirs, true, o);
    o.Finish();
    side(rp, rdirs, true, o);
    o.Finish();
    return;
  }
  const double r = o.Radius();
  side(p, dirs, false, o);
  const Vec endNormal{-dirs.back().y, dirs.back().x};
  o.HalfTurn(p.back(), endNormal, dirs.back());
  side(rp, rdirs, false, o);
  const Vec startNormal{dirs.front().y, -dirs.front().x};  // the reversed side's last normal
  o.HalfTurn(p.front(), startNormal, dirs.front() * -1);
  (void)r;
  o.Finish();
}

}  // namespace

void StrokePolylines(const std::vector<Polyline>& lines, double width, Rasterizer& out) {
  if (!std::isfinite(width) || !(width > 0)) return;
  Outline o(width / 2, out);
  for (const Polyline& line : lines) strokeOne(line, o);
}

}  // namespace parivex
