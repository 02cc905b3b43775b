// Win32Overlay: the full-screen overlay as a layered, topmost, click-through popup window
// covering the virtual screen, showing the watching veil or the alert picture. It is also the
// program's receiver of the system's power and session notices, and, while the alert picture
// is on screen, of the Ctrl+Shift+C acknowledgement.
//
// Lifecycle: NewOverlayWindow creates the window (hidden) on a thread of its own and returns
// once it exists, or once its creation has failed and been logged ("overlay: CreateWindowExW failed:
// …"; every command then acts on no window and the program goes on). Close (or the
// destructor) runs the commands already handed over, destroys the window on its thread, ends
// the thread, then hands on the notices still queued and ends the notice thread.
// Threads: every Overlay operation may be called from any thread (see Overlay). The notices
// and the acknowledgement are handed on, one at a time and in the order Windows sent them, on
// a notice thread of the overlay's own: not on the window's thread, since a receiver that
// calls back into the window (directly or through the watch service) must not find that
// thread stuck in its own procedure; and not on a task per notice, which let a resume overtake
// the suspend before it and leave the watch asleep. The receivers must not call Close.
//
// What each notice becomes (core/base/types.h):
//   PBT_APMSUSPEND                         EventSuspend; the window then waits (below)
//   PBT_APMRESUMESUSPEND                   EventResume (the user woke the machine)
//   PBT_APMRESUMEAUTOMATIC                 nothing: a wake with nobody there (a maintenance
//                                          task, a network wake); the user's return follows as
//                                          PBT_APMRESUMESUSPEND or as the screen lighting
//   GUID_CONSOLE_DISPLAY_STATE 0           EventDisplayOff (Modern Standby laptops darken the
//                                          screen long before a suspend, or instead of one)
//   GUID_CONSOLE_DISPLAY_STATE 1, 2        EventDisplayOn (dimmed is still seen)
//   WTS_SESSION_LOCK, WTS_SESSION_UNLOCK   EventSessionLock, EventSessionUnlock
//   WTS_CONSOLE_DISCONNECT,
//   WTS_REMOTE_DISCONNECT                  EventSessionDisconnect
//   WTS_CONSOLE_CONNECT                    EventSessionConnect
//   WTS_REMOTE_CONNECT                     EventSessionConnect, EventDisplayOn
// In a remote session the console's screen is not the one the user looks at: its state is
// handed on to nobody, and a remote connection counts as a lit screen (the console's may have
// gone dark while the user was away from it).
//
// A suspend is the one notice the window waits for: its procedure returns once the notice has
// been handed on and the capture has stopped (SystemNotices::WaitCaptureStopped), or after
// kSuspendWaitMs, so that the camera is closed before the machine sleeps. Windows gives a
// window about two seconds for the notice; the wait takes at most half of it, which leaves
// room for a window thread busy drawing when the notice came and for the rest of the
// procedure, and is far longer than a capture takes to stop (the log says how long it took:
// "overlay: mise en veille : capture arrêtée en 12 ms").
//
// The window registers for session notices (WTSRegisterSessionNotification fails until the
// terminal services have started: tried again when Global\TermSrvReadyEvent is set, or on a
// timer from 1 s doubling to 60 s where that event is absent, the failure logged once) and for
// the console display's state (Windows reports the current state right after registering;
// it is handed on like any later one). Both are undone when the window is destroyed.
//
// From build 19041 the window is left out of screen captures (capture_exclusion.h).
//
// Each Show puts the window at the top of the always-on-top windows without activating it, and
// a mirror that is shown back above it.
//
// The window keeps its last picture and renders again only when the size, the mode, the alpha
// or the stripe settings changed, or for the alert the monitors: a Show of an unchanged
// picture gives the window the kept one. The alert is laid out on each monitor the window
// covers, measured at creation and again on WM_DISPLAYCHANGE. The alert does not blink.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/channel.h"
#include "core/base/types.h"
#include "core/watch/overlay.h"
#include "win32/base/unique_handle.h"
#include "win32/base/window_thread.h"
#include "win32/base/windows_version.h"
#include "win32/screen/layered_surface.h"
#include "win32/screen/virtual_screen.h"

namespace parivex::win32 {

// Where the overlay hands the system's notices; each may be absent.
struct SystemNotices {
  // Every event, in the order Windows sent it, on the notice thread.
  std::function<void(Event)> OnEvent;
  // Right after a suspend was handed on, on the notice thread: true once the capture has
  // stopped and the camera is released, false when `timeoutMs` passed first.
  std::function<bool(std::int64_t timeoutMs)> WaitCaptureStopped;
};

// Whether this process's session is shown on a remote desktop client (SM_REMOTESESSION).
bool IsRemoteSession();
// WTSRegisterSessionNotification for this session; false with the thread's last error set.
bool RegisterSessionNotices(HWND hwnd);

// What the overlay reads of the system; tests give their own.
struct OverlaySystem {
  std::function<ScreenLayout()> Measure = MeasureScreen;
  std::function<unsigned()> Build = WindowsBuild;
  std::function<bool()> RemoteSession = IsRemoteSession;
  std::function<bool(HWND)> RegisterSession = RegisterSessionNotices;
};

class Win32Overlay final : public Overlay {
 public:
  static constexpr std::size_t kQueueCapacity = 16;
  // Notices waiting for the notice thread; they come a few a day, a burst at a wake.
  static constexpr std::size_t kNoticeCapacity = 64;
  static constexpr int kHotKeyId = 1;
  static constexpr DWORD kSuspendWaitMs = 1'000;
  static constexpr UINT kSessionRetryFirstMs = 1'000;
  static constexpr UINT kSessionRetryLastMs = 60'000;

