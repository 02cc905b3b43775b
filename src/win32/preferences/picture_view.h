// PictureView: the calibration tab's camera picture. A child window that keeps the last grey
// frame it was given and paints it zoomed to fit (whole, proportions kept, centred) over the
// window's background. It holds no GDI object between paints: the frame's bytes are drawn
// straight from memory, so that replacing a picture can never leak one.
//
// Lifecycle: Create on the window thread makes the child window; the window goes with its
// parent. Threads: every operation on the window thread.
#pragma once

#include <windows.h>

#include "core/base/types.h"

namespace parivex::win32 {

class PictureView {
 public:
  PictureView() = default;
  PictureView(const PictureView&) = delete;
  PictureView& operator=(const PictureView&) = delete;

  // False (logged) when the window cannot be made.
  bool Create(HWND parent, int id);
  HWND Window() const { return hwnd_; }

  // Shows `frame` in place of the picture before; a frame whose size does not match its
  // bytes is dropped.
  void Show(Frame frame);

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  void paint(HDC dc, const RECT& client) const;

  HWND hwnd_ = nullptr;
  Frame frame_;
};

}  // namespace parivex::win32
