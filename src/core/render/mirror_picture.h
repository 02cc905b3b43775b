// The mirror window's picture: the onlooker's face, cut out of the latest camera frame, turned
// left to right and drawn in phosphor green with dark scan lines, inside a green frame on a
// nearly opaque black ground. All the pixel arithmetic is on integers.
//
// Pure functions; any thread may call them. The mirror window calls them on its own thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace parivex {

// The mirror window's size, and the face picture's place inside it.
inline constexpr int kMirrorWidth = 220;
inline constexpr int kMirrorHeight = 160;

// A rectangle of a grey frame: a view onto the frame's bytes (row stride `stride`), not a
// copy. It is valid while the frame is.
struct FaceCrop {
  std::span<const std::uint8_t> gray;  // the whole frame
  int stride = 0;                      // the frame's width
  int left = 0, top = 0, width = 0, height = 0;
};

// The square of side 2 × size (size raised to 10 if smaller) centred on (cx, cy), cut back
// at the frame's edges; none when the frame holds fewer than w × h bytes, w or h is not
// positive, or nothing is left of the square.
std::optional<FaceCrop> cropFace(std::span<const std::uint8_t> gray, int w, int h, int cx, int cy, int size);

// The crop stretched to dw × dh opaque straight RGBA pixels (nearest source pixel, no care for
// the aspect ratio), columns reversed like a mirror, green with every odd row darker. All
// bytes 0 when a size is 0 or less.
std::vector<std::uint8_t> phosphorGreen(const FaceCrop& crop, int dw, int dh);

// The w × h mirror picture (premultiplied RGBA, rows top to bottom): the face picture when
// there is a crop, the empty panel otherwise.
std::vector<std::uint8_t> RenderMirror(int w, int h, const std::optional<FaceCrop>& crop);

}  // namespace parivex
