// The tray as a user meets it: the icon in the notification area, the menu opened from it,
// an entry chosen with the keyboard, Explorer restarting, the session ending.
#include "win32/shell/tray.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/log_capture.h"
#include "support/latch.h"
#include "win32/base/unique_handle.h"
#include "win32/base/wide.h"

namespace parivex::win32 {
namespace {

using parivex::testing::Latch;

// Whether the shell holds our icon: modifying an icon that is not there fails.
bool iconPresent(HWND hwnd) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = Tray::kIconId;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Waits for a condition that another thread brings about; fails after ten seconds.
bool eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// The tray on a thread of its own, as the program's main thread runs it.
class TrayHarness {
 public:
  // `beforeRun` is called on the tray's thread between Create and Run.
  explicit TrayHarness(Tray::Shell shell = {}, std::function<void(Tray&)> beforeRun = {}) {
    thread_ = std::thread([this, shell = std::move(shell), beforeRun = std::move(beforeRun)] {
      Tray::Callbacks callbacks;
      callbacks.OnChoose = [this](TrayCommand c) {
        std::lock_guard lock(mu_);
        chosen_.push_back(c);
      };
      callbacks.OnEnd = [this] {
        std::lock_guard lock(mu_);
        ++ends_;
      };
      Result<std::unique_ptr<Tray>> made = Tray::Create(std::move(callbacks), shell);
      if (made) tray_ = std::move(*made);
      else error_ = made.Err().Message();
      if (tray_ && beforeRun) beforeRun(*tray_);
      ready_.CountDown();
      if (tray_) exitCode_ = tray_->Run();
      // Destroyed on its own thread, once the test is done calling it.
      release_.Wait();
      tray_.reset();
    });
    ready_.Wait();
  }
  ~TrayHarness() {
    if (!thread_.joinable()) return;
    if (tray_) tray_->Quit();
    join();
  }

  Tray* tray() { return tray_.get(); }
  const std::string& error() const { return error_; }
  HWND window() { return tray_ ? tray_->Window() : nullptr; }
  std::vector<TrayCommand> chosen() {
    std::lock_guard lock(mu_);
    return chosen_;
  }
  int ends() {
    std::lock_guard lock(mu_);
    return ends_;
  }
  void join() {
    release_.CountDown();
    thread_.join();
  }
  int exitCode() const { return exitCode_; }

