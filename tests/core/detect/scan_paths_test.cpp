// Every scan path against the detector's formulas evaluated as written: the same windows, the
// same scores to the bit, in the same order, whatever the processor runs. The vector paths split
// the frame by column phase and run whole runs of windows at once, so the cases below reach for
// what that could get wrong: runs cut short at a row's end, strides wider than a row, steps of
// one to four columns, the image's first and last columns, cascades shorter than the part that
// runs in vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/detect/analyzer.h"
#include "core/detect/changed_cells.h"
#include "core/detect/column_phases.h"
#include "core/detect/detector.h"
#include "core/detect/face_cascade.h"
#include "straightforward_detector.h"
#include "test_data.h"

namespace parivex {
namespace {

class ScanPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Result<Cascade> cascade = LoadFaceCascade(BuiltinCascade());
    ASSERT_TRUE(cascade.Ok()) << cascade.Err().Message();
    cascade_ = new Cascade(std::move(cascade).Value());
  }
  static void TearDownTestSuite() {
    delete cascade_;
    cascade_ = nullptr;
  }

  static ScanParams paramsFor(const GrayImage& image, int minSide) {
    ScanParams params;
    params.MinSide = minSide;
    params.MaxSide = std::min(image.Rows, image.Columns);
    params.ShiftFactor = kShiftFactor;
    params.ScaleFactor = kScaleFactor;
    return params;
  }

  // The first `trees` trees of the face cascade.
  static Cascade firstTrees(int trees) {
    Cascade c = *cascade_;
    c.TreeCount = trees;
    c.Nodes.resize(static_cast<std::size_t>(trees) * c.NodesPerTree() * 4);
    c.Leaves.resize(static_cast<std::size_t>(trees) * c.LeavesPerTree());
    c.Thresholds.resize(static_cast<std::size_t>(trees));
    return c;
  }

  static const Cascade* cascade_;
};
const Cascade* ScanPaths::cascade_ = nullptr;

std::string pathName(ScanPath path) { return std::string(ScanPathName(path)); }

TEST_F(ScanPaths, FindWhatTheFormulasFindOnThePhotographs) {
  const std::vector<std::string> images = testing::FaceImages();
  ASSERT_EQ(images.size(), 12u) << "test data missing under " << testing::FacesDir();
  std::vector<Frame> frames;
  for (const std::string& name : images) frames.push_back(testing::ReadPgm(testing::FacesDir() / (name + ".pgm")));

  for (ScanPath path : SupportedScanPaths()) {
    SCOPED_TRACE(pathName(path));
    // One detector per path for all pictures: what it keeps between frames must not leak.
    Detector detector(*cascade_, path);
    ASSERT_EQ(detector.Path(), path);
    std::vector<Candidate> found, want;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(images[i]);
      const GrayImage image{frames[i].Gray.data(), frames[i].Height, frames[i].Width, frames[i].Width};
      detector.Detect(image, paramsFor(image, 20), found);
      testing::DetectStraightforward(*cascade_, image, paramsFor(image, 20), want);
      EXPECT_EQ(found, want);
    }
  }
}

TEST_F(ScanPaths, AgreeOnEveryFrameOfTheClips) {
  const std::vector<Frame> frames = testing::ClipFrames();
  ASSERT_EQ(frames.size(), 80u) << "clips missing under " << PARIVEX_TESTDATA;
  std::vector<Detector> detectors;
  for (ScanPath path : SupportedScanPaths()) detectors.emplace_back(*cascade_, path);
  std::vector<Candidate> reference, found;
  std::size_t withCandidates = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const GrayImage image{frames[i].Gray.data(), 240, 320, 320};
    const ScanParams params = paramsFor(image, SmallestSide(240, 0.0f));
    // The formulas on every tenth frame; every path against the portable one on all of them.
    if (i % 10 == 0) {
      testing::DetectStraightforward(*cascade_, image, params, reference);
    } else {
      detectors.front().Detect(image, params, reference);
    }
    withCandidates += reference.empty() ? 0 : 1;
    for (Detector& detector : detectors) {
      SCOPED_TRACE(pathName(detector.Path()));
      detector.Detect(image, params, found);
      EXPECT_EQ(found, reference);
    }
  }
  EXPECT_EQ(withCandidates, frames.size()) << "every frame of the clips shows a face";
}

