#include "win32/base/windows_version.h"

#include <windows.h>

#include "win32/base/system_api.h"

namespace parivex::win32 {

WindowsVersion ReadWindowsVersion() {
  WindowsVersion version;
  const auto get = SystemApi::Get().RtlGetVersion;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get != nullptr && get(&info) == 0) {
    version.Major = info.dwMajorVersion;
    version.Minor = info.dwMinorVersion;
    version.Build = info.dwBuildNumber;
  }
  return version;
}

unsigned WindowsBuild() { return ReadWindowsVersion().Build; }

}  // namespace parivex::win32
