// Grouping: the detector accepts many overlapping windows around each face; grouping turns
// them into one box per face with a summed score, which is what the face threshold judges.
//
// The strongest candidate not yet grouped founds a group; every weaker one not yet grouped
// whose intersection over union with the founder exceeds the threshold joins it. Ties keep scan
// order. A group's centre and side are the truncated means of its members', its score their
// float32 sum, added founder first and then in the order they joined.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/detect/detector.h"

namespace parivex {

struct Group {
  int Row = 0;
  int Column = 0;
  int Side = 0;
  float Score = 0.0f;
  int Members = 0;
  friend bool operator==(const Group&, const Group&) = default;
};

// Working memory kept by the caller so that grouping every frame allocates nothing.
struct GroupingBuffers {
  std::vector<std::uint32_t> Order;
  std::vector<std::uint8_t> Taken;
};

// Intersection over union of two square windows given by centre and side.
float Overlap(const Candidate& a, const Candidate& b);

// Replaces `groups` with the groups of `candidates`, in the order they were founded.
void GroupCandidates(std::span<const Candidate> candidates, float threshold,
                     GroupingBuffers& buffers, std::vector<Group>& groups);

}  // namespace parivex
