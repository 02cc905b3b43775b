#include "win32/diagnostic/windows_facts.h"

#include <windows.h>

#include <optional>

#include "win32/base/registry.h"
#include "win32/base/system_api.h"
#include "win32/base/unique_handle.h"
#include "win32/base/wide.h"
#include "win32/base/windows_version.h"

namespace parivex::win32 {
namespace {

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
  if (const auto wine = SystemApi::Get().WineGetVersion) facts.Wine = wine();
  return facts;
}

std::string DpiAwarenessText() {
  const auto get = SystemApi::Get().GetThreadDpiAwarenessContext;
  const auto equal = SystemApi::Get().AreDpiAwarenessContextsEqual;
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
