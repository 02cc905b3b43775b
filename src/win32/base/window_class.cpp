#include "win32/base/window_class.h"

#include "win32/base/system_error.h"

namespace parivex::win32 {

Error RegisterWindowClass(const WindowClass& windowClass) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowClass.Procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = windowClass.Name;
  wc.hCursor = windowClass.ArrowCursor ? LoadCursorW(nullptr, IDC_ARROW) : nullptr;
  wc.hbrBackground = windowClass.Background;
  wc.cbWndExtra = windowClass.WindowExtraBytes;
  if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return {};
  return LastError();
}

}  // namespace parivex::win32
