// The tools' picture reader on well-formed and damaged files: every damaged one is refused
// with its reason before anything of the announced size is allocated (this program runs under
// AddressSanitizer, which would report a multi-gigabyte allocation).
#include "grey_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace parivex {
namespace {

using namespace std::string_literals;

// An uncompressed grey TGA, rows top to bottom.
std::string tga(int w, int h, const std::string& pixels) {
  // The 18 header bytes start as zeros, so only the fields that matter are set below.
  std::string t(18, '\0');
  t[2] = 3;  // uncompressed grey
  // Sizes are stored low byte first: 300 is 0x012C, written as 2C 01.
  t[12] = static_cast<char>(w & 0xFF), t[13] = static_cast<char>(w >> 8);
  t[14] = static_cast<char>(h & 0xFF), t[15] = static_cast<char>(h >> 8);
  t[16] = 8;
  t[17] = 0x20;  // top-left origin
  // pixels is not checked against w × h; the damaged cases use this to announce more than they
  // hold.
  return t + pixels;
}

// One well-formed file and the exact grey picture expected from it; name appears in the message
// when a case fails.
struct Good {
  const char* name;
  std::string bytes;
  int width, height;
  std::vector<std::uint8_t> pixels;
};

// The expected values follow the decoder's integer arithmetic. Level 5 of 15 gives 5 * 255 / 15 =
// 85, and the sample 0x8000 gives 32768 * 255 / 65535 = 127, rounded down. Pure red gives 77 * 255
// >> 8 = 76, pure green 149 and pure blue 28.
TEST(GreyImage, ReadsNetpbmAndWhatStbImageReads) {
  // Binary cases carry the s suffix because they may contain zero bytes, at which a plain literal
  // turned into a string would be cut off.
  const Good cases[] = {
      {"binary grey", "P5 2 2 255\n\x00\x10\x80\xFF"s, 2, 2, {0, 16, 128, 255}},
      {"comments in the header", "P5\n# made by hand\n2 1\n# depth\n255\n\x01\x02"s, 2, 1, {1, 2}},
      {"text grey", "P2\n3 1\n255\n0 128\n255\n", 3, 1, {0, 128, 255}},
      {"fifteen levels scaled", "P2 2 1 15 15 5", 2, 1, {255, 85}},
      {"sixteen-bit samples", "P5 2 1 65535\n\xFF\xFF\x80\x00"s, 2, 1, {255, 127}},
      {"binary colour", "P6 2 1 255\n\xFF\x00\x00\x00\xFF\x00"s, 2, 1, {76, 149}},
      {"text colour", "P3 1 1 255 0 0 255", 1, 1, {28}},
      {"a TGA through stb_image", tga(2, 1, "\x07\xF0"), 2, 1, {7, 240}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<GreyImage> image = DecodeGreyImage(c.bytes);
    // Must come before the comparisons, which reach into the image. It ends the whole test, so the
    // cases after a failed one do not run.
    ASSERT_TRUE(image.Ok()) << image.Err().Message();
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->pixels, c.pixels);
  }
}

// Each case must fail on the check it is meant for, so the reason is compared and not just the
// failure. Some sizes are chosen close to a limit: 2001 × 2000 is 4,002,000 pixels against
// 4,000,000, and the 300 × 300 TGA announces 90,000 pixels in 19 bytes, which allow 19 * 4096 =
// 77,824.
TEST(GreyImage, DamagedHeadersAreRefusedWithTheirReason) {
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"width past any number", "P5 5555555555 1\n255\n", "width too large"},
      {"header and nothing else", "P5 1000 1000 255\n", "PNM file too short"},
      {"one byte short", "P5 2 2 255\n\x01\x02\x03"s, "PNM file too short"},
      {"sixteen-bit samples count double", "P5 2 1 256\n\x01\x02"s, "PNM file too short"},
      {"text samples missing", "P2 100 100 255\n1 2 3", "PNM file too short"},
      {"text sample above the maximum", "P2 2 1 100 50 101", "above the maximum"},
      {"text sample not a number", "P2 2 1 100 50 x1", "damaged PNM samples"},
      {"over the limit", "P5 2001 2000 255\n", "image too large: 2001 × 2000 pixels (at most 4 megapixels"},
      {"no size", "P5 0 7 255\n", "size out of range"},
      {"no maximum", "P5 2 2\n", "no maximum value"},
      {"maximum value zero", "P5 1 1 0\n\x00"s, "maximum value out of range"},
      {"bitmap kind", "P4 8 1\n\xFF"s, "P4 is not read"},
      {"TGA announcing two gigapixels", tga(65535, 32767, ""), "image too large: 65535 × 32767"},
      {"TGA announcing more than its bytes can hold", tga(300, 300, "\x01"), "image too large for its file: 300 × 300"},
      {"PNG chunk longer than the file", "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00"
                                         "\x3a\x7e\x9b\x55\x6f\x00\x00\x00IDATx^c\x00"s,
       "a chunk runs past the end of the file"},
      {"not a picture", "no picture here\n", "cannot read the image"},
      {"a JPEG header", "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"s, "the tools read PNG, BMP, TGA, PGM and PPM files"},
      {"nothing", "", "cannot read the image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A limit below the default, so a header of a few megapixels is enough to pass it.
    const Result<GreyImage> image = DecodeGreyImage(c.bytes, 4'000'000);
    ASSERT_FALSE(image.Ok());
    EXPECT_NE(image.Err().Message().find(c.reason), std::string::npos) << image.Err().Message();
  }
}

// The regression set, and a real photograph beside it.
TEST(GreyImage, ReadsFilesAndRefusesTheDamagedOnes) {
  const std::filesystem::path data(PARIVEX_TESTDATA);
  const Result<GreyImage> photo = ReadGreyImage(data / "faces" / "f1_audrey.pgm");
  ASSERT_TRUE(photo.Ok()) << photo.Err().Message();
  EXPECT_EQ(photo->width, 320);
  EXPECT_EQ(photo->height, 240);
  // These go through ReadGreyImage with its default limit, so the TGA message speaks of 100
  // megapixels here and not of 4.
  const struct {
    const char* name;
    const char* reason;
  } damaged[] = {
      {"image-tga-header-only.tga", "image too large: 65535 × 32767 pixels (at most 100 megapixels"},
      {"image-pgm-huge-width.pgm", "width too large"},
      {"image-pgm-header-only.pgm", "PNM file too short"},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    const Result<GreyImage> image = ReadGreyImage(data / "damaged" / d.name);
    ASSERT_FALSE(image.Ok());
    EXPECT_NE(image.Err().Message().find(d.reason), std::string::npos) << image.Err().Message();
  }
  // A missing file must come back as an error; its wording is not checked.
  EXPECT_FALSE(ReadGreyImage(data / "no such picture.png").Ok());
  // One pixel whose 8 KB of data inflate to 8 MB: stb_image may not allocate past what a
  // picture of that size needs.
  const Result<GreyImage> bomb =
      ReadGreyImage(std::filesystem::path(PARIVEX_SOURCE_DIR) / "tests/fuzz/seeds/image/png-inflates-far-past-its-size.png");
  ASSERT_FALSE(bomb.Ok());
  // The word is stb_image's own failure reason, passed on by the reader. Looking for it proves
  // that the allocation limit stopped the decoding, and not some other damage in the file.
  EXPECT_NE(bomb.Err().Message().find("outofmem"), std::string::npos) << bomb.Err().Message();
}

}  // namespace
}  // namespace parivex
