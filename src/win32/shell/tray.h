// Tray: the program's icon in the notification area and its menu. The program has no main
// window; this is its everyday face.
//
// Lifecycle: Create on the thread that will run the loop (the main thread), and destroy it on
// that thread too. Create adds the icon; when the notification area refuses it (at logon the
// shell may still be starting, and then no "TaskbarCreated" comes, since the shell already
// runs), the tray tries again on a timer, 1 s later and then at growing intervals up to 10 s,
// until the icon holds. Run turns that thread's message loop until Quit, then removes the icon
// and returns; the loop also wakes for the kernel objects given to Watch (the program's other
// waits are thus made on this thread, which is idle anyway, and need no thread of their own); WM_CLOSE sent to the window (an installer closing the program) does what Quit
// does. The icon comes back by itself when Explorer restarts, by the same path. Its pictures
// are made again at the new size when the DPI, the display or the shell changes. When Windows
// ends the session (WM_ENDSESSION), OnEnd runs as it does after Quit, since the process may be
// ended any time after that message is answered.
// Threads: Show, SetToggleTitle and Quit may be called from any thread: they post to the
// tray's thread and never wait. Watch and ChooseAfter are called on the tray's thread before
// Run. OnChoose, OnEnd and the watches' callbacks run on the tray's thread; none may wait
// (hand the work to a task), and OnEnd runs once.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/ui_model/tray_look.h"
#include "core/ui_model/tray_menu.h"
#include "win32/base/ui_post.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {

// What the tray asks of the shell; tests give their own to play a shell that refuses the
// icon for a while, or a change of DPI.
struct TrayShell {
  // Shell_NotifyIconW when empty.
  std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)> Notify;
  // The icons' size in pixels now; when empty, the small-icon size at the primary
  // monitor's DPI, where the notification area is.
  std::function<int()> IconSize;
  UINT FirstRetryMs = 1000;  // the wait before the first new try; it doubles up to Tray::kMaxRetryMs
};

class Tray final : public TrayView {
 public:
  struct Callbacks {
    std::function<void(TrayCommand)> OnChoose;  // a menu entry was chosen
    std::function<void()> OnEnd;                // the tray ends: after Quit, or the session ends
  };

  using Shell = TrayShell;

  static constexpr UINT kIconId = 1;
  static constexpr const wchar_t* kWindowClass = L"ParivexTray";
  static constexpr UINT kMaxRetryMs = 10000;

  static Result<std::unique_ptr<Tray>> Create(Callbacks callbacks, Shell shell = {});
  ~Tray() override;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // The message loop, until Quit. Returns the loop's exit code (0).
  int Run();
  void Quit();

  // Run calls `onSignalled` each time `object` (an auto-reset event, say) is signalled. The
  // caller keeps `object` open until Run returns. A menu or a message box open meanwhile runs
  // a loop of its own: the signal is then answered once it closes.
  void Watch(HANDLE object, std::function<void()> onSignalled);
  // Chooses `command` after `ms` milliseconds, as the user would from the menu (OnChoose).
  void ChooseAfter(TrayCommand command, UINT ms);

  void Show(const TrayLook& look) override;
  void SetToggleTitle(std::string_view title) override;

  HWND Window() const { return window_.Get(); }

 private:
  Tray(Callbacks callbacks, Shell shell);
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // Puts the icon in the notification area; when the shell refuses, arms the timer to try
  // again. Create, the timer and "TaskbarCreated" all come here.
  void ensureIcon();
  bool putIcon();
  void removeIcon();
  // Makes the three pictures at the size the shell wants now; true when it changed.
  bool makeIcons();
  // The DPI, the display or the shell's settings changed: new pictures when their size did.
  void followIconSize();
  // The icon's record for the shell, filled with what `flags` names (the callback message, the
  // picture and the tooltip of now) and nothing else.
  NOTIFYICONDATAW iconData(UINT flags) const;
  BOOL notify(DWORD message, NOTIFYICONDATAW& data);
  void applyIcon(TrayIcon icon, const std::wstring& tooltip);
  void showMenu(POINT at);
  void end();

  Callbacks callbacks_;
  Shell shell_;
  UiPost post_;  // Show and SetToggleTitle, from any thread, run on the tray's
  UniqueWindow window_;
  HMENU menu_ = nullptr;
  UniqueIcon icons_[3];
  int iconSize_ = 0;       // the pictures' size in pixels
  int failedTries_ = 0;    // since the icon last held
  UINT retryMs_ = 0;       // the wait before the next try
  TrayIcon icon_ = TrayIcon::Active;
  std::wstring tooltip_;
  bool iconShown_ = false;
  bool ended_ = false;
  UINT taskbarCreated_ = 0;
  std::vector<HANDLE> watched_;  // Run's waits, beside the messages
  std::vector<std::function<void()>> onSignalled_;
  TrayCommand timedChoice_ = TrayCommand::None;
};

}  // namespace parivex::win32
