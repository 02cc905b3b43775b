// The detector against what it must find on real photographs: every accepted window (centre,
// side, score) in scan order and every face, in both builds.
#include "core/detect/detector.h"

#include <gtest/gtest.h>

#include "core/detect/analyzer.h"
#include "core/detect/face_cascade.h"
#include "core/detect/grouping.h"
#include "test_data.h"

namespace parivex {
namespace {

using testing::ExpectedWindow;

// Checks the detector at two levels. The fixture loads the built-in cascade once for its suite,
// and its test runs each photograph through Detect, compares the raw windows with the recorded
// ones, then groups them, keeps the groups above the face score and compares those with the
// recorded faces. The ScanGeometry tests use a one-tree cascade that accepts every window, so
// their results depend on the scan's arithmetic alone: sides, steps, window count and image
// bounds.
class DetectorOnPhotographs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failed load leaves this function at the assertion, before Value() is taken from a result
    // that holds an error.
    Result<Cascade> cascade = LoadFaceCascade(BuiltinCascade());
    ASSERT_TRUE(cascade.Ok()) << cascade.Err().Message();
    cascade_ = new Cascade(std::move(cascade).Value());
  }
  static void TearDownTestSuite() {
    delete cascade_;
    cascade_ = nullptr;
  }
  static const Cascade* cascade_;
};
const Cascade* DetectorOnPhotographs::cascade_ = nullptr;

TEST_F(DetectorOnPhotographs, FindsTheRecordedCandidatesAndFaces) {
  const auto candidates = testing::ReadExpected("expected_candidates.tsv");
  const auto faces = testing::ReadExpected("expected_faces.tsv");
  const std::vector<std::string> images = testing::FaceImages();
  // Without this count, an empty image list would run the loop zero times and the test would pass
  // having compared nothing.
  ASSERT_EQ(images.size(), 12u) << "test data missing under " << testing::FacesDir();

  // One detector for all pictures, as the analysis task keeps one for all frames: its cached
  // offset tables must not carry anything from one picture to the next.
  Detector detector(*cascade_);
  std::vector<Candidate> found;
  GroupingBuffers buffers;
  std::vector<Group> groups;
  for (const std::string& name : images) {
    SCOPED_TRACE(name);
    const Frame frame = testing::ReadPgm(testing::FacesDir() / (name + ".pgm"));
    ASSERT_EQ(frame.Width, 320);
    ASSERT_EQ(frame.Height, 240);
    ScanParams params;
    params.MinSide = 20;
    params.MaxSide = 240;
    // GrayImage takes rows before columns, then the stride, which here equals the width because
    // the frame's rows are contiguous.
    detector.Detect({frame.Gray.data(), frame.Height, frame.Width, frame.Width}, params, found);

    // A picture absent from the table is expected to yield no window, so it is still checked
    // rather than skipped.
    const auto want = candidates.count(name) ? candidates.at(name) : std::vector<ExpectedWindow>{};
    // Sizes must match before the loop indexes both lists; the comparison is by position, so a
    // change in scan order fails too.
    ASSERT_EQ(found.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(found[i].Row, want[i].Row) << "candidate " << i;
      EXPECT_EQ(found[i].Column, want[i].Column) << "candidate " << i;
      EXPECT_EQ(found[i].Side, want[i].Side) << "candidate " << i;
      EXPECT_NEAR(found[i].Score, want[i].Score, 1e-4) << "candidate " << i;
    }

    GroupCandidates(found, kGroupingThreshold, buffers, groups);
    std::vector<Group> kept;
    for (const Group& g : groups) {
      // The bound is strict: a group scoring exactly the threshold is not a face. Filtering keeps
      // the groups' order, which the comparison by index below relies on.
      if (g.Score > kFaceScoreThreshold) kept.push_back(g);
    }
    const auto wantFaces = faces.count(name) ? faces.at(name) : std::vector<ExpectedWindow>{};
    ASSERT_EQ(kept.size(), wantFaces.size());
    for (std::size_t i = 0; i < wantFaces.size(); ++i) {
      EXPECT_EQ(kept[i].Row, wantFaces[i].Row) << "face " << i;
      EXPECT_EQ(kept[i].Column, wantFaces[i].Column) << "face " << i;
      EXPECT_EQ(kept[i].Side, wantFaces[i].Side) << "face " << i;
      EXPECT_NEAR(kept[i].Score, wantFaces[i].Score, 1e-4) << "face " << i;
      EXPECT_EQ(kept[i].Members, wantFaces[i].Members) << "face " << i;
    }
  }
}

