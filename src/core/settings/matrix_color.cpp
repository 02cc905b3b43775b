#include <string_view>

#include "core/settings/config.h"

namespace parivex {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The blanks a scanf conversion skips: C's isspace in the "C" locale, without its locale.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::array<std::uint8_t, 4> Config::MatrixColorRGBA() const {
  std::string_view text = MatrixColorHex.empty() ? std::string_view("#000000") : MatrixColorHex;
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);

  // As "%02x%02x%02x" reads: up to three numbers of one or two hex digits, in order, each
  // after any blanks (which do not count towards the two digits); the first that cannot be
  // read ends the reading and leaves the rest at 0. So "#12 34 56" is a colour too.
  std::array<std::uint8_t, 4> rgba{0, 0, 0, 255};
  for (int component = 0; component < 3; ++component) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    if (text.empty() || hexDigit(text.front()) < 0) break;
    int value = hexDigit(text.front());
    text.remove_prefix(1);
    if (!text.empty() && hexDigit(text.front()) >= 0) {
      value = value * 16 + hexDigit(text.front());
      text.remove_prefix(1);
    }
    rgba[static_cast<std::size_t>(component)] = static_cast<std::uint8_t>(value);
  }
  return rgba;
}

}  // namespace parivex
