#include "core/detect/cascade.h"

#include <bit>
#include <cstring>
#include <string>

namespace parivex {
namespace {

constexpr std::size_t kHeaderSize = 16;
// 2^d leaves must stay addressable; real cascades have depths of 5 to 8.
constexpr int kMaxDepth = 24;

std::int32_t readInt32(const std::uint8_t* p) {
  std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                    std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(v);
}

float readFloat32(const std::uint8_t* p) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(readInt32(p)));
}

}  // namespace

Result<Cascade> UnpackCascade(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < kHeaderSize) {
    return Error("cascade: " + std::to_string(size) + " bytes, shorter than the " +
                 std::to_string(kHeaderSize) + "-byte header");
  }
  const std::uint8_t* p = bytes.data();
  Cascade cascade;
  cascade.Version = readInt32(p);
  const std::int32_t depth = readInt32(p + 8);
  const std::int32_t trees = readInt32(p + 12);
  if (depth < 0 || depth > kMaxDepth) {
    return Error("cascade: tree depth " + std::to_string(depth) + " is outside 0.." +
                 std::to_string(kMaxDepth));
  }
  if (trees < 1) {
    return Error("cascade: tree count " + std::to_string(trees) + " is not positive");
  }
  const std::size_t leaves = std::size_t{1} << depth;
  const std::size_t treeBytes = 8 * leaves;
  const std::size_t body = size - kHeaderSize;
  // Dividing instead of multiplying keeps a hostile tree count from overflowing the check.
  if (body % treeBytes != 0 || body / treeBytes != static_cast<std::size_t>(trees)) {
    return Error("cascade: " + std::to_string(trees) + " trees of depth " +
                 std::to_string(depth) + " do not add up to the file's " + std::to_string(size) +
                 " bytes (" + std::to_string(treeBytes) + " bytes per tree after a " +
                 std::to_string(kHeaderSize) + "-byte header)");
  }

  cascade.Depth = depth;
  cascade.TreeCount = trees;
  const std::size_t nodes = leaves - 1;
  cascade.Nodes.resize(static_cast<std::size_t>(trees) * nodes * 4);
  cascade.Leaves.resize(static_cast<std::size_t>(trees) * leaves);
  cascade.Thresholds.resize(static_cast<std::size_t>(trees));
  const std::uint8_t* tree = p + kHeaderSize;
  for (std::size_t t = 0; t < static_cast<std::size_t>(trees); ++t, tree += treeBytes) {
    // A depth-0 tree has no node, and an empty vector may have no storage to copy into.
    if (nodes > 0) std::memcpy(cascade.Nodes.data() + t * nodes * 4, tree, nodes * 4);
    const std::uint8_t* leaf = tree + nodes * 4;
    for (std::size_t j = 0; j < leaves; ++j) cascade.Leaves[t * leaves + j] = readFloat32(leaf + 4 * j);
    cascade.Thresholds[t] = readFloat32(leaf + 4 * leaves);
  }
  return cascade;
}

}  // namespace parivex
