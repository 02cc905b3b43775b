// Golden pictures: a picture is checked by a hash of its premultiplied bytes against a table
// kept in golden_hashes.txt beside this file.
//
//   PARIVEX_UPDATE_GOLDEN=1   record the hashes the pictures have now (after checking by eye)
//   PARIVEX_WRITE_PNG=DIR     write each picture as DIR/<name>.png to look at
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace parivex::testing {

std::uint64_t PictureHash(std::span<const std::uint8_t> premultiplied);

// Checks (or records) the hash of the w × h picture under `name`, and writes its PNG when
// asked to.
void ExpectGolden(const std::string& name, int w, int h, std::span<const std::uint8_t> premultiplied);

}  // namespace parivex::testing
