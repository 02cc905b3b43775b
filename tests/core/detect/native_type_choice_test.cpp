// Which of a camera's native types the capture asks for.
#include "core/detect/native_type_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace parivex {
namespace {

using S = VideoSubtype;

OfferedType type(S subtype, int w, int h, std::uint32_t fps = 30) { return OfferedType{subtype, w, h, fps, 1}; }

TEST(ChooseNativeType, TakesTheTypeClosestTo320x240AtTheRate) {
  struct Case {
    const char* what;
    std::vector<OfferedType> offered;
    int fps;
    std::optional<std::size_t> chosen;
  };
  const Case cases[] = {
      {"the exact size", {type(S::Yuy2, 640, 480), type(S::Yuy2, 320, 240), type(S::Yuy2, 160, 120)}, 10, 1},
      {"the smallest size that covers it", {type(S::Nv12, 1280, 720), type(S::Nv12, 640, 360), type(S::Nv12, 424, 240)},
       10, 2},
      {"no size covers it: the largest", {type(S::Nv12, 160, 120), type(S::Nv12, 176, 144), type(S::Nv12, 320, 180)}, 10,
       2},
      {"a larger size rather than one too narrow", {type(S::Yuy2, 320, 180), type(S::Yuy2, 640, 480)}, 10, 1},
      {"YUV before MJPG, whatever the size", {type(S::Mjpg, 320, 240), type(S::Yuy2, 1920, 1080)}, 10, 1},
      {"MJPG when nothing else is offered", {type(S::Mjpg, 1280, 720), type(S::Mjpg, 320, 240), type(S::Other, 320, 240)},
       10, 1},
      {"NV12 before YUY2 before RGB at equal size and rate",
       {type(S::Rgb24, 320, 240), type(S::Rgb32, 320, 240), type(S::Yuy2, 320, 240), type(S::Nv12, 320, 240)}, 10, 3},
      {"I420 and YV12 are read too", {type(S::Mjpg, 320, 240), type(S::Yv12, 640, 480)}, 10, 1},
      {"the slowest rate that reaches the asked one", {type(S::Nv12, 320, 240, 60), type(S::Nv12, 320, 240, 15),
                                                        type(S::Nv12, 320, 240, 5), type(S::Nv12, 320, 240, 30)},
       10, 1},
      {"a rate too low only when no other reaches it", {type(S::Nv12, 320, 240, 5), type(S::Nv12, 320, 240, 7)}, 10, 1},
      {"size goes before rate", {type(S::Nv12, 640, 480, 30), type(S::Nv12, 320, 240, 5)}, 10, 1},
      {"29.97 reaches 30", {type(S::Nv12, 320, 240, 60), OfferedType{S::Nv12, 320, 240, 30000, 1001}}, 30, 1},
      {"a rate the camera does not say reaches any", {type(S::Nv12, 320, 240, 60), OfferedType{S::Nv12, 320, 240, 0, 0}},
       10, 1},
      {"equal types: the first offered", {type(S::Yuy2, 320, 240), type(S::Yuy2, 320, 240)}, 10, 0},
      // The picture keeps its shape: a 4:3 mode is taken over a smaller wide one, and a camera
      // with wide modes only gives its smallest wide one (kept wide, never squeezed).
      {"4:3 before a smaller 16:9", {type(S::Nv12, 424, 240), type(S::Nv12, 640, 360), type(S::Nv12, 640, 480)}, 10, 2},
      {"sizes that are not positive are passed over", {type(S::Nv12, 0, 240), type(S::Nv12, 320, -240),
                                                        type(S::Yuy2, 160, 120)},
       10, 2},
      {"nothing usable", {type(S::Other, 320, 240)}, 10, std::nullopt},
      {"nothing offered", {}, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseNativeType(c.offered, 320, 240, c.fps), c.chosen) << c.what;
  }
}

TEST(FormatOfSubtype, GivesTheReaderTheLayoutOfEachReadableSubtype) {
  struct Case {
    S subtype;
    bool bottomUp;
    std::optional<DriverFormat> format;
  };
  const Case cases[] = {
      {S::Nv12, false, DriverFormat{FourCc('N', 'V', '1', '2'), 12, 640, 480}},
      {S::Yuy2, true, DriverFormat{FourCc('Y', 'U', 'Y', '2'), 16, 640, 480}},  // YUV rows are top-down always
      {S::Uyvy, false, DriverFormat{FourCc('U', 'Y', 'V', 'Y'), 16, 640, 480}},
      {S::I420, false, DriverFormat{FourCc('I', '4', '2', '0'), 12, 640, 480}},
      {S::Yv12, false, DriverFormat{FourCc('Y', 'V', '1', '2'), 12, 640, 480}},
      {S::Rgb32, false, DriverFormat{kCompressionRgb, 32, 640, -480}},
      {S::Rgb32, true, DriverFormat{kCompressionRgb, 32, 640, 480}},
      {S::Rgb24, false, DriverFormat{kCompressionRgb, 24, 640, -480}},
      {S::Mjpg, false, std::nullopt},
      {S::Other, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<DriverFormat> got = FormatOfSubtype(c.subtype, 640, 480, c.bottomUp);
    ASSERT_EQ(got.has_value(), c.format.has_value()) << SubtypeName(c.subtype);
    if (!got) continue;
    EXPECT_EQ(got->Compression, c.format->Compression) << SubtypeName(c.subtype);
    EXPECT_EQ(got->BitCount, c.format->BitCount) << SubtypeName(c.subtype);
    EXPECT_EQ(got->Width, c.format->Width) << SubtypeName(c.subtype);
    EXPECT_EQ(got->Height, c.format->Height) << SubtypeName(c.subtype);
    // Every readable subtype's layout is one the frame reader takes.
    EXPECT_TRUE(FrameReader::For(*got, 320, 240)) << SubtypeName(c.subtype);
  }
}

// SoftwareBitmap's formats, as Windows.Graphics.Imaging numbers them: the three the frame
// reader reads, and the others that are converted first.
TEST(BitmapPixelFormat, ReadDirectlyOrConvertedFirst) {
  const std::pair<std::int32_t, VideoSubtype> cases[] = {
      {103, VideoSubtype::Nv12},  {107, VideoSubtype::Yuy2},  {87, VideoSubtype::Rgb32},
      {30, VideoSubtype::Other},  {62, VideoSubtype::Other},  {104, VideoSubtype::Other},
      {0, VideoSubtype::Other},   {-1, VideoSubtype::Other},
  };
  for (const auto& [format, subtype] : cases) EXPECT_EQ(SubtypeOfBitmapPixelFormat(format), subtype) << format;
}

}  // namespace
}  // namespace parivex
