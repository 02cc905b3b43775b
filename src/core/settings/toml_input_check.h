// A pass over a settings document before the TOML reader sees it.
//
// The reader (toml++ 3.3) decides whether a character is blank with a generated table that has
// holes: for many non-ASCII characters (é, «, most of Latin-1, Cyrillic, …) it reaches an
// "unreachable" branch, which is undefined behaviour (a crash or garbage in a release build,
// an abort under UndefinedBehaviorSanitizer). It asks that question about every character it
// meets outside strings and comments; about every character of a value that starts with a
// digit or a sign, which it reads ahead up to the end of the value, quotes included (`1"é"`);
// and inside a multi-line basic string about the character after a backslash and the
// characters a line-ending backslash trims. A hand edit such as `locale = « fr »` gets there.
//
// Outside strings and comments TOML allows only ASCII, so any other byte there is reported
// here as an ordinary syntax error, with the line and column the reader itself would give.
// Inside strings and comments every character is left to the reader, except where it cannot
// be trusted: a non-ASCII character right after a backslash, or first after the blanks a
// line-ending backslash trims, is refused too. The program never writes that, and an error
// beats undefined behaviour. A key that starts with a digit or a sign and goes on with a
// quoted part holding non-ASCII characters (`1."é" = 0`) is refused as well, taken for a
// value read ahead.
//
// Pure function; any thread.
#pragma once

#include <string_view>

#include "core/base/error.h"

namespace parivex {

// Empty when the reader can be given `document`; otherwise "line L, column C: …" (both from
// 1, the column counted in characters) at the first offending character.
Error CheckTomlInput(std::string_view document);

}  // namespace parivex
