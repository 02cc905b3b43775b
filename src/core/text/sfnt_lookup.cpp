// Character mapping and kerning, read with a check on every offset: these are the font
// structures with the most indirection, so they are never handed to stb_truetype.
#include <bit>

#include "core/text/sfnt.h"

namespace parivex {
namespace {

// Finds the one segment that may hold c, then gets the glyph by a delta or through the array
// behind the range offsets. A failed read ends the search early, and LookupGlyph then discards the
// result.
int cmapFormat4(SfntReader& r, std::uint64_t t, char32_t c) {
  if (c > 0xFFFF) return 0;
  const std::uint32_t segments = r.U16(t + 6) / 2;
  // The extra 2 skips a padding word between the end codes and the start codes.
  const std::uint64_t ends = t + 14, starts = ends + 2ull * segments + 2;
  const std::uint64_t deltas = starts + 2ull * segments, ranges = deltas + 2ull * segments;
  // The first segment whose end is at or after c (ends are sorted).
  std::uint32_t lo = 0, hi = segments;
  while (lo < hi && r.ok()) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (r.U16(ends + 2ull * mid) < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= segments) return 0;
  const std::uint16_t start = r.U16(starts + 2ull * lo);
  if (c < start) return 0;
  const std::uint16_t delta = r.U16(deltas + 2ull * lo);
  const std::uint16_t rangeOffset = r.U16(ranges + 2ull * lo);
  // The sum wraps at 16 bits, so a large delta can lower a code: c = 65 with delta 65476 makes
  // 65541, which becomes glyph 5.
  if (rangeOffset == 0) return static_cast<std::uint16_t>(c + delta);
  // The offset counts from its own slot in the ranges array, not from the start of the subtable.
  const std::uint16_t g = r.U16(ranges + 2ull * lo + rangeOffset + 2ull * (c - start));
  // A zero entry means the missing glyph, so the delta must not turn it into another one.
  return g == 0 ? 0 : static_cast<std::uint16_t>(g + delta);
}

int cmapFormat12(SfntReader& r, std::uint64_t t, char32_t c, bool format13) {
  const std::uint32_t groups = r.U32(t + 12);
  // 64-bit bounds keep 12 * mid from overflowing, as the group count can be any 32-bit value.
  std::uint64_t lo = 0, hi = groups;
  while (lo < hi && r.ok()) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::uint64_t g = t + 16 + 12 * mid;
    if (c < r.U32(g)) {
      hi = mid;
    } else if (c > r.U32(g + 4)) {
      lo = mid + 1;
    } else {
      const std::uint64_t glyph = r.U32(g + 8);
      // In a group from 0x1F600 with glyph 900, 0x1F602 gives 902 in format 12, but 900 in format
      // 13, where the whole group shares one glyph.
      return static_cast<int>(format13 ? glyph : glyph + (c - r.U32(g)));
    }
  }
  return 0;
}

// The index of `glyph` in a coverage table, or -1.
long coverageIndex(SfntReader& r, std::uint64_t t, int glyph) {
  const std::uint16_t format = r.U16(t);
  const std::uint16_t count = r.U16(t + 2);
  std::uint32_t lo = 0, hi = count;
  while (lo < hi && r.ok()) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (format == 1) {
      const int g = r.U16(t + 4 + 2ull * mid);
      if (g == glyph) return mid;
      if (g < glyph) lo = mid + 1; else hi = mid;
    } else if (format == 2) {
      const std::uint64_t rec = t + 4 + 6ull * mid;
      const int first = r.U16(rec), last = r.U16(rec + 2);
      if (glyph < first) {
        hi = mid;
      } else if (glyph > last) {
        lo = mid + 1;
      } else {
        // A range of glyphs 10 to 20 whose first index is 5 puts glyph 12 at index 7.
        return r.U16(rec + 4) + (glyph - first);
      }
    } else {
      return -1;
    }
  }
  return -1;
}

// A glyph that the table does not list belongs to class 0, which is a real class with its own row
// and column in the pair matrix.
int classOf(SfntReader& r, std::uint64_t t, int glyph) {
  const std::uint16_t format = r.U16(t);
  if (format == 1) {
    const int first = r.U16(t + 2), count = r.U16(t + 4);
    if (glyph < first || glyph >= first + count) return 0;
    return r.U16(t + 6 + 2ull * (glyph - first));
  }
  if (format != 2) return 0;
  std::uint32_t lo = 0, hi = r.U16(t + 2);
  while (lo < hi && r.ok()) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    const std::uint64_t rec = t + 4 + 6ull * mid;
    if (glyph < r.U16(rec)) {
      hi = mid;
    } else if (glyph > r.U16(rec + 2)) {
      lo = mid + 1;
    } else {
      return r.U16(rec + 4);
    }
  }
  return 0;
}

