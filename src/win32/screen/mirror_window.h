// Win32Mirror: the onlooker's mirror as a small layered, topmost, click-through popup window
// above the overlay: 220 × 160 pixels at 24 pixels from the top-left corner of the primary
// monitor's work area, both scaled by that monitor's DPI (core/render/mirror_placement.h). The
// place is measured again at each Show and when the monitors, their DPI or the work area
// change (WM_DISPLAYCHANGE, WM_DPICHANGED, WM_SETTINGCHANGE for the work area).
// From build 19041 the window is left out of screen captures (capture_exclusion.h): a screen
// share never shows the onlooker's face.
//
// Lifecycle: NewMirrorWindow creates the window (hidden) on a thread of its own and returns once
// it exists, or once its creation has failed and been logged ("mirror: CreateWindowExW failed:
// …"; every command then acts on no window). Close (or the destructor) runs the commands
// already handed over, destroys the window on its thread and ends the thread.
// Threads: every Mirror operation may be called from any thread (see Mirror). Update never
// waits: with 8 commands pending it is dropped, so the analyzer is never held up by a window.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

#include "core/watch/mirror.h"
#include "win32/screen/layered_surface.h"
#include "win32/screen/virtual_screen.h"
#include "win32/base/window_thread.h"
#include "win32/base/windows_version.h"

namespace parivex::win32 {

class Win32Mirror final : public Mirror {
 public:
  static constexpr std::size_t kQueueCapacity = 8;

  // `measure` reads the screen's layout, `build` Windows' build number (tests give their own).
  explicit Win32Mirror(std::function<ScreenLayout()> measure = MeasureScreen,
                       std::function<unsigned()> build = WindowsBuild);
  ~Win32Mirror() override;

  void Close() override;
  void Hide() override;
  void Show() override;
  void Update(GrayBuffer gray, int w, int h, int cx, int cy, int size) override;

  // For tests and diagnostics.
  HWND Window() const { return hwnd_; }
  // Where the window is, in screen pixels (any thread may ask Windows).
  PixelRect Place() const;
  bool IsShowing() const { return showing_.load(); }
  int Renders() const { return renders_.load(); }
  int Presents() const { return presents_.load(); }
  WindowThread& Thread() { return thread_; }

 private:
  static LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  void create();
  void destroy();
  void show();
  void hide();
  void update(const GrayBuffer& gray, int w, int h, int cx, int cy, int size);
  // Measures the screen again and moves the window when its place changed; a new size redraws
  // the panel when shown.
  void followScreen();
  // Renders the panel (with the face when there is one) and hands it to the window.
  void draw(const GrayBuffer* gray, int w, int h, int cx, int cy, int size);
  bool overlayAbove() const;  // whether the overlay window lies above this one

  std::function<ScreenLayout()> measure_;
  std::function<unsigned()> build_;

  // The window's thread only, but for showing_ and the counters.
  HWND hwnd_ = nullptr;
  ScreenLayout screen_;
  PixelRect place_{};
  std::atomic<bool> showing_{false};
  LayeredSurface surface_;
  bool emptyPanel_ = false;  // surface_ holds the panel without a face
  std::atomic<int> renders_{0};
  std::atomic<int> presents_{0};

  WindowThread thread_;  // last: it starts once everything above exists, and ends first
};

std::unique_ptr<Win32Mirror> NewMirrorWindow();

}  // namespace parivex::win32
