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

// The formats a driver delivers when it refuses 24-bit RGB, each read by its own layout.
namespace parivex {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t P = 99;  // padding and unused bytes: never read as luma

DriverFormat format(std::uint32_t compression, std::uint16_t bits, int w, int h) {
  return DriverFormat{compression, bits, w, h};
}

const std::uint32_t kYuy2 = FourCc('Y', 'U', 'Y', '2');
const std::uint32_t kUyvy = FourCc('U', 'Y', 'V', 'Y');
const std::uint32_t kNv12 = FourCc('N', 'V', '1', '2');
const std::uint32_t kI420 = FourCc('I', '4', '2', '0');
const std::uint32_t kYv12 = FourCc('Y', 'V', '1', '2');

struct LayoutCase {
  const char* name;
  DriverFormat format;
  Bytes data;
  Bytes grey;  // the frame of the format's own size, top row first
};

std::optional<Frame> readAtOwnSize(const LayoutCase& c, std::size_t bytesUsed) {
  const int w = c.format.Width, h = c.format.Height < 0 ? -c.format.Height : c.format.Height;
  Result<FrameReader> reader = FrameReader::For(c.format, w, h);
  if (!reader) {
    ADD_FAILURE() << c.name << ": " << reader.Err().Message();
    return std::nullopt;
  }
  return reader->Read(c.data.data(), bytesUsed);
}

TEST(FrameReader, ReadsRedGreenBlueAndWhiteInEveryLayout) {
  // A 2 × 2 picture: red, green on the top row; blue, white below. RGB pixels give
  // (77 R + 150 G + 29 B) >> 8; YUV pixels carry the studio-range luma of the same colours
  // (red 81, green 145, blue 41, white 235), which is what the detector gets.
  const Bytes rgbGrey = {76, 149, 28, 255};
  const Bytes yuvGrey = {81, 145, 41, 235};
  const LayoutCase cases[] = {
      {"BGR24 bottom-up", format(0, 24, 2, 2),
       {255, 0, 0, 255, 255, 255, P, P, /**/ 0, 0, 255, 0, 255, 0, P, P}, rgbGrey},
      {"BGR24 top-down", format(0, 24, 2, -2),
       {0, 0, 255, 0, 255, 0, P, P, /**/ 255, 0, 0, 255, 255, 255, P, P}, rgbGrey},
      {"BGR32 bottom-up", format(0, 32, 2, 2),
       {255, 0, 0, P, 255, 255, 255, P, /**/ 0, 0, 255, P, 0, 255, 0, P}, rgbGrey},
      {"BGR32 bit fields top-down", format(3, 32, 2, -2),
       {0, 0, 255, P, 0, 255, 0, P, /**/ 255, 0, 0, P, 255, 255, 255, P}, rgbGrey},
      {"YUY2", format(kYuy2, 16, 2, 2), {81, 72, 145, 137, /**/ 41, 184, 235, 119}, yuvGrey},
      {"YUYV", format(FourCc('Y', 'U', 'Y', 'V'), 16, 2, 2),
       {81, 72, 145, 137, /**/ 41, 184, 235, 119}, yuvGrey},
      {"UYVY", format(kUyvy, 16, 2, 2), {72, 81, 137, 145, /**/ 184, 41, 119, 235}, yuvGrey},
      {"NV12", format(kNv12, 12, 2, 2), {81, 145, 41, 235, /* U V */ 128, 128}, yuvGrey},
      {"I420", format(kI420, 12, 2, 2), {81, 145, 41, 235, /* U */ 128, /* V */ 128}, yuvGrey},
      {"YV12", format(kYv12, 12, 2, 2), {81, 145, 41, 235, /* V */ 128, /* U */ 128}, yuvGrey},
  };
  for (const LayoutCase& c : cases) {
    const std::optional<Frame> frame = readAtOwnSize(c, c.data.size());
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->Width, 2) << c.name;
    EXPECT_EQ(frame->Height, 2) << c.name;
    EXPECT_EQ(frame->Gray, c.grey) << c.name;
  }
}

