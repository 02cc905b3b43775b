// A path: subpaths made of moves, straight lines, quadratic curves and closes, in canvas
// pixels (origin top-left, x right, y down). A path is only a description; Canvas::Fill and
// Canvas::Stroke read it and leave it unchanged, so drawing the same shape twice needs no
// rebuilding.
//
// Circles and rounded corners are made of quadratic curves placed with square roots only (no
// sine or cosine), so the same path comes out bit for bit on every C library.
#pragma once

#include <cstdint>
#include <vector>

namespace parivex {

struct PathPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

class Path {
 public:
  enum class Verb : std::uint8_t {
    Move,   // one point: starts a subpath
    Line,   // one point: the end of the line
    Quad,   // two points: the control point, then the end
    Close,  // no point: a line back to the subpath's start; the next drawing starts there
  };

  void MoveTo(double x, double y);
  // Without a current point (a fresh path), LineTo and QuadTo first move to their first point,
  // the way an HTML canvas does.
  void LineTo(double x, double y);
  void QuadTo(double cx, double cy, double x, double y);
  void Close();

  // A closed circle of radius r, drawn clockwise on screen starting at its rightmost point.
  // A radius that is not a number above 0 adds nothing.
  void AddCircle(double cx, double cy, double r);
  // A closed rectangle, clockwise on screen from its top-left corner.
  void AddRect(double x, double y, double w, double h);
  // A closed rectangle with quarter-circle corners of radius r (r is capped at half the
  // shorter side; 0 or less gives square corners).
  void AddRoundedRect(double x, double y, double w, double h, double r);

  bool Empty() const { return verbs_.empty(); }

  const std::vector<Verb>& Verbs() const { return verbs_; }
  const std::vector<PathPoint>& Points() const { return points_; }

 private:
  void ensureStarted(double x, double y);

  std::vector<Verb> verbs_;
  std::vector<PathPoint> points_;
  PathPoint start_;       // start of the current subpath
  bool hasCurrent_ = false;
  bool needsMove_ = false;  // after Close: the next line starts a new subpath at start_
};

}  // namespace parivex
