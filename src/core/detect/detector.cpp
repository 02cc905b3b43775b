#include "core/detect/detector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace parivex {
namespace {

// A tool fed images of many sizes would otherwise keep tables for sizes long gone.
constexpr std::size_t kMaxTables = 96;

// Trees run in batches of doubling size (8, 8, 16, 32, ...), each batch's offsets prepared just
// before it: the early trees see every window, the late ones only near-faces, and a side whose
// windows are all rejected early never pays for the tables of the late trees.
constexpr int kFirstTrees = 8;

// Windows that go through a batch of trees together (see runTrees): 4 KB of list, whose
// pixels are a band of the frame a few windows high.
constexpr std::size_t kChunk = 512;

// How many walks down a tree run together. A walk is a chain of dependent loads (a node's
// offsets, then its pixels, then the next node); walks interleaved level by level keep that
// many chains in flight, where one walk after another leaves the processor waiting.
constexpr int kWalks = 8;

// Sides whose windows sit at most this many columns apart run their first trees in vectors.
// Past it a side has too few windows for splitting the frame once more to pay: at 320 x 240,
// steps 2 to 4 hold 91 % of the windows.
constexpr int kMaxVectorStep = 4;

// How many first trees run in vectors. A tree there costs the same whether one window of a run
// is left or all, and after the first tree 38 % of the windows are left, after the second 18 %:
// measured, the second tree pays in AVX2's 32-byte registers but not in SSE2's 16-byte ones,
// and the scalar scan, which pays per window, takes over.
int vectorTreesFor(ScanPath path, const Cascade& cascade) {
  if (path == ScanPath::Portable || cascade.Depth != dense::kDepth) return 0;
  return std::min(cascade.TreeCount, path == ScanPath::Avx2 ? 2 : 1);
}

ScanPath runnable(ScanPath path) {
  for (ScanPath supported : SupportedScanPaths()) {
    if (supported == path) return path;
  }
  return FastestScanPath();
}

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

Detector::Detector(const Cascade& cascade, ScanPath path)
    : cascade_(cascade), path_(runnable(path)), vectorTrees_(vectorTreesFor(path_, cascade)) {
  if (vectorTrees_ > 0) phases_.resize(kMaxVectorStep);
  // kWalks - 1 trees of zero bytes past the last: a window that walks the last trees alone
  // walks kWalks at a time, and the spare walks compare its centre with itself.
  nodes_ = cascade_.Nodes;
  nodes_.resize(nodes_.size() + (kWalks - 1) * cascade_.NodesPerTree() * 4, 0);
  vectorLeaves_.resize(static_cast<std::size_t>(vectorTrees_) * dense::kLeaves);
  for (int t = 0; t < vectorTrees_; ++t) {
    for (int j = 0; j < dense::kLeaves; ++j) {
      vectorLeaves_[t * dense::kLeaves + dense::KernelLeaf(j)] = cascade_.Leaves[t * dense::kLeaves + j];
    }
  }
}

Detector::SideTable& Detector::tableFor(int side, int stride) {
  for (SideTable& table : tables_) {
    if (table.Side == side && table.Stride == stride) return table;
  }
  if (tables_.size() >= kMaxTables) tables_.clear();
  SideTable& table = tables_.emplace_back();
  table.Side = side;
  table.Stride = stride;
  // Half the bytes where they fit: the late trees' tables of every side do not all stay in
  // the cache from one frame to the next. A pixel is at most side / 2 + 1 rows and columns
  // from the centre.
  table.Short = static_cast<long long>(side / 2 + 1) * (static_cast<long long>(stride) + 1) <=
                std::numeric_limits<std::int16_t>::max();
  table.Axis.resize(512);
  for (int b = 0; b < 256; ++b) {
    // Arithmetic shifts are floors, also for negative products.
    const int v = static_cast<std::int8_t>(b) * side;
    table.Axis[b] = (v >> 8) * stride;
    table.Axis[256 + b] = v >> 8;
  }
  return table;
}

void Detector::extend(SideTable& table, int trees) const {
  const int end = std::min(cascade_.TreeCount, trees);
  const std::size_t nodesPerTree = cascade_.NodesPerTree();
  // Grown as far as the trees prepared: a table for every tree at once would cost the first
  // frame more than its scan.
  const std::size_t size = static_cast<std::size_t>(end) * nodesPerTree * 2;
  if (table.Short) {
    table.ShortOffsets.resize(std::max(table.ShortOffsets.size(), size));
  } else {
    table.Offsets.resize(std::max(table.Offsets.size(), size));
  }
  const int s = table.Side;
  for (int t = table.TreesReady; t < end; ++t) {
    const std::size_t first = static_cast<std::size_t>(t) * nodesPerTree;
    const std::int8_t* node = cascade_.Nodes.data() + first * 4;
    for (std::size_t k = 1; k <= nodesPerTree; ++k) {
      // The walks number the nodes mirrored (see walkTree): node k of the table is the file's
      // node with the turns below the root reversed.
      const std::size_t level = std::bit_width(k) - 1;
      const std::int8_t* n = node + ((k ^ ((std::size_t{1} << level) - 1)) - 1) * 4;
      // Arithmetic shifts are floors, also for negative products.
      const std::int32_t p = ((n[0] * s) >> 8) * table.Stride + ((n[1] * s) >> 8);
      const std::int32_t q = ((n[2] * s) >> 8) * table.Stride + ((n[3] * s) >> 8);
      const std::size_t at = (first + k - 1) * 2;
      if (table.Short) {
        table.ShortOffsets[at] = static_cast<std::int16_t>(p);
        table.ShortOffsets[at + 1] = static_cast<std::int16_t>(q);
      } else {
        table.Offsets[at] = p;
        table.Offsets[at + 1] = q;
      }
    }
  }
  table.TreesReady = std::max(table.TreesReady, end);
}

// One level of one walk. The side's table numbers a tree's nodes mirrored, each turn below the
// root reversed, so that k becomes 2k plus one for a turn to the left (Q < P): the carry of the
// comparison, added in as it comes out, where P <= Q would take a flag, a widening and an add.
// kPlain: the step in C++ alone, as a compiler without GCC's inline assembly for x86-64 builds
// it; the portable scan path walks that way too, so that the tests run it on every processor.
template <bool kPlain, typename Offset>
__attribute__((always_inline)) inline void stepWalk(const std::uint8_t* centre, std::size_t& k, const Offset* node) {
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (!kPlain) {
    std::intptr_t p, q;
    if constexpr (sizeof(Offset) == 2) {
      asm("movswq -4(%[node],%[k],4), %[p]\n\t"
          "movswq -2(%[node],%[k],4), %[q]\n\t"
          "movzbl (%[centre],%[p]), %k[p]\n\t"
          "cmpb %b[p], (%[centre],%[q])\n\t"
          "adc %[k], %[k]"
          : [k] "+r"(k), [p] "=&r"(p), [q] "=&r"(q)
          : [node] "r"(node), [centre] "r"(centre)
          : "cc");
    } else {
      static_assert(sizeof(Offset) == 4);
      asm("movslq -8(%[node],%[k],8), %[p]\n\t"
          "movslq -4(%[node],%[k],8), %[q]\n\t"
          "movzbl (%[centre],%[p]), %k[p]\n\t"
          "cmpb %b[p], (%[centre],%[q])\n\t"
          "adc %[k], %[k]"
          : [k] "+r"(k), [p] "=&r"(p), [q] "=&r"(q)
          : [node] "r"(node), [centre] "r"(centre)
          : "cc");
    }
    return;
  }
#endif
  k = k + k + (centre[node[2 * k - 1]] < centre[node[2 * k - 2]] ? 1 : 0);
}

// One level of kWalks walks, written out walk by walk so that the compiler keeps every walk's
// node in a register.
template <bool kPlain, typename Offset, std::size_t... W>
__attribute__((always_inline)) inline void stepWalks(const std::uint8_t* const* centre, std::size_t* k,
                                                     const Offset* node, std::index_sequence<W...>) {
  (stepWalk<kPlain>(centre[W], k[W], node), ...);
}

// The leaf that each of kWalks windows reaches in one tree. The node's two pixels are offsets
// from a window's centre, read from the side's table; the mirrored numbering ends at leaf
// 2^(d+1) - 1 - k of the file's. Inlined, so that the next windows' walks start while these end.
template <int kDepth, bool kPlain, typename Offset>
__attribute__((always_inline)) inline void walkTree(const std::uint8_t* pixels, const dense::Window* windows,
                                                    const Offset* node, int depth, std::size_t* leaves) {
  const int d = kDepth > 0 ? kDepth : depth;
  const std::uint8_t* centre[kWalks];
  std::size_t k[kWalks];
  for (int w = 0; w < kWalks; ++w) {
    centre[w] = pixels + windows[w].Offset;
    k[w] = 1;
  }
#pragma GCC unroll 8
  for (int level = 0; level < d; ++level) stepWalks<kPlain>(centre, k, node, std::make_index_sequence<kWalks>());
  for (int w = 0; w < kWalks; ++w) leaves[w] = (std::size_t{2} << d) - 1 - k[w];
}

// One level of kWalks walks of one window down consecutive trees, read from the cascade's own
// node bytes: a byte b of a node stands for the offset axis[b] (its row part) plus
// axis[256 + b] (its column part) for the side being scanned.
template <std::size_t... W>
__attribute__((always_inline)) inline void stepTrees(const std::uint8_t* centre, std::size_t* k,
                                                     const std::uint8_t* node, std::size_t stride,
                                                     const std::int32_t* axis, std::index_sequence<W...>) {
  auto step = [&](std::size_t w, std::size_t& kw) {
    const std::uint8_t* n = node + w * stride + 4 * (kw - 1);
    const std::int32_t p = axis[n[0]] + axis[256 + n[1]];
    const std::int32_t q = axis[n[2]] + axis[256 + n[3]];
    kw = kw + kw + (centre[p] <= centre[q] ? 1 : 0);
  };
  (step(W, k[W]), ...);
}

// The leaves one window reaches in kWalks consecutive trees, from the first tree's nodes on.
// The side's offset tables are not read here: the few windows this deep meet each late tree
// too seldom for the cache to keep a table per side, where the cascade's nodes, shared by
// every side, stay.
template <int kDepth>
__attribute__((always_inline)) inline void walkTrees(const std::uint8_t* centre, const std::int8_t* node,
                                                     std::size_t nodesPerTree, int depth, const std::int32_t* axis,
                                                     std::size_t* leaves) {
  const int d = kDepth > 0 ? kDepth : depth;
  const std::size_t stride = 4 * (kDepth > 0 ? (std::size_t{1} << kDepth) - 1 : nodesPerTree);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(node);
  std::size_t k[kWalks];
  for (int w = 0; w < kWalks; ++w) k[w] = 1;
#pragma GCC unroll 8
  for (int level = 0; level < d; ++level) stepTrees(centre, k, bytes, stride, axis, std::make_index_sequence<kWalks>());
  for (int w = 0; w < kWalks; ++w) leaves[w] = k[w] - (std::size_t{1} << d);
}

// A window centred at half + i·step (on either axis) reads the pixels within half of its centre,
// the last of them excluded (WindowPixels). Of `count` such windows, those that read a pixel of
// [from, to) are the ones from FirstReaching(from) up to EndReaching(to).
int Detector::WindowAxis::FirstReaching(int from) const { return from < 2 * half ? 0 : (from - 2 * half) / step + 1; }
int Detector::WindowAxis::EndReaching(int to) const { return to <= 0 ? 0 : std::min(count, (to - 1) / step + 1); }

Detector::WindowRange Detector::windowsOver(const GrayImage& image, int side, int step, const ImageRect& area) {
  const int half = side / 2 + 1;
  // The caller checked that one window fits.
  const WindowAxis rows{half, step, (image.Rows - 2 * half) / step + 1};
  const WindowAxis columns{half, step, (image.Columns - 2 * half) / step + 1};
  WindowRange range;
  range.FirstRow = rows.FirstReaching(area.Top);
  range.EndRow = rows.EndReaching(area.Bottom);
  range.FirstColumn = columns.FirstReaching(area.Left);
  range.EndColumn = columns.EndReaching(area.Right);
  return range;
}

ImageRect WindowPixels(int row, int column, int side) {
  const int half = side / 2 + 1;
  return {row - half, column - half, row + half, column + half};
}

void Detector::listSpans(const GrayImage& image, int side, int step, const Part* part) {
  spans_.clear();
  const ImageRect whole{0, 0, image.Rows, image.Columns};
  const WindowRange all = windowsOver(image, side, step, part != nullptr ? part->Cells.Box() : whole);
  if (all.Count() == 0) return;
  if (part == nullptr) {
    spans_.push_back(all);
    return;
  }
  const ChangedCells& changed = part->Cells;
  // Row by row of windows: the changed cells in the rows of cells the windows read, and for each
  // run of them, the windows whose columns reach it. Runs closer than a window's width give
  // ranges that meet: they are joined, so that every window is listed once, in scan order.
  const int half = side / 2 + 1;
  const WindowAxis columns{half, step, (image.Columns - 2 * half) / step + 1};
  for (int row = all.FirstRow; row < all.EndRow; ++row) {
    const int r = half + row * step;
    std::uint64_t bits = changed.ColumnsReached(r - half, r + half);
    const std::size_t rowStart = spans_.size();
    while (bits != 0) {
      const int first = std::countr_zero(bits);
      const int end = first + std::countr_one(bits >> first);
      bits = end >= 64 ? 0 : bits & (~std::uint64_t{0} << end);
      const ImageRect cells = changed.CellPixels(first, end);
      const WindowRange span{row, row + 1, columns.FirstReaching(cells.Left), columns.EndReaching(cells.Right)};
      if (span.Count() == 0) continue;
      if (spans_.size() > rowStart && span.FirstColumn <= spans_.back().EndColumn) {
        spans_.back().EndColumn = std::max(spans_.back().EndColumn, span.EndColumn);
      } else {
        spans_.push_back(span);
      }
    }
    for (const KeptArea& kept : part->Kept) {
      if (side <= kept.MaxSide && r >= kept.Centres.Top && r < kept.Centres.Bottom && spans_.size() > rowStart) {
        leaveOut(rowStart, side, step, kept.Centres, image.Columns);
      }
    }
  }
}

void Detector::leaveOut(std::size_t rowStart, int side, int step, const ImageRect& kept, int columns) {
  // Window j of a row is centred at column half + j·step: those from `first` up to `end` lie
  // within the kept columns. Every centre lies within the image: so do the columns compared.
  const int half = side / 2 + 1;
  auto firstFrom = [&](int column) {
    column = std::clamp(column, 0, columns);
    return column <= half ? 0 : (column - half + step - 1) / step;
  };
  const int first = firstFrom(kept.Left);
  const int end = firstFrom(kept.Right);
  if (end <= first) return;
  rowSpans_.assign(spans_.begin() + static_cast<std::ptrdiff_t>(rowStart), spans_.end());
  spans_.resize(rowStart);
  for (WindowRange span : rowSpans_) {
    WindowRange right = span;
    span.EndColumn = std::min(span.EndColumn, first);
    right.FirstColumn = std::max(right.FirstColumn, end);
    if (span.Count() > 0) spans_.push_back(span);
    if (right.Count() > 0) spans_.push_back(right);
  }
}

std::size_t Detector::spanWindows() const {
  std::size_t n = 0;
  for (const WindowRange& span : spans_) n += span.Count();
  return n;
}

void Detector::listWindows(const GrayImage& image, int side, int step) {
  const int half = side / 2 + 1;
  alive_.resize(spanWindows());
  std::size_t i = 0;
  for (const WindowRange& span : spans_) {
    for (int row = span.FirstRow; row < span.EndRow; ++row) {
      const int r = half + row * step;
      for (int column = span.FirstColumn; column < span.EndColumn; ++column) {
        alive_[i++] = {r * image.Stride + half + column * step, 0.0f};
      }
    }
  }
}

bool Detector::runsInVectors(const GrayImage& image, int step) const {
  if (vectorTrees_ == 0 || step > kMaxVectorStep) return false;
  // The split frame's offsets are 32-bit too, and a little wider than the frame's own.
  const long long splitRow = static_cast<long long>(step) * ((image.Columns + step - 1) / step + dense::kPadding);
  return splitRow * image.Rows <= std::numeric_limits<std::int32_t>::max();
}

int Detector::runVectorTrees(SideTable& table, const GrayImage& image, int side, int step) {
  ColumnPhases& phases = phases_[step - 1];
  if (!phasesReady_[step - 1]) {
    phases.Start(image, step, dense::kPadding);
    phasesReady_[step - 1] = true;
  }
  const int half = side / 2 + 1;
  // The rows the windows read: within half a side of their centres.
  phases.Rows(spans_.front().FirstRow * step, (spans_.back().EndRow - 1) * step + 2 * half);
  if (table.SplitStep != step || table.SplitRowStride != phases.RowStride()) {
    // A node's pixel for the window at (r, c) is at (r + dy, c + dx); split by column phase,
    // its place less the window's own depends only on dy, and on dx with the first window's
    // column, which every window of the row shares modulo the step.
    const std::size_t nodes = static_cast<std::size_t>(vectorTrees_) * dense::kNodes;
    table.SplitOffsets.resize(nodes * 2);
    const std::int8_t* node = cascade_.Nodes.data();
    for (std::size_t k = 0; k < nodes; ++k, node += 4) {
      for (int pixel = 0; pixel < 2; ++pixel) {
        const int dy = (node[2 * pixel] * side) >> 8;
        const int dx = (node[2 * pixel + 1] * side) >> 8;
        table.SplitOffsets[2 * k + pixel] = phases.Offset(dy, half + dx);
      }
    }
    table.SplitStep = step;
    table.SplitRowStride = phases.RowStride();
  }
  dense::Trees trees;
  trees.Count = vectorTrees_;
  trees.Offsets = table.SplitOffsets.data();
  trees.Leaves = vectorLeaves_.data();
  trees.Thresholds = cascade_.Thresholds.data();
  // A window's place in its phase row counts from the row's first window: a span that starts
  // further right starts that many bytes in.
  dense::Grid grid;
  grid.PhaseRowStride = phases.RowStride();
  grid.Step = step;
  grid.ImageStride = image.Stride;
  alive_.resize(spanWindows());
  std::size_t kept = 0;
  for (const WindowRange& span : spans_) {
    grid.Phases = phases.Data() + span.FirstColumn;
    grid.FirstRow = half + span.FirstRow * step;
    grid.FirstColumn = half + span.FirstColumn * step;
    grid.Rows = span.EndRow - span.FirstRow;
    grid.Columns = span.EndColumn - span.FirstColumn;
#if defined(__x86_64__)
    kept += path_ == ScanPath::Avx2 ? dense::RunAvx2(trees, grid, alive_.data() + kept)
                                    : dense::RunSse2(trees, grid, alive_.data() + kept);
#endif  // no vector path is ever chosen elsewhere
  }
  alive_.resize(kept);
  return vectorTrees_;
}

// One tree over n windows: the survivors go to `out` in order, their count returned. No branch
// depends on the pixels, so a rejection costs no misprediction. Sums are float32, one tree at a
// time, in file order: they are part of the result.
template <int kDepth, bool kPlain, typename Offset>
std::size_t Detector::runTree(const Offset* offsets, const std::uint8_t* pixels, int tree, const Window* in,
                              std::size_t n, Window* out) const {
  const int depth = cascade_.Depth;
  const Offset* node = offsets + static_cast<std::size_t>(tree) * cascade_.NodesPerTree() * 2;
  const float* leaf = cascade_.Leaves.data() + static_cast<std::size_t>(tree) * cascade_.LeavesPerTree();
  const float threshold = cascade_.Thresholds[tree];
  std::size_t kept = 0;
  auto keep = [&](const Window& w, std::size_t l) {
    const float o = w.Sum + leaf[l];
    out[kept] = {w.Offset, o};
    kept += !(o <= threshold) ? 1 : 0;
  };
  // Each group's leaves are kept after the next group's walks have set off, so that its wait
  // for the last pixels overlaps their walks.
  std::size_t i = 0;
  std::size_t waiting[kWalks];
  for (; i + kWalks <= n; i += kWalks) {
    std::size_t leaves[kWalks];
    walkTree<kDepth, kPlain>(pixels, in + i, node, depth, leaves);
    if (i > 0) {
      for (int w = 0; w < kWalks; ++w) keep(in[i - kWalks + w], waiting[w]);
    }
    for (int w = 0; w < kWalks; ++w) waiting[w] = leaves[w];
  }
  if (i > 0) {
    for (int w = 0; w < kWalks; ++w) keep(in[i - kWalks + w], waiting[w]);
  }
  if (i < n) {
    // The last few walk as a full group, the spare walks repeating the last window: they take
    // the time of one walk, where walked one after another they would take one each.
    Window group[kWalks];
    for (int w = 0; w < kWalks; ++w) group[w] = in[std::min(i + w, n - 1)];
    std::size_t leaves[kWalks];
    walkTree<kDepth, kPlain>(pixels, group, node, depth, leaves);
    for (int w = 0; i + w < n; ++w) keep(group[w], leaves[w]);
  }
  return kept;
}

// A chunk of the list at a time goes through every tree of the batch: its windows' pixels, a
// band of the frame, stay in the cache from one tree to the next, where a pass of the whole
// list per tree would bring the whole frame in again for every tree. The survivors keep scan
// order, packed at the front of the list.
template <int kDepth, typename Offset>
void Detector::runTrees(const Offset* offsets, const std::uint8_t* pixels, int firstTree, int endTree) {
  const std::size_t n = alive_.size();
  next_.resize(2 * kChunk);
  Window* a = next_.data();
  Window* b = a + kChunk;
  std::size_t kept = 0;
  for (std::size_t start = 0; start < n; start += kChunk) {
    std::size_t count = std::min(kChunk, n - start);
    const Window* in = alive_.data() + start;
    Window* out = a;
    for (int t = firstTree; t < endTree && count > 0; ++t) {
      count = path_ == ScanPath::Portable ? runTree<kDepth, true>(offsets, pixels, t, in, count, out)
                                          : runTree<kDepth, false>(offsets, pixels, t, in, count, out);
      in = out;
      out = out == a ? b : a;
    }
    // Survivors never outnumber the windows before them, so they land behind the reading.
    std::copy(in, in + count, alive_.data() + kept);
    kept += count;
  }
  alive_.resize(kept);
}

// Few windows are left this deep: a pass of the list per tree would cost more than the walks.
// Each window goes on alone instead, kWalks trees at a time; its sums and tests keep file order,
// and the trees walked past the one that rejects it are thrown away.
template <int kDepth>
void Detector::runAlone(const SideTable& table, const std::uint8_t* pixels, int firstTree) {
  const int trees = cascade_.TreeCount;
  const std::size_t nodesPerTree = cascade_.NodesPerTree();
  const std::size_t leavesPerTree = cascade_.LeavesPerTree();
  std::size_t kept = 0;
  for (const Window& window : alive_) {
    Window w = window;
    bool passed = true;
    for (int t = firstTree; t < trees && passed; t += kWalks) {
      std::size_t leaves[kWalks];
      walkTrees<kDepth>(pixels + w.Offset, nodes_.data() + static_cast<std::size_t>(t) * nodesPerTree * 4,
                        nodesPerTree, cascade_.Depth, table.Axis.data(), leaves);
      const int count = std::min(kWalks, trees - t);
      for (int i = 0; i < count && passed; ++i) {
        w.Sum += cascade_.Leaves[static_cast<std::size_t>(t + i) * leavesPerTree + leaves[i]];
        passed = !(w.Sum <= cascade_.Thresholds[t + i]);
      }
    }
    alive_[kept] = w;
    kept += passed ? 1 : 0;
  }
  alive_.resize(kept);
}

template <int kDepth>
void Detector::scanSideAt(const GrayImage& image, int side, int step, std::vector<Candidate>& out) {
  SideTable& table = tableFor(side, image.Stride);
  const int trees = cascade_.TreeCount;
  int t = 0;
  if constexpr (kDepth == dense::kDepth) {
    if (runsInVectors(image, step)) t = runVectorTrees(table, image, side, step);
  }
  if (t == 0) listWindows(image, side, step);
  while (t < trees && !alive_.empty()) {
    if (alive_.size() < kWalks) {
      runAlone<kDepth>(table, image.Pixels, t);
      break;
    }
    const int end = std::min(trees, std::max(kFirstTrees, 2 * t));
    extend(table, end);
    if (table.Short) {
      runTrees<kDepth>(table.ShortOffsets.data(), image.Pixels, t, end);
    } else {
      runTrees<kDepth>(table.Offsets.data(), image.Pixels, t, end);
    }
    t = end;
  }
  const float last = cascade_.Thresholds[trees - 1];
  for (const Window& w : alive_) {
    out.push_back({w.Offset / image.Stride, w.Offset % image.Stride, side, w.Sum - last});
  }
}

void Detector::scanSide(const GrayImage& image, int side, int step, const Part* part,
                        std::vector<Candidate>& out) {
  const int half = side / 2 + 1;
  if (image.Rows - half < half || image.Columns - half < half) return;  // no window fits
  listSpans(image, side, step, part);
  if (spans_.empty()) return;
  // The published cascade's depth, unrolled; any other depth takes the general loop.
  if (cascade_.Depth == dense::kDepth) {
    scanSideAt<dense::kDepth>(image, side, step, out);
  } else {
    scanSideAt<0>(image, side, step, out);
  }
}

bool Detector::scan(const GrayImage& image, const ScanParams& params, const Part* part,
                    std::vector<Candidate>& out) {
  out.clear();
  phasesReady_.assign(phases_.size(), false);  // a new frame: the split copies are of the last one
  // Window centres and node offsets are 32-bit offsets into the pixels.
  const bool addressable =
      static_cast<long long>(image.Rows) * image.Stride <= std::numeric_limits<std::int32_t>::max();
  if (image.Pixels == nullptr || image.Rows <= 0 || image.Columns <= 0 ||
      image.Stride < image.Columns || !addressable || cascade_.TreeCount <= 0) {
    return false;
  }
  // A side below 1 would put window centres outside the image; a side above the image has no
  // window, and stopping there keeps the side arithmetic far from overflow.
  const int maxSide = std::min({params.MaxSide, image.Rows, image.Columns});
  for (int s = std::max(1, params.MinSide); s <= maxSide; s = NextSide(s, params.ScaleFactor)) {
    scanSide(image, s, ScanStep(s, params.ShiftFactor), part, out);
  }
  return true;
}

void Detector::Detect(const GrayImage& image, const ScanParams& params, std::vector<Candidate>& out) {
  scan(image, params, nullptr, out);
}

void Detector::Rescan(const GrayImage& image, const ScanParams& params, const ChangedCells& changed,
                      std::vector<Candidate>& found, std::span<const KeptArea> kept) {
  // Cells over another image say nothing of this one's windows.
  if (changed.Width() != image.Columns || changed.Height() != image.Rows) {
    Detect(image, params, found);
    return;
  }
  const Part part{changed, kept};
  if (!scan(image, params, &part, fresh_)) {
    found.clear();
    return;
  }
  // Both lists are in scan order (side, row, column), and a window is in one of them only: the
  // windows scanned from this scan, the others from the last.
  merged_.clear();
  auto before = [](const Candidate& a, const Candidate& b) {
    return std::tie(a.Side, a.Row, a.Column) < std::tie(b.Side, b.Row, b.Column);
  };
  auto scanned = [&](const Candidate& c) {
    return std::none_of(kept.begin(), kept.end(), [&](const KeptArea& k) { return k.Holds(c); }) &&
           changed.Reaches(WindowPixels(c.Row, c.Column, c.Side));
  };
  auto f = fresh_.begin();
  for (const Candidate& old : found) {
    if (scanned(old)) continue;
    for (; f != fresh_.end() && before(*f, old); ++f) merged_.push_back(*f);
    merged_.push_back(old);
  }
  merged_.insert(merged_.end(), f, fresh_.end());
  found.swap(merged_);
}

}  // namespace parivex
