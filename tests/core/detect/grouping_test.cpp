// Grouping: which windows fall together, who founds a group, and what a group reports.
#include "core/detect/grouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parivex {
namespace {

TEST(Overlap, IsIntersectionOverUnionOfTheSquares) {
  struct Case {
    Candidate a, b;
    float iou;
  };
  const Case cases[] = {
      {{50, 50, 20, 1}, {50, 50, 20, 1}, 1.0f},
      {{50, 50, 20, 1}, {50, 70, 20, 1}, 0.0f},     // edges touch
      {{50, 50, 20, 1}, {90, 90, 20, 1}, 0.0f},     // far apart
      {{50, 50, 10, 1}, {50, 55, 10, 1}, 1.0f / 3},  // half the side apart
      {{50, 50, 20, 1}, {50, 50, 10, 1}, 0.25f},     // nested
      {{50, 50, 7, 1}, {50, 50, 5, 1}, 25.0f / 49},  // odd sides: half pixels
      {{50, 50, 6, 1}, {50, 54, 6, 1}, 0.2f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Overlap(c.a, c.b), c.iou) << c.a.Column << " vs " << c.b.Column;
    EXPECT_FLOAT_EQ(Overlap(c.b, c.a), c.iou);
  }
}

TEST(GroupCandidates, FoundsGroupsWithTheStrongestAndReportsMeansAndSums) {
  struct Case {
    const char* what;
    std::vector<Candidate> candidates;
    std::vector<Group> groups;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"an overlap of exactly 0.2 does not join",
       {{50, 10, 6, 1.0f}, {50, 14, 6, 2.0f}},
       {{50, 14, 6, 2.0f, 1}, {50, 10, 6, 1.0f, 1}}},
      {"more than 0.2 joins; means are truncated",
       {{50, 10, 6, 1.0f}, {51, 13, 7, 2.0f}},
       {{50, 11, 6, 3.0f, 2}}},
      {"only overlap with the founder counts, not with another member",
       {{50, 10, 6, 3.0f}, {50, 13, 6, 2.0f}, {50, 16, 6, 1.0f}},
       {{50, 11, 6, 5.0f, 2}, {50, 16, 6, 1.0f, 1}}},
      {"equal scores keep scan order: the first window founds",
       {{50, 10, 6, 1.0f}, {50, 16, 6, 1.0f}, {50, 13, 6, 1.0f}},
       {{50, 11, 6, 2.0f, 2}, {50, 16, 6, 1.0f, 1}}},
      {"the strongest founds wherever it is in scan order",
       {{50, 10, 6, 1.0f}, {50, 16, 6, 1.0f}, {50, 13, 6, 4.0f}},
       {{50, 13, 6, 6.0f, 3}}},
  };
  GroupingBuffers buffers;
  std::vector<Group> groups{{1, 2, 3, 4.0f, 5}};
  for (const Case& c : cases) {
    GroupCandidates(c.candidates, 0.2f, buffers, groups);
    EXPECT_EQ(groups, c.groups) << c.what;
  }
}

TEST(GroupCandidates, AddsScoresInFloat32FounderFirst) {
  // 1e8 + 3 * 2 in float32 depends on the order: one at a time each 2 is lost to rounding
  // after the large founder (ulp 8), so the sum stays 1e8.
  const std::vector<Candidate> candidates = {
      {50, 50, 20, 2.0f}, {50, 50, 20, 1e8f}, {50, 51, 20, 2.0f}, {51, 50, 20, 2.0f}};
  GroupingBuffers buffers;
  std::vector<Group> groups;
  GroupCandidates(candidates, 0.2f, buffers, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Score, 1e8f);
  EXPECT_EQ(groups[0].Members, 4);
}

TEST(GroupCandidates, AScoreThatIsNotANumberSortsLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Candidate> candidates = {
      {50, 50, 20, nan}, {90, 90, 20, 1.0f}, {50, 51, 20, 3.0f}, {90, 91, 20, nan}};
  GroupingBuffers buffers;
  std::vector<Group> groups;
  GroupCandidates(candidates, 0.2f, buffers, groups);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Column, 50);  // founded by 3.0, joined by the NaN beside it
  EXPECT_TRUE(std::isnan(groups[0].Score));
  EXPECT_EQ(groups[0].Members, 2);
  EXPECT_EQ(groups[1].Members, 2);
}

}  // namespace
}  // namespace parivex
