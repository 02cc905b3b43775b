#include "win32/base/clipboard.h"

#include <cstring>
#include <string>

#include "win32/base/system_error.h"
#include "win32/base/wide.h"

namespace parivex::win32 {

Error PutTextOnClipboard(HWND owner, std::string_view utf8) {
  const std::wstring text = Widen(utf8);
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  // Another program may hold the clipboard for a moment: Windows' clipboard history and a
  // remote desktop session read every new content, other clipboard managers too. Windows
  // tells nobody when it is free again, so the opening is tried a few times over about half a
  // second, the way Windows' own programs do. This waits for a held resource, a bounded number
  // of times, on a press of the user's; nothing polls for work.
  constexpr int kTries = 6;
  constexpr DWORD kPauseMs = 100;
  BOOL opened = OpenClipboard(owner);
  for (int tried = 1; !opened && tried < kTries; ++tried) {
    Sleep(kPauseMs);
    opened = OpenClipboard(owner);
  }
  if (!opened) return LastError().Wrap("OpenClipboard");
  Error failure;
  if (!EmptyClipboard()) {
    failure = LastError().Wrap("EmptyClipboard");
  } else if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes); memory == nullptr) {
    failure = LastError().Wrap("GlobalAlloc");
  } else if (void* locked = GlobalLock(memory); locked == nullptr) {
    failure = LastError().Wrap("GlobalLock");
    GlobalFree(memory);
  } else {
    std::memcpy(locked, text.c_str(), bytes);
    GlobalUnlock(memory);
    // The clipboard owns the memory once this succeeds, and only then.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
      failure = LastError().Wrap("SetClipboardData");
      GlobalFree(memory);
    }
  }
  CloseClipboard();
  return failure;
}

}  // namespace parivex::win32