TEST_F(ScanPaths, AgreeOnOddSizesStridesSidesAndShortCascades) {
  // A part of a photograph with four faces, so that windows pass many trees.
  const Frame photo = testing::ReadPgm(testing::FacesDir() / "f4_vfa_sample6.pgm");
  ASSERT_EQ(photo.Width, 320);
  struct Case {
    int rows, columns, top, left, extraStride, minSide, trees;
  };
  const Case cases[] = {
      {22, 22, 100, 100, 0, 20, 468},    // one window
      {40, 33, 90, 60, 5, 10, 468},      // steps of one column, a run shorter than a register
      {64, 48, 80, 40, 1, 12, 468},
      {97, 130, 60, 20, 13, 20, 468},    // runs cut at a row's end for every lane count
      {120, 161, 50, 100, 64, 10, 468},  // a stride a whole register wider than the row
      {240, 320, 0, 0, 0, 1, 468},       // every side from one pixel up, the image's edges
      {240, 320, 0, 0, 7, 20, 1},        // a cascade shorter than the part run in vectors
      {240, 320, 0, 0, 0, 20, 3},
      {131, 257, 109, 63, 3, 15, 468},
  };
  std::size_t withCandidates = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + " stride +" +
                 std::to_string(c.extraStride) + " from side " + std::to_string(c.minSide) + ", " +
                 std::to_string(c.trees) + " trees");
    const int stride = c.columns + c.extraStride;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.rows) * stride, 0xA5);
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < c.columns; ++col) {
        pixels[static_cast<std::size_t>(r) * stride + col] = photo.Gray[(c.top + r) * 320 + c.left + col];
      }
    }
    const GrayImage image{pixels.data(), c.rows, c.columns, stride};
    const Cascade cascade = c.trees == cascade_->TreeCount ? *cascade_ : firstTrees(c.trees);
    std::vector<Candidate> want, found;
    testing::DetectStraightforward(cascade, image, paramsFor(image, c.minSide), want);
    withCandidates += want.empty() ? 0 : 1;
    for (ScanPath path : SupportedScanPaths()) {
      SCOPED_TRACE(pathName(path));
      Detector detector(cascade, path);
      detector.Detect(image, paramsFor(image, c.minSide), found);
      EXPECT_EQ(found, want);
    }
  }
  EXPECT_GE(withCandidates, 5u) << "the cases must hold windows that pass the cascade";
}

// The cells of a 40 x 30 grid over a `width` x `height` image that the areas reach.
ChangedCells cellsOver(int width, int height, const std::vector<ImageRect>& areas) {
  constexpr int kColumns = 40, kRows = 30;
  ChangedCells grid;
  grid.Set(width, height, kColumns, kRows, {});
  std::vector<std::uint8_t> changed(kColumns * kRows, 0);
  for (const ImageRect& a : areas) {
    if (a.Empty()) continue;
    for (int r = grid.CellRow(a.Top); r <= grid.CellRow(a.Bottom - 1); ++r) {
      for (int c = grid.CellColumn(a.Left); c <= grid.CellColumn(a.Right - 1); ++c) changed[r * kColumns + c] = 1;
    }
  }
  grid.Set(width, height, kColumns, kRows, changed);
  return grid;
}

// The rectangles of an image given as shares of its height and width; a negative bottom makes
// the rectangle one pixel.
struct Share {
  double top, left, bottom, right;
};
std::vector<ImageRect> rectsOf(const Frame& image, const std::vector<Share>& shares) {
  std::vector<ImageRect> out;
  for (const Share& a : shares) {
    ImageRect r{static_cast<int>(a.top * image.Height), static_cast<int>(a.left * image.Width),
                static_cast<int>(a.bottom * image.Height), static_cast<int>(a.right * image.Width)};
    if (a.bottom < 0) r = {r.Top, r.Left, r.Top + 1, r.Left + 1};
    out.push_back(r);
  }
  return out;
}

