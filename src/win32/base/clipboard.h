// Putting a text on the clipboard, as Windows' own "Copy" does: CF_UNICODETEXT, owned by a
// window of the program so that the text stays once the clipboard is closed.
//
// A clipboard another program holds is waited for, about half a second at most.
//
// Threads: the thread of `owner` (the clipboard belongs to the window that opened it).
#pragma once

#include <windows.h>

#include <string_view>

#include "core/base/error.h"

namespace parivex::win32 {

Error PutTextOnClipboard(HWND owner, std::string_view utf8);

}  // namespace parivex::win32
