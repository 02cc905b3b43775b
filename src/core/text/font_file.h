// A TrueType font file, read and checked once, then shared read-only by every Face that uses
// it. Font files come from the disk and may be damaged: Parse checks every table, glyph and
// kerning structure the drawing code reads, so that a file that passes can be drawn from
// without reading outside its bytes; a file that does not pass is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/error.h"
#include "core/text/text_mask.h"

namespace parivex {

class FontFile {
 public:
  // The first face of a TrueType (.ttf) or collection (.ttc) file. Outlines must be TrueType
  // ("glyf"); CFF-flavoured OpenType is refused.
  static Result<std::shared_ptr<const FontFile>> Parse(std::string bytes);

  ~FontFile();
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  int UnitsPerEm() const { return unitsPerEm_; }
  int GlyphIndex(char32_t codepoint) const;  // 0 (the missing glyph) when absent
  int AdvanceUnits(int glyph) const;
  // Extra advance between two glyphs in font units, from the "kern" table when the font has a
  // usable one, else from the GPOS pair adjustments; 0 when neither has the pair.
  int KernUnits(int left, int right) const;

  // The glyph's coverage at `scale` (pixels per font unit) with the pen at the fractional
  // offset (shiftX, shiftY) of the pixel grid; the box is relative to the pen's pixel and
  // baseline. A glyph that is not drawn has no pixels: an empty outline, a scale that is no
  // scale, or a box more than kMaxEmSpan ems across (a damaged glyph, or a font whose em does
  // not fit its outlines, which would make every letter a wall of ink).
  struct GlyphBitmap {
    int left = 0, top = 0, width = 0, height = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
  };
  GlyphBitmap Render(int glyph, double scale, double shiftX, double shiftY) const;
  // The box Render would fill, without rendering; empty when Render would draw nothing.
  PixelRect Box(int glyph, double scale, double shiftX, double shiftY) const;

  static constexpr int kMaxEmSpan = 16;

 private:
  struct Impl;
  explicit FontFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int unitsPerEm_ = 0;
};

}  // namespace parivex
