// Debian's fonts as the test programs see them: under Wine the Unix root is drive Z:.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/base/files.h"
#include "core/text/font_search.h"

namespace parivex::test_fonts {

inline std::string SystemFont(const char* unixPath) {
#ifdef _WIN32
  return std::string("Z:") + unixPath;
#else
  return unixPath;
#endif
}

inline const std::string kDejaVuBold = SystemFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
inline const std::string kLiberationBold =
    SystemFont("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf");

inline std::string FontBytes(const std::string& path) {
  Result<std::string> bytes = ReadFileBytes(PathFromUtf8(path));
  return bytes ? *bytes : std::string();
}

}  // namespace parivex::test_fonts