// Odd widths: RGB rows are padded to 4 bytes, packed YUV rows hold whole pixel pairs, planes
// have no padding. Each case is 3 × 2 with grey levels 1 to 6, top row first.
const LayoutCase kOddWidths[] = {
    {"BGR24 bottom-up, 3 bytes of padding", format(0, 24, 3, 2),
     {4, 4, 4, 5, 5, 5, 6, 6, 6, P, P, P, /**/ 1, 1, 1, 2, 2, 2, 3, 3, 3, P, P, P}, {}},
    {"BGR24 top-down", format(0, 24, 3, -2),
     {1, 1, 1, 2, 2, 2, 3, 3, 3, P, P, P, /**/ 4, 4, 4, 5, 5, 5, 6, 6, 6, P, P, P}, {}},
    {"BGR32 bottom-up", format(0, 32, 3, 2),
     {4, 4, 4, P, 5, 5, 5, P, 6, 6, 6, P, /**/ 1, 1, 1, P, 2, 2, 2, P, 3, 3, 3, P}, {}},
    {"BGR32 top-down", format(0, 32, 3, -2),
     {1, 1, 1, P, 2, 2, 2, P, 3, 3, 3, P, /**/ 4, 4, 4, P, 5, 5, 5, P, 6, 6, 6, P}, {}},
    {"YUY2, half a pair at the end", format(kYuy2, 16, 3, 2),
     {1, P, 2, P, 3, P, P, P, /**/ 4, P, 5, P, 6, P, P, P}, {}},
    {"YUY2 with a negative height is still top-down", format(kYuy2, 16, 3, -2),
     {1, P, 2, P, 3, P, P, P, /**/ 4, P, 5, P, 6, P, P, P}, {}},
    {"UYVY, half a pair at the end", format(kUyvy, 16, 3, 2),
     {P, 1, P, 2, P, 3, P, P, /**/ P, 4, P, 5, P, 6, P, P}, {}},
    {"NV12", format(kNv12, 12, 3, 2), {1, 2, 3, 4, 5, 6, P, P, P, P}, {}},
    {"I420", format(kI420, 12, 3, 2), {1, 2, 3, 4, 5, 6, P, P, P, P}, {}},
};

TEST(FrameReader, SkipsRowPaddingAtOddWidths) {
  for (const LayoutCase& c : kOddWidths) {
    const std::optional<Frame> frame = readAtOwnSize(c, c.data.size());
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->Gray, (Bytes{1, 2, 3, 4, 5, 6})) << c.name;
  }
}

