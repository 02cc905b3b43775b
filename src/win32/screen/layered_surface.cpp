#include "win32/screen/layered_surface.h"

#include <utility>

#include "win32/base/system_error.h"

namespace parivex::win32 {

LayeredSurface::~LayeredSurface() { release(); }

void LayeredSurface::release() {
  if (dc_ && replaced_ != nullptr) SelectObject(dc_.Get(), replaced_);
  replaced_ = nullptr;
  bitmap_.Reset();
  dc_.Reset();
  width_ = height_ = 0;
}

Error LayeredSurface::Load(std::span<const std::uint8_t> rgba, int w, int h) {
  if (w <= 0 || h <= 0) return Error("empty picture");
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  if (rgba.size() < bytes) return Error("picture smaller than its size");

  void* bits = nullptr;
  if (w != width_ || h != height_ || !bitmap_) {
    const ScreenDc screen;
    UniqueMemoryDc dc(CreateCompatibleDC(screen.Get()));
    if (!dc) return LastError().Wrap("CreateCompatibleDC");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    UniqueBitmap bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr) return LastError().Wrap("CreateDIBSection");
    // Only now, with the new one made, does the old picture go.
    release();
    replaced_ = SelectObject(dc.Get(), bitmap.Get());
    dc_ = std::move(dc);
    bitmap_ = std::move(bitmap);
    width_ = w;
    height_ = h;
  } else {
    DIBSECTION section{};
    if (GetObjectW(bitmap_.Get(), sizeof section, &section) != sizeof section || section.dsBm.bmBits == nullptr) {
      return Error("DIB section without bits");
    }
    bits = section.dsBm.bmBits;
  }

  GdiFlush();  // GDI may still be reading the bits for an earlier call
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::uint8_t* in = rgba.data();
  for (std::size_t i = 0; i < bytes; i += 4) {
    out[i + 0] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i + 0];
    out[i + 3] = in[i + 3];
  }
  return {};
}

bool LayeredSurface::Present(HWND window, POINT at) const {
  if (window == nullptr || !bitmap_) return false;
  const ScreenDc screen;
  SIZE size{width_, height_};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return UpdateLayeredWindow(window, screen.Get(), &at, &size, dc_.Get(), &source, 0, &blend, ULW_ALPHA) != FALSE;
}

bool LayeredSurface::PresentAgain(HWND window, POINT at) {
  if (window == nullptr) return false;
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return UpdateLayeredWindow(window, nullptr, &at, nullptr, nullptr, nullptr, 0, &blend, ULW_ALPHA) != FALSE;
}

}  // namespace parivex::win32
