#include "win32/diagnostic/windows_facts.h"

#include <windows.h>

#include <optional>

#include "win32/base/registry.h"
#include "win32/base/unique_handle.h"
#include "win32/base/wide.h"
#include "win32/base/windows_version.h"

namespace parivex::win32 {
namespace {

// Looked up, not linked: wine_get_version exists only under Wine, and the DPI context calls
// only from Windows 10 version 1607 on.
template <class F>
F lookUp(const wchar_t* module, const char* name) {
  const HMODULE handle = GetModuleHandleW(module);
  return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

constexpr wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

WindowsFacts ReadWindowsFacts() {
  WindowsFacts facts;
  const WindowsVersion kernel = ReadWindowsVersion();
  facts.Major = kernel.Major;
  facts.Minor = kernel.Minor;
  facts.Build = kernel.Build;
  if (UniqueKey key = OpenRegistryKey(HKEY_LOCAL_MACHINE, kCurrentVersion, KEY_QUERY_VALUE)) {
    DWORD ubr = 0, type = 0, bytes = sizeof ubr;
    if (RegQueryValueExW(key.Get(), L"UBR", nullptr, &type, reinterpret_cast<BYTE*>(&ubr), &bytes) == ERROR_SUCCESS &&
        type == REG_DWORD) {
      facts.Revision = ubr;
    }
    facts.Edition = Narrow(ReadRegistryString(key.Get(), L"EditionID").value_or(L""));
    // DisplayVersion from 20H2 on; ReleaseId ("2004") before.
    std::optional<std::wstring> version = ReadRegistryString(key.Get(), L"DisplayVersion");
    if (!version) version = ReadRegistryString(key.Get(), L"ReleaseId");
    facts.DisplayVersion = Narrow(version.value_or(L""));
  }
  using WineVersion = const char*(__cdecl*)();
  if (const auto wine = lookUp<WineVersion>(L"ntdll.dll", "wine_get_version")) facts.Wine = wine();
  return facts;
}

std::string DpiAwarenessText() {
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using Equal = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  const auto get = lookUp<GetContext>(L"user32.dll", "GetThreadDpiAwarenessContext");
  const auto equal = lookUp<Equal>(L"user32.dll", "AreDpiAwarenessContextsEqual");
  if (!get || !equal) return "inconnue";
  const DPI_AWARENESS_CONTEXT context = get();
  const struct {
    DPI_AWARENESS_CONTEXT context;
    const char* text;
  } known[] = {
      {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, "par moniteur (v2)"},
      {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, "par moniteur"},
      {DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, "système"},
      {DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED, "aucune (mise à l'échelle GDI)"},
      {DPI_AWARENESS_CONTEXT_UNAWARE, "aucune"},
  };
  for (const auto& k : known) {
    if (equal(context, k.context)) return k.text;
  }
  return "inconnue";
}

}  // namespace parivex::win32
