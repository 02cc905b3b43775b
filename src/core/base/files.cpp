#include "core/base/files.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/base/file_replace.h"

namespace parivex {
namespace fs = std::filesystem;

fs::path EnvPath(const char* name) {
#ifdef _WIN32
  std::wstring wide(name, name + std::strlen(name));
  const wchar_t* value = _wgetenv(wide.c_str());
  return value ? fs::path(value) : fs::path();
#else
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
#endif
}

std::string PathText(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathFromUtf8(std::string_view utf8) {
  // Built from char8_t so that Windows converts from UTF-8, not from the ANSI code page.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

namespace {

std::FILE* openFile(const fs::path& path, bool write) {
#ifdef _WIN32
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

Error errnoError(std::string_view what, const fs::path& path, int err) {
  return Error(std::string(what) + " " + PathText(path) + ": " + std::strerror(err));
}

bool flushToDisk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

// A name no other writer of the same file uses at the same moment, in this process or another.
fs::path temporaryBeside(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  fs::path tmp = path;
  tmp += ".tmp" + std::to_string(salt) + "-" + std::to_string(counter.fetch_add(1));
  return tmp;
}

}  // namespace

Error MoveReplacing(const fs::path& from, const fs::path& to) {
  if (const std::error_code ec = PlatformMoveReplacing(from, to)) {
    return Error("move " + PathText(from) + " to " + PathText(to) + ": " + ec.message());
  }
  return {};
}

Result<std::string> ReadFileBytes(const fs::path& path) {
  std::FILE* f = openFile(path, false);
  if (!f) return errnoError("open", path, errno);
  std::string out;
  char buf[1 << 14];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return errnoError("read", path, err);
  return out;
}

Result<FileTail> ReadFileTail(const fs::path& path, std::size_t maxBytes) {
  std::FILE* f = openFile(path, false);
  if (!f) return errnoError("open", path, errno);
  FileTail tail;
  // The size is taken once: a file another process appends to meanwhile is read up to there.
  long long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) {
#ifdef _WIN32
    size = _ftelli64(f);
#else
    size = static_cast<long long>(ftello(f));
#endif
  }
  long long from = 0;
  if (size > static_cast<long long>(maxBytes)) from = size - static_cast<long long>(maxBytes);
#ifdef _WIN32
  const bool placed = size >= 0 && _fseeki64(f, from, SEEK_SET) == 0;
#else
  const bool placed = size >= 0 && fseeko(f, static_cast<off_t>(from), SEEK_SET) == 0;
#endif
  if (!placed) {
    const int err = errno;
    std::fclose(f);
    return errnoError("seek", path, err ? err : EIO);
  }
  tail.Whole = from == 0;
  tail.Bytes.resize(static_cast<std::size_t>(size - from));
  const std::size_t got = std::fread(tail.Bytes.data(), 1, tail.Bytes.size(), f);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return errnoError("read", path, err);
  tail.Bytes.resize(got);
  return tail;
}

Error WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = temporaryBeside(path);
  std::FILE* f = openFile(tmp, true);
  // Named by the user's file: the temporary name means nothing to whoever reads the message.
  if (!f) return errnoError("write", path, errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool flushed = written && flushToDisk(f);
  const int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return errnoError("write", path, err ? err : EIO);
  }
  if (const std::error_code ec = PlatformMoveReplacing(tmp, path)) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return Error("replace " + PathText(path) + ": " + ec.message());
  }
  return {};
}

}  // namespace parivex
