// The driver's 24-bit bottom-up frames turned into grey frames.
#include "core/detect/frame_conversion.h"

#include <gtest/gtest.h>

namespace parivex {
namespace {

TEST(ConvertBgrFrame, WeighsTheColoursWithIntegerLuma) {
  struct Case {
    const char* what;
    std::uint8_t blue, green, red;
    std::uint8_t grey;
  };
  const Case cases[] = {
      {"red", 0, 0, 255, 76},     {"green", 0, 255, 0, 149}, {"blue", 255, 0, 0, 28},
      {"white", 255, 255, 255, 255}, {"black", 0, 0, 0, 0},    {"mixed", 10, 20, 30, 21},
  };
  for (const Case& c : cases) {
    const std::uint8_t pixel[4] = {c.blue, c.green, c.red, 0};  // one pixel, padded to 4 bytes
    std::optional<Frame> frame = ConvertBgrFrame(pixel, sizeof pixel, 1, 1);
    ASSERT_TRUE(frame) << c.what;
    EXPECT_EQ(frame->Gray, std::vector<std::uint8_t>{c.grey}) << c.what;
  }
}

TEST(ConvertBgrFrame, TurnsTheRowsRightSideUp) {
  const int w = 320, h = 240;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(3 * w * h), 0);
  // The last row of the driver's buffer (320 * 3 bytes needs no padding) is the picture's top.
  std::fill(bgr.end() - 3 * w, bgr.end(), 255);
  std::optional<Frame> frame = ConvertBgrFrame(bgr.data(), bgr.size(), w, h);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Width, w);
  EXPECT_EQ(frame->Height, h);
  ASSERT_EQ(frame->Gray.size(), static_cast<std::size_t>(w * h));
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(frame->Gray[i], i < w ? 255 : 0) << "pixel " << i;
  }
}

TEST(ConvertBgrFrame, SkipsTheRowPaddingAndDoesNotMirror) {
  // 3 pixels of 3 bytes: 9 bytes of colour and 3 of padding per row. Grey levels are given as
  // equal blue, green and red, which the weights (sum 256) keep.
  const std::vector<std::uint8_t> bgr = {
      1, 1, 1, 2, 2, 2, 3, 3, 3, 99, 99, 99,  // bottom row
      4, 4, 4, 5, 5, 5, 6, 6, 6, 99, 99, 99,  // top row
  };
  std::optional<Frame> frame = ConvertBgrFrame(bgr.data(), bgr.size(), 3, 2);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Gray, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
  // The last row's padding may be missing: each row needs only its colour bytes.
  frame = ConvertBgrFrame(bgr.data(), bgr.size() - 3, 3, 2);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Gray, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(ConvertBgrFrame, AShortBufferGivesABlackFrame) {
  const std::vector<std::uint8_t> bgr(24, 200);  // 3 x 2 needs 12 + 9 bytes
  for (std::size_t used : {20u, 12u, 1u}) {
    std::optional<Frame> frame = ConvertBgrFrame(bgr.data(), used, 3, 2);
    ASSERT_TRUE(frame) << used;
    EXPECT_EQ(frame->Gray, std::vector<std::uint8_t>(6, 0)) << used;
  }
}

TEST(ConvertBgrFrame, NoDataGivesNoFrame) {
  const std::vector<std::uint8_t> bgr(12, 200);
  EXPECT_FALSE(ConvertBgrFrame(bgr.data(), 0, 3, 1));
  EXPECT_FALSE(ConvertBgrFrame(nullptr, 12, 3, 1));
  EXPECT_FALSE(ConvertBgrFrame(bgr.data(), 12, 0, 1));
  EXPECT_FALSE(ConvertBgrFrame(bgr.data(), 12, 3, -1));
}

}  // namespace
}  // namespace parivex
