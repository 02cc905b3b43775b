#include "win32/base/system_error.h"

#include <cstdio>
#include <string>

#include "win32/base/wide.h"

namespace parivex::win32 {
namespace {

// FormatMessageW's text without the line end (and the blanks) it ends with; empty when Windows
// has no text for the code.
std::string systemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || buffer == nullptr) return {};
  std::wstring text(buffer, n);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return Narrow(text);
}

}  // namespace

Error SystemError(DWORD code) {
  std::string text = systemText(code);
  if (text.empty()) text = "system error " + std::to_string(code);
  return Error(std::move(text));
}

Error LastError() { return SystemError(GetLastError()); }

std::string HresultText(HRESULT hr) { return systemText(static_cast<DWORD>(hr)); }

Error HresultError(HRESULT hr) {
  std::string text = systemText(static_cast<DWORD>(hr));
  if (text.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
    text = buf;
  }
  return Error(std::move(text));
}

std::string HresultCodeText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  const std::string text = HresultText(hr);
  return text.empty() ? std::string(code) : std::string(code) + " (" + text + ")";
}

}  // namespace parivex::win32
