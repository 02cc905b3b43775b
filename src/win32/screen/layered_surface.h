// LayeredSurface: the picture a layered window shows, kept in a 32-bit top-down DIB section
// selected into a memory device context, so that the window can be given it again (shown
// anew, moved) without rendering it again.
//
// Lifecycle: owned by one window and used only on that window's thread, like every device
// context and bitmap of the window. Load replaces the picture; a failed Load keeps the one
// before, so the window keeps what it showed.
// Threads: the owning window's thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "core/base/error.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {

class LayeredSurface {
 public:
  LayeredSurface() = default;
  LayeredSurface(const LayeredSurface&) = delete;
  LayeredSurface& operator=(const LayeredSurface&) = delete;
  ~LayeredSurface();

  // Takes a w × h picture, premultiplied R, G, B, A, rows top to bottom (what the renderers
  // give), into the DIB section as B, G, R, A, the layout per-pixel alpha wants.
  Error Load(std::span<const std::uint8_t> rgba, int w, int h);

  // UpdateLayeredWindow with the kept picture at `at` (screen coordinates), blended by its
  // own alpha only. False when there is no picture or the call fails.
  bool Present(HWND window, POINT at) const;

  // UpdateLayeredWindow without a picture: the window shows the one it was last given, at `at`
  // (its size unchanged). The window keeps its own copy of what it was given, across a hide
  // and a show too, so that the kept picture can go once presented (Release).
  static bool PresentAgain(HWND window, POINT at);

  // Lets the kept picture go: a full-screen picture is the screen's size in memory, four bytes
  // a pixel (33 MB on a 4K monitor), that the window no longer needs once it has it.
  void Release() { release(); }

  bool Empty() const { return !bitmap_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void release();

  UniqueMemoryDc dc_;
  UniqueBitmap bitmap_;
  HGDIOBJ replaced_ = nullptr;  // the memory context's own bitmap, put back before deleting ours
  int width_ = 0, height_ = 0;
};

}  // namespace parivex::win32