// `before` with the content inside each area moved down by 3 and right by 5 pixels: a face that
// turns.
Frame movedInside(const Frame& before, const std::vector<ImageRect>& areas) {
  Frame after = before;
  for (const ImageRect& a : areas) {
    for (int y = a.Top; y < a.Bottom; ++y) {
      for (int x = a.Left; x < a.Right; ++x) {
        const int fromY = std::max(0, y - 3), fromX = std::max(0, x - 5);
        after.Gray[static_cast<std::size_t>(y) * after.Width + x] =
            before.Gray[static_cast<std::size_t>(fromY) * before.Width + fromX];
      }
    }
  }
  return after;
}

// A frame that changed only in part is scanned only there (Detector::Rescan): the windows that
// read a changed cell are scanned again and the others keep what the last frame gave them. When
// nothing outside those cells moved, that must be exactly what a scan of the whole frame finds.
// Here each change moves the picture's content inside some rectangles by a few pixels (a face
// that turns), and the rectangles reach for the edges of what could go wrong: windows that only
// touch a changed cell with their last row or column, the image's edges and a last column of
// cells wider than the others, two changes far apart with unchanged cells between them, a
// change of one pixel, and none.
TEST_F(ScanPaths, RescanningTheChangedCellsFindsWhatAWholeScanFinds) {
  const std::vector<std::string> images = {"f4_vfa_sample6", "f1_astronaut", "f3_tracking_faces", "f0_coffee"};
  struct Change {
    const char* name;
    std::vector<Share> areas;
  };
  const std::vector<Change> changes = {
      {"a face-sized box in the middle", {{0.3, 0.35, 0.7, 0.65}}},
      {"the top left corner", {{0.0, 0.0, 0.25, 0.2}}},
      {"a strip along the right and bottom edges", {{0.8, 0.5, 1.0, 1.0}}},
      {"a narrow column", {{0.0, 0.49, 1.0, 0.51}}},
      {"two corners", {{0.05, 0.05, 0.3, 0.25}, {0.6, 0.7, 0.95, 0.95}}},
      {"an outline: four thin sides of a box", {{0.2, 0.3, 0.24, 0.7}, {0.76, 0.3, 0.8, 0.7}, {0.2, 0.3, 0.8, 0.33}, {0.2, 0.67, 0.8, 0.7}}},
      {"one pixel", {{0.5, 0.5, -1, -1}}},
      {"nothing", {}},
      {"the whole frame", {{0.0, 0.0, 1.0, 1.0}}},
  };
  int differed = 0;
  for (ScanPath path : SupportedScanPaths()) {
    SCOPED_TRACE(pathName(path));
    Detector detector(*cascade_, path);
    for (const std::string& name : images) {
      SCOPED_TRACE(name);
      const Frame before = testing::ReadPgm(testing::FacesDir() / (name + ".pgm"));
      const GrayImage first{before.Gray.data(), before.Height, before.Width, before.Width};
      for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const std::vector<ImageRect> areas = rectsOf(before, c.areas);
        const Frame after = movedInside(before, areas);
        const GrayImage second{after.Gray.data(), after.Height, after.Width, after.Width};
        std::vector<Candidate> found, whole;
        detector.Detect(first, paramsFor(first, 20), found);
        const std::vector<Candidate> earlier = found;
        detector.Rescan(second, paramsFor(second, 20), cellsOver(after.Width, after.Height, areas), found);
        testing::DetectStraightforward(*cascade_, second, paramsFor(second, 20), whole);
        EXPECT_EQ(found, whole);
        if (whole != earlier) ++differed;
      }
    }
  }
  EXPECT_GT(differed, 0) << "no change moved a candidate: the comparison proves nothing";

  // Cells over an image of another size (a caller out of step) say nothing of these windows:
  // the whole frame is scanned.
  const Frame photo = testing::ReadPgm(testing::FacesDir() / "f4_vfa_sample6.pgm");
  const GrayImage image{photo.Gray.data(), photo.Height, photo.Width, photo.Width};
  Detector detector(*cascade_);
  std::vector<Candidate> found, whole;
  detector.Rescan(image, paramsFor(image, 20), cellsOver(photo.Width + 8, photo.Height, {{0, 0, 8, 8}}), found);
  detector.Detect(image, paramsFor(image, 20), whole);
  EXPECT_EQ(found, whole);
  EXPECT_FALSE(whole.empty());
}

