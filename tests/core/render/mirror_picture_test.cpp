#include "core/render/mirror_picture.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "golden.h"

namespace parivex {
namespace {

// A frame whose every byte tells where it came from: grey = (7x + 3y) mod 256.
struct TestFrame {
  int w, h;
  std::vector<std::uint8_t> gray;
  TestFrame(int width, int height) : w(width), h(height), gray(static_cast<std::size_t>(width) * height) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) gray[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((7 * x + 3 * y) % 256);
    }
  }
};

struct Box {
  int left, top, width, height;
  friend bool operator==(const Box&, const Box&) = default;
};

std::optional<Box> box(const std::optional<FaceCrop>& c) {
  if (!c) return std::nullopt;
  return Box{c->left, c->top, c->width, c->height};
}

TEST(CropFace, Rules) {
  const TestFrame f(320, 240);
  struct Case {
    const char* what;
    int cx, cy, size;
    std::optional<Box> expected;
  };
  const Case cases[] = {
      {"inside: a square of side 2 × size", 160, 120, 30, Box{130, 90, 60, 60}},
      {"near the left edge: cut at column 0", 12, 100, 40, Box{0, 60, 52, 80}},
      {"near the bottom-right corner", 310, 235, 20, Box{290, 215, 30, 25}},
      {"size below 10 counts as 10", 100, 100, 3, Box{90, 90, 20, 20}},
      {"negative size counts as 10", 100, 100, -50, Box{90, 90, 20, 20}},
      {"face entirely left of the frame", -40, 100, 20, std::nullopt},
      {"face just touching the right edge", 340, 100, 20, std::nullopt},
      {"face far beyond the frame", INT_MAX, INT_MAX, 20, std::nullopt},
      {"near the integer limit", INT_MIN + 5, 100, 20, std::nullopt},
      {"huge size covers the frame", 5, 5, INT_MAX, Box{0, 0, 320, 240}},
  };
  for (const Case& k : cases) EXPECT_EQ(box(cropFace(f.gray, f.w, f.h, k.cx, k.cy, k.size)), k.expected) << k.what;
}

TEST(CropFace, RefusesShortBuffersAndEmptyFrames) {
  const TestFrame f(320, 240);
  const std::span<const std::uint8_t> all(f.gray);
  EXPECT_FALSE(cropFace(all.first(all.size() - 1), 320, 240, 160, 120, 30));
  EXPECT_FALSE(cropFace(all, 0, 240, 160, 120, 30));
  EXPECT_FALSE(cropFace(all, 320, -1, 160, 120, 30));
  EXPECT_FALSE(cropFace({}, 320, 240, 160, 120, 30));
}

TEST(CropFace, IsAViewOntoTheFrame) {
  const TestFrame f(64, 48);
  const auto c = cropFace(f.gray, f.w, f.h, 30, 20, 10);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->gray.data(), f.gray.data());
  EXPECT_EQ(c->stride, 64);
}

// Each grey value on an even and an odd row of the face picture.
TEST(PhosphorGreen, Table) {
  struct Case {
    std::uint8_t g;
    std::uint8_t even[3], odd[3];
  };
  const Case cases[] = {{0, {0, 0, 0}, {0, 0, 0}},
                        {64, {6, 89, 11}, {3, 51, 6}},
                        {128, {12, 179, 22}, {7, 105, 13}},
                        {182, {17, 254, 32}, {10, 149, 18}},
                        {255, {25, 255, 45}, {14, 210, 26}}};
  for (const Case& k : cases) {
    const std::vector<std::uint8_t> frame(4, k.g);
    const FaceCrop crop{frame, 2, 0, 0, 2, 2};
    const auto out = phosphorGreen(crop, 3, 2);
    for (int x = 0; x < 3; ++x) {
      const std::uint8_t* e = &out[x * 4];
      const std::uint8_t* o = &out[(3 + x) * 4];
      EXPECT_EQ((std::array{e[0], e[1], e[2], e[3]}), (std::array<std::uint8_t, 4>{k.even[0], k.even[1], k.even[2], 255})) << int(k.g);
      EXPECT_EQ((std::array{o[0], o[1], o[2], o[3]}), (std::array<std::uint8_t, 4>{k.odd[0], k.odd[1], k.odd[2], 255})) << int(k.g);
    }
  }
}

TEST(PhosphorGreen, TurnsTheCropLeftToRight) {
  // A 4 × 2 crop stretched to 8 × 2: each source column fills two output columns, backwards.
  const std::vector<std::uint8_t> frame = {0, 0, 0, 0, 0, 0,  //
                                           0, 10, 60, 120, 250, 0};
  const FaceCrop crop{frame, 6, 1, 1, 4, 1};
  const auto out = phosphorGreen(crop, 8, 1);
  const std::uint8_t expectedGreen[] = {255, 255, 168, 168, 84, 84, 14, 14};  // from 250, 120, 60, 10
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out[x * 4 + 1], expectedGreen[x]) << x;
}

TEST(PhosphorGreen, NonPositiveSizesGiveATransparentPicture) {
  const std::vector<std::uint8_t> frame(16, 200);
  EXPECT_TRUE(phosphorGreen(FaceCrop{frame, 4, 0, 0, 4, 4}, 0, 5).empty());
  const auto out = phosphorGreen(FaceCrop{frame, 4, 0, 0, 0, 4}, 3, 3);
  EXPECT_EQ(out, std::vector<std::uint8_t>(36, 0));
  // A crop reaching past its frame (only possible by hand) is not read.
  EXPECT_EQ(phosphorGreen(FaceCrop{frame, 4, 2, 2, 4, 4}, 2, 2), std::vector<std::uint8_t>(16, 0));
}

TEST(RenderMirror, EmptyPanel) {
  const auto px = RenderMirror(kMirrorWidth, kMirrorHeight, std::nullopt);
  ASSERT_EQ(px.size(), static_cast<std::size_t>(kMirrorWidth) * kMirrorHeight * 4);
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kMirrorWidth + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(110, 80), (std::array{0, 0, 0, 234}));  // the ground
  EXPECT_EQ(at(0, 80), (std::array{0, 0, 0, 234}));    // outside the glow
  EXPECT_GT(at(5, 80)[1], 200);                        // the frame line at x = 5
  EXPECT_GT(at(110, 154)[1], 200);                     // and at y = 155
  testing::ExpectGolden("mirror_empty", kMirrorWidth, kMirrorHeight, px);
}

TEST(RenderMirror, FaceInsideTheFrame) {
  const TestFrame f(320, 240);
  const auto px = RenderMirror(kMirrorWidth, kMirrorHeight, cropFace(f.gray, f.w, f.h, 100, 90, 40));
  // Inside the frame lines the face picture is opaque.
  for (int y = 10; y < 150; y += 7) {
    for (int x = 10; x < 210; x += 9) EXPECT_EQ(px[(static_cast<std::size_t>(y) * kMirrorWidth + x) * 4 + 3], 255);
  }
  testing::ExpectGolden("mirror_face", kMirrorWidth, kMirrorHeight, px);
}

}  // namespace
}  // namespace parivex
