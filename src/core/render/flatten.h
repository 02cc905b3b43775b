// Curves become straight segments before rasterizing and stroking.
#pragma once

#include <vector>

#include "core/render/path.h"

namespace parivex {

// How far a flattened curve may stray from the true one, in pixels.
inline constexpr double kFlattenTolerance = 0.05;

struct Polyline {
  std::vector<PathPoint> points;
  bool closed = false;  // ended by Close: the last point joins the first
};

// The path's subpaths as polylines. A path with a coordinate that is not finite gives none:
// one NaN would otherwise spread through a whole shape.
std::vector<Polyline> Flatten(const Path& path);

}  // namespace parivex
