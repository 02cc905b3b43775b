// The two full-screen pictures the overlay window lays over the screen: the watching veil
// (plain, or fainter and crossed by diagonal stripes) and the alert panel.
//
// Pure functions: each call draws on a canvas of its own and keeps nothing, so any thread may
// call them at any time. The overlay window calls them on its own thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/render/canvas.h"
#include "core/render/matrix_config.h"
#include "core/text/text_mask.h"

namespace parivex {

// A w × h picture, premultiplied R, G, B, A, rows top to bottom, stride 4 × w: the alert
// picture when `alert` is true (alpha and m are then not used), the watching picture
// otherwise. `alpha` is the overlay's opacity, 0…1. A size of 0 or less gives an empty buffer.
// The alert is laid out on each of `monitors`, rectangles of the picture (the monitors of the
// virtual screen, relative to its origin); none at all is one monitor covering the picture.
// The watching picture runs on across the whole picture and does not look at them.
std::vector<std::uint8_t> RenderOverlay(int w, int h, bool alert, double alpha, const MatrixConfig& m,
                                        std::span<const PixelRect> monitors = {});

// The canvas's own pixel buffer, handed out without copying.
std::vector<std::uint8_t> toRGBA(Canvas&& canvas, int w, int h);

}  // namespace parivex