 private:
  std::thread thread_;
  Latch ready_{1};
  Latch release_{1};
  std::unique_ptr<Tray> tray_;
  std::mutex mu_;
  std::vector<TrayCommand> chosen_;
  int ends_ = 0;
  int exitCode_ = -1;
  std::string error_;
};

// Opens the menu the way the shell reports a right click (version 4: the event in the low
// word, the point in wParam) and returns the menu's window once it is up.
HWND openMenu(HWND tray, WORD event = WM_CONTEXTMENU) {
  PostMessageW(tray, WM_APP + 1, MAKEWPARAM(40, 40), MAKELPARAM(event, Tray::kIconId));
  HWND menu = nullptr;
  eventually([&] {
    menu = FindWindowW(L"#32768", nullptr);
    return menu != nullptr && IsWindowVisible(menu);
  });
  return menu;
}

std::vector<std::wstring> menuTexts(HWND menuWindow) {
  std::vector<std::wstring> out;
  const auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    out.emplace_back(text);
  }
  return out;
}

void press(HWND menuWindow, UINT key) {
  PostMessageW(menuWindow, WM_KEYDOWN, key, 0);
  PostMessageW(menuWindow, WM_KEYUP, key, 0);
}

TEST(Tray, IconIsUpUntilQuit) {
  TrayHarness harness;
  ASSERT_NE(harness.tray(), nullptr) << harness.error();
  const HWND hwnd = harness.window();
  EXPECT_TRUE(iconPresent(hwnd));
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  EXPECT_STREQ(cls, Tray::kWindowClass);
  EXPECT_FALSE(IsWindowVisible(hwnd));

  harness.tray()->Quit();
  harness.tray()->Quit();  // a second request changes nothing
  harness.join();
  EXPECT_EQ(harness.exitCode(), 0);
  EXPECT_EQ(harness.ends(), 1);
  EXPECT_FALSE(iconPresent(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

// The loop's other waits: an event set from another thread calls its callback on the tray's
// thread, and the messages are still answered; a timed choice arrives once, as a chosen entry.
TEST(Tray, WatchedEventsAndTimedChoicesWakeTheLoop) {
  UniqueKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(event);
  std::atomic<int> calls{0};
  std::atomic<DWORD> callThread{0};
  TrayHarness harness({}, [&](Tray& tray) {
    tray.Watch(event.Get(), [&] {
      callThread = GetCurrentThreadId();
      ++calls;
    });
    tray.ChooseAfter(TrayCommand::Pause10Min, 50);
  });
  ASSERT_NE(harness.window(), nullptr) << harness.error();
  ASSERT_TRUE(eventually([&] { return harness.chosen() == std::vector<TrayCommand>{TrayCommand::Pause10Min}; }));

  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(SetEvent(event.Get()));
    ASSERT_TRUE(eventually([&] { return calls.load() == i; }));
  }
  EXPECT_EQ(callThread.load(), GetWindowThreadProcessId(harness.window(), nullptr));
  // The messages still come after the signals: Quit ends the loop.
  harness.tray()->Quit();
  harness.join();
  EXPECT_EQ(harness.exitCode(), 0);
  EXPECT_EQ(harness.chosen(), std::vector<TrayCommand>{TrayCommand::Pause10Min});
}

// What an installer or Task Manager sends to close a program: the same end as "Quitter", the
// end callback (which saves the statistics) once, the icon gone and the loop over.
TEST(Tray, CloseMessageEndsAsQuitDoes) {
  TrayHarness harness;
  const HWND hwnd = harness.window();
  ASSERT_TRUE(iconPresent(hwnd));
  EXPECT_EQ(SendMessageW(hwnd, WM_CLOSE, 0, 0), 0);
  harness.join();
  EXPECT_EQ(harness.exitCode(), 0);
  EXPECT_EQ(harness.ends(), 1);
  EXPECT_FALSE(iconPresent(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Tray, MenuShowsTheElevenEntriesAndFollowsTheToggle) {
  TrayHarness harness;
  harness.tray()->Show(TrayLookFor("inactive"));
  HWND menu = openMenu(harness.window());
  ASSERT_NE(menu, nullptr);
  const std::vector<std::wstring> want = {
      L"Activer", L"", L"Pause 10 min", L"Pause 1 heure", L"", L"Statistiques\u2026",
      L"Pr\u00e9f\u00e9rences\u2026", L"Calibrage\u2026", L"", L"\u00c0 propos\u2026", L"Quitter"};
  EXPECT_EQ(menuTexts(menu), want);
  press(menu, VK_ESCAPE);
  ASSERT_TRUE(eventually([] { return FindWindowW(L"#32768", nullptr) == nullptr ||
                                     !IsWindowVisible(FindWindowW(L"#32768", nullptr)); }));

  harness.tray()->SetToggleTitle("D\u00e9sactiver");
  menu = openMenu(harness.window(), NIN_SELECT);  // a left click opens it too
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menuTexts(menu)[0], L"D\u00e9sactiver");
  press(menu, VK_ESCAPE);
  EXPECT_TRUE(harness.chosen().empty());
}

TEST(Tray, AnEntryChosenWithTheKeyboardReachesTheProgram) {
  TrayHarness harness;
  const struct {
    int downs;
    TrayCommand want;
  } cases[] = {{1, TrayCommand::Toggle}, {2, TrayCommand::Pause10Min}, {8, TrayCommand::Quit}};
  std::vector<TrayCommand> want;
  for (const auto& c : cases) {
    HWND menu = openMenu(harness.window(), NIN_KEYSELECT);
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < c.downs; ++i) press(menu, VK_DOWN);
    press(menu, VK_RETURN);
    want.push_back(c.want);
    ASSERT_TRUE(eventually([&] { return harness.chosen().size() == want.size(); }));
  }
  EXPECT_EQ(harness.chosen(), want);
}

TEST(Tray, IconComesBackWhenExplorerRestarts) {
  TrayHarness harness;
  const HWND hwnd = harness.window();
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = Tray::kIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));  // what a restarting Explorer forgets
  ASSERT_FALSE(iconPresent(hwnd));
  SendMessageW(hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(iconPresent(hwnd));
}

TEST(Tray, SessionEndRunsTheEndOnce) {
  TrayHarness harness;
  const HWND hwnd = harness.window();
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(hwnd, WM_ENDSESSION, FALSE, 0);  // cancelled: nothing ends
  EXPECT_EQ(harness.ends(), 0);
  SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(harness.ends(), 1);
  harness.tray()->Quit();
  harness.join();
  EXPECT_EQ(harness.ends(), 1);
}

// --- What Wine's shell always allows: a shell that refuses the icon for a while, as Windows'
// does while it starts at logon, and a change of scale ---

// The real shell behind a filter: it records each request with the icon's size, refuses the
// first `refusedAdds` adds, and can let the first add through while reporting it failed (an
// add that timed out while the shell was busy).
class FakeShell {
 public:
  int refusedAdds = 0;
  bool firstAddTimesOut = false;
  std::atomic<int> iconSize{16};

  Tray::Shell Shell() {
    Tray::Shell shell;
    shell.Notify = [this](DWORD message, NOTIFYICONDATAW* data) { return notify(message, data); };
    shell.IconSize = [this] { return iconSize.load(); };
    shell.FirstRetryMs = 20;
    return shell;
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(calls_, {});
  }

 private:
  static int sizeOf(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
  }
  BOOL notify(DWORD message, NOTIFYICONDATAW* data) {
    const char* names[] = {"add", "modify", "delete", "focus", "version"};
    std::string call = message <= NIM_SETVERSION ? names[message] : "?";
    if ((message == NIM_ADD || message == NIM_MODIFY) && (data->uFlags & NIF_ICON)) {
      call += " " + std::to_string(sizeOf(data->hIcon));
    }
    BOOL result;
    {
      std::lock_guard lock(mu_);
      if (message == NIM_ADD && adds_++ < refusedAdds) {
        calls_.push_back(call + " refused");
        return FALSE;
      }
    }
    result = Shell_NotifyIconW(message, data);
    std::lock_guard lock(mu_);
    if (message == NIM_ADD && firstAddTimesOut && !timedOut_) {
      timedOut_ = true;
      calls_.push_back(call + " timed out");
      return FALSE;
    }
    calls_.push_back(call + (result ? "" : " failed"));
    return result;
  }

  std::mutex mu_;
  std::vector<std::string> calls_;
  int adds_ = 0;
  bool timedOut_ = false;
};

using Calls = std::vector<std::string>;

TEST(TrayAtLogon, AShellThatRefusesTheIconIsAskedAgainUntilItHolds) {
  FakeShell shell;
  shell.refusedAdds = 3;
  parivex::testing::LogCapture log;
  TrayHarness harness(shell.Shell());
  ASSERT_NE(harness.tray(), nullptr) << harness.error();
  const HWND hwnd = harness.window();
  ASSERT_TRUE(eventually([&] { return shell.Calls().size() >= 9; }));
  EXPECT_EQ(shell.Calls(), (Calls{"modify 16 failed", "add 16 refused", "modify 16 failed", "add 16 refused",
                                  "modify 16 failed", "add 16 refused", "modify 16 failed", "add 16", "version"}));
  EXPECT_TRUE(iconPresent(hwnd));
  EXPECT_EQ(log.Lines(), (Calls{"tray: Shell_NotifyIconW failed; trying again until the notification area takes "
                                "the icon",
                                "tray: icon added after 4 tries"}));
  harness.tray()->Quit();
  harness.join();
  EXPECT_FALSE(iconPresent(hwnd));
}

// The shell took the icon but answered too late: the next try finds it and does not add a
// second one.
TEST(TrayAtLogon, AnAddThatTimedOutButWentThroughIsNotAddedTwice) {
  FakeShell shell;
  shell.firstAddTimesOut = true;
  TrayHarness harness(shell.Shell());
  ASSERT_TRUE(eventually([&] { return shell.Calls().size() >= 4; }));
  EXPECT_EQ(shell.Calls(), (Calls{"modify 16 failed", "add 16 timed out", "modify 16", "version"}));
  EXPECT_TRUE(iconPresent(harness.window()));
}

TEST(TrayAtLogon, QuittingWhileTheShellRefusesEndsTheTries) {
  FakeShell shell;
  shell.refusedAdds = 1000;
  TrayHarness harness(shell.Shell());
  ASSERT_TRUE(eventually([&] { return shell.Calls().size() >= 4; }));
  harness.tray()->Quit();
  harness.join();
  // In case an add that timed out put the icon there after all.
  EXPECT_EQ(shell.Calls().back(), "delete failed");
  EXPECT_EQ(harness.ends(), 1);
}

// A new scale: the pictures are made again at the size the notification area draws them, on
// each of the notices that can bring one, and Explorer restarting adds them at that size.
TEST(TrayIcons, AreMadeAgainAtTheNewSize) {
  FakeShell shell;
  TrayHarness harness(shell.Shell());
  const HWND hwnd = harness.window();
  ASSERT_EQ(shell.Take(), (Calls{"modify 16 failed", "add 16", "version"}));
  const struct {
    const char* what;
    int size;
    UINT message;
    WPARAM wParam;
    Calls want;
  } steps[] = {
      {"a new DPI", 24, WM_DPICHANGED, MAKEWPARAM(144, 144), {"modify 24"}},
      {"the same size again", 24, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, {}},
      {"the display changed", 32, WM_DISPLAYCHANGE, 32, {"modify 32"}},
      {"Explorer restarted at another scale", 20, RegisterWindowMessageW(L"TaskbarCreated"), 0,
       {"modify 20", "version"}},
  };
  for (const auto& step : steps) {
    shell.iconSize = step.size;
    SendMessageW(hwnd, step.message, step.wParam, 0);
    EXPECT_EQ(shell.Take(), step.want) << step.what;
  }
  EXPECT_TRUE(iconPresent(hwnd));
}

}  // namespace
}  // namespace parivex::win32