TEST(ScanGeometry, WalksTheSidesAndWindowsOfA320By240Frame) {
  // 29 sides from 20 to 236, 123,295 windows: counted with a cascade whose single tree accepts
  // every window.
  std::vector<int> sides;
  // The expected list fits growth by a tenth with the fraction dropped: 22 gives 24, not 24.2, and
  // 236 would give 259, past the limit of 240.
  for (int s = 20; s <= 240; s = NextSide(s, kScaleFactor)) sides.push_back(s);
  EXPECT_EQ(sides, (std::vector<int>{20, 22, 24, 26, 28, 30, 33, 36, 39, 42, 46, 50, 55, 60, 66,
                                     72, 79, 86, 94, 103, 113, 124, 136, 149, 163, 179, 196, 215,
                                     236}));
  EXPECT_EQ(ScanStep(20, kShiftFactor), 2);
  // A tenth of 9 would truncate to 0 and the scan would never advance, so the step is at least 1.
  EXPECT_EQ(ScanStep(9, kShiftFactor), 1);
  EXPECT_EQ(ScanStep(236, kShiftFactor), 23);

  Cascade acceptAll;
  acceptAll.Depth = 1;
  acceptAll.TreeCount = 1;
  acceptAll.Nodes = {0, 0, 0, 0};
  // Both leaves hold the same value above the threshold of 0, so whichever way the pixel
  // comparison goes, the window passes with score 1.
  acceptAll.Leaves = {1.0f, 1.0f};
  acceptAll.Thresholds = {0.0f};
  Detector detector(acceptAll);
  std::vector<std::uint8_t> pixels(320 * 240, 0);
  std::vector<Candidate> found;
  ScanParams params;
  params.MinSide = 20;
  params.MaxSide = 240;
  detector.Detect({pixels.data(), 240, 320, 320}, params, found);
  // Side 20 alone gives 16,500 of these: centres run from 11 to 229 in 110 rows and from 11 to 309
  // in 150 columns, two pixels apart.
  EXPECT_EQ(found.size(), 123'295u);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), (Candidate{11, 11, 20, 1.0f}));
  EXPECT_EQ(found.back().Side, 236);
}

TEST(ScanGeometry, ImagesTooSmallOrMalformedHaveNoWindow) {
  Cascade acceptAll;
  acceptAll.Depth = 1;
  acceptAll.TreeCount = 1;
  acceptAll.Nodes = {-128, -128, 127, 127};  // the window's farthest corners
  acceptAll.Leaves = {1.0f, 1.0f};
  acceptAll.Thresholds = {0.0f};
  Detector detector(acceptAll);
  std::vector<std::uint8_t> pixels(64 * 64, 0);
  // Starts with a stale entry, so the first case also shows that Detect empties the list when it
  // finds no window.
  std::vector<Candidate> found{{1, 1, 1, 1.0f}};
  struct Case {
    const char* what;
    GrayImage image;
    int minSide;
  };
  const Case cases[] = {
      {"19 rows", {pixels.data(), 19, 64, 64}, 20},
      {"19 columns", {pixels.data(), 64, 19, 19}, 20},
      {"no pixels", {nullptr, 64, 64, 64}, 20},
      {"stride shorter than a row", {pixels.data(), 64, 64, 32}, 20},
      {"a side larger than the image", {pixels.data(), 64, 64, 64}, 65},
  };
  for (const Case& c : cases) {
    ScanParams params;
    params.MinSide = c.minSide;
    params.MaxSide = 1000;
    detector.Detect(c.image, params, found);
    EXPECT_TRUE(found.empty()) << c.what;
  }
  // The smallest image that holds a window of side 20 has 22 pixels: the centre steps from
  // half = 11 while it stays at most 22 - 11. The corner pixels read are the image's own.
  ScanParams params;
  // A window of side 22 needs a half of 12, and 12 exceeds 22 - 12, so even the 22-pixel image
  // holds just the one window of side 20.
  params.MaxSide = 22;
  detector.Detect({pixels.data(), 21, 22, 64}, params, found);
  EXPECT_TRUE(found.empty());
  detector.Detect({pixels.data(), 22, 22, 64}, params, found);
  EXPECT_EQ(found, (std::vector<Candidate>{{11, 11, 20, 1.0f}}));
}

}  // namespace
}  // namespace parivex
