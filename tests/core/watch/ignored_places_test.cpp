#include "core/watch/ignored_places.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace parivex {
namespace {

constexpr FaceBox kPlace{200, 80, 40};

TEST(IgnoredPlaces, WhereAFaceStandsAtAPlace) {
  struct Case {
    const char* name;
    FaceBox face;
    bool covered;
  };
  const Case cases[] = {
      {"the same box", kPlace, true},
      {"the detector's jitter", {203, 78, 44}, true},
      {"moved by a quarter of the size", {210, 80, 40}, true},
      {"moved by a quarter and a pixel", {211, 80, 40}, false},
      {"moved up by a quarter", {200, 70, 40}, true},
      {"a quarter along the diagonal (6, 8)", {206, 88, 40}, true},
      {"past it along the diagonal (7, 8)", {207, 88, 40}, false},
      {"moved far away", {40, 150, 40}, false},
      {"grown by a fifth", {200, 80, 48}, true},
      {"grown by more than a fifth", {200, 80, 49}, false},
      {"shrunk by a fifth", {200, 80, 32}, true},
      {"shrunk by more", {200, 80, 31}, false},
      {"a face much closer at the same centre", {200, 80, 90}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IgnoredPlaces::Covers(kPlace, c.face), c.covered);
  }
  // Boxes from a damaged frame overflow nothing.
  constexpr int kMax = std::numeric_limits<int>::max();
  EXPECT_FALSE(IgnoredPlaces::Covers({kMax, kMax, kMax}, {-kMax, -kMax, 1}));
  EXPECT_FALSE(IgnoredPlaces::Covers({0, 0, 0}, {0, 0, 0}));
}

TEST(IgnoredPlaces, AFaceTakesTheFirstFreePlaceThatCoversIt) {
  IgnoredPlaces places;
  places.Remember(kPlace, 0, PlaceOrigin::Acknowledged);
  places.Remember({60, 60, 30}, 0, PlaceOrigin::Still);
  std::vector<int> matched;
  places.Match({{61, 59, 30}, {40, 200, 50}, {201, 81, 40}, {199, 79, 40}}, matched);
  // The last face stands at the first place too, which the third already holds.
  EXPECT_EQ(matched, (std::vector<int>{1, -1, 0, -1}));
  EXPECT_EQ(places.Find({61, 59, 30}, PlaceOrigin::Still), 1);
  EXPECT_EQ(places.Find({61, 59, 30}, PlaceOrigin::Acknowledged), -1);
}

TEST(IgnoredPlaces, ForgottenTenSecondsAfterTheLastFaceSeenThere) {
  IgnoredPlaces places;
  places.Remember(kPlace, 1'000, PlaceOrigin::Acknowledged);
  places.Remember({60, 60, 30}, 1'000, PlaceOrigin::Still);
  places.Seen(0, 5'000);
  places.ForgetUnseen(10'999);
  EXPECT_EQ(places.Places().size(), 2u);
  places.ForgetUnseen(11'000);  // ten seconds without a face at the second place
  ASSERT_EQ(places.Places().size(), 1u);
  EXPECT_EQ(places.Places()[0].Box, kPlace);
  places.ForgetUnseen(14'999);
  EXPECT_EQ(places.Places().size(), 1u);
  places.ForgetUnseen(15'000);
  EXPECT_TRUE(places.Places().empty());
  // A frame time that goes back forgets nothing; the extremes of the range overflow nothing.
  places.Remember(kPlace, 50'000, PlaceOrigin::Still);
  places.ForgetUnseen(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(places.Places().size(), 1u);
  places.ForgetUnseen(std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(places.Places().empty());
}

TEST(IgnoredPlaces, ForgettingByOriginByIndexAndAll) {
  IgnoredPlaces places;
  places.Remember(kPlace, 0, PlaceOrigin::Still);
  places.Remember({60, 60, 30}, 0, PlaceOrigin::Acknowledged);
  places.Remember({120, 60, 30}, 0, PlaceOrigin::Still);
  places.ForgetAll(PlaceOrigin::Still);
  ASSERT_EQ(places.Places().size(), 1u);
  EXPECT_EQ(places.Places()[0].Origin, PlaceOrigin::Acknowledged);
  places.Forget(-1);
  places.Forget(5);
  EXPECT_EQ(places.Places().size(), 1u);
  places.Forget(0);
  EXPECT_TRUE(places.Places().empty());
  places.Remember(kPlace, 0, PlaceOrigin::Still);
  places.Clear();
  EXPECT_TRUE(places.Places().empty());
}

TEST(IgnoredPlaces, PastTheLimitThePlaceSeenLongestAgoGoes) {
  IgnoredPlaces places;
  for (std::size_t i = 0; i < IgnoredPlaces::kMaxPlaces; ++i) {
    places.Remember({static_cast<int>(i) * 10, 0, 8}, 100 + static_cast<std::int64_t>(i), PlaceOrigin::Still);
  }
  places.Seen(0, 10'000);
  places.Remember({5, 200, 30}, 10'001, PlaceOrigin::Acknowledged);
  ASSERT_EQ(places.Places().size(), IgnoredPlaces::kMaxPlaces);
  EXPECT_EQ(places.Places()[0].Box, (FaceBox{0, 0, 8}));   // seen lately: kept
  EXPECT_EQ(places.Places()[1].Box, (FaceBox{20, 0, 8}));  // {10, 0, 8} was the oldest
  EXPECT_EQ(places.Places().back().Box, (FaceBox{5, 200, 30}));
}

}  // namespace
}  // namespace parivex
