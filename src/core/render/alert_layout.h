// Where the alert picture puts its title, banner, eye and lines on one monitor.
//
// The alert is laid out on each monitor by that monitor's own size, so that a virtual screen
// of several monitors shows a whole, centred alert on each, never one split on a bezel:
//   - the title, 0.018 × H high, centred at (0.5 × W, 0.14 × H);
//   - the banner, 0.42 × W wide and 0.115 × H high, centred at (0.5 × W, 0.73 × H), with the
//     crossed-out eye at its left end and two lines of text in the column right of it;
//   - "REGARD INDISCRET" at 0.026 × H and the hint at 0.014 × H.
// On 16:9 and 16:10 screens that is all (with the Windows fonts). Elsewhere the text is fitted
// to its room:
//   - a line wider than its room (the title: the monitor less a margin each side; a banner
//     line: the banner's text column) is set smaller, not below the readable floor, and then
//     broken into lines (FitText);
//   - a banner that would be taller than 0.22 of its width (a portrait screen; landscape ones
//     up to 5:4 never are) keeps that shape instead, so that the eye, which is sized by the
//     banner's height, leaves its text a column to stand in;
//   - the banner grows in height, about its centre, when its lines need it: no text crosses
//     its edge or comes near its rounded ends.
//
// Pure function of its arguments; any thread may call it.
#pragma once

#include <string>
#include <vector>

#include "core/render/rgba8.h"
#include "core/text/font_search.h"
#include "core/text/text_mask.h"

namespace parivex {

// One line of the alert, its ink already placed in picture coordinates.
struct AlertLine {
  std::string text;
  Face face;            // as fitted
  double x = 0, y = 0;  // where it is centred
  Rgba8 colour;
  // Cut to the room the line belongs to, which only a word wider than its room in the
  // built-in face (that cannot be set smaller) reaches.
  TextMask ink;
};

struct AlertLayout {
  std::vector<AlertLine> title;  // one line unless the monitor is very narrow
  // The banner: top-left corner, size and corner radius.
  double bannerX = 0, bannerY = 0, bannerWidth = 0, bannerHeight = 0, bannerRadius = 0;
  double eyeX = 0, eyeY = 0, eyeSize = 0;  // drawAlertEye's centre and size
  // Where the banner's text may go: right of the eye, clear of the rounded right end.
  double columnLeft = 0, columnRight = 0;
  std::vector<AlertLine> banner;  // "REGARD INDISCRET" then the hint, each one line or more
};

inline constexpr Rgba8 kAlertTitleColour{244, 67, 54, 255};
inline constexpr Rgba8 kAlertHeadlineColour{255, 255, 255, 255};
inline constexpr Rgba8 kAlertHintColour{255, 255, 255, 198};

// The part of `a` that `b` covers; empty (0 × 0) when they do not meet.
PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// The alert laid out on `monitor` (picture coordinates), its text set in the first font of
// `fonts` that loads, else in the built-in face. `canvas` bounds the ink that is made.
AlertLayout LayAlert(const PixelRect& monitor, const PixelRect& canvas, const FontSearch& fonts);

}  // namespace parivex
