// The frontal-face cascade built into the program (pico's `facefinder`, MIT licence), and the
// checks that turn a missing or damaged copy into an error a developer can act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/error.h"
#include "core/detect/cascade.h"

namespace parivex {

// Shorter than this, the embedded bytes cannot be the trained cascade: the build embeds
// nothing when the file was missing at configure time.
inline constexpr std::size_t kMinCascadeBytes = 10'000;

// The bytes embedded at build time; empty when the build did not find the file.
std::span<const std::uint8_t> BuiltinCascade();

// Unpacks `bytes` as the face cascade. Fails with a French message that says how to fetch the
// file when there are fewer than kMinCascadeBytes, and with "face detector: unpack cascade:
// ..." when the bytes are not a cascade.
Result<Cascade> LoadFaceCascade(std::span<const std::uint8_t> bytes);

}  // namespace parivex
