// The statistics file's bytes: decoding what a file holds and encoding the figures.
//
// The file is one JSON object. Reading is forgiving, because a file from an older or newer
// version, or one edited by hand, must never cost the user the figures it still holds: keys
// are matched without regard to case, unknown keys are skipped, a value of the wrong kind
// costs only its own field. Only a file that is not JSON at all leaves every figure alone.
// Writing is exact, byte for byte, so that other versions of the program read it back.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/stats/data.h"

namespace parivex {

// Fills `data` from the first JSON value in `text` (what follows it is not read). Keys that
// are missing leave their field as it was. On a syntax error nothing is changed; a number too
// large for a double counts as one (the JSON reader refuses it). A value of the wrong kind (a
// fraction, a text or an object for an integer, an integer beyond 64 bits) leaves its field
// and the other fields are still filled; the error then names the first such key.
Error DecodeStats(std::string_view text, Data& data);

// {"total_alerts":…,"total_watch_time_s":…,"last_alert_ms":…,"started_at_ms":…} and a line
// feed. Fails only for a watch time that is not a finite number, which JSON cannot carry.
Result<std::string> EncodeStats(const Data& data);

// A 64-bit float in the shortest decimal form that reads back to the same value: plain
// (7200, 3600.5, 0.000001, 100000000000000000000) from 1e-6 up to below 1e21, exponent form
// outside (1e-7, 1.5e+21). Zero is "0". The value must be finite.
std::string FormatJsonDouble(double value);

}  // namespace parivex
