#include "win32/preferences/picture_view.h"

#include <uxtheme.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <exception>
#include <string>

#include "core/base/log.h"
#include "core/ui_model/layout.h"
#include "win32/base/message_box.h"
#include "win32/base/system_error.h"
#include "win32/base/window_class.h"

namespace parivex::win32 {
namespace {

constexpr wchar_t kClassName[] = L"ParivexPicture";

// A DIB header for 8-bit pixels whose palette maps each byte to the grey of that level.
struct GreyBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD palette[256];
};

GreyBitmapInfo greyInfo(int width, int height) {
  GreyBitmapInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top row first
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (int level = 0; level < 256; ++level) {
    const auto v = static_cast<BYTE>(level);
    info.palette[level] = RGBQUAD{v, v, v, 0};
  }
  return info;
}

}  // namespace

bool PictureView::Create(HWND parent, int id) {
  // The class's procedure is replaced per window below.
  if (Error err = RegisterWindowClass({.Name = kClassName, .ArrowCursor = true})) {
    Log("ui: picture view: RegisterClassExW failed: " + err.Message());
    return false;
  }
  hwnd_ = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr) {
    Log("ui: picture view: CreateWindowExW failed: " + LastError().Message());
    return false;
  }
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PictureView::proc));
  return true;
}

void PictureView::Show(Frame frame) {
  if (frame.Width <= 0 || frame.Height <= 0 ||
      frame.Gray.size() != static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height)) {
    return;
  }
  // A DIB's rows are padded to 4 bytes; camera widths nearly always are already.
  if (frame.Width % 4 != 0) {
    const std::size_t stride = (static_cast<std::size_t>(frame.Width) + 3) / 4 * 4;
    std::vector<std::uint8_t> padded(stride * static_cast<std::size_t>(frame.Height), 0);
    for (int y = 0; y < frame.Height; ++y) {
      std::copy_n(frame.Gray.begin() + static_cast<std::ptrdiff_t>(y) * frame.Width, frame.Width,
                  padded.begin() + static_cast<std::ptrdiff_t>(y * stride));
    }
    frame.Gray.swap(padded);
  }
  frame_ = std::move(frame);
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
}

void PictureView::paint(HDC dc, const RECT& client) const {
  // Around the picture, the page's own background: the tab's texture with visual styles.
  RECT area = client;
  DrawThemeParentBackground(hwnd_, dc, &area);
  if (frame_.Gray.empty()) return;
  const layout::Rect at = layout::FitCentered({frame_.Width, frame_.Height},
                                              {0, 0, client.right - client.left, client.bottom - client.top});
  if (at.Width <= 0 || at.Height <= 0) return;
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  const GreyBitmapInfo info = greyInfo(frame_.Width, frame_.Height);
  StretchDIBits(dc, at.X, at.Y, at.Width, at.Height, 0, 0, frame_.Width, frame_.Height, frame_.Gray.data(),
                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                SRCCOPY);
}

LRESULT CALLBACK PictureView::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  try {
    auto* self = reinterpret_cast<PictureView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;  // painted whole in WM_PAINT, without flicker
      case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        if (self != nullptr) self->paint(dc, client);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_NCDESTROY:
        if (self != nullptr) self->hwnd_ = nullptr;
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    ReportPanic(e.what());
  } catch (...) {
    ReportPanic("unknown exception");
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace parivex::win32
