#include "core/settings/toml_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "core/base/decimal.h"

namespace parivex {
namespace {

// The shortest round-trip digits come from to_chars in scientific form ("d.ddde±XX"); the
// layout is then chosen from the exponent. Templated over the width so that a float is never
// widened before its digits are taken.
template <class T>
std::string formatFloat(T value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return "nan";  // cannot happen: the buffer fits any float
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));

  const std::size_t ePos = sci.find('e');
  const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
  if (exponent < -4 || exponent >= 6) return std::string(sci);
  // TOML reads a number without a point or an exponent as an integer.
  std::string out = PlainDecimal(sci);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string FormatTomlFloat(double value) { return formatFloat(value); }
std::string FormatTomlFloat(float value) { return formatFloat(value); }

std::string QuoteTomlString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

void TomlWriter::Integer(std::string_view key, std::int64_t value) {
  line(key, std::to_string(value));
}

void TomlWriter::Boolean(std::string_view key, bool value) { line(key, value ? "true" : "false"); }

void TomlWriter::Float(std::string_view key, double value) { line(key, FormatTomlFloat(value)); }

void TomlWriter::Float(std::string_view key, float value) { line(key, FormatTomlFloat(value)); }

void TomlWriter::String(std::string_view key, std::string_view value) {
  line(key, QuoteTomlString(value));
}

void TomlWriter::line(std::string_view key, std::string_view value) {
  text_ += key;
  text_ += " = ";
  text_ += value;
  text_ += '\n';
}

}  // namespace parivex
