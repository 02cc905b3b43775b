#include "win32/virtual_screen.h"

#include <windows.h>

namespace parivex::win32 {
namespace {

BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  auto* monitors = reinterpret_cast<std::vector<ScreenRect>*>(data);
  monitors->push_back({rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
  return TRUE;
}

}  // namespace

ScreenLayout MeasureScreen() {
  ScreenLayout layout;
  layout.bounds = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                   GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&layout.monitors));
  if (layout.monitors.empty()) layout.monitors.push_back(layout.bounds);
  return layout;
}

}  // namespace parivex::win32
