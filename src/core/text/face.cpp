#include "core/text/face.h"

#include <algorithm>
#include <cmath>

#include "core/text/builtin_font.h"
#include "core/text/font_file.h"
#include "core/text/utf8.h"

namespace parivex {
namespace {

// Glyph ink is merged as coverage composited over coverage, so overlapping glyphs (kerned
// pairs, accents reaching into the next cell) never wrap around 255.
void mergeCoverage(std::uint8_t& dst, unsigned src) {
  dst = static_cast<std::uint8_t>(dst + src - (dst * src + 127) / 255);
}

// Collects glyph boxes first, then paints them into one mask of their union.
struct Piece {
  int left, top, width, height;
  const std::uint8_t* pixels;  // width × height, or null for a built-in glyph
  const BuiltinGlyph* builtin;
};

TextMask assemble(const std::vector<Piece>& pieces) {
  TextMask mask;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (const Piece& p : pieces) {
    if (p.width <= 0 || p.height <= 0) continue;
    if (!any) {
      x0 = p.left, y0 = p.top, x1 = p.left + p.width, y1 = p.top + p.height;
      any = true;
    } else {
      x0 = std::min(x0, p.left), y0 = std::min(y0, p.top);
      x1 = std::max(x1, p.left + p.width), y1 = std::max(y1, p.top + p.height);
    }
  }
  if (!any) return mask;
  mask.left = x0, mask.top = y0, mask.width = x1 - x0, mask.height = y1 - y0;
  mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
  for (const Piece& p : pieces) {
    if (p.width <= 0 || p.height <= 0) continue;
    for (int y = 0; y < p.height; ++y) {
      std::uint8_t* row = &mask.coverage[static_cast<std::size_t>(p.top - y0 + y) * mask.width +
                                         (p.left - x0)];
      for (int x = 0; x < p.width; ++x) {
        unsigned v;
        if (p.builtin) {
          v = (p.builtin->rows[y] >> (kBuiltinAdvance - 1 - x)) & 1 ? 255 : 0;
        } else {
          v = p.pixels[static_cast<std::size_t>(y) * p.width + x];
        }
        if (v) mergeCoverage(row[x], v);
      }
    }
  }
  return mask;
}

// Pen positions far outside any picture would overflow the int boxes; such text is not drawn.
bool drawable(double x, double y) {
  constexpr double kLimit = 1 << 28;
  return std::isfinite(x) && std::isfinite(y) && std::abs(x) < kLimit && std::abs(y) < kLimit;
}

}  // namespace

Face::Face(std::shared_ptr<const FontFile> file, double sizePx)
    : file_(std::move(file)), size_(sizePx), scale_(sizePx / file_->UnitsPerEm()) {}

Face Face::TrueType(std::shared_ptr<const FontFile> file, double sizePx) {
  if (!file || !std::isfinite(sizePx) || sizePx <= 0) return Face();
  return Face(std::move(file), sizePx);
}

double Face::Size() const { return IsBuiltIn() ? kBuiltinLineHeight : size_; }

double Face::LineHeight() const { return IsBuiltIn() ? kBuiltinLineHeight : 0.75 * size_; }

int Face::Advance(std::string_view utf8) const {
  const std::u32string text = DecodeUtf8(utf8);
  if (IsBuiltIn()) return static_cast<int>(text.size()) * kBuiltinAdvance;
  long long units = 0;
  int previous = -1;
  for (char32_t c : text) {
    const int glyph = file_->GlyphIndex(c);
    if (previous >= 0) units += file_->KernUnits(previous, glyph);
    units += file_->AdvanceUnits(glyph);
    previous = glyph;
  }
  // Absurd sizes must not overflow the int: no picture is a billion pixels wide.
  const double px = std::floor(static_cast<double>(units) * scale_);
  return static_cast<int>(std::clamp(px, -1e9, 1e9));
}

TextMask Face::Draw(std::string_view utf8, double x, double baseline) const {
  if (!drawable(x, baseline)) return {};
  const std::u32string text = DecodeUtf8(utf8);
  std::vector<Piece> pieces;
  pieces.reserve(text.size());
  if (IsBuiltIn()) {
    // Bitmap glyphs cannot sit between pixels: the pen snaps to the nearest one.
    const int penX = static_cast<int>(std::floor(x + 0.5));
    const int penY = static_cast<int>(std::floor(baseline + 0.5));
    for (std::size_t i = 0; i < text.size(); ++i) {
      const BuiltinGlyph& g = FindBuiltinGlyph(text[i]);
      pieces.push_back({penX + static_cast<int>(i) * kBuiltinAdvance, penY - kBuiltinAscent,
                        kBuiltinAdvance, kBuiltinLineHeight, nullptr, &g});
    }
    return assemble(pieces);
  }
  std::vector<FontFile::GlyphBitmap> bitmaps;
  bitmaps.reserve(text.size());
  const double originY = std::floor(baseline);
  const double shiftY = baseline - originY;
  double penUnits = 0;  // kept in font units so that long texts do not gather rounding
  int previous = -1;
  for (char32_t c : text) {
    const int glyph = file_->GlyphIndex(c);
    if (previous >= 0) penUnits += file_->KernUnits(previous, glyph);
    const double pen = x + penUnits * scale_;
    if (!drawable(pen, baseline)) break;
    const double originX = std::floor(pen);
    FontFile::GlyphBitmap b = file_->Render(glyph, scale_, pen - originX, shiftY);
    if (b.pixels) {
      pieces.push_back({static_cast<int>(originX) + b.left, static_cast<int>(originY) + b.top,
                        b.width, b.height, b.pixels.get(), nullptr});
      bitmaps.push_back(std::move(b));
    }
    penUnits += file_->AdvanceUnits(glyph);
    previous = glyph;
  }
  return assemble(pieces);
}

double Face::CentredPenX(std::string_view utf8, double x) const {
  return x - 0.5 * Advance(utf8);
}

double Face::CentredBaseline(double y) const { return y + 0.5 * LineHeight(); }

TextMask Face::DrawCentred(std::string_view utf8, double x, double y) const {
  return Draw(utf8, CentredPenX(utf8, x), CentredBaseline(y));
}

}  // namespace parivex