  Win32Overlay(SystemNotices notices, std::function<void()> onAcknowledge, OverlaySystem system = {});
  ~Win32Overlay() override;

  void Close() override;
  void Hide() override;
  bool IsShowing() override { return showing_.load(); }
  void SetAlertMode(bool alert) override;
  void SetAlpha(double alpha) override;
  Error Show() override;
  void UpdateMatrix(const MatrixConfig& matrix) override;

  // For tests and diagnostics.
  HWND Window() const { return hwnd_; }             // fixed once the constructor returns
  int Renders() const { return renders_.load(); }    // pictures rendered
  int Presents() const { return presents_.load(); }  // pictures handed to the window
  WindowThread& Thread() { return thread_; }
  DWORD NoticeThreadId() const { return noticeThreadId_.load(); }
  // The monitors the last alert picture was laid out on, relative to the virtual screen.
  std::vector<ScreenRect> AlertMonitors() const;

 private:
  // What the picture on screen was drawn from: a picture is rendered again only when this
  // changes. The alert picture depends on the size and the monitors alone, the watching
  // picture not on the monitors.
  struct PictureKey {
    int width = 0, height = 0;
    bool alert = false;
    double alpha = 0;
    MatrixConfig matrix;
    std::vector<ScreenRect> monitors;  // relative to the virtual screen's origin
    friend bool operator==(const PictureKey&, const PictureKey&) = default;
  };
  // A suspend the window's procedure waits for.
  struct SuspendWait {
    UniqueKernelHandle done;  // manual-reset: set once handed on and waited for
    ULONGLONG deadline = 0;   // GetTickCount64 ms
    std::atomic<bool> stopped{false};
  };
  struct Notice {
    std::optional<Event> event;              // none: the acknowledgement
    std::shared_ptr<SuspendWait> suspend;    // a suspend the window waits for
  };

  static LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  void onPower(WPARAM wp, LPARAM lp);
  void onDisplayState(LPARAM lp);
  void onSession(WPARAM wp);
  void onSuspend();
  void onDisplayChange();
  // Queues a notice for the notice thread; false (logged once) when it could not be queued.
  bool handOn(Notice notice);
  void noticeLoop() noexcept;
  void deliver(const Notice& notice);

  void create();
  void destroy();
  // Registers for session notices, or arranges the next try.
  void registerSession();
  static void CALLBACK onTermSrvReady(void* self, BOOLEAN timedOut) noexcept;
  void show();
  void raise();
  void hide();
  // Renders when the picture is out of date, then hands it to the window when it changed or
  // when `always` (a Show).
  void redraw(bool always);
  PictureKey wantedPicture() const;
  // Ctrl+Shift+C is held exactly while the alert picture is on screen.
  void followHotKey();
  // Logs the picture the screen shows once it is there ("overlay: on screen: alert"), when it
  // changes: scripts that take screenshots wait for it.
  void announce();

  SystemNotices notices_;
  std::function<void()> onAcknowledge_;
  OverlaySystem system_;

  // The notice thread's queue; the thread lives from before the window to after it.
  Channel<Notice> queue_{kNoticeCapacity};
  std::atomic<bool> queueFullLogged_{false};
  std::atomic<DWORD> noticeThreadId_{0};
  std::jthread noticeThread_;

  // The window's thread only, but for showing_ (read by IsShowing) and the counters.
  HWND hwnd_ = nullptr;
  ScreenLayout screen_;
  std::atomic<bool> showing_{false};
  bool alert_ = false;
  double alpha_ = 0.5;
  MatrixConfig matrix_{false, 0.0, {0, 0, 0, 0}, 0.0};
  LayeredSurface surface_;
  bool pictureValid_ = false;
  PictureKey picture_;        // what the window was last given (surface_ lets it go once presented)
  bool alertOnScreen_ = false;
  enum class Announced { Nothing, Watching, Alert } announced_ = Announced::Nothing;
  bool hotKeyHeld_ = false;
  bool hotKeyFailureLogged_ = false;
  bool sessionRegistered_ = false;
  int sessionFailures_ = 0;
  UINT sessionRetryMs_ = kSessionRetryFirstMs;
  UniqueKernelHandle termSrvReady_;  // Global\TermSrvReadyEvent, while waited for
  HANDLE termSrvWait_ = nullptr;     // the thread pool's wait on it
  HPOWERNOTIFY displayNotify_ = nullptr;
  std::atomic<int> renders_{0};
  std::atomic<int> presents_{0};
  mutable std::mutex alertMonitorsMutex_;
  std::vector<ScreenRect> alertMonitors_;  // under alertMonitorsMutex_, for AlertMonitors

  WindowThread thread_;  // last: it starts once everything above exists, and ends first
};

// Makes the overlay; `onAcknowledge` is called (on the notice thread) when the user presses
// Ctrl+Shift+C while the alert picture is shown.
std::unique_ptr<Win32Overlay> NewOverlayWindow(SystemNotices notices, std::function<void()> onAcknowledge = {});

}  // namespace parivex::win32
