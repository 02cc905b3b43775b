#include "core/render/mirror_picture.h"

#include <algorithm>

#include "core/render/canvas.h"

namespace parivex {

std::optional<FaceCrop> cropFace(std::span<const std::uint8_t> gray, int w, int h, int cx, int cy, int size) {
  if (w <= 0 || h <= 0) return std::nullopt;
  if (gray.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return std::nullopt;
  // 64-bit: a face box near the integer limits must not wrap round into the frame.
  const std::int64_t r = std::max(size, 10);
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{cx} - r, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{cx} + r, w);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{cy} - r, 0);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{cy} + r, h);
  if (right <= left || bottom <= top) return std::nullopt;
  return FaceCrop{gray, w, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                  static_cast<int>(bottom - top)};
}

std::vector<std::uint8_t> phosphorGreen(const FaceCrop& crop, int dw, int dh) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(dw, 0)) * static_cast<std::size_t>(std::max(dh, 0)) * 4, 0);
  const std::int64_t sw = crop.width, sh = crop.height;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return out;
  // A crop that does not lie inside its frame (only possible if built by hand) gives nothing.
  const std::int64_t lastByte = (static_cast<std::int64_t>(crop.top) + sh - 1) * crop.stride + crop.left + sw - 1;
  if (crop.left < 0 || crop.top < 0 || crop.left + sw > crop.stride ||
      lastByte >= static_cast<std::int64_t>(crop.gray.size())) {
    return out;
  }
  // The colour of each grey value on even and odd rows, and the source column of each output
  // column: the same integer formulas, worked out once instead of at every pixel.
  std::uint8_t colours[2][256][3];
  for (unsigned odd = 0; odd < 2; ++odd) {
    const unsigned k = odd ? 150 : 255;  // scan lines: odd rows darker
    for (unsigned g = 0; g < 256; ++g) {
      const unsigned v = g * k / 255;
      colours[odd][g][0] = static_cast<std::uint8_t>(v * 25 / 255);
      colours[odd][g][1] = static_cast<std::uint8_t>(std::min(v * 140 / 100, 255u));
      colours[odd][g][2] = static_cast<std::uint8_t>(v * 45 / 255);
    }
  }
  std::vector<std::int64_t> column(static_cast<std::size_t>(dw));
  for (std::int64_t x = 0; x < dw; ++x) column[x] = sw - 1 - x * sw / dw;  // backwards: a mirror image
  std::uint8_t* p = out.data();
  for (std::int64_t y = 0; y < dh; ++y) {
    const std::uint8_t* src = crop.gray.data() + (crop.top + y * sh / dh) * crop.stride + crop.left;
    const auto& colour = colours[y % 2];
    for (std::int64_t x = 0; x < dw; ++x, p += 4) {
      const std::uint8_t* c = colour[src[column[x]]];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  }
  return out;
}

std::vector<std::uint8_t> RenderMirror(int w, int h, const std::optional<FaceCrop>& crop) {
  Canvas canvas(w, h);
  if (canvas.Width() == 0) return {};
  const double width = w, height = h;
  canvas.FillRect(0, 0, width, height, {0, 0, 0, 234});
  if (crop) {
    const int dw = w - 10, dh = h - 10;
    canvas.DrawImage(5, 5, dw, dh, phosphorGreen(*crop, dw, dh));
  }
  Path frame;
  frame.AddRect(5, 5, width - 10, height - 10);
  canvas.Stroke(frame, 5, {51, 255, 102, 76});   // glow
  canvas.Stroke(frame, 2, {102, 255, 140, 229});  // frame
  return std::move(canvas).TakePixels();
}

}  // namespace parivex
