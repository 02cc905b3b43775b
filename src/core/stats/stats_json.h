// The statistics file's bytes: decoding what a file holds and encoding the figures.
//
// The file is one JSON object. Reading is forgiving, because a file from an older or newer
// version, or one edited by hand, must never cost the user the figures it still holds: keys
// are matched without regard to case, unknown keys are skipped, a value of the wrong kind (or
// one the JSON reader cannot take) costs only its own field. Only a file that is not a JSON
// object at all leaves every figure alone.
// Writing is exact, byte for byte, so that other versions of the program read it back.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/stats/data.h"

namespace parivex {

// Fills `data` from the first JSON value in `text` (what follows it is not read). Keys that
// are missing leave their field as it was. On a syntax error, or when the value is not an
// object, nothing is changed and `*unreadable` (when given) is set: the text holds no record
// this program can read. A value of the wrong kind (a fraction, a text or an object for an
// integer, an integer beyond 64 bits, a number beyond a double's range, a text that is not
// valid UTF-8 or holds a lone surrogate) leaves its field and the other fields are still
// filled; the error then names the first such key. Unknown keys are skipped whatever they
// hold, even a number or a text the JSON reader itself would refuse.
Error DecodeStats(std::string_view text, Data& data, bool* unreadable = nullptr);

// {"total_alerts":…,"total_watch_time_s":…,"last_alert_ms":…,"started_at_ms":…} and a line
// feed. Fails only for a watch time that is not a finite number, which JSON cannot carry.
Result<std::string> EncodeStats(const Data& data);

// A 64-bit float in the shortest decimal form that reads back to the same value: plain
// (7200, 3600.5, 0.000001, 100000000000000000000) from 1e-6 up to below 1e21, exponent form
// outside (1e-7, 1.5e+21). Zero is "0". The value must be finite.
std::string FormatJsonDouble(double value);

}  // namespace parivex
