#include "win32/base/windows_build.h"

#include <windows.h>

namespace parivex::win32 {

unsigned WindowsBuild() {
  // Looked up, not linked: ntdll's RtlGetVersion has no import library entry in every
  // toolchain.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto get =
      ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
  if (get == nullptr) return 0;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return get(&info) == 0 ? info.dwBuildNumber : 0;
}

}  // namespace parivex::win32
