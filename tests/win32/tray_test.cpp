// The tray as a user meets it: the icon in the notification area, the menu opened from it,
// an entry chosen with the keyboard, Explorer restarting, the session ending.
#include "win32/tray.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/latch.h"
#include "win32/wide.h"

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
  TrayHarness() {
    thread_ = std::thread([this] {
      Tray::Callbacks callbacks;
      callbacks.OnChoose = [this](TrayCommand c) {
        std::lock_guard lock(mu_);
        chosen_.push_back(c);
      };
      callbacks.OnEnd = [this] {
        std::lock_guard lock(mu_);
        ++ends_;
      };
      Result<std::unique_ptr<Tray>> made = Tray::Create(std::move(callbacks));
      if (made) tray_ = std::move(*made);
      else error_ = made.Err().Message();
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

}  // namespace
}  // namespace parivex::win32
