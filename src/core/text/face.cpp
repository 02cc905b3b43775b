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

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.left < static_cast<long long>(b.left) + b.width && b.left < static_cast<long long>(a.left) + a.width &&
         a.top < static_cast<long long>(b.top) + b.height && b.top < static_cast<long long>(a.top) + a.height;
}

TextMask assemble(const std::vector<Piece>& pieces, const std::optional<PixelRect>& clip) {
  TextMask mask;
  // The union of the glyph boxes, cut to the clip; 64-bit, since boxes near the pen limits
  // would overflow an int.
  long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (const Piece& p : pieces) {
    if (p.width <= 0 || p.height <= 0) continue;
    const long long right = static_cast<long long>(p.left) + p.width;
    const long long bottom = static_cast<long long>(p.top) + p.height;
    if (!any) {
      x0 = p.left, y0 = p.top, x1 = right, y1 = bottom;
      any = true;
    } else {
      x0 = std::min<long long>(x0, p.left), y0 = std::min<long long>(y0, p.top);
      x1 = std::max(x1, right), y1 = std::max(y1, bottom);
    }
  }
  if (!any) return mask;
  if (clip) {
    x0 = std::max<long long>(x0, clip->left), y0 = std::max<long long>(y0, clip->top);
    x1 = std::min(x1, static_cast<long long>(clip->left) + clip->width);
    y1 = std::min(y1, static_cast<long long>(clip->top) + clip->height);
  }
  if (x1 <= x0 || y1 <= y0 || (x1 - x0) * (y1 - y0) > Face::kMaxMaskPixels) return mask;
  mask.left = static_cast<int>(x0), mask.top = static_cast<int>(y0);
  mask.width = static_cast<int>(x1 - x0), mask.height = static_cast<int>(y1 - y0);
  mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
  for (const Piece& p : pieces) {
    if (p.width <= 0 || p.height <= 0) continue;
    // The part of the piece inside the mask, in the piece's own coordinates.
    const int fromX = static_cast<int>(std::max<long long>(0, x0 - p.left));
    const int fromY = static_cast<int>(std::max<long long>(0, y0 - p.top));
    const int toX = static_cast<int>(std::min<long long>(p.width, x1 - p.left));
    const int toY = static_cast<int>(std::min<long long>(p.height, y1 - p.top));
    for (int y = fromY; y < toY; ++y) {
      std::uint8_t* row = &mask.coverage[static_cast<std::size_t>(p.top - mask.top + y) * mask.width];
      for (int x = fromX; x < toX; ++x) {
        unsigned v;
        if (p.builtin) {
          v = (p.builtin->rows[y] >> (kBuiltinAdvance - 1 - x)) & 1 ? 255 : 0;
        } else {
          v = p.pixels[static_cast<std::size_t>(y) * p.width + x];
        }
        if (v) mergeCoverage(row[p.left - mask.left + x], v);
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

Face Face::Resized(double sizePx) const { return IsBuiltIn() ? *this : TrueType(file_, sizePx); }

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

TextMask Face::Draw(std::string_view utf8, double x, double baseline, std::optional<PixelRect> clip) const {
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
    return assemble(pieces, clip);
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
    const PixelRect box = file_->Box(glyph, scale_, pen - originX, shiftY);
    const PixelRect placed{static_cast<int>(originX) + box.left, static_cast<int>(originY) + box.top, box.width,
                           box.height};
    // Glyphs off the canvas are not rendered: their cost would be all waste.
    FontFile::GlyphBitmap b;
    if (!clip || overlaps(placed, *clip)) b = file_->Render(glyph, scale_, pen - originX, shiftY);
    if (b.pixels) {
      pieces.push_back({static_cast<int>(originX) + b.left, static_cast<int>(originY) + b.top,
                        b.width, b.height, b.pixels.get(), nullptr});
      bitmaps.push_back(std::move(b));
    }
    penUnits += file_->AdvanceUnits(glyph);
    previous = glyph;
  }
  return assemble(pieces, clip);
}

double Face::CentredPenX(std::string_view utf8, double x) const {
  return x - 0.5 * Advance(utf8);
}

double Face::CentredBaseline(double y) const { return y + 0.5 * LineHeight(); }

TextMask Face::DrawCentred(std::string_view utf8, double x, double y, std::optional<PixelRect> clip) const {
  return Draw(utf8, CentredPenX(utf8, x), CentredBaseline(y), clip);
}

}  // namespace parivex