// The first glyph's x advance adjustment of one pair-adjustment subtable, if it has the pair.
bool pairAdjustment(SfntReader& r, std::uint64_t t, int left, int right, int& value) {
  const std::uint16_t format = r.U16(t);
  const long covered = coverageIndex(r, t + r.U16(t + 2), left);
  if (covered < 0) return false;
  const std::uint16_t format1 = r.U16(t + 4), format2 = r.U16(t + 6);
  // Each set bit of a value format stands for one 16-bit field. Format 5 has two fields, so 4
  // bytes, and its x advance lies 2 bytes in, after the field of bit 0.
  const std::uint64_t size1 = 2ull * std::popcount(format1), size2 = 2ull * std::popcount(format2);
  const std::uint64_t xAdvance = 2ull * std::popcount(static_cast<unsigned>(format1 & 3));
  const bool hasAdvance = (format1 & 4) != 0;
  if (format == 1) {
    if (covered >= r.U16(t + 8)) return false;
    const std::uint64_t set = t + r.U16(t + 10 + 2ull * covered);
    const std::uint64_t record = 2 + size1 + size2;
    std::uint32_t lo = 0, hi = r.U16(set);
    while (lo < hi && r.ok()) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      const std::uint64_t rec = set + 2 + record * mid;
      const int second = r.U16(rec);
      if (second == right) {
        // A pair listed without an advance still counts as found with 0, so LookupKerning tries no
        // later subtable of that lookup.
        value = hasAdvance ? r.S16(rec + 2 + xAdvance) : 0;
        return r.ok();
      }
      if (second < right) lo = mid + 1; else hi = mid;
    }
    return false;
  }
  if (format == 2) {
    const int class1 = classOf(r, t + r.U16(t + 8), left);
    const int class2 = classOf(r, t + r.U16(t + 10), right);
    const std::uint16_t count1 = r.U16(t + 12), count2 = r.U16(t + 14);
    if (class1 >= count1 || class2 >= count2) return false;
    // Rows are first classes, columns second classes: class 2 and class 3 with five columns select
    // record 2 * 5 + 3 = 13.
    const std::uint64_t rec = t + 16 + (static_cast<std::uint64_t>(class1) * count2 + class2) *
                                          (size1 + size2);
    value = hasAdvance ? r.S16(rec + xAdvance) : 0;
    return r.ok();
  }
  return false;
}

}  // namespace

int LookupGlyph(std::string_view bytes, const SfntLayout& layout, char32_t c) {
  SfntReader r(bytes, layout.cmapStart, layout.cmapEnd);
  const std::uint64_t t = layout.cmapStart;
  int glyph = 0;
  switch (r.U16(t)) {
    case 0:
      glyph = c < 256 ? r.U8(t + 6 + c) : 0;
      break;
    case 4:
      glyph = cmapFormat4(r, t, c);
      break;
    case 6: {
      const std::uint32_t first = r.U16(t + 6), count = r.U16(t + 8);
      glyph = c >= first && c - first < count ? r.U16(t + 10 + 2ull * (c - first)) : 0;
      break;
    }
    case 12:
    case 13:
      glyph = cmapFormat12(r, t, c, r.U16(t) == 13);
      break;
    default:
      break;
  }
  // Failed reads return 0 and could still add up to a plausible glyph, so one check here covers
  // every format. The range test keeps callers within the font's glyph count.
  if (!r.ok() || glyph < 0 || glyph >= layout.numGlyphs) return 0;
  return glyph;
}

int LookupKerning(std::string_view bytes, const SfntLayout& layout, int left, int right) {
  if (left < 0 || right < 0 || left > 0xFFFF || right > 0xFFFF) return 0;
  if (layout.kernPairCount > 0) {
    SfntReader r(bytes, layout.kernPairs, layout.kernPairs + 6ull * layout.kernPairCount);
    // Pairs are sorted by both glyphs read as one big-endian number, so left 36 and right 57
    // search for 0x00240039.
    const std::uint32_t key = static_cast<std::uint32_t>(left) << 16 | right;
    std::uint32_t lo = 0, hi = layout.kernPairCount;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      const std::uint64_t rec = layout.kernPairs + 6ull * mid;
      const std::uint32_t k = r.U32(rec);
      if (k == key) return r.S16(rec + 4);
      if (k < key) lo = mid + 1; else hi = mid;
    }
    // A usable "kern" table decides alone: a pair it lacks gets 0, without a look at GPOS.
    return 0;
  }
  int total = 0;
  // Within a lookup the first subtable that has the pair applies; lookups add up.
  for (const std::vector<std::uint32_t>& lookup : layout.gposLookups) {
    for (std::uint32_t t : lookup) {
      // A new reader for each subtable, because ok() stays false after a bad read and would spoil
      // the subtables that follow.
      SfntReader r(bytes, layout.gposStart, layout.gposEnd);
      int value = 0;
      if (pairAdjustment(r, t, left, right, value)) {
        total += value;
        break;
      }
    }
  }
  return total;
}

}  // namespace parivex
