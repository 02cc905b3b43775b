#include "core/detect/frame_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/detect/frame_conversion.h"
#include "support/face_finder.h"
#include "test_data.h"

namespace parivex {
namespace {

using testing::CountFaces;

TEST(KeptShape, HoldsTheCamerasProportionsAt240Rows) {
  struct Case {
    int width, height;
    FrameSize want;
  };
  const Case cases[] = {
      {640, 480, {320, 240}},  {320, 240, {320, 240}},   {160, 120, {320, 240}},   // 4:3, down or up
      {1280, 720, {427, 240}}, {640, 360, {427, 240}},   {424, 240, {424, 240}},   // 16:9: 426.67 rounds up
      {1920, 1080, {427, 240}}, {1280, 800, {384, 240}}, {480, 640, {180, 240}},   // 16:10, portrait
      {10000, 10, {960, 240}}, {1, 10000, {60, 240}},                              // held to 4:1 and 1:4
      {0, 480, {320, 240}},    {640, -480, {320, 240}},                            // no size: 4:3
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeptShape(c.width, c.height), c.want) << c.width << "x" << c.height;
  }
  EXPECT_TRUE(FourByThree(640, 480));
  EXPECT_FALSE(FourByThree(640, 360));
  EXPECT_FALSE(FourByThree(0, 0));
}

// A 16:9 camera's view of the scene of a 4:3 photograph: the same picture with more on each
// side (its edge columns carried on), at 240 rows, as the camera gives it in NV12 at 640 × 360.
std::vector<std::uint8_t> wideCameraNv12(const Frame& photo) {
  constexpr int kWide = 427;
  const int left = (kWide - photo.Width) / 2;
  std::vector<std::uint8_t> wide(static_cast<std::size_t>(kWide) * photo.Height);
  for (int y = 0; y < photo.Height; ++y) {
    for (int x = 0; x < kWide; ++x) {
      const int from = std::clamp(x - left, 0, photo.Width - 1);
      wide[static_cast<std::size_t>(y) * kWide + x] = photo.Gray[static_cast<std::size_t>(y) * photo.Width + from];
    }
  }
  // Brought to the camera's 640 × 360 by nearest pixel, then its chroma plane.
  std::vector<std::uint8_t> nv12(640 * 360 * 3 / 2, 128);
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < 640; ++x) nv12[y * 640 + x] = wide[static_cast<std::size_t>(y * 240 / 360) * kWide + x * kWide / 640];
  }
  return nv12;
}

// A wide camera read into its kept shape finds the faces of every photograph and every clip
// frame, as the 4:3 pictures give them. (Squeezed into 320 × 240, faces come out three
// quarters as wide as they are; how many counts that changes is printed for a person to see.)
// What a capture interface is asked to scale to: the kept shape, even for 4:2:0 frames.
TEST(ScaledCaptureSize, IsTheKeptShapeMadeEven) {
  const struct {
    int w, h;
    FrameSize want;
  } cases[] = {{1920, 1080, {428, 240}}, {1280, 720, {428, 240}}, {640, 480, {320, 240}},
               {320, 240, {320, 240}},   {1440, 1080, {320, 240}}, {2560, 1080, {570, 240}}};
  for (const auto& c : cases) EXPECT_EQ(ScaledCaptureSize(c.w, c.h), c.want) << c.w << "x" << c.h;
  EXPECT_EQ(ScaledCaptureSize(1920, 1080, 121), (FrameSize{216, 122}));
}

TEST(KeptShape, AWideCameraReadInItsShapeFindsTheFacesOfThe4By3Picture) {
  const DriverFormat camera{FourCc('N', 'V', '1', '2'), 12, 640, 360};
  const FrameSize kept = KeptShape(640, 360);
  Result<FrameReader> inShape = FrameReader::For(camera, kept.Width, kept.Height);
  Result<FrameReader> squeezed = FrameReader::For(camera, 320, 240);
  ASSERT_TRUE(inShape && squeezed);
  std::vector<std::pair<std::string, Frame>> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(testing::FacesDir())) {
    if (entry.path().extension() == ".pgm") pictures.emplace_back(entry.path().filename().string(), testing::ReadPgm(entry.path()));
  }
  for (const char* clip : {"one_face_40.gray", "two_faces_40.gray"}) {
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(testing::FacesDir().parent_path() / "clips" / clip);
    for (std::size_t at = 0; at + 320 * 240 <= bytes.size(); at += 320 * 240) {
      Frame frame{std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 320 * 240)),
                  320, 240};
      pictures.emplace_back(std::string(clip) + " frame " + std::to_string(at / (320 * 240)), std::move(frame));
    }
  }
  int differ = 0;
  for (const auto& [name, picture] : pictures) {
    SCOPED_TRACE(name);
    ASSERT_EQ(picture.Height, 240);
    const int faces = CountFaces(picture);
    const std::vector<std::uint8_t> nv12 = wideCameraNv12(picture);
    const std::optional<Frame> wide = inShape->Read(nv12.data(), nv12.size());
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->Width, 427);
    EXPECT_EQ(CountFaces(*wide), faces);
    differ += CountFaces(*squeezed->Read(nv12.data(), nv12.size())) != faces;
  }
  std::cout << pictures.size() << " pictures from a 16:9 camera; squeezed to 320 x 240, " << differ
            << " give another count of faces\n";
}

}  // namespace
}  // namespace parivex
