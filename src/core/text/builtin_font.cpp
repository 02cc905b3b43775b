/*
 * Finds a character's built-in bitmap glyph by binary search, which relies on the table being
 * sorted by codepoint.
 */
#include "core/text/builtin_font.h"

#include <algorithm>

namespace parivex {

const BuiltinGlyph& FindBuiltinGlyph(char32_t c) {
  const auto glyphs = BuiltinGlyphs();
  auto lookup = [&](char32_t cp) -> const BuiltinGlyph* {
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), cp,
                               [](const BuiltinGlyph& g, char32_t v) { return g.codepoint < v; });
    return it != glyphs.end() && it->codepoint == cp ? &*it : nullptr;
  };
  if (const BuiltinGlyph* g = lookup(c)) return *g;
  // The table must hold '?', since this result is dereferenced unconditionally.
  return *lookup(U'?');
}

}  // namespace parivex
