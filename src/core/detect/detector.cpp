#include "core/detect/detector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace parivex {
namespace {

// A tool fed images of many sizes would otherwise keep tables for sizes long gone.
constexpr std::size_t kMaxTables = 96;

// Trees run in batches of doubling size (8, 8, 16, 32, ...), each batch's offsets prepared just
// before it: the early trees see every window, the late ones only near-faces, and a side whose
// windows are all rejected early never pays for the tables of the late trees.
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

template <int kDepth>
void Detector::runTrees(const SideTable& table, const std::uint8_t* pixels, int firstTree,
                        int endTree, int depth) {
  const std::size_t leavesPerTree = std::size_t{1} << depth;
  const std::size_t nodesPerTree = leavesPerTree - 1;
  for (int t = firstTree; t < endTree && !alive_.empty(); ++t) {
    const std::int32_t* node = table.Offsets.data() + static_cast<std::size_t>(t) * nodesPerTree * 2;
    const float* leaf = cascade_.Leaves.data() + static_cast<std::size_t>(t) * leavesPerTree;
    const float threshold = cascade_.Thresholds[t];
    // No branch depends on the pixels here, so the processor overlaps the windows' chains of
    // dependent loads; the survivors are packed in place, keeping scan order.
    std::size_t kept = 0;
    const std::size_t n = alive_.size();
    const int d = kDepth > 0 ? kDepth : depth;
    auto leafOf = [&](std::int32_t centreOffset) {
      const std::uint8_t* centre = pixels + centreOffset;
      std::size_t k = 1;
      for (int level = 0; level < d; ++level) {
        const std::int32_t* pq = node + 2 * (k - 1);
        k = 2 * k + (centre[pq[0]] <= centre[pq[1]] ? 1 : 0);
      }
      return leaf[k - leavesPerTree];
    };
    auto keep = [&](std::size_t i, float l) {
      // Float32, one tree at a time, in file order: the sums are part of the result.
      const float o = sums_[i] + l;
      alive_[kept] = alive_[i];
      sums_[kept] = o;
      kept += !(o <= threshold) ? 1 : 0;
    };
    std::size_t i = 0;
    // Four windows per pass: four independent chains of loads for the processor to overlap.
    for (; i + 4 <= n; i += 4) {
      const float l0 = leafOf(alive_[i]);
      const float l1 = leafOf(alive_[i + 1]);
      const float l2 = leafOf(alive_[i + 2]);
      const float l3 = leafOf(alive_[i + 3]);
      keep(i, l0);
      keep(i + 1, l1);
      keep(i + 2, l2);
      keep(i + 3, l3);
    }
    for (; i < n; ++i) keep(i, leafOf(alive_[i]));
    alive_.resize(kept);
    sums_.resize(kept);
  }
}

void Detector::scanSide(const GrayImage& image, int side, int step, std::vector<Candidate>& out) {
  const int half = side / 2 + 1;
  alive_.clear();
  for (int r = half; r <= image.Rows - half; r += step) {
    for (int c = half; c <= image.Columns - half; c += step) {
      alive_.push_back(r * image.Stride + c);
    }
  }
  if (alive_.empty()) return;
  sums_.assign(alive_.size(), 0.0f);

  // Each tree runs over all surviving windows of the side at once.
  SideTable& table = tableFor(side, image.Stride);
  const int trees = cascade_.TreeCount;
  for (int t = 0; t < trees && !alive_.empty();) {
    const int end = std::min(trees, std::max(kFirstTrees, 2 * t));
    extend(table, end);
    if (cascade_.Depth == 6) {
      runTrees<6>(table, image.Pixels, t, end, 6);
    } else {
      runTrees<0>(table, image.Pixels, t, end, cascade_.Depth);
    }
    t = end;
  }
  const float last = cascade_.Thresholds[trees - 1];
  for (std::size_t i = 0; i < alive_.size(); ++i) {
    out.push_back({alive_[i] / image.Stride, alive_[i] % image.Stride, side, sums_[i] - last});
  }
}

void Detector::Detect(const GrayImage& image, const ScanParams& params, std::vector<Candidate>& out) {
  out.clear();
  // Window centres and node offsets are 32-bit offsets into the pixels.
  const bool addressable =
      static_cast<long long>(image.Rows) * image.Stride <= std::numeric_limits<std::int32_t>::max();
  if (image.Pixels == nullptr || image.Rows <= 0 || image.Columns <= 0 ||
      image.Stride < image.Columns || !addressable || cascade_.TreeCount <= 0) {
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
