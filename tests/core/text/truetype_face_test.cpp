#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/text/face.h"
#include "core/text/font_file.h"
#include "font_paths.h"

namespace parivex {
namespace {

using test_fonts::FontBytes;

std::shared_ptr<const FontFile> load(const std::string& path) {
  Result<std::shared_ptr<const FontFile>> font = FontFile::Parse(FontBytes(path));
  EXPECT_TRUE(font.Ok()) << path << ": " << font.Err().Message();
  return font ? *font : nullptr;
}

// Ink columns of a mask: [first, last] in picture coordinates.
std::pair<int, int> inkColumns(const TextMask& m) {
  int first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      if (m.coverage[static_cast<std::size_t>(y) * m.width + x] > 0) {
        first = std::min(first, m.left + x);
        last = std::max(last, m.left + x);
      }
    }
  }
  return {first, last};
}

class TrueTypeFaceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TrueTypeFaceTest, SizeIsPixelsToTheEmAndTheLineIsThreeQuartersOfIt) {
  auto file = load(GetParam());
  ASSERT_TRUE(file);
  const Face face = Face::TrueType(file, 28.08);
  EXPECT_FALSE(face.IsBuiltIn());
  EXPECT_DOUBLE_EQ(face.Size(), 28.08);
  EXPECT_DOUBLE_EQ(face.LineHeight(), 0.75 * 28.08);
  // The advance is the glyph advances in font units scaled to pixels, rounded down.
  const double scale = 28.08 / file->UnitsPerEm();
  const int m = file->GlyphIndex(U'M');
  EXPECT_EQ(face.Advance("MM"), static_cast<int>(std::floor(2 * file->AdvanceUnits(m) * scale)));
  // Sizes that are no size give the built-in face rather than an invisible one.
  EXPECT_TRUE(Face::TrueType(file, 0).IsBuiltIn());
  EXPECT_TRUE(Face::TrueType(file, std::nan("")).IsBuiltIn());
  EXPECT_TRUE(Face::TrueType(nullptr, 12).IsBuiltIn());
  // An absurd size draws nothing sensible but stays within bounds.
  const Face huge = Face::TrueType(file, 1e15);
  EXPECT_GT(huge.Advance("AV"), 0);
  (void)huge.DrawCentred("AV", 100, 100);
  EXPECT_TRUE(huge.Draw("AV", 0, 0).Empty());
}

TEST_P(TrueTypeFaceTest, KernedPairsAreNarrowerThanTheirGlyphsApart) {
  auto file = load(GetParam());
  ASSERT_TRUE(file);
  const int kern = file->KernUnits(file->GlyphIndex(U'A'), file->GlyphIndex(U'V'));
  EXPECT_LT(kern, 0);
  // At a size where the pair's kerning is several pixels, the pair loses them.
  const double size = 8.0 * file->UnitsPerEm() / -kern;
  const Face face = Face::TrueType(file, size);
  EXPECT_LE(face.Advance("AV"), face.Advance("A") + face.Advance("V") - 6) << size;
  EXPECT_LT(face.Advance("AVAVAV"), 3 * (face.Advance("A") + face.Advance("V")) - 20);
  // The drawn ink follows the kerned advances, not the plain ones.
  const auto [first, last] = inkColumns(face.Draw("AVAVAV", 0, 40));
  EXPECT_LT(last - first, 3 * (face.Advance("A") + face.Advance("V")));
  EXPECT_EQ(file->KernUnits(file->GlyphIndex(U'H'), file->GlyphIndex(U'H')), 0);
}

TEST_P(TrueTypeFaceTest, FrenchTextHasRealGlyphsAntialiased) {
  auto file = load(GetParam());
  ASSERT_TRUE(file);
  for (char32_t c : std::u32string(U"éèêàçôîûùÉÀ—’…")) {
    EXPECT_NE(file->GlyphIndex(c), 0) << static_cast<unsigned>(c);
  }
  const Face face = Face::TrueType(file, 15.12);
  const TextMask m = face.Draw("Quelqu'un observe votre écran — Ctrl+Maj+C pour ignorer", 0, 20);
  ASSERT_FALSE(m.Empty());
  bool partial = false, full = false;
  for (std::uint8_t v : m.coverage) partial |= v > 0 && v < 255, full |= v == 255;
  EXPECT_TRUE(partial);
  EXPECT_TRUE(full);
}

TEST_P(TrueTypeFaceTest, CentredTextSitsAroundItsCentre) {
  auto file = load(GetParam());
  ASSERT_TRUE(file);
  const Face face = Face::TrueType(file, 28.08);
  const std::string text = "REGARD INDISCRET";
  const double x = 1059.36, y = 766.044;
  EXPECT_DOUBLE_EQ(face.CentredPenX(text, x), x - face.Advance(text) / 2.0);
  EXPECT_DOUBLE_EQ(face.CentredBaseline(y), y + 0.5 * 0.75 * 28.08);
  const TextMask m = face.DrawCentred(text, x, y);
  const auto [first, last] = inkColumns(m);
  EXPECT_NEAR((first + last + 1) / 2.0, x, 3.0);
  // Capitals stand on the baseline: the ink ends there (within antialiasing).
  EXPECT_NEAR(m.top + m.height, face.CentredBaseline(y), 1.5);
  // Moving the centre by a fraction of a pixel moves the ink, not just its rounding.
  const TextMask shifted = face.DrawCentred(text, x + 0.5, y);
  EXPECT_NE(shifted.coverage, m.coverage);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TrueTypeFaceTest,
                         ::testing::Values(test_fonts::kDejaVuBold, test_fonts::kLiberationBold));

TEST(TrueTypeKerningTest, FontsWithoutAKernTableKernThroughGpos) {
  const std::string whole = FontBytes(test_fonts::kDejaVuBold);
  const std::string bytes = test_fonts::WithoutKernTable(whole);
  ASSERT_NE(bytes, whole);
  Result<std::shared_ptr<const FontFile>> file = FontFile::Parse(bytes);
  ASSERT_TRUE(file.Ok()) << file.Err().Message();
  const int kern = (*file)->KernUnits((*file)->GlyphIndex(U'A'), (*file)->GlyphIndex(U'V'));
  EXPECT_LT(kern, 0);
  const Face face = Face::TrueType(*file, 8.0 * (*file)->UnitsPerEm() / -kern);
  EXPECT_LE(face.Advance("AV"), face.Advance("A") + face.Advance("V") - 6);
}

TEST(TrueTypeGlyphTest, CharactersTheFontLacksUseItsMissingGlyphAndStillAdvance) {
  auto file = load(test_fonts::kLiberationBold);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GlyphIndex(U'\U0001F600'), 0);
  const Face face = Face::TrueType(file, 20);
  EXPECT_GT(face.Advance("\xF0\x9F\x98\x80"), 0);
  EXPECT_GT(face.Advance("a\xFF"), face.Advance("a"));  // a bad byte is one more character
}

}  // namespace
}  // namespace parivex
