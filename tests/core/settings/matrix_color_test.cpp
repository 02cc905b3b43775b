#include <gtest/gtest.h>

#include "core/settings/config.h"

namespace parivex {
namespace {

struct ColorCase {
  const char* hex;
  std::array<std::uint8_t, 4> rgba;
};

TEST(MatrixColor, ReadsLikePercent02x) {
  const ColorCase cases[] = {
      {"#FF8000", {255, 128, 0, 255}},
      {"00ff00", {0, 255, 0, 255}},
      {"#aBcDeF", {0xab, 0xcd, 0xef, 255}},
      {"", {0, 0, 0, 255}},
      {"#F80", {248, 0, 0, 255}},           // "F8", then "0", then nothing
      {"#12345", {0x12, 0x34, 0x05, 255}},
      {"red", {0, 0, 0, 255}},
      {"#12zz56", {0x12, 0, 0, 255}},       // the first unreadable number stops the reading
      {"##123456", {0, 0, 0, 255}},         // only one '#' is dropped
      {"#1234567890", {0x12, 0x34, 0x56, 255}},
      {"#", {0, 0, 0, 255}},
      // Blanks before a number are skipped and do not count as one of its two digits.
      {"#12 34 56", {18, 52, 86, 255}},
      {"# FF8000", {255, 128, 0, 255}},
      {"#\t1\n 2  3", {1, 2, 3, 255}},
      {"#1 2", {1, 2, 0, 255}},             // a blank ends a number of one digit
      {"#12 zz", {0x12, 0, 0, 255}},
      {"   ", {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    Config config;
    config.MatrixColorHex = c.hex;
    EXPECT_EQ(config.MatrixColorRGBA(), c.rgba) << '"' << c.hex << '"';
  }
}

}  // namespace
}  // namespace parivex
