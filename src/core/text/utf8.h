// UTF-8 text as code points, for drawing: invalid or truncated sequences, overlong forms and
// surrogates each read as U+FFFD, so any byte string gives something to draw.
#pragma once

#include <string>
#include <string_view>

namespace parivex {

std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace parivex
