// Turns polylines into the outlines of their strokes: centred on the line, `width` across,
// with round caps and round joins. The outlines are filled with the non-zero rule.
//
// Each polyline becomes one closed outline (two for a closed polyline: its outer and inner
// rims, in opposite directions). Along a side the outline follows the segments' offsets; on
// the outside of a turn it goes round an arc about the vertex, on the inside it passes through
// the vertex itself. Its winding then counts how many pieces (segment bodies, join wedges,
// caps) cover a point, which is non-zero exactly on the stroke.
#pragma once

#include <vector>

#include "core/render/flatten.h"
#include "core/render/rasterizer.h"

namespace parivex {

// Adds the stroke outlines of `lines` to `out`. A polyline whose points all coincide adds
// nothing.
void StrokePolylines(const std::vector<Polyline>& lines, double width, Rasterizer& out);

}  // namespace parivex
