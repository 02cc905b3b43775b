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

// The font with its "kern" table renamed in the directory, so that only GPOS kerns it.
inline std::string WithoutKernTable(std::string bytes) {
  if (bytes.size() < 12) return bytes;
  const auto count = static_cast<std::size_t>(static_cast<unsigned char>(bytes[4]) << 8 |
                                              static_cast<unsigned char>(bytes[5]));
  for (std::size_t i = 0; i < count && 12 + 16 * i + 4 <= bytes.size(); ++i) {
    if (bytes.compare(12 + 16 * i, 4, "kern") == 0) bytes[12 + 16 * i] = 'x';
  }
  return bytes;
}

}  // namespace parivex::test_fonts
