#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/text/builtin_font.h"
#include "core/text/face.h"

namespace parivex {
namespace {

int inkPixels(const BuiltinGlyph& g) {
  int n = 0;
  for (std::uint8_t row : g.rows) n += __builtin_popcount(row);
  return n;
}

TEST(BuiltinFaceTest, FixedPitchOfSevenPixelsOnAThirteenPixelLine) {
  const Face face;
  EXPECT_TRUE(face.IsBuiltIn());
  EXPECT_EQ(face.LineHeight(), 13);
  EXPECT_EQ(face.Advance(""), 0);
  EXPECT_EQ(face.Advance("A"), 7);
  // Characters, not bytes: "é" and "—" are two and three bytes of UTF-8.
  EXPECT_EQ(face.Advance("écran — l’œil…"), 14 * 7);
}

TEST(BuiltinFaceTest, EveryCharacterOfTheProgramsTextsHasItsOwnGlyph) {
  const BuiltinGlyph& question = FindBuiltinGlyph(U'?');
  for (char32_t c : std::u32string(U"AZaz09+'’—…éèêëàâçôîïûùüÉÈÊÀÇÔ«»")) {
    const BuiltinGlyph& g = FindBuiltinGlyph(c);
    EXPECT_EQ(g.codepoint, c) << static_cast<unsigned>(c);
    EXPECT_GT(inkPixels(g), 0) << static_cast<unsigned>(c);
    EXPECT_NE(g.rows, question.rows) << static_cast<unsigned>(c);
  }
  EXPECT_EQ(inkPixels(FindBuiltinGlyph(U' ')), 0);
  EXPECT_EQ(FindBuiltinGlyph(U'\u4E2D').codepoint, U'?');  // absent: drawn as '?'
}

TEST(BuiltinFaceTest, TableIsSortedSoLookupsFindEveryGlyph) {
  const auto glyphs = BuiltinGlyphs();
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    EXPECT_LT(glyphs[i - 1].codepoint, glyphs[i].codepoint);
  }
}

TEST(BuiltinFaceTest, GlyphBitsLandWhereThePenIs) {
  const Face face;
  // 'A' of the 7x13 font: the apex is two pixels at columns 2 and 3 of row 2 of the cell;
  // the baseline (row 11) is below the last ink row.
  const TextMask m = face.Draw("A", 10, 20);
  EXPECT_EQ(m.left, 10);
  EXPECT_EQ(m.top, 20 - kBuiltinAscent);
  EXPECT_EQ(m.width, 7);
  EXPECT_EQ(m.height, 13);
  EXPECT_EQ(m.At(12, 11), 255);
  EXPECT_EQ(m.At(13, 11), 255);
  EXPECT_EQ(m.At(11, 11), 0);
  EXPECT_EQ(m.At(10, 16), 255);  // the cross bar's left end
  EXPECT_EQ(m.At(10, 20), 0);    // nothing on the baseline row itself
  int ink = 0;
  for (std::uint8_t v : m.coverage) ink += v != 0;
  EXPECT_EQ(ink, inkPixels(FindBuiltinGlyph(U'A')));
  const TextMask spaces = face.Draw("   ", 0, 0);
  EXPECT_TRUE(std::all_of(spaces.coverage.begin(), spaces.coverage.end(),
                          [](std::uint8_t v) { return v == 0; }));
  EXPECT_TRUE(face.Draw("", 5, 5).Empty());
}

TEST(BuiltinFaceTest, CentredTextHalvesItsAdvanceAndDropsHalfALine) {
  const Face face;
  struct Case {
    const char* text;
    double x, y;
    int left, top;
  };
  // Pen x = x − advance / 2; baseline = y + 6.5, rounded to the nearest pixel; top = baseline − 11.
  const Case cases[] = {
      {"AB", 100, 50, 93, 46},
      {"ABC", 100, 50, 90, 46},  // 89.5 rounds to 90
      {"A", 0.4, 0.0, -3, -4},   // -3.1 → -3; 6.5 → 7
      {"é", 20, 10.2, 17, 6},
  };
  for (const Case& c : cases) {
    const TextMask m = face.DrawCentred(c.text, c.x, c.y);
    EXPECT_EQ(m.left, c.left) << c.text;
    EXPECT_EQ(m.top, c.top) << c.text;
    EXPECT_EQ(m.width, face.Advance(c.text)) << c.text;
  }
  EXPECT_DOUBLE_EQ(face.CentredBaseline(100), 106.5);
  EXPECT_DOUBLE_EQ(face.CentredPenX("ABC", 100), 89.5);
}

TEST(BuiltinFaceTest, PensFarOutsideAnyPictureDrawNothing) {
  const Face face;
  EXPECT_TRUE(face.Draw("A", 1e300, 0).Empty());
  EXPECT_TRUE(face.Draw("A", 0, std::numeric_limits<double>::quiet_NaN()).Empty());
}

}  // namespace
}  // namespace parivex
