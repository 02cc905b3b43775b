// Font files come from the disk; a damaged one must be refused or drawn, never crash or read
// outside its bytes (this program runs under AddressSanitizer too).
#include <gtest/gtest.h>

#include <random>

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

}  // namespace
}  // namespace parivex