TEST(FrameReader, RowsMissingFromAShortBufferStayBlack) {
  // Each row needs its pixels' bytes, not its padding. A bottom-up frame's top row is at the
  // buffer's end: short, the frame is all black. A top-down one keeps the rows it has.
  struct Case {
    std::size_t caseIndex;
    std::size_t bytesUsed;
    Bytes grey;
  };
  const Case cases[] = {
      {0, 21, {1, 2, 3, 4, 5, 6}},  // BGR24 bottom-up without the last row's padding
      {0, 20, {0, 0, 0, 0, 0, 0}},
      {0, 8, {0, 0, 0, 0, 0, 0}},
      {1, 12, {1, 2, 3, 0, 0, 0}},  // BGR24 top-down
      {2, 12, {0, 0, 0, 0, 0, 0}},  // BGR32 bottom-up
      {3, 11, {0, 0, 0, 0, 0, 0}},  // BGR32 top-down, first row one byte short
      {4, 14, {1, 2, 3, 4, 5, 6}},  // YUY2: the last row's unused pair half may be missing
      {4, 13, {1, 2, 3, 0, 0, 0}},
      {6, 6, {1, 2, 3, 0, 0, 0}},   // UYVY
      {7, 6, {1, 2, 3, 4, 5, 6}},   // NV12 without its chroma: the luma is all there
      {7, 5, {1, 2, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const LayoutCase& layout = kOddWidths[c.caseIndex];
    const std::optional<Frame> frame = readAtOwnSize(layout, c.bytesUsed);
    ASSERT_TRUE(frame) << layout.name << ", " << c.bytesUsed << " bytes";
    EXPECT_EQ(frame->Gray, c.grey) << layout.name << ", " << c.bytesUsed << " bytes";
    // Read into the buffer of an older, larger frame, as the cameras reuse the frames the
    // analyzer hands back: the missing rows are black all the same, and the size is this one's.
    Result<FrameReader> reader = FrameReader::For(layout.format, 3, 2);
    ASSERT_TRUE(reader);
    Frame reused{Bytes(40, 0xEE), 8, 5};
    ASSERT_TRUE(reader->Read(layout.data.data(), c.bytesUsed, reused)) << layout.name;
    EXPECT_EQ(reused.Gray, c.grey) << layout.name << ", " << c.bytesUsed << " bytes, reused";
    EXPECT_EQ(reused.Width, 3);
    EXPECT_EQ(reused.Height, 2);
  }
}

TEST(FrameReader, GivesNoFrameWithoutData) {
  Result<FrameReader> reader = FrameReader::For(format(kYuy2, 16, 2, 2), 2, 2);
  ASSERT_TRUE(reader);
  const Bytes data(8, 50);
  EXPECT_FALSE(reader->Read(nullptr, 8));
  EXPECT_FALSE(reader->Read(data.data(), 0));
}

TEST(FrameReader, ScalesOtherSizesToTheAskedSizeByNearestPixel) {
  struct Case {
    const char* name;
    DriverFormat format;
    Bytes data;
    int outWidth, outHeight;
    Bytes grey;
  };
  const Case cases[] = {
      // 4 × 2 halved: the output pixels' centres fall on source columns 1 and 3, row 1.
      {"BGR24 bottom-up halved", format(0, 24, 4, 2),
       {50, 50, 50, 60, 60, 60, 70, 70, 70, 80, 80, 80,  // bottom row
        10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40},
       2, 1, {60, 80}},
      {"YUY2 halved", format(kYuy2, 16, 4, 2), {10, P, 20, P, 30, P, 40, P, 50, P, 60, P, 70, P, 80, P},
       2, 1, {60, 80}},
      {"planar doubled", format(kI420, 12, 2, 2), {1, 2, 3, 4, P, P}, 4, 4,
       {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
      {"NV12 at the same width, taller", format(kNv12, 12, 2, 1), {1, 2, P, P}, 2, 3, {1, 2, 1, 2, 1, 2}},
      {"BGR24 at the same width, shorter", format(0, 24, 1, 3), {1, 1, 1, P, 2, 2, 2, P, 3, 3, 3, P}, 1, 1, {2}},
      {"BGR32 top-down, wider and shorter", format(0, 32, 3, -1),
       {1, 1, 1, P, 2, 2, 2, P, 3, 3, 3, P}, 2, 2, {1, 3, 1, 3}},
  };
  for (const Case& c : cases) {
    Result<FrameReader> reader = FrameReader::For(c.format, c.outWidth, c.outHeight);
    ASSERT_TRUE(reader) << c.name;
    const std::optional<Frame> frame = reader->Read(c.data.data(), c.data.size());
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->Width, c.outWidth) << c.name;
    EXPECT_EQ(frame->Height, c.outHeight) << c.name;
    EXPECT_EQ(frame->Gray, c.grey) << c.name;
  }
}

TEST(FrameReader, AVgaYuy2FrameBecomesTheAskedQvgaFrame) {
  // The common case of a webcam that ignores the asked 320 × 240 and sends 640 × 480 YUY2.
  const int w = 640, h = 480;
  Bytes yuy2(static_cast<std::size_t>(2 * w * h), 128);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      yuy2[static_cast<std::size_t>(2 * (y * w + x))] = static_cast<std::uint8_t>(x / 4);
    }
  }
  Result<FrameReader> reader = FrameReader::For(format(kYuy2, 16, w, h), 320, 240);
  ASSERT_TRUE(reader);
  const std::optional<Frame> frame = reader->Read(yuy2.data(), yuy2.size());
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->Gray.size(), 320u * 240u);
  for (int y : {0, 239}) {
    for (int x : {0, 1, 100, 319}) {
      // Output column x reads source column 2x + 1.
      EXPECT_EQ(frame->Gray[static_cast<std::size_t>(y * 320 + x)], (2 * x + 1) / 4) << x << "," << y;
    }
  }
}

