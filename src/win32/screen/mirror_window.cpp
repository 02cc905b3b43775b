#include "win32/screen/mirror_window.h"

#include <exception>
#include <span>
#include <utility>

#include "core/base/log.h"
#include "core/render/mirror_picture.h"
#include "win32/base/system_error.h"
#include "win32/base/window_class.h"
#include "win32/screen/capture_exclusion.h"
#include "win32/screen/window_classes.h"

namespace parivex::win32 {
namespace {

// The overlay's styles: layered, click-through, never activated, off the taskbar, topmost.
constexpr DWORD kExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;

}  // namespace

Win32Mirror::Win32Mirror(std::function<ScreenLayout()> measure, std::function<unsigned()> build)
    : measure_(measure ? std::move(measure) : MeasureScreen),
      build_(build ? std::move(build) : WindowsBuild),
      thread_("mirror", kQueueCapacity, {[this] { create(); }, [this] { destroy(); }}) {}

Win32Mirror::~Win32Mirror() { Close(); }

void Win32Mirror::Close() { thread_.Close(); }

void Win32Mirror::Hide() {
  thread_.Post([this] { hide(); });
}

void Win32Mirror::Show() {
  thread_.Post([this] { show(); });
}

void Win32Mirror::Update(GrayBuffer gray, int w, int h, int cx, int cy, int size) {
  thread_.TryPost([this, gray = std::move(gray), w, h, cx, cy, size] { update(gray, w, h, cx, cy, size); });
}

namespace {

// The mirror's place on the layout; without a description of the monitors, the virtual
// screen's corner as the only monitor at 96 DPI.
PixelRect placeOn(const ScreenLayout& screen) {
  if (!screen.desktop.empty()) return PlaceMirror(screen.desktop);
  const ScreenRect& b = screen.bounds;
  const DesktopMonitor whole{{b.x, b.y, b.width, b.height}, {}, 96, true};
  return PlaceMirror(std::span<const DesktopMonitor>(&whole, 1));
}

}  // namespace

PixelRect Win32Mirror::Place() const {
  RECT r{};
  if (hwnd_ == nullptr || !GetWindowRect(hwnd_, &r)) return {};
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Win32Mirror::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // A failure shows as the CreateWindowExW failure below, with the system's reason.
  (void)RegisterWindowClass({.Name = kMirrorWindowClass, .Procedure = wndProc});

  screen_ = measure_();
  place_ = placeOn(screen_);
  hwnd_ = CreateWindowExW(kExStyle, kMirrorWindowClass, L"", WS_POPUP, place_.left, place_.top, place_.width, place_.height,
                          nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) {
    Log("mirror: CreateWindowExW failed: " + LastError().Message());
    return;
  }
  // The onlooker's face must never leave the machine in someone's screen share.
  (void)ExcludeFromCapture(hwnd_, build_(), "mirror");
}

void Win32Mirror::destroy() {
  if (hwnd_ == nullptr) return;
  DestroyWindow(hwnd_);
  showing_ = false;
}

void Win32Mirror::show() {
  if (hwnd_ == nullptr) return;
  // The taskbar may have moved or the scale changed while the mirror was hidden, and a hidden
  // window is not always told.
  followScreen();
  // Every Show starts from the empty panel; the face comes with the next Update.
  if (!emptyPanel_ || surface_.Width() != place_.width || surface_.Height() != place_.height) {
    draw(nullptr, 0, 0, 0, 0, 0);
  } else if (surface_.Present(hwnd_, POINT{place_.left, place_.top})) {
    ++presents_;
  }
  ShowWindow(hwnd_, SW_SHOWNA);
  // Both windows are topmost and the overlay may have been shown after the mirror: put the
  // mirror at the very top each time, or it would sit under the alert.
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  showing_ = true;
}

void Win32Mirror::hide() {
  if (hwnd_ == nullptr) return;
  ShowWindow(hwnd_, SW_HIDE);
  showing_ = false;
}

void Win32Mirror::update(const GrayBuffer& gray, int w, int h, int cx, int cy, int size) {
  // Hidden: the frame is not kept for later.
  if (hwnd_ == nullptr || !showing_) return;
  draw(&gray, w, h, cx, cy, size);
  // The overlay's alert picture can reach the screen after the mirror was shown (it takes
  // longer to draw), and some window managers (Wine's among them) raise a window when its
  // picture changes: a new face puts the mirror back above the overlay when it is under it.
  // Only then: a menu the user opened above the mirror stays where it is.
  if (overlayAbove()) {
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

bool Win32Mirror::overlayAbove() const {
  wchar_t name[32];
  for (HWND above = GetWindow(hwnd_, GW_HWNDPREV); above != nullptr;
       above = GetWindow(above, GW_HWNDPREV)) {
    if (GetClassNameW(above, name, 32) > 0 && lstrcmpW(name, kOverlayWindowClass) == 0) return true;
  }
  return false;
}

void Win32Mirror::draw(const GrayBuffer* gray, int w, int h, int cx, int cy, int size) {
  std::optional<FaceCrop> crop;
  if (gray != nullptr && *gray) crop = cropFace(std::span<const std::uint8_t>(**gray), w, h, cx, cy, size);
  const std::vector<std::uint8_t> rgba = RenderMirror(place_.width, place_.height, crop);
  ++renders_;
  if (Error e = surface_.Load(rgba, place_.width, place_.height)) {
    Log("mirror: redraw: " + e.Message());
    return;
  }
  emptyPanel_ = !crop.has_value();
  if (surface_.Present(hwnd_, POINT{place_.left, place_.top})) ++presents_;
}

void Win32Mirror::followScreen() {
  const ScreenLayout now = measure_();
  if (now == screen_) return;
  screen_ = now;
  const PixelRect was = place_;
  place_ = placeOn(screen_);
  if (was == place_) return;
  SetWindowPos(hwnd_, nullptr, place_.left, place_.top, place_.width, place_.height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!showing_) return;
  if (was.width != place_.width || was.height != place_.height) {
    draw(nullptr, 0, 0, 0, 0, 0);  // at the new size; the face comes back with the next frame
  } else if (surface_.Present(hwnd_, POINT{place_.left, place_.top})) {
    ++presents_;
  }
}

LRESULT CALLBACK Win32Mirror::wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  try {
    auto* self = WindowOwner<Win32Mirror>(hwnd, msg, lp);
    if (self != nullptr && self->hwnd_ == hwnd) {
      // A monitor added, removed or moved; a scale changed (the mirror keeps its own size:
      // DefWindowProc would apply the suggested rectangle); the taskbar moved or resized.
      if (msg == WM_DISPLAYCHANGE || msg == WM_DPICHANGED ||
          (msg == WM_SETTINGCHANGE && wp == SPI_SETWORKAREA)) {
        self->followScreen();
        if (msg == WM_DPICHANGED) return 0;
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("mirror: window procedure: ") + e.what());
  } catch (...) {
    Log("mirror: window procedure: unknown exception");
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::unique_ptr<Win32Mirror> NewMirrorWindow() { return std::make_unique<Win32Mirror>(); }

}  // namespace parivex::win32
