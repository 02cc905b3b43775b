// How much light a camera frame holds, and whether it is too dark to hold a face: the sign of
// a covered lens (a privacy shutter, a camera key that blanks the picture, a finger), which
// streams black frames while the camera reports nothing wrong.
//
// The measure is cheap: the means of 4 × 4 blocks of pixels, every other block of every other
// block row (a quarter of the frame's pixels), and their mean and standard deviation. Blocks
// rather than single pixels, because a covered sensor at full gain shows grain: a block mean
// averages 16 pixels of it away (its spread shrinks fourfold), while a scene's own contrast,
// however dim, stays in the blocks.
//
// The thresholds, from the shared test data (every photograph and clip frame, and each of
// them darkened to 2 %, 2.5 %, … 8 % of its brightness, with and without the black level of 16
// that most cameras' limited-range video adds):
// - No picture holds a face the detector finds below a block spread of 1.14 (the one-face
//   clip's first frame at 3.5 % brightness, 0 to 9 in grey values, still holds its face;
//   at 2.5 % none does). kDarkSpread, 0.8, stays a third below that: a frame under it holds
//   no face the detector could find, however the camera is set.
// - A covered camera gives its black level (16 in limited-range video, 0 in full range) and
//   its grain: a black of 16 with grain of standard deviation 3 grey values per pixel has a
//   block spread of 0.73, under kDarkSpread; at 4 (1.04) the frame counts as a picture, and
//   the filter goes on watching it as it did before this check.
// - kDarkMean, 40, admits the black level and some light around a shutter, while the
//   darkest photograph at its own brightness has a mean of 50 (and a spread of 35 and more,
//   as every picture has at full brightness): the check is for a dark frame, not for a
//   uniformly lit one (a lens pressed on a white sheet), which the detector sees through.
//
// Pure; any thread.
#pragma once

#include <cstdint>

#include "core/base/types.h"

namespace parivex {

struct FrameLight {
  int Blocks = 0;      // the blocks measured; 0 for a frame too small (under 4 × 4) or malformed
  double Mean = 0;     // mean grey value of the blocks
  double Spread = 0;   // standard deviation of the blocks' means
};

inline constexpr double kDarkMean = 40.0;
inline constexpr double kDarkSpread = 0.8;

FrameLight MeasureLight(const Frame& frame);

// Dark and flat: the mean under kDarkMean and the spread under kDarkSpread. A frame with no
// block measured is never dark: it is judged as it would have been without this check.
bool TooDarkForAFace(const FrameLight& light);

}  // namespace parivex
