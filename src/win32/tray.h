// Tray: the program's icon in the notification area and its menu. The program has no main
// window; this is its everyday face.
//
// Lifecycle: Create on the thread that will run the loop (the main thread), and destroy it on
// that thread too; the icon is up when Create returns. Run turns that thread's message loop until Quit, then removes the icon and
// returns; WM_CLOSE sent to the window (an installer closing the program) does what Quit does.
// The icon comes back by itself when Explorer restarts. When Windows ends the session
// (WM_ENDSESSION), OnEnd runs as it does after Quit, since the process may be ended any time
// after that message is answered.
// Threads: Show, SetToggleTitle and Quit may be called from any thread: they post to the
// tray's thread and never wait. OnChoose and OnEnd run on the tray's thread; OnChoose must not
// wait (hand the choice to a task), OnEnd runs once.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/ui_model/tray_look.h"
#include "core/ui_model/tray_menu.h"
#include "win32/ui_post.h"
#include "win32/unique_handle.h"

namespace parivex::win32 {

class Tray final : public TrayView {
 public:
  struct Callbacks {
    std::function<void(TrayCommand)> OnChoose;  // a menu entry was chosen
    std::function<void()> OnEnd;                // the tray ends: after Quit, or the session ends
  };

  static constexpr UINT kIconId = 1;
  static constexpr const wchar_t* kWindowClass = L"ParivexTray";

  static Result<std::unique_ptr<Tray>> Create(Callbacks callbacks);
  ~Tray() override;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // The message loop, until Quit. Returns the loop's exit code (0).
  int Run();
  void Quit();

  void Show(const TrayLook& look) override;
  void SetToggleTitle(std::string_view title) override;

  HWND Window() const { return window_.Get(); }

 private:
  explicit Tray(Callbacks callbacks);
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool addIcon();
  void removeIcon();
  void applyIcon(TrayIcon icon, const std::wstring& tooltip);
  void showMenu(POINT at);
  void end();

  Callbacks callbacks_;
  UiPost post_;  // Show and SetToggleTitle, from any thread, run on the tray's
  UniqueWindow window_;
  HMENU menu_ = nullptr;
  UniqueIcon icons_[3];
  TrayIcon icon_ = TrayIcon::Active;
  std::wstring tooltip_;
  bool iconShown_ = false;
  bool ended_ = false;
  UINT taskbarCreated_ = 0;
};

}  // namespace parivex::win32