// The windows of the kept areas are left as they were, changed or not; every other window ends as
// a scan of the whole frame leaves it. The areas reach for the edges of the window grid: a box in
// the middle, boxes over the image's edges, one row of centres, all of them, none, two areas at
// once, areas far past the image, and areas whose first row and column, whose end, or whose
// largest side fall on a candidate's, of the last scan or of this one.
TEST_F(ScanPaths, RescanningLeavesTheWindowsOfTheKeptAreasAsTheyWere) {
  const std::vector<std::string> images = {"f4_vfa_sample6", "f1_astronaut"};
  const std::vector<std::vector<Share>> changes = {{{0.3, 0.35, 0.7, 0.65}}, {{0.0, 0.0, 1.0, 1.0}}};
  auto before = [](const Candidate& a, const Candidate& b) {
    return std::tie(a.Side, a.Row, a.Column) < std::tie(b.Side, b.Row, b.Column);
  };
  constexpr int kAny = std::numeric_limits<int>::max();
  // Areas whose edges fall on a candidate's centre, and on its side: at their first row and
  // column the candidate is in, at their end it is out.
  auto edgesOn = [](const Candidate& m) -> std::vector<std::pair<const char*, std::vector<KeptArea>>> {
    return {
        {"from a candidate's centre on", {{{m.Row, m.Column, m.Row + m.Side, m.Column + m.Side}, kAny}}},
        {"up to a candidate's row", {{{m.Row - m.Side, m.Column - m.Side, m.Row, m.Column + 1}, kAny}}},
        {"up to a candidate's column", {{{m.Row - m.Side, m.Column - m.Side, m.Row + 1, m.Column}, kAny}}},
        {"sides up to a candidate's", {{{m.Row, m.Column, m.Row + 1, m.Column + 1}, m.Side}}},
        {"sides below a candidate's", {{{m.Row, m.Column, m.Row + 1, m.Column + 1}, m.Side - 1}}},
    };
  };
  int keptSomething = 0;
  for (ScanPath path : SupportedScanPaths()) {
    SCOPED_TRACE(pathName(path));
    Detector detector(*cascade_, path);
    for (const std::string& name : images) {
      SCOPED_TRACE(name);
      const Frame first = testing::ReadPgm(testing::FacesDir() / (name + ".pgm"));
      const GrayImage image1{first.Gray.data(), first.Height, first.Width, first.Width};
      std::vector<Candidate> earlier;
      detector.Detect(image1, paramsFor(image1, 20), earlier);
      ASSERT_FALSE(earlier.empty());
      const Candidate& m = earlier[earlier.size() / 2];
      const ImageRect all{0, 0, first.Height, first.Width};
      for (const std::vector<Share>& change : changes) {
        const std::vector<ImageRect> areas = rectsOf(first, change);
        const Frame second = movedInside(first, areas);
        const GrayImage image2{second.Gray.data(), second.Height, second.Width, second.Width};
        std::vector<Candidate> whole;
        detector.Detect(image2, paramsFor(image2, 20), whole);
        ASSERT_FALSE(whole.empty());
        std::vector<std::pair<const char*, std::vector<KeptArea>>> kept = {
            {"a box over the change's middle", {{rectsOf(first, {{0.4, 0.4, 0.6, 0.6}})[0], kAny}}},
            {"a head, and the small windows of the body beneath it",
             {{rectsOf(first, {{0.2, 0.3, 0.5, 0.7}})[0], kAny}, {rectsOf(first, {{0.5, 0.3, 1.0, 0.7}})[0], 40}}},
            {"beyond the top left corner", {{rectsOf(first, {{-0.5, -0.5, 0.3, 0.3}})[0], kAny}}},
            {"beyond the right edge", {{rectsOf(first, {{0.1, 0.8, 0.9, 1.5}})[0], kAny}}},
            {"far beyond every edge", {{{-2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000}, kAny}}},
            {"one row of centres", {{{m.Row, 0, m.Row + 1, first.Width}, kAny}}},
            {"every centre", {{all, kAny}}},
            {"none", {}},
        };
        // The edges on a candidate of the last scan (kept, and left as it was) and on one of
        // this scan (scanned, and found again).
        for (const Candidate& c : {m, whole[whole.size() / 2]}) {
          for (auto& area : edgesOn(c)) kept.push_back(std::move(area));
        }
        for (const auto& [what, areasKept] : kept) {
          SCOPED_TRACE(what);
          const auto inKept = [&](const Candidate& c) {
            return std::any_of(areasKept.begin(), areasKept.end(), [&](const KeptArea& k) {
              return c.Side <= k.MaxSide && c.Row >= k.Centres.Top && c.Row < k.Centres.Bottom &&
                     c.Column >= k.Centres.Left && c.Column < k.Centres.Right;
            });
          };
          std::vector<Candidate> found = earlier;
          std::vector<Candidate> expected;
          for (const Candidate& c : found) {
            if (inKept(c)) expected.push_back(c);
          }
          keptSomething += expected.empty() ? 0 : 1;
          for (const Candidate& c : whole) {
            if (!inKept(c)) expected.push_back(c);
          }
          std::sort(expected.begin(), expected.end(), before);
          detector.Rescan(image2, paramsFor(image2, 20), cellsOver(second.Width, second.Height, areas), found,
                          areasKept);
          EXPECT_EQ(found, expected);
        }
      }
    }
  }
  EXPECT_GT(keptSomething, 0) << "no kept area held a candidate: the comparison proves nothing";
}

