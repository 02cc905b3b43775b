// Font files come from the disk; a damaged one must be refused or drawn, never crash or read
// outside its bytes (this program runs under AddressSanitizer too).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>

#include "core/text/face.h"
#include "core/text/font_file.h"
#include "font_paths.h"

namespace parivex {
namespace {

using test_fonts::FontBytes;

// Everything a picture does with a face.
void useFully(const std::shared_ptr<const FontFile>& file) {
  const Face face = Face::TrueType(file, 24);
  const char* texts[] = {"A L E R T E   I N T R U S I O N", "REGARD INDISCRET",
                         "Quelqu'un observe votre écran — Ctrl+Maj+C pour ignorer", "AVAWToLY…’"};
  for (const char* t : texts) {
    (void)face.Advance(t);
    (void)face.DrawCentred(t, 100, 100);
  }
}

TEST(DamagedFontTest, RandomBytesAndShortFilesAreRefused) {
  std::mt19937 random(7);
  for (std::size_t size : {0, 1, 4, 12, 100, 4096, 70000}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    EXPECT_FALSE(FontFile::Parse(bytes).Ok()) << size;
  }
  // A plausible header over nothing.
  EXPECT_FALSE(FontFile::Parse(std::string("\0\1\0\0\0\x10\0\0\0\0\0\0", 12)).Ok());
  EXPECT_FALSE(FontFile::Parse(std::string("ttcf\0\1\0\0\0\0\0\1\xFF\xFF\xFF\xF0", 16)).Ok());
}

TEST(DamagedFontTest, TruncatedFontsAreRefused) {
  for (const std::string& path : {test_fonts::kDejaVuBold, test_fonts::kLiberationBold}) {
    const std::string whole = FontBytes(path);
    ASSERT_FALSE(whole.empty()) << path;
    for (double part : {0.001, 0.01, 0.1, 0.5, 0.9, 0.999}) {
      const auto cut = static_cast<std::size_t>(static_cast<double>(whole.size()) * part);
      EXPECT_FALSE(FontFile::Parse(whole.substr(0, cut)).Ok()) << path << " cut at " << cut;
    }
  }
}

// A minimal TrueType file whose glyphs 1..n-1 are composites in one chain above the simple
// glyph 0, and whose "A" maps to the top of the chain. Listed bottom-up, glyph k uses k - 1;
// listed top-down, glyph k uses k + 1 (glyph 1 is then the top). Glyph 0 is a triangle of
// `side` units; the font's own bounding box is left at zero.
std::string compositeChainFont(int glyphs, bool bottomUp, unsigned unitsPerEm = 1024, unsigned side = 100) {
  auto u16 = [](std::string& out, unsigned v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  auto u32 = [&](std::string& out, std::uint32_t v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
  };
  // Glyph 0: a triangle, one contour of three on-curve points with 16-bit coordinates.
  std::string glyf;
  std::string loca;
  u32(loca, 0);
  u16(glyf, 1);
  for (unsigned v : {0u, 0u, side, side}) u16(glyf, v);
  u16(glyf, 2);                   // last point of the contour
  u16(glyf, 0);                   // no instructions
  glyf += std::string(3, '\x01');  // on curve
  for (unsigned v : {0u, side, 0x10000u - side, 0u, 0u, side}) u16(glyf, v);
  glyf += '\0';                   // even length
  u32(loca, static_cast<std::uint32_t>(glyf.size()));
  for (int g = 1; g < glyphs; ++g) {
    const int part = bottomUp ? g - 1 : (g + 1 < glyphs ? g + 1 : 0);
    u16(glyf, 0xFFFF);  // -1 contours: a composite
    for (unsigned v : {0u, 0u, side, side}) u16(glyf, v);
    u16(glyf, 0x0003);  // 16-bit x/y offsets, no further part
    u16(glyf, static_cast<unsigned>(part));
    u16(glyf, 0);
    u16(glyf, 0);
    u32(loca, static_cast<std::uint32_t>(glyf.size()));
  }
  std::string head(54, '\0');
  head[18] = static_cast<char>(unitsPerEm >> 8);
  head[19] = static_cast<char>(unitsPerEm & 0xFF);
  head[51] = 0x01;  // 32-bit glyph locations
  std::string hhea(36, '\0');
  hhea[35] = 0x01;  // one long metric
  std::string hmtx;
  u16(hmtx, 600);
  u16(hmtx, 0);
  for (int g = 1; g < glyphs; ++g) u16(hmtx, 0);
  std::string maxp;
  u32(maxp, 0x00005000);
  u16(maxp, static_cast<unsigned>(glyphs));
  std::string cmap;  // one Windows full-range subtable of format 12: "A" to the chain's top
  u16(cmap, 0);
  u16(cmap, 1);
  u16(cmap, 3);
  u16(cmap, 10);
  u32(cmap, 12);
  u16(cmap, 12);
  u16(cmap, 0);
  u32(cmap, 28);
  u32(cmap, 0);
  u32(cmap, 1);
  u32(cmap, 'A');
  u32(cmap, 'A');
  u32(cmap, static_cast<std::uint32_t>(bottomUp ? glyphs - 1 : 1));

  const std::pair<const char*, const std::string*> tables[] = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
  std::string out;
  u32(out, 0x00010000);
  u16(out, 7);
  u16(out, 0);
  u16(out, 0);
  u16(out, 0);
  std::uint32_t offset = 12 + 16 * 7;
  for (const auto& [tag, bytes] : tables) {
    out += tag;
    u32(out, 0);
    u32(out, offset);
    u32(out, static_cast<std::uint32_t>(bytes->size()));
    offset += static_cast<std::uint32_t>((bytes->size() + 3) / 4 * 4);
  }
  for (const auto& [tag, bytes] : tables) {
    out += *bytes;
    out.append((4 - bytes->size() % 4) % 4, '\0');
  }
  return out;
}

// Drawing a composite recurses once per level, so a long chain must be refused however its
// glyphs are ordered in the file; a short one draws.
TEST(DamagedFontTest, DeepCompositeChainsAreRefusedInEitherOrder) {
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    Result<std::shared_ptr<const FontFile>> shallow = FontFile::Parse(compositeChainFont(4, bottomUp));
    ASSERT_TRUE(shallow.Ok()) << shallow.Err().Message();
    EXPECT_GT(Face::TrueType(*shallow, 24).Draw("A", 0, 20).width, 0);
    EXPECT_FALSE(FontFile::Parse(compositeChainFont(40, bottomUp)).Ok());
  }
}

// Flipped bytes anywhere in a real font: every file that still parses must draw safely. The
// damage lands in glyph outlines, character maps, kerning, metrics and the directory alike;
// the second font kerns through GPOS, whose offsets are the most tangled.
class FlippedBytesTest : public ::testing::TestWithParam<bool> {};

TEST_P(FlippedBytesTest, FontsThatStillParseDrawSafely) {
  std::string whole = FontBytes(test_fonts::kLiberationBold);
  ASSERT_FALSE(whole.empty());
  if (GetParam()) whole = test_fonts::WithoutKernTable(whole);
  std::mt19937 random(2024);
  int parsed = 0;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = whole;
    const int flips = 1 + static_cast<int>(random() % 64);
    for (int i = 0; i < flips; ++i) {
      // Half the damage goes to the first kilobytes, where the directory and small tables are.
      const std::size_t at = (i % 2) ? random() % bytes.size() : random() % 4096;
      bytes[at] = static_cast<char>(random());
    }
    Result<std::shared_ptr<const FontFile>> file = FontFile::Parse(bytes);
    if (!file) continue;
    ++parsed;
    useFully(*file);
  }
  EXPECT_GT(parsed, 0);  // the damage must reach the drawing code, not only the checks
}

INSTANTIATE_TEST_SUITE_P(KernTableOrGpos, FlippedBytesTest, ::testing::Bool());

// The regression set: fonts that once read outside a buffer, overflowed a 16-bit coordinate
// or made a title tens of thousands of pixels wide. Each is refused with its reason.
TEST(DamagedFontTest, DamagedFilesAreRefused) {
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"font-offcurve-single-point.ttf", "one off-curve point"},
      {"font-composite-short-overflow.ttf", "16-bit coordinate range"},
      {"font-slow-upem16.ttf", "far larger than their em"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = FontBytes(std::string(PARIVEX_TESTDATA) + "/damaged/" + c.file);
    ASSERT_FALSE(bytes.empty());
    const Result<std::shared_ptr<const FontFile>> file = FontFile::Parse(bytes);
    ASSERT_FALSE(file.Ok());
    EXPECT_NE(file.Err().Message().find(c.reason), std::string::npos) << file.Err().Message();
  }
}

