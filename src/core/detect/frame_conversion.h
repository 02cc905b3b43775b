// Turns a frame of the capture driver into the grey Frame the analyzer reads.
//
// The driver hands 24-bit frames, blue-green-red, rows bottom-up, each row padded to a multiple
// of 4 bytes. Kept apart from the Windows capture code so that it is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/base/types.h"

namespace parivex {

// Grey = (77 red + 150 green + 29 blue) >> 8 per pixel, rows turned right side up (not mirrored).
// Rows the buffer is too short for stay black; since the top output row comes from the end of
// the buffer, a short buffer gives an all-black frame, which is still a frame. No frame at all
// when there is no data (null pointer, zero bytes) or the size is not positive.
std::optional<Frame> ConvertBgrFrame(const std::uint8_t* data, std::size_t bytesUsed, int width,
                                     int height);

}  // namespace parivex
