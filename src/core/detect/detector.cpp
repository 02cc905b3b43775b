#include "core/detect/detector.h"

#include <algorithm>
#include <cmath>

namespace parivex {
namespace {

// A tool fed images of many sizes would otherwise keep tables for sizes long gone.
constexpr std::size_t kMaxTables = 96;

// How many more trees to prepare when a window first reaches an unprepared one: the early
// trees are reached by many windows, the late ones only by near-faces.
constexpr int kFirstTrees = 8;

}  // namespace

int ScanStep(int side, float shiftFactor) {
  const float step = std::floor(shiftFactor * static_cast<float>(side));
  return std::max(1, static_cast<int>(step));
}

int NextSide(int side, float scaleFactor) {
  const float s = static_cast<float>(side);
  const float grown = scaleFactor * s - s;  // -ffp-contract=off keeps this two roundings
  return static_cast<int>(std::floor(s + std::max(2.0f, grown)));
}

Detector::SideTable& Detector::tableFor(int side, int stride) {
  for (SideTable& table : tables_) {
    if (table.Side == side && table.Stride == stride) return table;
  }
  if (tables_.size() >= kMaxTables) tables_.clear();
  SideTable& table = tables_.emplace_back();
  table.Side = side;
  table.Stride = stride;
  table.Offsets.resize(static_cast<std::size_t>(cascade_.TreeCount) * cascade_.NodesPerTree() * 2);
  return table;
}

void Detector::extend(SideTable& table, int trees) const {
  const int end = std::min(cascade_.TreeCount, trees);
  const std::size_t nodesPerTree = cascade_.NodesPerTree();
  const int s = table.Side;
  for (int t = table.TreesReady; t < end; ++t) {
    const std::size_t first = static_cast<std::size_t>(t) * nodesPerTree;
    const std::int8_t* node = cascade_.Nodes.data() + first * 4;
    std::int32_t* offset = table.Offsets.data() + first * 2;
    for (std::size_t k = 0; k < nodesPerTree; ++k, node += 4, offset += 2) {
      // Arithmetic shifts are floors, also for negative products.
      offset[0] = ((node[0] * s) >> 8) * table.Stride + ((node[1] * s) >> 8);
      offset[1] = ((node[2] * s) >> 8) * table.Stride + ((node[3] * s) >> 8);
    }
  }
  table.TreesReady = std::max(table.TreesReady, end);
}

void Detector::scanSide(const GrayImage& image, int side, int step, std::vector<Candidate>& out) {
  SideTable& table = tableFor(side, image.Stride);
  const int trees = cascade_.TreeCount;
  const int depth = cascade_.Depth;
  const std::size_t leavesPerTree = cascade_.LeavesPerTree();
  const std::size_t nodesPerTree = cascade_.NodesPerTree();
  const float* leaves = cascade_.Leaves.data();
  const float* thresholds = cascade_.Thresholds.data();
  const std::int32_t* offsets = table.Offsets.data();  // sized once: extending never moves it

  const int half = side / 2 + 1;
  for (int r = half; r <= image.Rows - half; r += step) {
    const std::uint8_t* row = image.Pixels + static_cast<std::ptrdiff_t>(r) * image.Stride;
    for (int c = half; c <= image.Columns - half; c += step) {
      const std::uint8_t* centre = row + c;
      // Float32, one tree at a time, in file order: the sums are part of the result.
      float o = 0.0f;
      int t = 0;
      for (; t < trees; ++t) {
        if (t == table.TreesReady) extend(table, std::max(kFirstTrees, 2 * t));
        const std::int32_t* node = offsets + static_cast<std::size_t>(t) * nodesPerTree * 2;
        std::size_t k = 1;
        for (int d = 0; d < depth; ++d) {
          const std::int32_t* pq = node + 2 * (k - 1);
          k = 2 * k + (centre[pq[0]] <= centre[pq[1]] ? 1 : 0);
        }
        o += leaves[static_cast<std::size_t>(t) * leavesPerTree + (k - leavesPerTree)];
        if (o <= thresholds[t]) break;
      }
      if (t == trees) out.push_back({r, c, side, o - thresholds[trees - 1]});
    }
  }
}

void Detector::Detect(const GrayImage& image, const ScanParams& params, std::vector<Candidate>& out) {
  out.clear();
  if (image.Pixels == nullptr || image.Rows <= 0 || image.Columns <= 0 ||
      image.Stride < image.Columns || cascade_.TreeCount <= 0) {
    return;
  }
  // A side below 1 would put window centres outside the image; a side above the image has no
  // window, and stopping there keeps the side arithmetic far from overflow.
  const int maxSide = std::min({params.MaxSide, image.Rows, image.Columns});
  for (int s = std::max(1, params.MinSide); s <= maxSide; s = NextSide(s, params.ScaleFactor)) {
    scanSide(image, s, ScanStep(s, params.ShiftFactor), out);
  }
}

}  // namespace parivex