// A capture interface may pad its rows beyond what the layout needs (a pitch aligned to 16 or
// 64 bytes) and says so; each row is then found at its own stride, and the padding is never
// read as picture.
TEST(FrameReader, ReadsEachRowAtTheStrideGiven) {
  struct Case {
    const char* name;
    DriverFormat format;
    std::size_t stride;
    Bytes data;
    int outWidth, outHeight;
    Bytes grey;
  };
  auto row = [](Bytes pixels, std::size_t stride) {
    pixels.resize(stride, P);
    return pixels;
  };
  auto rows = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Case cases[] = {
      {"BGR24 bottom-up, 16-byte pitch", format(0, 24, 3, 2), 16,
       rows({row({4, 4, 4, 5, 5, 5, 6, 6, 6}, 16), row({1, 1, 1, 2, 2, 2, 3, 3, 3}, 16)}), 3, 2, {1, 2, 3, 4, 5, 6}},
      {"BGR24 top-down, 13-byte pitch", format(0, 24, 3, -2), 13,
       rows({row({1, 1, 1, 2, 2, 2, 3, 3, 3}, 13), row({4, 4, 4, 5, 5, 5, 6, 6, 6}, 13)}), 3, 2, {1, 2, 3, 4, 5, 6}},
      {"BGR32 top-down, 16-byte pitch", format(0, 32, 3, -2), 16,
       rows({row({1, 1, 1, P, 2, 2, 2, P, 3, 3, 3, P}, 16), row({4, 4, 4, P, 5, 5, 5, P, 6, 6, 6, P}, 16)}), 3, 2,
       {1, 2, 3, 4, 5, 6}},
      {"YUY2, 16-byte pitch", format(kYuy2, 16, 3, 2), 16,
       rows({row({1, P, 2, P, 3, P}, 16), row({4, P, 5, P, 6, P}, 16)}), 3, 2, {1, 2, 3, 4, 5, 6}},
      {"UYVY, 9-byte pitch", format(kUyvy, 16, 3, 2), 9,
       rows({row({P, 1, P, 2, P, 3}, 9), row({P, 4, P, 5, P, 6}, 9)}), 3, 2, {1, 2, 3, 4, 5, 6}},
      {"NV12, 16-byte pitch", format(kNv12, 12, 3, 2), 16,
       rows({row({1, 2, 3}, 16), row({4, 5, 6}, 16), row({P, P, P}, 16)}), 3, 2, {1, 2, 3, 4, 5, 6}},
      {"I420, 8-byte pitch", format(kI420, 12, 3, 2), 8, rows({row({1, 2, 3}, 8), row({4, 5, 6}, 8)}), 3, 2,
       {1, 2, 3, 4, 5, 6}},
      {"YV12, 4-byte pitch", format(kYv12, 12, 3, 2), 4, rows({row({1, 2, 3}, 4), row({4, 5, 6}, 4)}), 3, 2,
       {1, 2, 3, 4, 5, 6}},
      // Halved by nearest pixel: output (x, y) reads source (2x + 1, 2y + 1).
      {"NV12 6 x 4 to 3 x 2, 10-byte pitch", format(kNv12, 12, 6, 4), 10,
       rows({row({0, 1, 2, 3, 4, 5}, 10), row({10, 11, 12, 13, 14, 15}, 10), row({20, 21, 22, 23, 24, 25}, 10),
             row({30, 31, 32, 33, 34, 35}, 10)}),
       3, 2, {11, 13, 15, 31, 33, 35}},
      {"YUY2 4 x 2 to 2 x 1, 12-byte pitch", format(kYuy2, 16, 4, 2), 12,
       rows({row({1, P, 2, P, 3, P, 4, P}, 12), row({5, P, 6, P, 7, P, 8, P}, 12)}), 2, 1, {6, 8}},
  };
  for (const Case& c : cases) {
    Result<FrameReader> reader = FrameReader::For(c.format, c.outWidth, c.outHeight, c.stride);
    ASSERT_TRUE(reader) << c.name << ": " << reader.Err().Message();
    std::optional<Frame> frame = reader->Read(c.data.data(), c.data.size());
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->Gray, c.grey) << c.name;
  }
}

