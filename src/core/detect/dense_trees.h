// The cascade's first trees over a run of neighbouring windows at once: 16 windows per step with
// SSE2, 32 with AVX2.
//
// Windows of one side that share a row sit `step` columns apart; in the image split by column
// phase (ColumnPhases) a node's pixel for neighbouring windows is in neighbouring bytes, so one
// vector load reads it for the whole run. Each tree compares every one of its nodes for every
// window, not only the nodes on a window's path, and then picks each window's path from the
// comparisons: 63 comparisons in vector registers cost less than a window's chain of six
// dependent loads. Sums are float32, one tree at a time in file order, as in the scalar scan,
// so the survivors and their sums are the same bits.
//
// The path is built from the leaves up, one byte per window: a node's value is twice its chosen
// child's plus its own step, minus one for a step to the left, so each byte ends as minus the
// path's left turns, the root's the lowest bit. Hence the kernels take each tree's leaves in
// that order (KernelLeaf).
//
// Only for cascades of depth kDepth (the published face cascade's). The first trees reject most
// windows; the few survivors go on in the scalar scan, where a window costs only its own path.
//
// Thread: plain functions of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace parivex::dense {

inline constexpr int kDepth = 6;
inline constexpr int kNodes = (1 << kDepth) - 1;
inline constexpr int kLeaves = 1 << kDepth;
// Spare bytes a phase row needs after its last window for the widest run.
inline constexpr int kPadding = 64;

// A window still in the running: its centre as an offset in the image, its sum so far.
struct Window {
  // Left unset: the detector sizes its list of windows once per side, and zeroing the slots
  // that are about to be written would cost as much as a tree.
  Window() {}  // NOLINT(modernize-use-equals-default): "= default" would zero them
  Window(std::int32_t offset, float sum) : Offset(offset), Sum(sum) {}
  std::int32_t Offset;
  float Sum;
};

// The trees to run, with their nodes' pixels as offsets in the phase buffer from a window's own
// position there: per tree, per node k (1-based, breadth-first), P at 2(k - 1), Q after it.
struct Trees {
  int Count = 0;
  const std::int32_t* Offsets = nullptr;
  const float* Leaves = nullptr;      // kLeaves per tree, in the kernels' order (KernelLeaf)
  const float* Thresholds = nullptr;  // one per tree
};

// The windows of one side: centres at rows FirstRow + i·Step (i < Rows) and columns
// FirstColumn + j·Step (j < Columns). Window (i, j) sits in the phase buffer at
// (FirstRow + i·Step)·PhaseRowStride + j.
struct Grid {
  const std::uint8_t* Phases = nullptr;
  std::int32_t PhaseRowStride = 0;
  int FirstRow = 0;
  int FirstColumn = 0;
  int Step = 1;
  int Rows = 0;
  int Columns = 0;
  std::int32_t ImageStride = 0;  // for the survivors' offsets
};

// Leaf j of a tree, counted as the scan counts it (its bits the turns to the right, the root's
// the highest), is at KernelLeaf(j) in the order the kernels read: the same turns counted as
// turns to the left, the root's the lowest bit.
constexpr int KernelLeaf(int j) {
  int r = 0;
  for (int bit = 0; bit < kDepth; ++bit) r |= (((j >> bit) & 1) ^ 1) << (kDepth - 1 - bit);
  return r;
}

// Writes the windows that pass every tree to `out`, in scan order (row, then column), and
// returns how many; `out` has room for Rows·Columns.
std::size_t RunSse2(const Trees& trees, const Grid& grid, Window* out);
std::size_t RunAvx2(const Trees& trees, const Grid& grid, Window* out);

}  // namespace parivex::dense
