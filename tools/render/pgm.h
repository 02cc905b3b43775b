// Reading grey camera frames saved as PGM files (binary P5 or text P2), for the mirror picture.
#pragma once

#include <filesystem>

#include "core/base/error.h"
#include "core/base/types.h"

namespace parivex {

// The frame in a PGM file; samples above 255 (16-bit files) are refused.
Result<Frame> ReadPgm(const std::filesystem::path& path);

}  // namespace parivex
