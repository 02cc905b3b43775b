#include "core/settings/toml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parivex {
namespace {

struct FloatCase {
  double value;
  const char* text;
};

TEST(TomlFloat, ShortestFormAndLayout) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const FloatCase cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.0, "2.0"},
      {3.0, "3.0"},
      {0.42, "0.42"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},         // exponent -4: still plain
      {0.00001, "1e-05"},         // exponent -5: exponent form
      {0.000123, "0.000123"},
      {123456.7, "123456.7"},     // exponent 5: plain
      {999999.0, "999999.0"},
      {1e6, "1e+06"},             // exponent 6: exponent form
      {1234567.0, "1.234567e+06"},
      {-2.5e-7, "-2.5e-07"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTomlFloat(c.value), c.text) << c.text;
}

TEST(TomlFloat, ThirtyTwoBitValuesUseTheirOwnShortestDigits) {
  // Widened to 64 bits these would print as 0.03999999910593033 and 0.10000000149011612.
  EXPECT_EQ(FormatTomlFloat(0.04f), "0.04");
  EXPECT_EQ(FormatTomlFloat(0.1f), "0.1");
  EXPECT_EQ(FormatTomlFloat(16777216.0f), "1.6777216e+07");
  EXPECT_EQ(FormatTomlFloat(std::numeric_limits<float>::max()), "3.4028235e+38");
  EXPECT_EQ(FormatTomlFloat(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(TomlString, Escapes) {
  EXPECT_EQ(QuoteTomlString(""), R"("")");
  EXPECT_EQ(QuoteTomlString("say \"hi\" C:\\x"), R"("say \"hi\" C:\\x")");
  EXPECT_EQ(QuoteTomlString("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  EXPECT_EQ(QuoteTomlString(std::string("\x00\x01\x1f\x7f", 4)), R"("\u0000\u0001\u001f\u007f")");
  EXPECT_EQ(QuoteTomlString("préférences — ok"), "\"préférences — ok\"");
}

TEST(TomlWriter, OneLinePerKeyEndedByALineFeed) {
  TomlWriter w;
  w.Integer("a", -42);
  w.Boolean("b", false);
  w.Float("c", 1.0);
  w.Float("d", 0.5f);
  w.String("e", "x");
  EXPECT_EQ(w.Text(), "a = -42\nb = false\nc = 1.0\nd = 0.5\ne = \"x\"\n");
}

}  // namespace
}  // namespace parivex
