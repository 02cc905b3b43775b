#include "win32/screen/overlay_window.h"

#include <wtsapi32.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "core/base/log.h"
#include "core/render/overlay_picture.h"
#include "win32/base/system_error.h"
#include "win32/base/window_class.h"
#include "win32/screen/capture_exclusion.h"
#include "win32/screen/window_classes.h"

namespace parivex::win32 {
namespace {

// Layered and transparent: drawn only through UpdateLayeredWindow and invisible to the mouse,
// so clicks reach the windows below. No-activate: never takes the focus or the keyboard.
// Tool window: off the taskbar and the task switcher. Topmost: above ordinary windows.
constexpr DWORD kExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
static_assert(kExStyle == 0x080800A8);

// GUID_CONSOLE_DISPLAY_STATE (winnt.h; its definition lives in no import library mingw has).
constexpr GUID kConsoleDisplayState{0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr UINT_PTR kSessionRetryTimer = 1;
constexpr wchar_t kTermSrvReadyEvent[] = L"Global\\TermSrvReadyEvent";

// How a notice handed on reads in the log: support asks why the watch paused.
const char* eventName(Event event) {
  switch (event) {
    case EventSuspend: return "mise en veille";
    case EventResume: return "sortie de veille";
    case EventSessionLock: return "session verrouillée";
    case EventSessionUnlock: return "session déverrouillée";
    case EventDisplayOff: return "écran éteint";
    case EventDisplayOn: return "écran allumé";
    case EventSessionDisconnect: return "session déconnectée";
    case EventSessionConnect: return "session connectée";
    default: return "autre";
  }
}

}  // namespace

bool IsRemoteSession() { return GetSystemMetrics(SM_REMOTESESSION) != 0; }

bool RegisterSessionNotices(HWND hwnd) { return WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION) != FALSE; }

namespace {

// A test may leave any of them empty.
OverlaySystem withDefaults(OverlaySystem system) {
  if (!system.Measure) system.Measure = MeasureScreen;
  if (!system.Build) system.Build = WindowsBuild;
  if (!system.RemoteSession) system.RemoteSession = IsRemoteSession;
  if (!system.RegisterSession) system.RegisterSession = RegisterSessionNotices;
  return system;
}

}  // namespace

Win32Overlay::Win32Overlay(SystemNotices notices, std::function<void()> onAcknowledge, OverlaySystem system)
    : notices_(std::move(notices)),
      onAcknowledge_(std::move(onAcknowledge)),
      system_(withDefaults(std::move(system))),
      noticeThread_([this] { noticeLoop(); }),
      thread_("overlay", kQueueCapacity, {[this] { create(); }, [this] { destroy(); }}) {}

Win32Overlay::~Win32Overlay() { Close(); }

void Win32Overlay::Close() {
  // The window first: no notice comes after it. The notices already queued are still handed
  // on, in order, before the notice thread ends.
  thread_.Close();
  queue_.Close();
  if (noticeThread_.joinable() && GetCurrentThreadId() != noticeThreadId_.load()) noticeThread_.join();
}

void Win32Overlay::Hide() {
  thread_.Post([this] { hide(); });
}

void Win32Overlay::SetAlertMode(bool alert) {
  thread_.Post([this, alert] {
    alert_ = alert;
    // Turning the alert on waits for the Show that every caller sends next; turning it off
    // brings the veil back at once.
    if (!alert && showing_) redraw(false);
  });
}

void Win32Overlay::SetAlpha(double alpha) {
  thread_.Post([this, alpha] {
    alpha_ = alpha;
    if (showing_) redraw(false);
  });
}

Error Win32Overlay::Show() {
  thread_.Post([this] { show(); });
  return {};
}

void Win32Overlay::UpdateMatrix(const MatrixConfig& matrix) {
  thread_.Post([this, matrix] {
    matrix_ = matrix;
    if (showing_) redraw(false);
  });
}

void Win32Overlay::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // A failure shows as the CreateWindowExW failure below, with the system's reason.
  (void)RegisterWindowClass({.Name = kOverlayWindowClass, .Procedure = wndProc});

