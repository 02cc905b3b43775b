// The parts of a TrueType (sfnt) file that the drawing code reads, located and checked once.
//
// stb_truetype reads a font without checking a single offset, and font files come from the
// disk. So CheckSfnt walks everything stb_truetype will later touch (table directory, head,
// hhea, hmtx, maxp, loca, every glyph's outline data and composite references, the cmap
// encoding records) and refuses a file that would make it read outside the bytes. Character
// mapping and kerning are read here, by code that checks each read, and never by stb_truetype.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace parivex {

struct SfntLayout {
  std::uint32_t fontStart = 0;  // the first face's offset (non-zero inside a collection)
  int unitsPerEm = 0;
  int numGlyphs = 0;
  std::uint32_t cmapStart = 0, cmapEnd = 0;  // the chosen Unicode subtable, bounded by its table
  std::uint32_t kernPairs = 0;               // first pair of the horizontal "kern" subtable
  std::uint32_t kernPairCount = 0;           // 0: no usable "kern" table
  // The GPOS pair-adjustment subtables of the "kern" feature, lookup by lookup.
  std::vector<std::vector<std::uint32_t>> gposLookups;
  std::uint32_t gposStart = 0, gposEnd = 0;
};

// Checks a whole font file; the layout on success.
Result<SfntLayout> CheckSfnt(std::string_view bytes);

// The glyph of a code point through the chosen cmap subtable; 0 (the missing glyph) when the
// font lacks it.
int LookupGlyph(std::string_view bytes, const SfntLayout& layout, char32_t codepoint);

// Kerning between two glyphs in font units: the "kern" table when the font has a usable one,
// else the GPOS pair adjustments of its "kern" feature.
int LookupKerning(std::string_view bytes, const SfntLayout& layout, int left, int right);

// Big-endian reads that never leave [begin, end): a read past it gives 0 and clears ok().
class SfntReader {
 public:
  SfntReader(std::string_view bytes, std::uint64_t begin, std::uint64_t end)
      : bytes_(bytes), begin_(begin), end_(std::min<std::uint64_t>(end, bytes.size())) {}

  bool Has(std::uint64_t offset, std::uint64_t size) const {
    return offset >= begin_ && offset <= end_ && size <= end_ - offset;
  }
  std::uint8_t U8(std::uint64_t offset) {
    if (!Has(offset, 1)) return fail();
    return static_cast<std::uint8_t>(bytes_[offset]);
  }
  std::uint16_t U16(std::uint64_t offset) {
    if (!Has(offset, 2)) return fail();
    return static_cast<std::uint16_t>(byte(offset) << 8 | byte(offset + 1));
  }
  std::int16_t S16(std::uint64_t offset) { return static_cast<std::int16_t>(U16(offset)); }
  std::uint32_t U32(std::uint64_t offset) {
    if (!Has(offset, 4)) return fail();
    return static_cast<std::uint32_t>(byte(offset)) << 24 | byte(offset + 1) << 16 |
           byte(offset + 2) << 8 | byte(offset + 3);
  }
  bool ok() const { return ok_; }

 private:
  std::uint32_t byte(std::uint64_t offset) const {
    return static_cast<unsigned char>(bytes_[offset]);
  }
  std::uint8_t fail() {
    ok_ = false;
    return 0;
  }

  std::string_view bytes_;
  std::uint64_t begin_, end_;
  bool ok_ = true;
};

}  // namespace parivex
