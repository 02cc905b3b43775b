// The mapping between the Config record and the text of the settings file.
//
// Encoding writes the seventeen fields in their fixed order (see toml_writer.h for the line
// format). Decoding reads a TOML document over the values already in the record: keys may come
// in any order, unknown keys are ignored, a missing key leaves its field as it was. A value of
// another kind than the field's is an error, with one allowance: an integer is read into a
// float field when the float holds it exactly (|v| <= 2^24 for the 32-bit ratio, 2^53
// otherwise). A finite float too large for 32 bits is an error for the ratio.
//
// Pure functions; no file system, no shared state.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/settings/config.h"

namespace parivex {

std::string EncodeConfig(const Config& config);

// Stops at the first bad value; the fields read before it keep their new values. The error
// text is the TOML reader's (for malformed documents) or names the key and the kinds involved,
// each prefixed by the line and column in the document.
Error DecodeConfig(std::string_view document, Config& config);

}  // namespace parivex
