// A trained face cascade of the pixel-comparison kind, unpacked from its file into flat arrays.
//
// File layout (little-endian): int32 version; 4 signed bytes of a training box we do not use;
// int32 tree depth d; int32 tree count n; then n trees of 8 * 2^d bytes each: 2^d - 1 node
// tests of 4 signed bytes in breadth-first order (root is node 1, children of node k are 2k
// and 2k + 1), 2^d float32 leaf values, one float32 threshold.
//
// The unpacked cascade is immutable and may be read from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/error.h"

namespace parivex {

struct Cascade {
  int Version = 0;
  int Depth = 0;      // comparisons per tree
  int TreeCount = 0;
  // Node k (1-based, breadth-first) of tree t is at Nodes[(t * NodesPerTree() + k - 1) * 4]:
  // row and column offsets of pixel P, then of pixel Q, in 1/256ths of the window side.
  std::vector<std::int8_t> Nodes;
  // Leaf j of tree t is Leaves[t * LeavesPerTree() + j].
  std::vector<float> Leaves;
  std::vector<float> Thresholds;  // one per tree

  std::size_t LeavesPerTree() const { return std::size_t{1} << Depth; }
  std::size_t NodesPerTree() const { return LeavesPerTree() - 1; }
};

// Refuses any file whose header and trees do not add up to exactly its length, so that no
// later read can leave the file's bytes.
Result<Cascade> UnpackCascade(std::span<const std::uint8_t> bytes);

}  // namespace parivex
