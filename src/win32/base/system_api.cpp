#include "win32/base/system_api.h"

namespace parivex::win32 {
namespace {

// ntdll and user32 are loaded in every process of this program (it links user32): the
// handles need no loading and no freeing.
template <class F>
void find(const wchar_t* module, const char* name, F& fn) {
  const HMODULE handle = GetModuleHandleW(module);
  fn = handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

SystemApi load() {
  SystemApi api;
  find(L"ntdll.dll", "RtlGetVersion", api.RtlGetVersion);
  find(L"ntdll.dll", "wine_get_version", api.WineGetVersion);
  find(L"user32.dll", "SetProcessDpiAwarenessContext", api.SetProcessDpiAwarenessContext);
  find(L"user32.dll", "GetThreadDpiAwarenessContext", api.GetThreadDpiAwarenessContext);
  find(L"user32.dll", "AreDpiAwarenessContextsEqual", api.AreDpiAwarenessContextsEqual);
  return api;
}

}  // namespace

const SystemApi& SystemApi::Get() {
  static const SystemApi api = load();
  return api;
}

}  // namespace parivex::win32