TEST(ScanPathChoice, NamesEveryPathAndRunsOnlyWhatTheProcessorHas) {
  for (ScanPath path : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2}) {
    EXPECT_EQ(ScanPathNamed(ScanPathName(path)), path);
  }
  EXPECT_EQ(ScanPathNamed("avx512"), std::nullopt);
  const std::vector<ScanPath> supported = SupportedScanPaths();
  ASSERT_FALSE(supported.empty());
  EXPECT_EQ(supported.front(), ScanPath::Portable);
  EXPECT_EQ(supported.back(), FastestScanPath());
  Cascade oneTree;
  oneTree.Depth = 1;
  oneTree.TreeCount = 1;
  oneTree.Nodes = {0, 0, 0, 0};
  oneTree.Leaves = {1.0f, 1.0f};
  oneTree.Thresholds = {0.0f};
  EXPECT_EQ(Detector(oneTree).Path(), FastestScanPath());
}

TEST(ColumnPhases, PutEveryPixelWhereOffsetSays) {
  std::mt19937 random(7);
  for (int columns : {1, 2, 3, 5, 31, 32, 33, 63, 64, 65, 320}) {
    for (int step : {1, 2, 3, 4, 5, 7}) {
      SCOPED_TRACE(std::to_string(columns) + " columns, step " + std::to_string(step));
      const int rows = 6;
      const int stride = columns + 9;
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rows) * stride);
      for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(random());
      auto expectSplit = [&](const ColumnPhases& phases, int top, int bottom) {
        for (int r = top; r < bottom; ++r) {
          for (int c = 0; c < columns; ++c) {
            ASSERT_EQ(phases.Data()[phases.Offset(r, c)], pixels[static_cast<std::size_t>(r) * stride + c] ^ 0x80)
                << "row " << r << ", column " << c;
          }
        }
      };
      ColumnPhases phases;
      const auto splitWhole = [&](const std::vector<std::uint8_t>& picture) {
        phases.Start({picture.data(), rows, columns, stride}, step, 64);
        phases.Rows(0, rows);
      };
      // Split twice over different pictures: a new split must not keep the first one's pixels.
      std::vector<std::uint8_t> first(pixels.size(), 0xFF);
      splitWhole(first);
      splitWhole(pixels);
      expectSplit(phases, 0, rows);
      // Rows asked for as a scan asks, a band below another and then one above it, over the
      // first picture's split: the band between them is split too.
      splitWhole(first);
      phases.Start({pixels.data(), rows, columns, stride}, step, 64);
      phases.Rows(3, 4);
      expectSplit(phases, 3, 4);
      phases.Rows(1, 2);
      phases.Rows(-5, 1);
      phases.Rows(5, 99);
      expectSplit(phases, 0, rows);
    }
  }
}

}  // namespace
}  // namespace parivex
