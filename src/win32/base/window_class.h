// The program's window classes: each is registered once per process, by the first window of
// its kind; later windows (a window made again, tests making many) find it there.
// Any thread may call it.
#pragma once

#include <windows.h>

#include "core/base/error.h"

namespace parivex::win32 {

// What differs between the program's window classes; the rest of WNDCLASSEXW stays zero and
// the module is always this one.
struct WindowClass {
  const wchar_t* Name = nullptr;
  WNDPROC Procedure = DefWindowProcW;
  bool ArrowCursor = false;  // windows the mouse moves over; without it the cursor is left as it was
  HBRUSH Background = nullptr;
  int WindowExtraBytes = 0;  // DLGWINDOWEXTRA for a window IsDialogMessage drives
};

// Registers `windowClass` in this module; a class already registered counts as success.
Error RegisterWindowClass(const WindowClass& windowClass);

// For a window procedure: the object its window was created for (CreateWindowExW's last
// argument), kept in the window's user data from WM_NCCREATE on, the first message that
// carries it. Null for the few messages before it, and once the owner has cleared it.
template <class Owner>
Owner* WindowOwner(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace parivex::win32
