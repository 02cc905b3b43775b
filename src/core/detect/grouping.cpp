#include "core/detect/grouping.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace parivex {
namespace {

float overlap1d(float centreA, float sideA, float centreB, float sideB) {
  const float hi = std::min(centreA + sideA / 2, centreB + sideB / 2);
  const float lo = std::max(centreA - sideA / 2, centreB - sideB / 2);
  return std::max(0.0f, hi - lo);
}

}  // namespace

float Overlap(const Candidate& a, const Candidate& b) {
  // Half sides of whole pixels are exact in float32, so only the division rounds; for windows
  // of any realistic size that rounding cannot move a ratio across 0.2.
  const float sa = static_cast<float>(a.Side);
  const float sb = static_cast<float>(b.Side);
  const float rows = overlap1d(static_cast<float>(a.Row), sa, static_cast<float>(b.Row), sb);
  const float cols = overlap1d(static_cast<float>(a.Column), sa, static_cast<float>(b.Column), sb);
  const float area = rows * cols;
  return area / (sa * sa + sb * sb - area);
}

void GroupCandidates(std::span<const Candidate> candidates, float threshold,
                     GroupingBuffers& buffers, std::vector<Group>& groups) {
  groups.clear();
  const std::size_t n = candidates.size();
  std::vector<std::uint32_t>& order = buffers.Order;
  order.resize(n);
  std::iota(order.begin(), order.end(), 0u);
  // Strongest first, ties in scan order. A score that is not a number (only a corrupt cascade
  // gives one) sorts last instead of breaking the ordering the sort relies on. The scan order
  // breaks ties in the comparison itself, so that a plain sort gives the stable order: a
  // stable sort takes a buffer from the heap at every frame.
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const float sx = candidates[x].Score;
    const float sy = candidates[y].Score;
    const bool nx = std::isnan(sx);
    const bool ny = std::isnan(sy);
    if (nx != ny) return ny;
    if (!nx && sx != sy) return sx > sy;
    return x < y;
  });
  buffers.Taken.assign(n, 0);

  for (std::size_t i = 0; i < n; ++i) {
    if (buffers.Taken[i]) continue;
    buffers.Taken[i] = 1;
    const Candidate& founder = candidates[order[i]];
    long long rows = founder.Row;
    long long cols = founder.Column;
    long long sides = founder.Side;
    float score = founder.Score;
    int members = 1;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (buffers.Taken[j]) continue;
      const Candidate& other = candidates[order[j]];
      if (!(Overlap(founder, other) > threshold)) continue;
      buffers.Taken[j] = 1;
      rows += other.Row;
      cols += other.Column;
      sides += other.Side;
      score += other.Score;
      ++members;
    }
    groups.push_back({static_cast<int>(rows / members), static_cast<int>(cols / members),
                      static_cast<int>(sides / members), score, members});
  }
}

}  // namespace parivex
