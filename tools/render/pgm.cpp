/*
 * Turns the bytes of a P5 or P2 file into an 8-bit grey Frame. ReadPgm loads the whole file,
 * checks its signature and then moves one position through it: number reads width, height and
 * maximum in that order, and for P2 the samples too. Samples are rescaled so that the file's
 * maximum becomes 255.
 */
#include "pgm.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/base/files.h"

namespace parivex {
namespace {

// Reads the next decimal number of the header, skipping blanks and # comments.
bool number(const std::string& s, std::size_t& i, long long& out) {
  for (;;) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && s[i] == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    break;
  }
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  out = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    out = out * 10 + (s[i++] - '0');
    // Tested after each digit, so out cannot overflow; the cap also keeps w * h in ReadPgm within
    // 10^18, which fits a long long.
    if (out > 1'000'000'000) return false;
  }
  return true;
}

}  // namespace

Result<Frame> ReadPgm(const std::filesystem::path& path) {
  Result<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return bytes.Err();
  const std::string& s = *bytes;
  if (s.size() < 2 || s[0] != 'P' || (s[1] != '5' && s[1] != '2')) return Error("not a PGM file (P5 or P2)");
  std::size_t i = 2;
  long long w = 0, h = 0, maxval = 0;
  if (!number(s, i, w) || !number(s, i, h) || !number(s, i, maxval)) return Error("damaged PGM header");
  if (w <= 0 || h <= 0 || w * h > 100'000'000) return Error("PGM size out of range");
  if (maxval <= 0 || maxval > 255) return Error("only 8-bit PGM files are read");
  Frame frame;
  frame.Width = static_cast<int>(w);
  frame.Height = static_cast<int>(h);
  frame.Gray.resize(static_cast<std::size_t>(w * h));
  if (s[1] == '5') {
    ++i;  // the single blank after the header
    // If the file ends right after the maximum, i is now one past the size; min keeps the unsigned
    // subtraction from wrapping.
    if (s.size() - std::min(i, s.size()) < frame.Gray.size()) return Error("PGM file too short");
    for (std::size_t k = 0; k < frame.Gray.size(); ++k) {
      const long long v = std::min<long long>(static_cast<unsigned char>(s[i + k]), maxval);
      // With maxval 15, a sample of 7 becomes 7 * 255 / 15 = 119.
      frame.Gray[k] = static_cast<std::uint8_t>(v * 255 / maxval);
    }
  } else {
    for (auto& g : frame.Gray) {
      long long v = 0;
      if (!number(s, i, v) || v > maxval) return Error("damaged PGM samples");
      g = static_cast<std::uint8_t>(v * 255 / maxval);
    }
  }
  return frame;
}

}  // namespace parivex
