// Plain decimal text from the shortest round-trip digits, shared by the settings and the
// statistics writers, whose files differ only in when they switch to exponent form and in
// how they finish a whole number.
#pragma once

#include <string>
#include <string_view>

namespace parivex {

// `scientific` as std::to_chars writes it in scientific form ("-1.2345e+03", "5e-07"), laid
// out without an exponent: "-1234.5", "0.0000005". Whole numbers get no point ("1200", "0").
// Only the digits of `scientific` appear, so large values end in zeros, not in the binary
// expansion of the value.
std::string PlainDecimal(std::string_view scientific);

}  // namespace parivex
