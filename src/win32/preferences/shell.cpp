#include "win32/preferences/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/base/log.h"
#include "win32/wide.h"

namespace parivex::win32 {
namespace {

// Widen gives an empty text for input it cannot cross; the box then gets a null pointer.
const wchar_t* orNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void ShowMessageBox(std::string_view caption, std::string_view text) {
  const std::wstring wideCaption = Widen(caption);
  const std::wstring wideText = Widen(text);
  MessageBoxW(nullptr, orNull(wideText), orNull(wideCaption), MB_OK);
}

void OpenLink(std::string_view address) {
  const std::wstring wide = Widen(address);
  if (wide.empty()) return;
  ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ReportPanic(std::string_view what) noexcept {
  try {
    Log("ui: panic recovered: " + std::string(what));
    ShowMessageBox("Erreur", "Une erreur inattendue est survenue :\n" + std::string(what));
  } catch (...) {
    // Out of memory while reporting: nothing more can be done.
  }
}

}  // namespace parivex::win32
