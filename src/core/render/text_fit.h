// Fitting a line of text into the room it has on a picture: a warning that runs past its
// banner or off a narrow screen is a warning nobody can read.
//
// A text that fits at its face's size keeps that face untouched. One that does not is set
// smaller, but never below a readable floor; when even the floor is too wide it is broken into
// several lines at that size. Only on a screen too small for its longest word does it go below
// the floor, rather than crossing the room's edge. The built-in face has one size: it can
// only be broken into lines, and what still does not fit is left for the painter to cut.
//
// Pure functions of their arguments; any thread may call them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text/face.h"

namespace parivex {

// The smallest size, in pixels, that a fitted text is set in while a longer word still fits.
inline constexpr double kReadableFloorPx = 9.0;

struct FittedText {
  Face face;                       // the face the lines are set in
  std::vector<std::string> lines;  // at least one, each at most the room wide when it can be
};

// `text` in `face`, fitted into `room` pixels of width (advance widths, as text is centred).
// Lines break only at `separator` (a space for a sentence; three spaces for a letter-spaced
// title whose words are split by three), and never before a dash standing alone. A text
// whose face is already below `floorPx` is never set smaller but for a word that cannot fit.
FittedText FitText(std::string_view text, const Face& face, double room, std::string_view separator,
                   double floorPx = kReadableFloorPx);

// The greedy lines of `text` in `face` at most `room` wide, broken at `separator`; a word
// wider than the room takes a line of its own.
std::vector<std::string> BreakLines(std::string_view text, const Face& face, double room,
                                    std::string_view separator);

// As few lines as BreakLines gives, but as even as they can be: the narrowest width that needs
// no more lines, and after a dash between two parts of a sentence when that costs no line.
// FitText breaks its texts this way.
std::vector<std::string> BalancedLines(std::string_view text, const Face& face, double room,
                                       std::string_view separator);

}  // namespace parivex
