#include "win32/shell/tray.h"

#include <windowsx.h>
#include <shellscalingapi.h>

#include <exception>
#include <utility>

#include "core/base/log.h"
#include "core/icons/icons.h"
#include "win32/shell/icon_from_file.h"
#include "win32/base/system_error.h"
#include "win32/base/wide.h"
#include "win32/base/window_class.h"

namespace parivex::win32 {
namespace {

constexpr UINT kCallbackMessage = WM_APP + 1;  // the icon's events
constexpr UINT kQuitMessage = WM_APP + 3;
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT_PTR kChoiceTimer = 2;

// Menu item identifiers: the position in the menu plus one (0 means "nothing chosen").
constexpr UINT kToggleItem = 1;

std::size_t iconSlot(TrayIcon icon) { return static_cast<std::size_t>(icon); }

// The notification area sits on the primary monitor's taskbar and draws its icons at that
// monitor's DPI: GetSystemMetrics would keep the DPI the session started with.
int smallIconSize() {
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT dpiX = 0, dpiY = 0;
  if (primary == nullptr || FAILED(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiY == 0) {
    return GetSystemMetrics(SM_CXSMICON);
  }
  return GetSystemMetricsForDpi(SM_CXSMICON, dpiY);
}

}  // namespace

Result<std::unique_ptr<Tray>> Tray::Create(Callbacks callbacks, Shell shell) {
  std::unique_ptr<Tray> tray(new Tray(std::move(callbacks), std::move(shell)));
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (Error err = RegisterWindowClass({.Name = kWindowClass, .Procedure = windowProc})) {
    return err.Wrap("tray: RegisterClassExW failed");
  }
  // A hidden top-level window, not a message-only one: only top-level windows hear the
  // "TaskbarCreated" broadcast that says Explorer restarted and the icon is gone.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"Parivex", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, tray.get());
  if (!hwnd) return LastError().Wrap("tray: CreateWindowExW failed");
  tray->window_.Reset(hwnd);
  tray->post_.Attach(hwnd);
  tray->taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");

  tray->makeIcons();

  tray->menu_ = CreatePopupMenu();
  if (!tray->menu_) return LastError().Wrap("tray: CreatePopupMenu failed");
  UINT id = 0;
  for (const TrayMenuEntry& entry : kTrayMenu) {
    ++id;
    if (entry.Text.empty()) {
      AppendMenuW(tray->menu_, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(tray->menu_, MF_STRING, id, Widen(entry.Text).c_str());
    }
  }

  tray->tooltip_ = Widen(kTrayStartTooltip);
  tray->ensureIcon();
  return tray;
}

Tray::Tray(Callbacks callbacks, Shell shell) : callbacks_(std::move(callbacks)), shell_(std::move(shell)) {
  if (shell_.FirstRetryMs == 0) shell_.FirstRetryMs = 1;
}

bool Tray::makeIcons() {
  const int size = shell_.IconSize ? shell_.IconSize() : smallIconSize();
  if (size <= 0 || size == iconSize_) return false;
  for (TrayIcon icon : {TrayIcon::Active, TrayIcon::Alert, TrayIcon::Inactive}) {
    Result<std::vector<std::uint8_t>> file = TrayIconFile(icon);
    if (!file) {
      Log("tray: icon: " + file.Err().Message());
      continue;
    }
    Result<UniqueIcon> handle = IconFromFile(*file, size);
    if (!handle) {
      Log("tray: icon: " + handle.Err().Message());
      continue;
    }
    icons_[iconSlot(icon)] = std::move(*handle);
  }
  iconSize_ = size;
  return true;
}

void Tray::followIconSize() {
  // The shell keeps a copy of every icon it is given: the old pictures may go first.
  if (!makeIcons()) return;
  applyIcon(icon_, tooltip_);
}

Tray::~Tray() {
  post_.Close();  // nothing more is shown on a tray that goes
  removeIcon();
  if (window_) SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, 0);
  window_.Reset();  // on the tray's thread, the only one that may destroy its window
  if (menu_) DestroyMenu(menu_);
}

int Tray::Run() {
  const DWORD count = static_cast<DWORD>(watched_.size());
  MSG msg;
  for (;;) {
    // MWMO_INPUTAVAILABLE: a message already in the queue but seen by an earlier peek still
    // wakes the wait, or it would sleep on it until the next one comes.
    const DWORD r = MsgWaitForMultipleObjectsEx(count, watched_.data(), INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_FAILED) {
      Log("tray: MsgWaitForMultipleObjectsEx failed: " + LastError().Message());
      return 0;
    }
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) {
      try {
        onSignalled_[r - WAIT_OBJECT_0]();
      } catch (const std::exception& e) {
        Log(std::string("tray: watch: ") + e.what());
      }
    }
    // The queue is emptied after a signal too: an object that stays signalled must not keep
    // the messages waiting.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void Tray::Watch(HANDLE object, std::function<void()> onSignalled) {
  // MsgWaitForMultipleObjectsEx takes at most MAXIMUM_WAIT_OBJECTS - 1 objects beside the queue.
  if (watched_.size() + 1 >= MAXIMUM_WAIT_OBJECTS) {
    Log("tray: too many objects to watch; one is left out");
    return;
  }
  watched_.push_back(object);
  onSignalled_.push_back(std::move(onSignalled));
}

void Tray::ChooseAfter(TrayCommand command, UINT ms) {
  if (!window_) return;
  timedChoice_ = command;
  if (SetTimer(window_.Get(), kChoiceTimer, ms, nullptr) == 0) {
    Log("tray: SetTimer failed: " + LastError().Message());
  }
}

void Tray::Quit() {
  if (window_) PostMessageW(window_.Get(), kQuitMessage, 0, 0);
}

void Tray::Show(const TrayLook& look) {
  const std::wstring tooltip = Widen(look.Tooltip);
  const TrayIcon icon = look.Icon;
  const std::optional<std::string_view> toggle = look.Toggle;
  post_.Post([this, tooltip, icon, toggle] {
    applyIcon(icon, tooltip);
    if (toggle) ModifyMenuW(menu_, kToggleItem, MF_BYCOMMAND | MF_STRING, kToggleItem,
                            Widen(*toggle).c_str());
  });
}

void Tray::SetToggleTitle(std::string_view title) {
  const std::wstring text = Widen(title);
  post_.Post([this, text] {
    ModifyMenuW(menu_, kToggleItem, MF_BYCOMMAND | MF_STRING, kToggleItem, text.c_str());
  });
}

BOOL Tray::notify(DWORD message, NOTIFYICONDATAW& data) {
  return shell_.Notify ? shell_.Notify(message, &data) : Shell_NotifyIconW(message, &data);
}

void Tray::ensureIcon() {
  if (!window_) return;
  if (putIcon()) {
    KillTimer(window_.Get(), kRetryTimer);
    if (failedTries_ > 0) Log("tray: icon added after " + std::to_string(failedTries_ + 1) + " tries");
    failedTries_ = 0;
    retryMs_ = 0;
    return;
  }
  if (failedTries_ == 0) {
    // Logged once per outage: the tries that follow would fill the log at every logon.
    Log("tray: Shell_NotifyIconW failed; trying again until the notification area takes the icon");
  }
  ++failedTries_;
  retryMs_ = retryMs_ == 0 ? shell_.FirstRetryMs : std::min(retryMs_ * 2, std::max(kMaxRetryMs, shell_.FirstRetryMs));
  SetTimer(window_.Get(), kRetryTimer, retryMs_, nullptr);
}

NOTIFYICONDATAW Tray::iconData(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_.Get();
  data.uID = kIconId;
  data.uFlags = flags;
  if (flags & NIF_MESSAGE) data.uCallbackMessage = kCallbackMessage;
  if (flags & NIF_ICON) data.hIcon = icons_[iconSlot(icon_)].Get();
  if (flags & NIF_TIP) lstrcpynW(data.szTip, tooltip_.c_str(), ARRAYSIZE(data.szTip));
  return data;
}

bool Tray::putIcon() {
  // NIF_SHOWTIP: under version 4 the tooltip is not shown without it.
  NOTIFYICONDATAW data = iconData(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  // An add that timed out while the shell was busy may still have gone through: the icon is
  // then modified, not added twice.
  if (!notify(NIM_MODIFY, data) && !notify(NIM_ADD, data)) {
    iconShown_ = false;
    return false;
  }
  // After every add: the version is not kept across an Explorer restart.
  data.uVersion = NOTIFYICON_VERSION_4;
  notify(NIM_SETVERSION, data);
  iconShown_ = true;
  return true;
}

void Tray::removeIcon() {
  if (!window_) return;
  KillTimer(window_.Get(), kRetryTimer);
  // Still trying: an add that timed out may have put the icon there all the same.
  if (!iconShown_ && failedTries_ == 0) return;
  NOTIFYICONDATAW data = iconData(0);
  notify(NIM_DELETE, data);
  iconShown_ = false;
  failedTries_ = 0;
}

void Tray::applyIcon(TrayIcon icon, const std::wstring& tooltip) {
  icon_ = icon;
  tooltip_ = tooltip;
  if (!iconShown_) return;
  NOTIFYICONDATAW data = iconData(NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  if (!notify(NIM_MODIFY, data)) Log("tray: Shell_NotifyIconW modify failed");
}

void Tray::showMenu(POINT at) {
  // Without the foreground the menu would not close when the user clicks elsewhere; the
  // WM_NULL after it keeps a second opening from vanishing at once.
  SetForegroundWindow(window_.Get());
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
      menu_, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y,
      window_.Get(), nullptr));
  PostMessageW(window_.Get(), WM_NULL, 0, 0);
  if (chosen == 0 || chosen > kTrayMenu.size()) return;
  const TrayCommand command = kTrayMenu[chosen - 1].Command;
  if (callbacks_.OnChoose && command != TrayCommand::None) callbacks_.OnChoose(command);
}

void Tray::end() {
  if (ended_) return;
  ended_ = true;
  if (callbacks_.OnEnd) callbacks_.OnEnd();
}

LRESULT CALLBACK Tray::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  auto* tray = WindowOwner<Tray>(hwnd, msg, lp);
  if (!tray) return DefWindowProcW(hwnd, msg, wp, lp);
  try {
    return tray->handle(hwnd, msg, wp, lp);
  } catch (const std::exception& e) {
    Log(std::string("tray: ") + e.what());
    return 0;
  }
}

LRESULT Tray::handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == UiPost::kRunPosted) {
    post_.RunPending();
    return 0;
  }
  if (taskbarCreated_ != 0 && msg == taskbarCreated_) {
    // Explorer restarted and forgot every icon; its scale may be new too. A retry already
    // armed starts over from its first wait.
    iconShown_ = false;
    KillTimer(hwnd, kRetryTimer);
    retryMs_ = 0;
    makeIcons();
    ensureIcon();
    return 0;
  }
  switch (msg) {
    case WM_TIMER:
      if (wp == kRetryTimer) {
        KillTimer(hwnd, kRetryTimer);
        ensureIcon();
        return 0;
      }
      if (wp == kChoiceTimer) {
        KillTimer(hwnd, kChoiceTimer);
        if (callbacks_.OnChoose) callbacks_.OnChoose(timedChoice_);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_DPICHANGED:
      // The window itself has no size to follow: only the icons do.
      followIconSize();
      return 0;
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
      followIconSize();
      return DefWindowProcW(hwnd, msg, wp, lp);
    case kCallbackMessage:
      // Version 4: the event in the low word, the anchor point in wParam (signed: monitors left
      // of or above the primary one have negative coordinates).
      switch (LOWORD(lp)) {
        case NIN_SELECT:
        case NIN_KEYSELECT:
        case WM_CONTEXTMENU:
          showMenu(POINT{GET_X_LPARAM(wp), GET_Y_LPARAM(wp)});
          return 0;
        default:
          return 0;
      }
    case kQuitMessage:
    case WM_CLOSE:
      // WM_CLOSE is how an installer or Task Manager asks the program to end: the same path as
      // "Quitter". DefWindowProc would destroy the window with the icon still registered, and
      // Windows keeps such a ghost icon in the notification area until the mouse passes over it.
      removeIcon();
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session may end any time after this returns: the program's exit path runs now.
      if (wp) end();
      return 0;
    case WM_DESTROY:
      end();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // Gone by itself: nothing left for the destructor to destroy, nor to show on it.
      post_.Close();
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      window_.Release();
      return DefWindowProcW(hwnd, msg, wp, lp);
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace parivex::win32
