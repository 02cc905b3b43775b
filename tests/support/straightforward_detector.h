// The detector's formulas evaluated as written, window by window and node by node: the
// baseline the real detector is timed against and must agree with bit for bit, on every path.
#pragma once

#include <vector>

#include "core/detect/cascade.h"
#include "core/detect/detector.h"

namespace parivex::testing {

void DetectStraightforward(const Cascade& cascade, const GrayImage& image, const ScanParams& params,
                           std::vector<Candidate>& out);

}  // namespace parivex::testing
