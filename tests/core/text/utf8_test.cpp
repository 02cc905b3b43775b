/*
 * Runs a table of byte strings through the decoder, from plain ASCII to malformed sequences, and
 * compares the code points.
 */
#include "core/text/utf8.h"

#include <gtest/gtest.h>

namespace parivex {
namespace {

TEST(Utf8Test, DecodesWellFormedTextAndReplacesEachBadSequence) {
  struct Case {
    const char* name;
    std::string in;
    std::u32string out;
  };
  // A bad sequence gives one U+FFFD however many bytes it spans: the three surrogate bytes yield
  // one, and E2 80 before "z" yields one with the "z" kept.
  const Case cases[] = {
      {"ascii", "Ctrl+Maj", U"Ctrl+Maj"},
      {"accents, dash, apostrophe, ellipsis", "écran — Quelqu’un…", U"écran — Quelqu’un…"},
      {"four-byte", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"stray continuation", "a\x80z", U"a\uFFFDz"},
      {"cut short at the end", "a\xC3", U"a\uFFFD"},
      {"cut short before ascii", "\xE2\x80z", U"\uFFFDz"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
      {"invalid lead byte", "\xFF!", U"\uFFFD!"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace parivex
