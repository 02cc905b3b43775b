#include "core/base/log.h"

#include <cstdio>
#include <mutex>

#include "core/base/files.h"

namespace parivex {
namespace {

struct Logger {
  std::mutex mu;
  std::FILE* file = nullptr;
  std::filesystem::path path;
  std::uintmax_t size = 0;  // bytes in the file, as far as this process knows
  std::uintmax_t rotateAt = kLogRotateBytes;
  std::function<void(std::string_view)> sink;
};

Logger& logger() {
  // Never destroyed: threads may still log while static objects are torn down at exit.
  static Logger* instance = new Logger;
  return *instance;
}

std::tm localNow() { return LocalTime(std::time(nullptr)); }

std::FILE* openAppending(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"ab");
#else
  return std::fopen(path.c_str(), "ab");
#endif
}

std::filesystem::path rotatedPath(const std::filesystem::path& path) {
  std::filesystem::path rotated = path;
  rotated += ".1";
  return rotated;
}

std::uintmax_t sizeOf(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Moves the log to "<name>.1" and begins a new one; l.mu held, l.file open. On failure the
// old file goes on, and the next try comes kLogRotateRetryBytes later.
void rotate(Logger& l) {
  std::fclose(l.file);
  l.file = nullptr;
  const Error moved = MoveReplacing(l.path, rotatedPath(l.path));
  l.file = openAppending(l.path);
  if (!l.file) return;  // lines go to standard error until the next OpenLogFile
  l.size = sizeOf(l.path);
  l.rotateAt = moved ? l.size + kLogRotateRetryBytes : kLogRotateBytes;
  if (moved) {
    std::string line = FormatLogLine(localNow(), "log: " + moved.Message()) + "\n";
    std::fwrite(line.data(), 1, line.size(), l.file);
    std::fflush(l.file);
    l.size += line.size();
  }
}

}  // namespace

std::tm LocalTime(std::time_t when) {
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &when);
#else
  localtime_r(&when, &out);
#endif
  return out;
}

std::string FormatLogLine(const std::tm& local, std::string_view message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line(stamp);
  line.append(message);
  return line;
}

void Log(std::string_view message) {
  std::string line = FormatLogLine(localNow(), message);
  Logger& l = logger();
  std::lock_guard lock(l.mu);
  if (l.sink) {
    l.sink(line);
    return;
  }
  line.push_back('\n');
  // Before the line that would take the file past its size: the file stays under it.
  if (l.file && l.size + line.size() > l.rotateAt) rotate(l);
  std::FILE* out = l.file ? l.file : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
  if (l.file) l.size += line.size();
}

std::filesystem::path LogFilePath() { return EnvPath("LOCALAPPDATA") / "Parivex" / "parivex.log"; }

Error OpenLogFile(const std::filesystem::path& path) {
  std::FILE* f = openAppending(path);
  // PathText, not path.string(): on Windows string() converts to the ANSI code page and
  // throws for a user folder whose name that code page cannot spell.
  if (!f) return Error("cannot open log file " + PathText(path));
  Logger& l = logger();
  std::lock_guard lock(l.mu);
  if (l.file) std::fclose(l.file);
  l.file = f;
  l.path = path;
  l.size = sizeOf(path);
  l.rotateAt = kLogRotateBytes;
  // A log an earlier run left full is moved aside before this run writes a line.
  if (l.size >= kLogRotateBytes) rotate(l);
  return {};
}

void CloseLogFile() {
  Logger& l = logger();
  std::lock_guard lock(l.mu);
  if (l.file) std::fclose(l.file);
  l.file = nullptr;
}

void SetLogSink(std::function<void(std::string_view)> sink) {
  Logger& l = logger();
  std::lock_guard lock(l.mu);
  l.sink = std::move(sink);
}

}  // namespace parivex
