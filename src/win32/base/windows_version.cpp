#include "win32/base/windows_version.h"

#include <windows.h>

namespace parivex::win32 {

WindowsVersion ReadWindowsVersion() {
  WindowsVersion version;
  // Looked up, not linked: ntdll's RtlGetVersion has no import library entry in every toolchain.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto get = ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                         : nullptr;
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
