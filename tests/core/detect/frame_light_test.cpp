// The covered-lens check against the shared test data: no picture that holds a face, at any
// brightness down to the darkest the detector still finds one in, is taken for a covered lens;
// a covered camera's black with its grain is. The thresholds' reasons are in frame_light.h.
#include "core/detect/frame_light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/face_finder.h"
#include "test_data.h"

namespace parivex {
namespace {

using testing::ClipFrames;
using testing::CountFaces;
using testing::FaceImages;
using testing::FacesDir;
using testing::ReadPgm;

// The scene at `scale` of its brightness, on top of a camera's black level.
Frame darkened(const Frame& frame, double scale, int black) {
  Frame out = frame;
  for (std::uint8_t& v : out.Gray) v = static_cast<std::uint8_t>(std::min(255, black + static_cast<int>(v * scale + 0.5)));
  return out;
}

// A covered camera: its black level and the sensor's grain.
Frame covered(int black, double grain, int width = 320, int height = 240) {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, grain);
  Frame frame;
  frame.Width = width;
  frame.Height = height;
  frame.Gray.resize(static_cast<std::size_t>(width) * height);
  for (std::uint8_t& v : frame.Gray) v = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(black + noise(random))), 0, 255));
  return frame;
}

std::vector<std::pair<std::string, Frame>> scenes() {
  std::vector<std::pair<std::string, Frame>> out;
  for (const std::string& name : FaceImages()) out.emplace_back(name, ReadPgm(FacesDir() / (name + ".pgm")));
  const std::vector<Frame> clip = ClipFrames();
  for (std::size_t i = 0; i < clip.size(); ++i) out.emplace_back("clip frame " + std::to_string(i), clip[i]);
  return out;
}

TEST(FrameLight, EveryPictureAndClipFrameIsAPicture) {
  for (const auto& [name, frame] : scenes()) {
    const FrameLight light = MeasureLight(frame);
    EXPECT_FALSE(TooDarkForAFace(light)) << name << ": mean " << light.Mean << ", spread " << light.Spread;
    EXPECT_GT(light.Spread, 30.0) << name;
  }
}

// The claim the thresholds rest on: whatever the detector still finds a face in, darkened as
// far as it goes, is never taken for a covered lens. The figures go to the test's output.
TEST(FrameLight, NoDarkenedPictureThatHoldsAFaceIsTakenForACoveredLens) {
  const double scales[] = {0.02, 0.025, 0.03, 0.035, 0.04, 0.05, 0.08, 0.15};
  double leastSpreadWithAFace = 1e9;
  std::vector<std::pair<std::string, Frame>> all = scenes();
  for (auto& [name, frame] : all) {
    // Every tenth clip frame: the clips' frames differ little from one to the next.
    if (name.rfind("clip frame ", 0) == 0 && std::stoi(name.substr(11)) % 10 != 0) continue;
    for (const int black : {0, 16}) {
      for (const double scale : scales) {
        const Frame dark = darkened(frame, scale, black);
        const FrameLight light = MeasureLight(dark);
        const int faces = CountFaces(dark);
        if (faces > 0) {
          leastSpreadWithAFace = std::min(leastSpreadWithAFace, light.Spread);
          EXPECT_FALSE(TooDarkForAFace(light)) << name << " at " << scale << " over " << black << ": " << faces
                                               << " faces, mean " << light.Mean << ", spread " << light.Spread;
        }
        std::printf("%-16s x%-5.3f black %2d: mean %6.2f spread %5.2f faces %d\n", name.c_str(), scale, black, light.Mean,
                    light.Spread, faces);
      }
    }
  }
  std::printf("least spread of a frame holding a face: %.2f (dark below %.2f)\n", leastSpreadWithAFace, kDarkSpread);
  EXPECT_GT(leastSpreadWithAFace, kDarkSpread * 1.3);
}

TEST(FrameLight, ACoveredCameraIsDarkUpToAGrainOfThreeGreyValues) {
  const struct {
    int black;
    double grain;
    bool dark;
  } cases[] = {
      {0, 0.0, true},  {16, 0.0, true},  {16, 1.0, true}, {16, 2.0, true}, {16, 3.0, true},
      {30, 2.0, true},  // light around a shutter
      {16, 4.5, false},  // grain past what the check takes for black: watched as before
      {45, 1.0, false},  // not dark
      {200, 0.0, false},  // a lens on a white sheet: flat, but lit
  };
  for (const auto& c : cases) {
    const FrameLight light = MeasureLight(covered(c.black, c.grain));
    EXPECT_EQ(TooDarkForAFace(light), c.dark) << "black " << c.black << ", grain " << c.grain << ": mean " << light.Mean
                                              << ", spread " << light.Spread;
  }
}

TEST(FrameLight, SmallOddAndMalformedFramesAreMeasuredOrLeftAlone) {
  // 7 × 5: one block; 4 × 4: one; 3 × 240: none, and so never dark.
  EXPECT_EQ(MeasureLight(covered(0, 0, 7, 5)).Blocks, 1);
  EXPECT_TRUE(TooDarkForAFace(MeasureLight(covered(0, 0, 4, 4))));
  EXPECT_EQ(MeasureLight(covered(0, 0, 3, 240)).Blocks, 0);
  EXPECT_FALSE(TooDarkForAFace(MeasureLight(covered(0, 0, 3, 240))));
  Frame lying = covered(0, 0);
  lying.Gray.resize(100);  // says 320 × 240, holds 100 bytes
  EXPECT_EQ(MeasureLight(lying).Blocks, 0);
  Frame negative = covered(0, 0);
  negative.Width = -320;
  EXPECT_EQ(MeasureLight(negative).Blocks, 0);
  // 320 × 240: 30 block rows of 40 blocks.
  EXPECT_EQ(MeasureLight(covered(0, 0)).Blocks, 1200);
}

TEST(FrameLight, MeanAndSpreadOfKnownBlocks) {
  // Blocks of 10 and 30, in a checkerboard of 8 × 8 cells: every measured block lies in a
  // cell of one or the other, half each.
  Frame frame;
  frame.Width = 64;
  frame.Height = 64;
  frame.Gray.resize(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) frame.Gray[static_cast<std::size_t>(y * 64 + x)] = ((x / 8 + y / 8) % 2) ? 30 : 10;
  }
  const FrameLight light = MeasureLight(frame);
  EXPECT_EQ(light.Blocks, 64);
  EXPECT_DOUBLE_EQ(light.Mean, 20.0);
  EXPECT_DOUBLE_EQ(light.Spread, 10.0);
}

}  // namespace
}  // namespace parivex
