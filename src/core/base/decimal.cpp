#include "core/base/decimal.h"

#include <charconv>

namespace parivex {

std::string PlainDecimal(std::string_view scientific) {
  const std::size_t e = scientific.find('e');
  std::string sign;
  std::string digits;
  for (std::size_t i = 0; i < e && i < scientific.size(); ++i) {
    if (scientific[i] == '-') sign = "-";
    else if (scientific[i] != '.') digits += scientific[i];
  }
  int exponent = 0;
  if (e != std::string_view::npos && e + 1 < scientific.size()) {
    const std::size_t from = e + (scientific[e + 1] == '+' ? 2 : 1);
    std::from_chars(scientific.data() + from, scientific.data() + scientific.size(), exponent);
  }
  if (exponent < 0) {
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  const auto intDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= intDigits) return sign + digits + std::string(intDigits - digits.size(), '0');
  return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

}  // namespace parivex
