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
  if (glyph < 0 || glyph >= impl_->layout.numGlyphs) glyph = 0;
  int advance = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance, nullptr);
  return advance;
}

int FontFile::KernUnits(int left, int right) const {
  return LookupKerning(impl_->bytes, impl_->layout, left, right);
}

FontFile::GlyphBitmap FontFile::Render(int glyph, double scale, double shiftX,
                                       double shiftY) const {
  GlyphBitmap out;
  if (glyph < 0 || glyph >= impl_->layout.numGlyphs) glyph = 0;
  // Past this size no glyph fits the bitmap bounds below, and stb_truetype's pixel
  // arithmetic (float to int) would overflow.
  if (!(scale > 0) || scale * unitsPerEm_ > 65536) return out;
  const auto s = static_cast<float>(scale);
  const auto sx = static_cast<float>(shiftX);
  const auto sy = static_cast<float>(shiftY);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(&impl_->info, glyph, s, s, sx, sy, &x0, &y0, &x1, &y1);
  const long long w = static_cast<long long>(x1) - x0;
  const long long h = static_cast<long long>(y1) - y0;
  // A damaged glyph box may claim to be enormous; no real glyph covers millions of pixels.
  constexpr long long kMaxSide = 8192, kMaxArea = 1 << 24;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxArea) return out;
  out.left = x0, out.top = y0, out.width = static_cast<int>(w), out.height = static_cast<int>(h);
  out.pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(w * h));
  std::memset(out.pixels.get(), 0, static_cast<std::size_t>(w * h));
  stbtt_MakeGlyphBitmapSubpixel(&impl_->info, out.pixels.get(), out.width, out.height, out.width,
                                s, s, sx, sy, glyph);
  return out;
}

}  // namespace parivex
