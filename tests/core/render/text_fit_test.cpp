/*
 * Checks how FitText fits a text into a given width: it keeps the size while one line fits,
 * shrinks it towards kReadableFloorPx, then breaks it into lines, and goes under the floor only
 * when breaking is not enough. Most rooms are fractions of a width measured with Face::Advance on
 * the font in use, not fixed pixel numbers. The fixture's tests need a font from the machine and
 * are skipped without it, while the built-in face needs none. After breaking, joined() rebuilds
 * the text to show that no word was lost.
 */
#include "core/render/text_fit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/font_paths.h"
#include "core/text/font_search.h"

namespace parivex {
namespace {

constexpr std::string_view kHint = "Quelqu'un observe votre écran — Ctrl+Maj+C pour ignorer";
constexpr std::string_view kTitle = "A L E R T E   I N T R U S I O N";

// The separator goes in only once s holds text, so the result can be compared directly with the
// unbroken text.
std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
  std::string s;
  for (const std::string& line : lines) {
    if (!s.empty()) s.append(separator);
    s += line;
  }
  return s;
}

class TextFit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<Face> found = FontSearch({test_fonts::kLiberationBold}, cache_).Find(20);
    // A skip in SetUp also keeps the test body from running, so no test measures with an unset
    // font_.
    if (!found) GTEST_SKIP() << test_fonts::kLiberationBold << " is missing (fonts-liberation)";
    font_ = *found;
  }
  Face at(double size) const { return font_.Resized(size); }

  FontCache cache_;
  Face font_;
};

TEST_F(TextFit, KeepsTheSizeWhileItFitsThenShrinksThenBreaksAtTheFloor) {
  const Face at20 = at(20);
  const int wide = at20.Advance(kHint);
  struct Case {
    const char* name;
    double size, room;
    bool sameSize;   // the face comes back as it was given
    bool oneLine;
    double minSize;  // no line is set smaller than this
  };
  // Width follows size roughly in proportion: half the room asks for about size 10, still one
  // line, but 0.3 of it asks for about 6, so lines are broken instead. At size 8 the text takes
  // about 0.4 of wide, too much for 0.3.
  const Case cases[] = {
      {"room to spare", 20, wide + 50.0, true, true, 20},
      {"exactly its width", 20, static_cast<double>(wide), true, true, 20},
      {"a little too wide: a little smaller", 20, wide - 30.0, false, true, 15},
      {"half the room: half the size", 20, 0.5 * wide, false, true, kReadableFloorPx},
      {"narrower than the floor allows: lines at the floor", 20, 0.3 * wide, false, false, kReadableFloorPx},
      {"already under the floor: never smaller, only broken", 8, 0.3 * wide, true, false, 8},
  };
  for (const Case& c : cases) {
    const FittedText f = FitText(kHint, at(c.size), c.room, " ");
    EXPECT_EQ(f.face.Size() == c.size, c.sameSize) << c.name << ": size " << f.face.Size();
    EXPECT_EQ(f.lines.size() == 1, c.oneLine) << c.name << ": " << f.lines.size() << " lines";
    EXPECT_GE(f.face.Size(), c.minSize) << c.name;
    EXPECT_LE(f.face.Size(), c.size) << c.name << ": text never grows";
    for (const std::string& line : f.lines) EXPECT_LE(f.face.Advance(line), c.room) << c.name << ": " << line;
    EXPECT_EQ(joined(f.lines, " "), kHint) << c.name << ": every word kept, in order";
  }
}

TEST_F(TextFit, BrokenLinesAreEvenAndNoneStartsWithTheDash) {
  const Face floor = at(kReadableFloorPx);
  const FittedText f = FitText(kHint, at(14), 0.6 * floor.Advance(kHint), " ");
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.face.Size(), kReadableFloorPx);
  // rfind with position 0 tests only the start of the line; a result of 0 means the line starts
  // with the dash.
  for (const std::string& line : f.lines) EXPECT_NE(line.rfind("—", 0), 0u) << line;
  EXPECT_EQ(f.lines[0], "Quelqu'un observe votre écran —") << "broken after the dash, between the two parts";
  // Greedy breaking would fill the first line and leave a short second one.
  const int a = f.face.Advance(f.lines[0]), b = f.face.Advance(f.lines[1]);
  // Widths of 100 and 70 pass (30 < 35); 100 and 60 do not.
  EXPECT_LT(std::abs(a - b), 0.35 * std::max(a, b)) << f.lines[0] << " | " << f.lines[1];
}

TEST_F(TextFit, ALetterSpacedTitleBreaksOnlyBetweenItsWords) {
  // With three spaces as separator, the single spaces between letters are not break points.
  const FittedText f = FitText(kTitle, at(kReadableFloorPx), 0.7 * at(kReadableFloorPx).Advance(kTitle), "   ");
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[0], "A L E R T E");
  EXPECT_EQ(f.lines[1], "I N T R U S I O N");
}

TEST_F(TextFit, AWordWiderThanTheRoomAtTheFloorGoesSmallerRatherThanOut) {
  // No break falls inside a word, so only a size under the floor can fit this one.
  const double room = 0.8 * at(kReadableFloorPx).Advance("Ctrl+Maj+C");
  const FittedText f = FitText(kHint, at(14), room, " ");
  EXPECT_LT(f.face.Size(), kReadableFloorPx);
  for (const std::string& line : f.lines) EXPECT_LE(f.face.Advance(line), room) << line;
  EXPECT_EQ(joined(f.lines, " "), kHint);
}

TEST_F(TextFit, NoRoomAtAllEndsWithoutLosingTheText) {
  // No width is checked here, since no size could fit these rooms.
  for (double room : {0.0, -10.0, 0.5}) {
    const FittedText f = FitText(kHint, at(14), room, " ");
    EXPECT_EQ(joined(f.lines, " "), kHint) << room;
    EXPECT_GT(f.face.Size(), 0) << room;
  }
}

TEST(TextFitBuiltIn, TheBuiltInFaceKeepsItsSizeAndIsOnlyBroken) {
  const Face builtIn = Face::BuiltIn();
  const FittedText f = FitText(kHint, builtIn, 200, " ");
  EXPECT_TRUE(f.face.IsBuiltIn());
  EXPECT_GT(f.lines.size(), 1u);
  for (const std::string& line : f.lines) EXPECT_LE(builtIn.Advance(line), 200) << line;
  EXPECT_EQ(joined(f.lines, " "), kHint);
}

}  // namespace
}  // namespace parivex
