/*
 * Checks a font's bytes once, then answers glyph, metric, kerning and bitmap queries from them.
 * Parse runs CheckSfnt before stb_truetype sees the data; the resulting layout serves the
 * character and kerning lookups, while stb_truetype supplies advances, boxes and pixels. Render
 * takes its size from Box, so both agree on which glyphs are drawn.
 */
#include "core/text/font_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <stb/stb_truetype.h>

#include "core/text/sfnt.h"

namespace parivex {

struct FontFile::Impl {
  std::string bytes;  // never moves after init: stbtt keeps a pointer into it
  stbtt_fontinfo info{};
  SfntLayout layout;
};

FontFile::FontFile(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), unitsPerEm_(impl_->layout.unitsPerEm) {}

FontFile::~FontFile() = default;

Result<std::shared_ptr<const FontFile>> FontFile::Parse(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  // The bytes reach their final place before stb_truetype takes a pointer to them; moving the
  // unique_ptr later leaves the Impl where it is.
  impl->bytes = std::move(bytes);
  Result<SfntLayout> layout = CheckSfnt(impl->bytes);
  if (!layout) return layout.Err();
  impl->layout = std::move(layout).Value();
  const auto* data = reinterpret_cast<const unsigned char*>(impl->bytes.data());
  if (!stbtt_InitFont(&impl->info, data, static_cast<int>(impl->layout.fontStart))) {
    return Error("not a TrueType font");
  }
  return std::shared_ptr<const FontFile>(new FontFile(std::move(impl)));
}

int FontFile::GlyphIndex(char32_t codepoint) const {
  return LookupGlyph(impl_->bytes, impl_->layout, codepoint);
}

int FontFile::AdvanceUnits(int glyph) const {
  // An index outside the font falls back to glyph 0, the missing glyph.
  if (glyph < 0 || glyph >= impl_->layout.numGlyphs) glyph = 0;
  int advance = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance, nullptr);
  return advance;
}

int FontFile::KernUnits(int left, int right) const {
  return LookupKerning(impl_->bytes, impl_->layout, left, right);
}

PixelRect FontFile::Box(int glyph, double scale, double shiftX, double shiftY) const {
  if (glyph < 0 || glyph >= impl_->layout.numGlyphs) glyph = 0;
  // Past this size no glyph fits the bitmap bounds below, and stb_truetype's pixel
  // arithmetic (float to int) would overflow.
  if (!(scale > 0) || scale * unitsPerEm_ > 65536) return {};
  const auto s = static_cast<float>(scale);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(&impl_->info, glyph, s, s, static_cast<float>(shiftX), static_cast<float>(shiftY),
                                  &x0, &y0, &x1, &y1);
  // Widened first, since subtracting two extreme corners could overflow an int.
  const long long w = static_cast<long long>(x1) - x0;
  const long long h = static_cast<long long>(y1) - y0;
  // A damaged glyph box may claim to be enormous; no real glyph covers millions of pixels,
  // nor spans many ems.
  constexpr long long kMaxSide = 8192, kMaxArea = 1 << 24;
  // kMaxEmSpan ems in pixels, plus 2 pixels of slack: at 20 pixels to the em, 16 × 20 + 2 = 322.
  const double maxSpan = kMaxEmSpan * scale * unitsPerEm_ + 2;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxArea ||
      static_cast<double>(w) > maxSpan || static_cast<double>(h) > maxSpan) {
    return {};
  }
  return {x0, y0, static_cast<int>(w), static_cast<int>(h)};
}

FontFile::GlyphBitmap FontFile::Render(int glyph, double scale, double shiftX, double shiftY) const {
  GlyphBitmap out;
  const PixelRect box = Box(glyph, scale, shiftX, shiftY);
  if (box.width <= 0 || box.height <= 0) return out;
  // Box corrects only its own copy of the index, so the fallback is repeated here.
  if (glyph < 0 || glyph >= impl_->layout.numGlyphs) glyph = 0;
  const auto s = static_cast<float>(scale);
  out.left = box.left, out.top = box.top, out.width = box.width, out.height = box.height;
  const auto size = static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height);
  out.pixels = std::make_unique<std::uint8_t[]>(size);
  std::memset(out.pixels.get(), 0, size);
  // The second width is the row stride: rows are packed without padding, as Face's mask assembly
  // reads them. Scale and shifts must match those given to Box, or the ink would not fit the
  // buffer's bounds.
  stbtt_MakeGlyphBitmapSubpixel(&impl_->info, out.pixels.get(), out.width, out.height, out.width, s, s,
                                static_cast<float>(shiftX), static_cast<float>(shiftY), glyph);
  return out;
}

}  // namespace parivex