TEST(FrameReader, AStrideShorterThanARowIsRefused) {
  struct Case {
    DriverFormat format;
    std::size_t stride;
    bool readable;
  };
  const Case cases[] = {
      {format(0, 24, 3, 2), 8, false},  {format(0, 24, 3, 2), 9, true},  {format(0, 32, 3, 2), 11, false},
      {format(kYuy2, 16, 4, 2), 7, false}, {format(kYuy2, 16, 4, 2), 8, true}, {format(kNv12, 12, 320, 240), 319, false},
      {format(kNv12, 12, 320, 240), 320, true}, {format(kNv12, 12, 320, 240), std::size_t{1} << 40, false},
  };
  for (const Case& c : cases) {
    Result<FrameReader> reader = FrameReader::For(c.format, 2, 2, c.stride);
    EXPECT_EQ(static_cast<bool>(reader), c.readable) << DescribeFormat(c.format) << " stride " << c.stride;
    if (!reader) {
      EXPECT_NE(reader.Err().Message().find("stride"), std::string::npos) << reader.Err().Message();
    }
  }
}

TEST(FrameReader, RefusesWhatItCannotRead) {
  struct Case {
    DriverFormat format;
    int outWidth, outHeight;
    const char* named;  // how the message names the format
  };
  const Case cases[] = {
      {format(FourCc('M', 'J', 'P', 'G'), 24, 640, 480), 320, 240, "MJPG 640x480"},
      {format(FourCc('H', '2', '6', '4'), 24, 640, 480), 320, 240, "H264 640x480"},
      {format(0, 16, 320, 240), 320, 240, "RGB16 320x240"},
      {format(0, 8, 320, 240), 320, 240, "RGB8 320x240"},
      {format(3, 16, 320, 240), 320, 240, "RGB16 320x240"},
      {format(1, 8, 320, 240), 320, 240, "\\x01\\x00\\x00\\x00 320x240"},  // run-length coded
      {format(kYuy2, 16, 0, 240), 320, 240, "YUY2 0x240"},
      {format(kYuy2, 16, -320, 240), 320, 240, "YUY2 -320x240"},
      {format(0, 24, 320, 0), 320, 240, "RGB24 320x0"},
      {format(0, 24, 320, INT32_MIN), 320, 240, "RGB24 320x-2147483648"},
      {format(0, 24, 100000, 240), 320, 240, "RGB24 100000x240"},
      {format(0, 24, 320, 240), 0, 240, "RGB24 320x240"},
      {format(0, 24, 320, 240), 320, -240, "RGB24 320x240"},
  };
  for (const Case& c : cases) {
    Result<FrameReader> reader = FrameReader::For(c.format, c.outWidth, c.outHeight);
    ASSERT_FALSE(reader) << c.named;
    EXPECT_NE(reader.Err().Message().find(c.named), std::string::npos) << reader.Err().Message();
  }
}

}  // namespace
}  // namespace parivex
