#include "straightforward_detector.h"

#include <algorithm>
#include <cmath>

namespace parivex::testing {
namespace {

int floorDiv(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

void DetectStraightforward(const Cascade& cascade, const GrayImage& image, const ScanParams& params,
                           std::vector<Candidate>& out) {
  out.clear();
  const int nodesPerTree = (1 << cascade.Depth) - 1;
  const int leavesPerTree = 1 << cascade.Depth;
  const int maxSide = std::min({params.MaxSide, image.Rows, image.Columns});
  for (int s = params.MinSide; s <= maxSide;) {
    const float sf = static_cast<float>(s);
    const int step = std::max(1, static_cast<int>(std::floor(params.ShiftFactor * sf)));
    const int half = s / 2 + 1;
    for (int r = half; r <= image.Rows - half; r += step) {
      for (int c = half; c <= image.Columns - half; c += step) {
        float o = 0.0f;
        bool accepted = true;
        for (int t = 0; t < cascade.TreeCount; ++t) {
          int k = 1;
          for (int d = 0; d < cascade.Depth; ++d) {
            const std::int8_t* n = &cascade.Nodes[static_cast<std::size_t>(t * nodesPerTree + k - 1) * 4];
            const int pr = floorDiv(256 * r + n[0] * s, 256);
            const int pc = floorDiv(256 * c + n[1] * s, 256);
            const int qr = floorDiv(256 * r + n[2] * s, 256);
            const int qc = floorDiv(256 * c + n[3] * s, 256);
            const int p = image.Pixels[pr * image.Stride + pc];
            const int q = image.Pixels[qr * image.Stride + qc];
            k = 2 * k + (p <= q ? 1 : 0);
          }
          o += cascade.Leaves[static_cast<std::size_t>(t * leavesPerTree + k - leavesPerTree)];
          if (o <= cascade.Thresholds[t]) {
            accepted = false;
            break;
          }
        }
        if (accepted) out.push_back({r, c, s, o - cascade.Thresholds[cascade.TreeCount - 1]});
      }
    }
    const float grown = params.ScaleFactor * sf - sf;
    s = static_cast<int>(std::floor(sf + std::max(2.0f, grown)));
  }
}

}  // namespace parivex::testing
