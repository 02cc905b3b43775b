// The TOML text of the settings file, written by us so that the file comes out the same byte
// for byte on every machine and every run: one `key = value` line per field, each ended by a
// line feed, no headers, no comments, no blank lines.
//
// Floats take the shortest decimal form that reads back to the same value at the width the
// field is stored in, so a 32-bit 0.1 is written `0.1` and not as the digits of its 64-bit
// widening. Exponent form ("1e-05", "1.234567e+06") is used when the decimal exponent is below
// -4 or at least 6, plain decimal otherwise, with ".0" added so that TOML reads it back as a
// float. NaN and infinities are `nan`, `inf`, `-inf`.
//
// Plain functions and a value type: safe to use from any thread on separate objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parivex {

std::string FormatTomlFloat(double value);
std::string FormatTomlFloat(float value);

// A TOML basic string with its quotes. Quote and backslash are escaped; \b \t \n \f \r have
// their short escapes; every other control character below U+0020, and U+007F, is written as
// \u00xx (lower-case hex). All other bytes pass through as they are (the text is UTF-8).
std::string QuoteTomlString(std::string_view text);

class TomlWriter {
 public:
  void Integer(std::string_view key, std::int64_t value);
  void Boolean(std::string_view key, bool value);
  void Float(std::string_view key, double value);
  void Float(std::string_view key, float value);
  void String(std::string_view key, std::string_view value);

  const std::string& Text() const { return text_; }

 private:
  void line(std::string_view key, std::string_view value);

  std::string text_;
};

}  // namespace parivex
