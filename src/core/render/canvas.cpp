#include "core/render/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/render/blend.h"
#include "core/render/flatten.h"
#include "core/render/rasterizer.h"
#include "core/render/stroker.h"

namespace parivex {
namespace {

// Coverage of a pixel by an interval: the fraction of [i, i + 1) inside [lo, hi).
double overlap(int i, double lo, double hi) {
  const double a = std::max(lo, static_cast<double>(i));
  const double b = std::min(hi, static_cast<double>(i) + 1);
  return b > a ? b - a : 0.0;
}

std::uint32_t coverageByte(double fraction) {
  if (!(fraction > 0)) return 0;
  if (fraction >= 1) return 255;
  return static_cast<std::uint32_t>(std::floor(fraction * 255.0 + 0.5));
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {
  if (width_ == 0 || height_ == 0) width_ = height_ = 0;
}

std::vector<std::uint8_t> Canvas::TakePixels() && {
  width_ = height_ = 0;
  blank_ = false;
  return std::move(pixels_);
}

Rgba8 Canvas::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> Canvas::StraightPixels() const {
  std::vector<std::uint8_t> out(pixels_.size());
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    const std::uint32_t a = pixels_[i + 3];
    if (a == 0) continue;  // stays all zero
    for (int c = 0; c < 3; ++c) {
      out[i + c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (pixels_[i + c] * 255 + a / 2) / a));
    }
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

void Canvas::FillRect(double x, double y, double w, double h, Rgba8 colour) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
  if (w < 0) { x += w; w = -w; }
  if (h < 0) { y += h; h = -h; }
  const double x0 = std::max(x, 0.0), x1 = std::min(x + w, static_cast<double>(width_));
  const double y0 = std::max(y, 0.0), y1 = std::min(y + h, static_cast<double>(height_));
  if (!(x1 > x0) || !(y1 > y0) || colour.A == 0) return;
  const int ix0 = static_cast<int>(std::floor(x0)), ix1 = static_cast<int>(std::ceil(x1));
  const int iy0 = static_cast<int>(std::floor(y0)), iy1 = static_cast<int>(std::ceil(y1));
  if (blank_ && x0 == 0 && y0 == 0 && x1 == width_ && y1 == height_) {
    // Over transparent pixels source-over leaves the source itself.
    const blend::Source s = blend::MakeSource(colour, 255);
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(s.r), static_cast<std::uint8_t>(s.g),
                                static_cast<std::uint8_t>(s.b), static_cast<std::uint8_t>(s.a)};
    std::uint32_t word;
    std::memcpy(&word, px, 4);
    std::uint8_t* p = pixels_.data();
    for (std::size_t i = 0, n = pixels_.size() / 4; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
    blank_ = false;
    return;
  }
  blank_ = false;
  // Columns fully inside: [full0, full1).
  const int full0 = static_cast<int>(std::ceil(x0)), full1 = static_cast<int>(std::floor(x1));
  for (int row = iy0; row < iy1; ++row) {
    const double vertical = overlap(row, y0, y1);
    std::uint8_t* line = &pixels_[static_cast<std::size_t>(row) * width_ * 4];
    if (vertical >= 1 && full1 > full0) {
      for (int col = ix0; col < full0; ++col) {
        blend::Pixel(line + 4 * col, blend::MakeSource(colour, coverageByte(overlap(col, x0, x1))));
      }
      blend::Span(line + 4 * full0, full1 - full0, blend::MakeSource(colour, 255));
      for (int col = std::max(full1, full0); col < ix1; ++col) {
        blend::Pixel(line + 4 * col, blend::MakeSource(colour, coverageByte(overlap(col, x0, x1))));
      }
      continue;
    }
    for (int col = ix0; col < ix1; ++col) {
      const std::uint32_t c = coverageByte(vertical * overlap(col, x0, x1));
      if (c != 0) blend::Pixel(line + 4 * col, blend::MakeSource(colour, c));
    }
  }
}

void Canvas::FillMask(int left, int top, int maskWidth, int maskHeight,
                      std::span<const std::uint8_t> coverage, Rgba8 colour) {
  if (maskWidth <= 0 || maskHeight <= 0 || colour.A == 0) return;
  blank_ = false;
  if (coverage.size() < static_cast<std::size_t>(maskWidth) * static_cast<std::size_t>(maskHeight)) return;
  const long long x0 = std::max<long long>(left, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(left) + maskWidth, width_);
  const long long y0 = std::max<long long>(top, 0);
  const long long y1 = std::min<long long>(static_cast<long long>(top) + maskHeight, height_);
  if (x1 <= x0 || y1 <= y0) return;
  // One source per coverage value: text masks are small, but this keeps the loop cheap.
  blend::Source sources[256];
  for (std::uint32_t c = 0; c < 256; ++c) sources[c] = blend::MakeSource(colour, c);
  for (long long row = y0; row < y1; ++row) {
    const std::uint8_t* m = &coverage[static_cast<std::size_t>(row - top) * maskWidth + (x0 - left)];
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(row) * width_ + x0) * 4];
    for (long long col = x0; col < x1; ++col, ++m, p += 4) {
      if (*m != 0) blend::Pixel(p, sources[*m]);
    }
  }
}

void Canvas::DrawImage(int left, int top, int imageWidth, int imageHeight,
                       std::span<const std::uint8_t> straightRgba) {
  if (imageWidth <= 0 || imageHeight <= 0) return;
  blank_ = false;
  if (straightRgba.size() < static_cast<std::size_t>(imageWidth) * static_cast<std::size_t>(imageHeight) * 4) return;
  const long long x0 = std::max<long long>(left, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(left) + imageWidth, width_);
  const long long y0 = std::max<long long>(top, 0);
  const long long y1 = std::min<long long>(static_cast<long long>(top) + imageHeight, height_);
  for (long long row = y0; row < y1; ++row) {
    const std::uint8_t* s = &straightRgba[(static_cast<std::size_t>(row - top) * imageWidth + (x0 - left)) * 4];
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(row) * width_ + x0) * 4];
    for (long long col = x0; col < x1; ++col, s += 4, p += 4) {
      if (s[3] == 255) {
        std::memcpy(p, s, 4);  // opaque: straight and premultiplied agree, nothing shows through
      } else if (s[3] != 0) {
        blend::Pixel(p, blend::MakeSource({s[0], s[1], s[2], s[3]}, 255));
      }
    }
  }
}

}  // namespace parivex

namespace parivex {

void Canvas::Fill(const Path& path, Rgba8 colour) {
  if (colour.A == 0 || width_ == 0) return;
  blank_ = false;
  Rasterizer raster(width_, height_);
  for (const Polyline& line : Flatten(path)) raster.AddPolygon(line.points);
  raster.Paint(pixels_.data(), colour);
}

void Canvas::Stroke(const Path& path, double width, Rgba8 colour) {
  if (colour.A == 0 || width_ == 0) return;
  blank_ = false;
  Rasterizer raster(width_, height_);
  StrokePolylines(Flatten(path), width, raster);
  raster.Paint(pixels_.data(), colour);
}

}  // namespace parivex
