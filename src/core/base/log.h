// The process-wide logger.
//
// Every line is "YYYY/MM/DD HH:MM:SS message": local date and time, 24-hour clock, no
// levels. Messages start with a lower-case component word and a colon ("service: camera
// start: ..."). Until OpenLogFile succeeds, lines go to standard error. Every function may be
// called from any thread; lines never interleave.
//
// The file stays small: when it is opened, and before a line would take it past
// kLogRotateBytes, it becomes "<name>.1" (replacing the one there) and a new file begins, so
// that the program keeps at most about two of them, however long it runs. A rotation that
// fails (another program holds the old file) is noted in the file and tried again once
// kLogRotateRetryBytes more have been written.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace parivex {

void Log(std::string_view message);

// %LOCALAPPDATA%\Parivex\parivex.log, where the program keeps its log.
std::filesystem::path LogFilePath();

inline constexpr std::uintmax_t kLogRotateBytes = 1u << 20;  // 1 MiB
inline constexpr std::uintmax_t kLogRotateRetryBytes = 64u << 10;

// From now on every line is appended to this file (created when missing; first moved to
// "<name>.1" when it holds kLogRotateBytes or more). On failure the logger keeps writing
// where it wrote before.
Error OpenLogFile(const std::filesystem::path& path);

// Closes the log file: lines go to standard error again. For tests.
void CloseLogFile();

// Tests capture lines here instead of the file; an empty function restores the file or
// standard error. The sink receives the whole line without its line end.
void SetLogSink(std::function<void(std::string_view line)> sink);

// The machine's local time at `when`, broken down (thread-safe, unlike std::localtime).
std::tm LocalTime(std::time_t when);

// "2026/12/15 04:05:06 message", from a broken-down local time.
std::string FormatLogLine(const std::tm& local, std::string_view message);

}  // namespace parivex
