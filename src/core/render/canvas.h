// The canvas every picture of the program is drawn on: W × H pixels, 8 bits per channel in
// the order R, G, B, A, rows top to bottom with no padding, alpha-premultiplied, starting fully
// transparent. Colours come in straight (Rgba8) and are composited source-over.
//
// Shapes are antialiased with exact area coverage per pixel (no supersampling), filled with the
// non-zero winding rule. Strokes are centred on the path with round caps and round joins.
//
// A Canvas is a plain value owned by one thread at a time; nothing is shared between canvases.
//
// LIMITATIONS
// - Coverage is the pixel's area under the path's winding, clamped to 1. Where a pixel holds
//   both winding 0 and winding 2 (two overlapping pieces of one shape whose edges cross
//   inside the pixel) its coverage is the average, which can be a little more than the exact
//   non-zero area. Separate Fill/Stroke calls composite separately, as they should.
// - Curves are flattened to lines within 0.05 pixels; stroke arcs (joins and caps) within
//   0.05 pixels as well. Positions are rounded to 1/256 pixel.
// - On the inside of a join the stroke outline passes through the vertex. A stroke much wider
//   than the segments of a tight curve can then leave a sliver uncovered on the inside of the
//   curve; the program's strokes are thin next to their curves.
// - Geometry beyond 4 million pixels from the canvas is cut in floating point before it is
//   rasterized; closer in, moving a shape by whole pixels moves its pixels exactly.
// - No transforms, dashes, clipping regions, gradients or miter joins: the program's pictures
//   do not use them.
// - Paths or widths with a NaN or infinite coordinate paint nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/render/path.h"
#include "core/render/rgba8.h"

namespace parivex {

class Canvas {
 public:
  // A transparent canvas; a negative size counts as 0.
  Canvas(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Premultiplied R, G, B, A bytes, rows top to bottom, stride 4 × Width().
  std::span<const std::uint8_t> Pixels() const { return pixels_; }
  std::span<std::uint8_t> Pixels() {
    blank_ = false;  // the caller may write
    return pixels_;
  }
  // Hands the pixel buffer out without copying; the canvas is empty (0 × 0) afterwards.
  std::vector<std::uint8_t> TakePixels() &&;
  // The premultiplied pixel at (x, y); transparent outside the canvas.
  Rgba8 PixelAt(int x, int y) const;
  // The pixels with the premultiplication undone (what a PNG file holds).
  std::vector<std::uint8_t> StraightPixels() const;

  // The rectangle (x, y)–(x + w, y + h), antialiased at fractional edges. A rectangle that
  // covers whole pixels paints them exactly: filling the whole canvas with (R, G, B, A) leaves
  // every pixel at the premultiplied (R·A/255, G·A/255, B·A/255, A), rounded.
  void FillRect(double x, double y, double w, double h, Rgba8 colour);
  // The inside of `path` by the non-zero rule; open subpaths are closed for filling.
  void Fill(const Path& path, Rgba8 colour);
  // `path` stroked `width` pixels wide (measured across the line), centred on it, with round
  // caps and joins. A width of 0 or less paints nothing.
  void Stroke(const Path& path, double width, Rgba8 colour);
  // `colour` painted through an 8-bit coverage mask (0 nothing, 255 full): `maskWidth` ×
  // `maskHeight` bytes, row stride `maskWidth`, whose top-left byte lands on pixel
  // (left, top). Parts outside the canvas are cut off. Text comes to the canvas this way.
  void FillMask(int left, int top, int maskWidth, int maskHeight,
                std::span<const std::uint8_t> coverage, Rgba8 colour);
  // A straight-alpha RGBA picture of `imageWidth` × `imageHeight` pixels (stride
  // 4 × imageWidth) composited with its top-left pixel on (left, top).
  void DrawImage(int left, int top, int imageWidth, int imageHeight,
                 std::span<const std::uint8_t> straightRgba);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  // Nothing painted yet: every byte is still 0, so a first full-canvas fill can store its
  // colour instead of compositing it (the result is the same).
  bool blank_ = true;
};

}  // namespace parivex
