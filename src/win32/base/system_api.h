// The system functions the program calls only where the running Windows has them, in one
// table: looked up, not linked, so that the program still starts where one is missing and
// each caller decides what to do without it (a null entry). Media Foundation, whose DLLs are
// missing altogether on some editions, has a table of its own (capture/mf_api.h).
//
// Threads: SystemApi::Get from any thread; the table is filled once and never changes.
#pragma once

#include <windows.h>

namespace parivex::win32 {

struct SystemApi {
  // ntdll: the version that GetVersionEx hides from a program whose manifest does not name the
  // running Windows; it has no import library entry in every toolchain.
  LONG(WINAPI* RtlGetVersion)(OSVERSIONINFOW*) = nullptr;
  // ntdll, under Wine only.
  const char*(__cdecl* WineGetVersion)() = nullptr;
  // user32: the DPI awareness contexts, from Windows 10 version 1607 (the queries) and 1703
  // (the process's setting).
  BOOL(WINAPI* SetProcessDpiAwarenessContext)(DPI_AWARENESS_CONTEXT) = nullptr;
  DPI_AWARENESS_CONTEXT(WINAPI* GetThreadDpiAwarenessContext)() = nullptr;
  BOOL(WINAPI* AreDpiAwarenessContextsEqual)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT) = nullptr;

  static const SystemApi& Get();
};

}  // namespace parivex::win32
