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

// One tree's leaf for the window centred at `centre`. The node's two pixels are offsets from
// the centre, read from the side's table.
template <int kDepth>
inline std::size_t leafIndex(const std::uint8_t* centre, const std::int32_t* node, int depth) {
  const int d = kDepth > 0 ? kDepth : depth;
  std::size_t k = 1;
  for (int level = 0; level < d; ++level) {
    const std::int32_t* pq = node + 2 * (k - 1);
    k = 2 * k + (centre[pq[0]] <= centre[pq[1]] ? 1 : 0);
  }
  return k - (std::size_t{1} << d);
}

// In both loops below no branch depends on the pixels, so the processor overlaps the windows'
// chains of dependent loads; the survivors are packed in place, keeping scan order. Sums are
// float32, one tree at a time, in file order: they are part of the result.

template <int kDepth>
void Detector::runFirstTree(const SideTable& table, const GrayImage& image, int side, int step) {
  // The first tree sees every window, so it runs as the windows are enumerated and only its
  // survivors are stored.
  const int half = side / 2 + 1;
  const int rows = (image.Rows - 2 * half) / step + 1;  // the caller checked that one fits
  const int cols = (image.Columns - 2 * half) / step + 1;
  alive_.resize(static_cast<std::size_t>(rows) * cols);
  const std::int32_t* node = table.Offsets.data();
  const float* leaf = cascade_.Leaves.data();
  const float threshold = cascade_.Thresholds[0];
  std::size_t kept = 0;
  for (int r = half; r <= image.Rows - half; r += step) {
    for (int c = half; c <= image.Columns - half; c += step) {
      const std::int32_t offset = r * image.Stride + c;
      const float o = 0.0f + leaf[leafIndex<kDepth>(image.Pixels + offset, node, cascade_.Depth)];
      alive_[kept] = {offset, o};
      kept += !(o <= threshold) ? 1 : 0;
    }
  }
  alive_.resize(kept);
}

template <int kDepth>
void Detector::runTrees(const SideTable& table, const std::uint8_t* pixels, int firstTree,
                        int endTree) {
  const int depth = cascade_.Depth;
  const std::size_t leavesPerTree = cascade_.LeavesPerTree();
  const std::size_t nodesPerTree = cascade_.NodesPerTree();
  for (int t = firstTree; t < endTree && !alive_.empty(); ++t) {
    const std::int32_t* node = table.Offsets.data() + static_cast<std::size_t>(t) * nodesPerTree * 2;
    const float* leaf = cascade_.Leaves.data() + static_cast<std::size_t>(t) * leavesPerTree;
    const float threshold = cascade_.Thresholds[t];
    const std::size_t n = alive_.size();
    std::size_t kept = 0;
    auto keep = [&](const Window& w, std::size_t l) {
      const float o = w.Sum + leaf[l];
      alive_[kept] = {w.Offset, o};
      kept += !(o <= threshold) ? 1 : 0;
    };
    std::size_t i = 0;
    // Four windows per pass: four independent chains of loads in flight.
    for (; i + 4 <= n; i += 4) {
      const Window w0 = alive_[i], w1 = alive_[i + 1], w2 = alive_[i + 2], w3 = alive_[i + 3];
      const std::size_t l0 = leafIndex<kDepth>(pixels + w0.Offset, node, depth);
      const std::size_t l1 = leafIndex<kDepth>(pixels + w1.Offset, node, depth);
      const std::size_t l2 = leafIndex<kDepth>(pixels + w2.Offset, node, depth);
      const std::size_t l3 = leafIndex<kDepth>(pixels + w3.Offset, node, depth);
      keep(w0, l0);
      keep(w1, l1);
      keep(w2, l2);
      keep(w3, l3);
    }
    for (; i < n; ++i) {
      const Window w = alive_[i];
      keep(w, leafIndex<kDepth>(pixels + w.Offset, node, depth));
    }
    alive_.resize(kept);
  }
}

template <int kDepth>
void Detector::scanSideAt(const GrayImage& image, int side, int step, std::vector<Candidate>& out) {
  SideTable& table = tableFor(side, image.Stride);
  const int trees = cascade_.TreeCount;
  extend(table, kFirstTrees);
  runFirstTree<kDepth>(table, image, side, step);
  for (int t = 1; t < trees && !alive_.empty();) {
    const int end = std::min(trees, std::max(kFirstTrees, 2 * t));
    extend(table, end);
    runTrees<kDepth>(table, image.Pixels, t, end);
    t = end;
  }
  const float last = cascade_.Thresholds[trees - 1];
  for (const Window& w : alive_) {
    out.push_back({w.Offset / image.Stride, w.Offset % image.Stride, side, w.Sum - last});
  }
}

void Detector::scanSide(const GrayImage& image, int side, int step, std::vector<Candidate>& out) {
  const int half = side / 2 + 1;
  if (image.Rows - half < half || image.Columns - half < half) return;  // no window fits
  // The published cascade's depth, unrolled; any other depth takes the general loop.
  if (cascade_.Depth == 6) {
    scanSideAt<6>(image, side, step, out);
  } else {
    scanSideAt<0>(image, side, step, out);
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
