// SHA-1, for the name-based identifiers the Windows Runtime derives from type signatures
// (winrt_guid.h). Not for anything that needs a secure hash: SHA-1 is broken for that.
//
// Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace parivex {

using Sha1Digest = std::array<std::uint8_t, 20>;

// The digest of `bytes` (FIPS 180-4).
Sha1Digest Sha1(std::span<const std::uint8_t> bytes);

}  // namespace parivex
