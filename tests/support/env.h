// Setting an environment variable to a path in tests, the way the program reads it back
// (EnvPath): as UTF-16 on Windows, so that accented folder names survive the round trip.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace parivex::testing {

// An empty path removes the variable.
inline void SetEnvPath(const char* name, const std::filesystem::path& value) {
#ifdef _WIN32
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  _wputenv_s(wide.c_str(), value.c_str());  // an empty value removes the variable
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

}  // namespace parivex::testing
