// Netpbm maps, read with every header number and every length checked before use.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "grey_image.h"

namespace parivex {
namespace {

// Header numbers past this are no picture's; the bound keeps the arithmetic in 64 bits.
constexpr long long kMaxHeaderNumber = 1'000'000'000;

// A cursor over text that only moves forward, one number per call. It reads the three header
// numbers and, for text maps, the samples as well. It keeps a view, so the text must outlive it.
class Header {
 public:
  explicit Header(std::string_view s) : s_(s) {}

  // The next decimal number, after blanks and # comments.
  Error Number(const char* what, long long& out) {
    // Loops because blanks and comments can alternate: a comment stops at its newline, which the
    // next pass skips as a blank.
    for (;;) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
      if (i_ < s_.size() && s_[i_] == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        continue;
      }
      break;
    }
    // Reached at the end of the text and on any other character, a minus sign included, so a
    // number read here is never negative.
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) {
      return Error(std::string("damaged PNM header: no ") + what);
    }
    out = 0;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
      out = out * 10 + (s_[i_++] - '0');
      // Checked after each digit, so out cannot overflow however many follow. 5555555555 still
      // passes at nine digits and is refused at the tenth.
      if (out > kMaxHeaderNumber) return Error(std::string("damaged PNM header: ") + what + " too large");
    }
    return {};
  }

  // Counts from the start of the text given to the constructor and stands just after the last
  // digit read.
  std::size_t Position() const { return i_; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

struct Layout {
  bool binary = false;
  int channels = 1;
  long long width = 0, height = 0, maxval = 0;
  std::size_t data = 0;  // where the samples start
};

Result<Layout> readHeader(std::string_view s, long long maxPixels) {
  if (s.size() < 2 || s[0] != 'P') return Error("not a PNM file");
  Layout l;
  // The digit settles both text or binary and one or three samples per pixel. DecodeGreyImage
  // sends P1 to P7 here, so the kinds that are not read get a message of their own.
  switch (s[1]) {
    case '2': break;
    case '3': l.channels = 3; break;
    case '5': l.binary = true; break;
    case '6': l.binary = true, l.channels = 3; break;
    default: return Error(std::string("PNM kind P") + s[1] + " is not read (only P2, P3, P5 and P6)");
  }
  Header h(s.substr(2));
  if (Error e = h.Number("width", l.width)) return e;
  if (Error e = h.Number("height", l.height)) return e;
  if (Error e = h.Number("maximum value", l.maxval)) return e;
  if (l.width <= 0 || l.height <= 0) return Error("PNM size out of range: " + std::to_string(l.width) + " × " + std::to_string(l.height));
  // Both factors are at most 1,000,000,000, so the product fits in 64 bits.
  if (l.width * l.height > maxPixels) {
    return Error("image too large: " + std::to_string(l.width) + " × " + std::to_string(l.height) + " pixels (at most " +
                 std::to_string(maxPixels / 1'000'000) + " megapixels are read)");
  }
  // Also keeps the division in grey() away from zero and a binary sample within two bytes.
  if (l.maxval < 1 || l.maxval > 65535) return Error("PNM maximum value out of range: " + std::to_string(l.maxval));
  // Binary samples start after the single blank that ends the header.
  l.data = 2 + h.Position() + (l.binary ? 1 : 0);
  return l;
}

// Samples are scaled to 0..255 before they are weighted. The weights add up to 256, so white gives
// 256 * 255 >> 8 = 255 and the result fits a byte. The clamp matters for binary samples, which may
// exceed maxval; text ones are refused before they get here.
std::uint8_t grey(const long long* v, int channels, long long maxval) {
  auto scale = [&](long long x) { return std::min(x, maxval) * 255 / maxval; };
  if (channels == 1) return static_cast<std::uint8_t>(scale(v[0]));
  return static_cast<std::uint8_t>((77 * scale(v[0]) + 150 * scale(v[1]) + 29 * scale(v[2])) >> 8);
}

}  // namespace

Result<GreyImage> DecodePnm(std::string_view s, long long maxPixels) {
  Result<Layout> header = readHeader(s, maxPixels);
  if (!header) return header.Err();
  const Layout& l = *header;
  const std::size_t samples = static_cast<std::size_t>(l.width * l.height) * l.channels;
  // A binary file that ends right after its maximum value puts data one past the end; the min
  // makes that 0 bytes and not a wrapped, huge count.
  const std::size_t have = s.size() - std::min(l.data, s.size());
  // The file must hold what the header announces before a byte is allocated for it: a text
  // sample takes at least a digit and a blank.
  const std::size_t sampleBytes = l.maxval > 255 ? 2 : 1;
  // The last text sample needs no blank after it, so three samples take at least 2 * 3 - 1 = 5
  // bytes.
  const std::size_t need = l.binary ? samples * sampleBytes : 2 * samples - 1;
  if (have < need) {
    return Error("PNM file too short: its header announces " + std::to_string(l.width) + " × " +
                 std::to_string(l.height) + " pixels, which take at least " + std::to_string(need) +
                 " bytes; the file holds " + std::to_string(have));
  }
  GreyImage image;
  image.width = static_cast<int>(l.width);
  image.height = static_cast<int>(l.height);
  image.pixels.resize(static_cast<std::size_t>(l.width * l.height));
  long long v[3] = {};
  if (l.binary) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + l.data);
    for (std::uint8_t& g : image.pixels) {
      // Two-byte samples have the high byte first: 80 00 is 32768. The length check above keeps p
      // within the file.
      for (int c = 0; c < l.channels; ++c, p += sampleBytes) v[c] = sampleBytes == 2 ? p[0] << 8 | p[1] : p[0];
      g = grey(v, l.channels, l.maxval);
    }
    return image;
  }
  // Samples are read by the same rules as header numbers, so comments between them are skipped
  // too.
  Header text(s.substr(l.data));
  for (std::uint8_t& g : image.pixels) {
    for (int c = 0; c < l.channels; ++c) {
      if (text.Number("sample", v[c])) return Error("damaged PNM samples: not a number");
      if (v[c] > l.maxval) return Error("damaged PNM samples: " + std::to_string(v[c]) + " is above the maximum value");
    }
    g = grey(v, l.channels, l.maxval);
  }
  return image;
}

}  // namespace parivex