// A font that hides its oversized outlines behind a bounding box of zero passes the check,
// but none of its glyphs is drawn: each would be a wall of ink 25 ems across.
TEST(DamagedFontTest, GlyphsManyEmsAcrossAreNotDrawn) {
  const Result<std::shared_ptr<const FontFile>> normal = FontFile::Parse(compositeChainFont(2, true, 1024, 400));
  const Result<std::shared_ptr<const FontFile>> tiny = FontFile::Parse(compositeChainFont(2, true, 16, 400));
  ASSERT_TRUE(normal.Ok()) << normal.Err().Message();
  ASSERT_TRUE(tiny.Ok()) << tiny.Err().Message();
  EXPECT_GT(Face::TrueType(*normal, 24).Draw("A", 0, 20).width, 0);
  EXPECT_TRUE(Face::TrueType(*tiny, 24).Draw("A", 0, 20).Empty());
}

// Text far wider than the canvas: only the part on the canvas is made, the same pixels as
// the whole text's there.
TEST(DamagedFontTest, TextIsCutToTheCanvas) {
  const Result<std::shared_ptr<const FontFile>> file = FontFile::Parse(FontBytes(test_fonts::kDejaVuBold));
  ASSERT_TRUE(file.Ok());
  const Face face = Face::TrueType(*file, 400);
  const char* text = "REGARD INDISCRET";
  const PixelRect canvas{0, 0, 640, 360};
  const TextMask whole = face.DrawCentred(text, 320, 180);
  const TextMask cut = face.DrawCentred(text, 320, 180, canvas);
  ASSERT_GT(whole.width, 2 * canvas.width);
  EXPECT_GE(cut.left, 0);
  EXPECT_GE(cut.top, 0);
  EXPECT_LE(cut.left + cut.width, canvas.width);
  EXPECT_LE(cut.top + cut.height, canvas.height);
  for (int y = 0; y < canvas.height; y += 7) {
    for (int x = 0; x < canvas.width; x += 5) ASSERT_EQ(cut.At(x, y), whole.At(x, y)) << x << "," << y;
  }
  EXPECT_TRUE(face.DrawCentred(text, 320, 5000, canvas).Empty());  // wholly below the canvas
}

}  // namespace
}  // namespace parivex