  screen_ = system_.Measure();
  const ScreenRect& b = screen_.bounds;
  hwnd_ = CreateWindowExW(kExStyle, kOverlayWindowClass, L"", WS_POPUP, b.x, b.y, b.width, b.height, nullptr, nullptr,
                          instance, this);
  if (hwnd_ == nullptr) {
    Log("overlay: CreateWindowExW failed: " + LastError().Message());
    return;
  }
  (void)ExcludeFromCapture(hwnd_, system_.Build(), "overlay");
  registerSession();
  // Windows answers with the display's current state, handed on like any later one.
  displayNotify_ = RegisterPowerSettingNotification(hwnd_, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (displayNotify_ == nullptr) Log("overlay: RegisterPowerSettingNotification (écran) failed: " + LastError().Message());
}

void Win32Overlay::destroy() {
  if (hwnd_ == nullptr) return;
  if (hotKeyHeld_) UnregisterHotKey(hwnd_, kHotKeyId);
  hotKeyHeld_ = false;
  if (termSrvWait_ != nullptr) {
    // Waits for a callback that runs: it only posts to this thread, which no longer takes it.
    UnregisterWaitEx(termSrvWait_, INVALID_HANDLE_VALUE);
    termSrvWait_ = nullptr;
  }
  termSrvReady_.Reset();
  KillTimer(hwnd_, kSessionRetryTimer);
  if (sessionRegistered_) WTSUnRegisterSessionNotification(hwnd_);
  sessionRegistered_ = false;
  if (displayNotify_ != nullptr) UnregisterPowerSettingNotification(displayNotify_);
  displayNotify_ = nullptr;
  DestroyWindow(hwnd_);
  showing_ = false;
  // hwnd_ keeps its value: tests read it to see that the window is gone.
}

void Win32Overlay::registerSession() {
  if (hwnd_ == nullptr || sessionRegistered_) return;
  if (system_.RegisterSession(hwnd_)) {
    sessionRegistered_ = true;
    if (sessionFailures_ > 0) {
      Log("overlay: notifications de session reçues après " + std::to_string(sessionFailures_ + 1) + " essais");
    }
    return;
  }
  const Error why = LastError();
  ++sessionFailures_;
  // Until the terminal services have started (at logon), the call fails: they set this event
  // once ready. Waited for once; where it does not exist, or the call still fails once it is
  // set, a timer tries again, less and less often.
  bool waiting = false;
  if (termSrvWait_ == nullptr && sessionFailures_ == 1) {
    termSrvReady_.Reset(OpenEventW(SYNCHRONIZE, FALSE, kTermSrvReadyEvent));
    waiting = termSrvReady_ && RegisterWaitForSingleObject(&termSrvWait_, termSrvReady_.Get(), onTermSrvReady, this,
                                                           INFINITE, WT_EXECUTEONLYONCE);
    if (!waiting) termSrvWait_ = nullptr;
  }
  const UINT delay = sessionRetryMs_;
  if (!waiting) {
    SetTimer(hwnd_, kSessionRetryTimer, delay, nullptr);
    sessionRetryMs_ = std::min(sessionRetryMs_ * 2, kSessionRetryLastMs);
  }
  if (sessionFailures_ == 1) {
    Log("overlay: WTSRegisterSessionNotification failed: " + why.Message() +
        (waiting ? "; nouvel essai quand les services Bureau à distance seront prêts"
                 : "; nouvel essai dans " + std::to_string(delay / 1000) + " s, puis de moins en moins souvent"));
  }
}

void CALLBACK Win32Overlay::onTermSrvReady(void* self, BOOLEAN) noexcept {
  try {
    auto* overlay = static_cast<Win32Overlay*>(self);
    // To the window's thread, which owns the registration; dropped once it closes.
    overlay->thread_.TryPost([overlay] { overlay->registerSession(); });
  } catch (...) {
  }
}

void Win32Overlay::show() {
  if (hwnd_ == nullptr) return;
  // The picture goes in before the window appears, so that it never shows stale content.
  redraw(true);
  ShowWindow(hwnd_, SW_SHOWNA);
  raise();
  showing_ = true;
  followHotKey();
  announce();
}

void Win32Overlay::raise() {
  // Shown again at its old place in the z-order, the overlay would stay under every
  // always-on-top window opened since (a video's picture-in-picture, a call's mini window).
  // It goes to the top of them, without taking the focus.
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // A mirror already shown goes back above it, since the onlooker's face belongs on top of the
  // alert. Asynchronous: the request is posted to the mirror's thread, never waited for.
  DWORD process = 0;
  for (HWND mirror = FindWindowExW(nullptr, nullptr, kMirrorWindowClass, nullptr); mirror != nullptr;
       mirror = FindWindowExW(nullptr, mirror, kMirrorWindowClass, nullptr)) {
    GetWindowThreadProcessId(mirror, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(mirror)) {
      SetWindowPos(mirror, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    }
  }
}

void Win32Overlay::hide() {
  if (hwnd_ == nullptr) return;
  ShowWindow(hwnd_, SW_HIDE);
  showing_ = false;
  followHotKey();
  announced_ = Announced::Nothing;
}

void Win32Overlay::announce() {
  const Announced now = !showing_ ? Announced::Nothing : alertOnScreen_ ? Announced::Alert : Announced::Watching;
  if (now == announced_) return;
  announced_ = now;
  if (now != Announced::Nothing) Log(now == Announced::Alert ? "overlay: on screen: alert" : "overlay: on screen: watching");
}

Win32Overlay::PictureKey Win32Overlay::wantedPicture() const {
  PictureKey key;
  key.width = screen_.bounds.width;
  key.height = screen_.bounds.height;
  key.alert = alert_;
  if (alert_) {
    key.monitors = MonitorsOnPicture(screen_);
  } else {
    key.alpha = alpha_;
    key.matrix = matrix_;
  }
  return key;
}

void Win32Overlay::redraw(bool always) {
  if (hwnd_ == nullptr) return;
  const PictureKey want = wantedPicture();
  const bool stale = !pictureValid_ || !(picture_ == want);
  if (stale) {
    std::vector<PixelRect> monitors;
    for (const ScreenRect& m : want.monitors) monitors.push_back({m.x, m.y, m.width, m.height});
    const std::vector<std::uint8_t> rgba =
        RenderOverlay(want.width, want.height, want.alert, want.alpha, want.matrix, monitors);
    ++renders_;
    if (want.alert) {
      std::lock_guard lock(alertMonitorsMutex_);
      alertMonitors_ = want.monitors;
    }
    if (Error e = surface_.Load(rgba, want.width, want.height)) {
      // The window keeps what it showed; the next redraw tries again.
      Log("overlay: redraw: " + e.Message());
      return;
    }
    picture_ = want;
    pictureValid_ = true;
  }
  if (stale || always) {
    const POINT at{screen_.bounds.x, screen_.bounds.y};
    // A new picture is handed over and let go: the window keeps its own copy, which a later
    // show or move presents again. One the window did not take is rendered again next time.
    const bool shown = stale ? surface_.Present(hwnd_, at) : LayeredSurface::PresentAgain(hwnd_, at);
    surface_.Release();
    if (shown) {
      ++presents_;
    } else {
      pictureValid_ = false;
    }
    alertOnScreen_ = picture_.alert;
  }
  followHotKey();
  announce();
}

std::vector<ScreenRect> Win32Overlay::AlertMonitors() const {
  std::lock_guard lock(alertMonitorsMutex_);
  return alertMonitors_;
}

void Win32Overlay::followHotKey() {
  if (hwnd_ == nullptr) return;
  const bool want = showing_ && alertOnScreen_;
  if (want == hotKeyHeld_) return;
  if (!want) {
    UnregisterHotKey(hwnd_, kHotKeyId);
    hotKeyHeld_ = false;
    return;
  }
  if (RegisterHotKey(hwnd_, kHotKeyId, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'C')) {
    hotKeyHeld_ = true;
  } else if (!hotKeyFailureLogged_) {
    // Another program holds the combination: the alert works without it.
    hotKeyFailureLogged_ = true;
    Log("overlay: RegisterHotKey Ctrl+Shift+C failed: " + LastError().Message());
  }
}

void Win32Overlay::onPower(WPARAM wp, LPARAM lp) {
  switch (wp) {
    case PBT_APMSUSPEND:
      onSuspend();
      return;
    case PBT_APMRESUMESUSPEND:
      handOn({EventResume, nullptr});
      return;
    case PBT_POWERSETTINGCHANGE:
      onDisplayState(lp);
      return;
    default:
      // PBT_APMRESUMEAUTOMATIC among them: a wake with nobody there watches nothing. The
      // user's return follows as PBT_APMRESUMESUSPEND or as the screen lighting.
      return;
  }
}

void Win32Overlay::onDisplayState(LPARAM lp) {
  const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lp);
  if (setting == nullptr || !IsEqualGUID(setting->PowerSetting, kConsoleDisplayState) ||
      setting->DataLength < sizeof(DWORD)) {
    return;
  }
  DWORD state = 0;
  std::memcpy(&state, setting->Data, sizeof state);
  if (state > 2) return;  // MONITOR_DISPLAY_STATE has off (0), on (1) and dimmed (2)
  // A remote user does not look at the console's screen.
  if (system_.RemoteSession()) return;
  handOn({state == 0 ? EventDisplayOff : EventDisplayOn, nullptr});
}

void Win32Overlay::onSession(WPARAM wp) {
  switch (wp) {
    case WTS_SESSION_LOCK:
      handOn({EventSessionLock, nullptr});
      return;
    case WTS_SESSION_UNLOCK:
      handOn({EventSessionUnlock, nullptr});
      return;
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT:
      handOn({EventSessionDisconnect, nullptr});
      return;
    case WTS_CONSOLE_CONNECT:
      handOn({EventSessionConnect, nullptr});
      return;
    case WTS_REMOTE_CONNECT:
      // The user now looks at the client's screen: the console's, dark or not, is not theirs.
      handOn({EventSessionConnect, nullptr});
      handOn({EventDisplayOn, nullptr});
      return;
    default:
      return;
  }
}

void Win32Overlay::onSuspend() {
  auto wait = std::make_shared<SuspendWait>();
  wait->done.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const ULONGLONG start = GetTickCount64();
  wait->deadline = start + kSuspendWaitMs;
  if (!handOn({EventSuspend, wait})) return;
  if (!wait->done) {
    Log("overlay: mise en veille : CreateEventW failed: " + LastError().Message());
    return;
  }
  // The one wait in this procedure, bounded: what it waits for never needs this thread (the
  // receivers run on the notice thread, the camera on the keeper's).
  const DWORD waited = WaitForSingleObject(wait->done.Get(), kSuspendWaitMs);
  const ULONGLONG took = GetTickCount64() - start;
  if (waited == WAIT_OBJECT_0 && wait->stopped.load()) {
    Log("overlay: mise en veille : capture arrêtée en " + std::to_string(took) + " ms");
  } else {
    Log("overlay: mise en veille : la capture ne s'est pas arrêtée en " + std::to_string(kSuspendWaitMs) + " ms");
  }
}

bool Win32Overlay::handOn(Notice notice) {
  if (queue_.TrySend(std::move(notice))) return true;
  // Only when the notice thread is held up far longer than any receiver takes.
  if (!queueFullLogged_.exchange(true)) Log("overlay: file des avis pleine, avis perdu");
  return false;
}

void Win32Overlay::noticeLoop() noexcept {
  noticeThreadId_ = GetCurrentThreadId();
  // Until Close closes the queue; the notices queued by then are still handed on.
  for (;;) {
    std::optional<Notice> notice;
    try {
      notice = queue_.Receive();
    } catch (...) {
      return;  // the queue's lock failed: nothing more can come through it
    }
    if (!notice) return;
    try {
      deliver(*notice);
    } catch (const std::exception& e) {
      Log(std::string("overlay: avis : ") + e.what());
    } catch (...) {
      Log("overlay: avis : unknown exception");
    }
    if (notice->suspend && notice->suspend->done) SetEvent(notice->suspend->done.Get());
  }
}

void Win32Overlay::deliver(const Notice& notice) {
  if (!notice.event) {
    if (onAcknowledge_) onAcknowledge_();
    return;
  }
  if (*notice.event != EventSuspend) Log(std::string("overlay: avis : ") + eventName(*notice.event));
  if (notices_.OnEvent) notices_.OnEvent(*notice.event);
  if (!notice.suspend) return;
  bool stopped = true;
  if (notices_.WaitCaptureStopped) {
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG left = notice.suspend->deadline > now ? notice.suspend->deadline - now : 0;
    stopped = notices_.WaitCaptureStopped(static_cast<std::int64_t>(left));
  }
  notice.suspend->stopped = stopped;
}

void Win32Overlay::onDisplayChange() {
  const ScreenLayout now = system_.Measure();
  if (now == screen_) return;
  screen_ = now;
  const ScreenRect& b = screen_.bounds;
  SetWindowPos(hwnd_, nullptr, b.x, b.y, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (showing_) redraw(true);
}

LRESULT CALLBACK Win32Overlay::wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  try {
    auto* self = WindowOwner<Win32Overlay>(hwnd, msg, lp);
    if (self != nullptr && self->hwnd_ == hwnd) {
      switch (msg) {
        case WM_POWERBROADCAST:
          self->onPower(wp, lp);
          break;
        case WM_WTSSESSION_CHANGE:
          self->onSession(wp);
          break;
        case WM_HOTKEY:
          // Only while the alert is on screen: a stray or late key press acknowledges nothing.
          if (wp == kHotKeyId && self->showing_ && self->alertOnScreen_) self->handOn({std::nullopt, nullptr});
          break;
        case WM_TIMER:
          if (wp == kSessionRetryTimer) {
            KillTimer(hwnd, kSessionRetryTimer);
            self->registerSession();
          }
          break;
        case WM_DISPLAYCHANGE:
          self->onDisplayChange();
          break;
        default:
          break;
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("overlay: window procedure: ") + e.what());
  } catch (...) {
    Log("overlay: window procedure: unknown exception");
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::unique_ptr<Win32Overlay> NewOverlayWindow(SystemNotices notices, std::function<void()> onAcknowledge) {
  return std::make_unique<Win32Overlay>(std::move(notices), std::move(onAcknowledge));
}

}  // namespace parivex::win32
