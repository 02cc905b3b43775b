// A face is a way of drawing text at one size: either a TrueType font file at a size in
// pixels, or the built-in fixed-pitch bitmap face that pictures use until a font has loaded.
//
// Face is a small value: copying it shares the parsed font file, which is immutable, so a Face
// may be copied to and used on any thread. Every operation is const and thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "core/text/text_mask.h"

namespace parivex {

class FontFile;

class Face {
 public:
  // The built-in face: every character 7 pixels wide, a 13-pixel line.
  Face() = default;
  static Face BuiltIn() { return Face(); }
  // `file` at `sizePx` pixels to the em (one point is one pixel). A null file, or a size that
  // is not a finite number above 0, gives the built-in face.
  static Face TrueType(std::shared_ptr<const FontFile> file, double sizePx);

  bool IsBuiltIn() const { return file_ == nullptr; }
  // The same font at `sizePx` (as TrueType does with it); the built-in face has one size and
  // stays as it is.
  Face Resized(double sizePx) const;
  // Pixels to the em; 13 for the built-in face.
  double Size() const;
  // The height used to place a line of text: 0.75 × size for a TrueType face, 13 for the
  // built-in one.
  double LineHeight() const;

  // The advance width of a UTF-8 text in whole pixels (rounded down), kerning included.
  // Invalid UTF-8 reads as U+FFFD; characters the face lacks still advance.
  int Advance(std::string_view utf8) const;

  // The text's ink with the pen starting at (x, baseline): antialiased for a TrueType face,
  // glyphs kerned pair by pair. The built-in face's glyphs sit on whole pixels (the pen is
  // rounded to the nearest pixel) and have only full coverage.
  // Only the ink inside `clip` (the canvas it goes on) is drawn, and glyphs wholly outside it
  // are not rendered at all: a text far wider than the picture costs no more than the picture.
  // A mask past kMaxMaskPixels is not made, clip or not: the mask comes back empty.
  TextMask Draw(std::string_view utf8, double x, double baseline,
                std::optional<PixelRect> clip = std::nullopt) const;

  // The text centred at (x, y): its advance width centred on x, its baseline at
  // y + 0.5 × line height.
  TextMask DrawCentred(std::string_view utf8, double x, double y,
                       std::optional<PixelRect> clip = std::nullopt) const;

  // 64 M pixels: eight 4K screens' worth; the mask of no sensible text.
  static constexpr long long kMaxMaskPixels = 1ll << 26;
  // Where DrawCentred starts the pen: (x − ⌊advance⌋ / 2, y + 0.5 × line height).
  double CentredPenX(std::string_view utf8, double x) const;
  double CentredBaseline(double y) const;

 private:
  Face(std::shared_ptr<const FontFile> file, double sizePx);

  std::shared_ptr<const FontFile> file_;
  double size_ = 0;
  double scale_ = 0;  // font units to pixels
};

}  // namespace parivex
