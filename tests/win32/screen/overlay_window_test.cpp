#include "win32/screen/overlay_window.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "support/latch.h"
#include "win32/screen/mirror_window.h"
#include "window_sync.h"
#include "z_order.h"

namespace parivex::win32 {
namespace {

using testing::Sync;

// A screen layout the test changes at will, measured by the overlay like the real one.
class FakeScreen {
 public:
  explicit FakeScreen(ScreenRect bounds) { Set(bounds); }
  explicit FakeScreen(ScreenLayout layout) { SetLayout(std::move(layout)); }
  // One monitor covering the virtual screen.
  void Set(ScreenRect bounds) { SetLayout(ScreenLayout{bounds, {bounds}}); }
  void SetLayout(ScreenLayout layout) {
    std::lock_guard lock(mu_);
    layout_ = std::move(layout);
  }
  std::function<ScreenLayout()> Measure() {
    return [this] {
      std::lock_guard lock(mu_);
      return layout_;
    };
  }

 private:
  std::mutex mu_;
  ScreenLayout layout_;
};

RECT windowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

void expectRect(HWND hwnd, ScreenRect want) {
  const RECT r = windowRect(hwnd);
  EXPECT_EQ(r.left, want.x);
  EXPECT_EQ(r.top, want.y);
  EXPECT_EQ(r.right - r.left, want.width);
  EXPECT_EQ(r.bottom - r.top, want.height);
}

TEST(Win32Overlay, IsCreatedHiddenOverTheWholeVirtualScreen) {
  auto overlay = NewOverlayWindow({});
  const HWND hwnd = overlay->Window();
  ASSERT_NE(hwnd, nullptr);

  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  EXPECT_EQ(std::wstring(name), L"ParivexOverlay");
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE), 0x080800A8);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & ~(WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            static_cast<DWORD>(WS_POPUP));
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), overlay->Thread().ThreadId());
  EXPECT_NE(overlay->Thread().ThreadId(), GetCurrentThreadId());
  expectRect(hwnd, MeasureScreen().bounds);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_FALSE(overlay->IsShowing());
  EXPECT_EQ(overlay->Renders(), 0) << "nothing is drawn before the first Show";
  overlay->Close();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Win32Overlay, ShowAndHideMoveItBetweenShownAndHiddenWithoutTakingTheFocus) {
  auto overlay = NewOverlayWindow({});
  const HWND hwnd = overlay->Window();
  // Two rounds: Wine without a window manager takes two seconds to hide a full-screen window.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(overlay->Show().Ok());
    Sync(overlay->Thread());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(overlay->IsShowing());
    EXPECT_NE(GetForegroundWindow(), hwnd);
    overlay->Hide();
    Sync(overlay->Thread());
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(overlay->IsShowing());
  }
  EXPECT_EQ(overlay->Renders(), 1) << "the same picture, shown twice, is rendered once";
  EXPECT_EQ(overlay->Presents(), 2);
}

// An always-on-top window of another program opened while the overlay is hidden (a video's
// picture-in-picture): the next Show puts the overlay above it, without taking the focus, and
// a shown mirror stays above the overlay.
TEST(Win32Overlay, EachShowGoesAboveTopmostWindowsOpenedSinceAndUnderAShownMirror) {
  auto overlay = NewOverlayWindow({});
  auto mirror = NewMirrorWindow();
  overlay->Show();
  Sync(overlay->Thread());
  overlay->Hide();
  Sync(overlay->Thread());

  const HWND pip = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"pip", WS_POPUP,
                                   100, 100, 320, 180, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(pip, nullptr);
  ShowWindow(pip, SW_SHOWNA);
  ASSERT_TRUE(testing::IsAbove(pip, overlay->Window()));

  overlay->Show();
  Sync(overlay->Thread());
  EXPECT_TRUE(testing::IsAbove(overlay->Window(), pip));
  EXPECT_NE(GetForegroundWindow(), overlay->Window());

  // The alert: the mirror shown, then a Show of the overlay while the mirror is up.
  mirror->Show();
  Sync(mirror->Thread());
  SetWindowPos(pip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  overlay->SetAlertMode(true);
  overlay->Show();
  Sync(overlay->Thread());
  Sync(mirror->Thread());  // where the mirror's move to the top is done
  EXPECT_TRUE(testing::IsAbove(overlay->Window(), pip));
  EXPECT_TRUE(testing::IsAbove(mirror->Window(), overlay->Window()));
  DestroyWindow(pip);
}

// Each step runs on a shown overlay; `renders` is how many pictures it must render.
TEST(Win32Overlay, RendersOnlyWhenThePictureChanges) {
  const MatrixConfig stripes{true, 2.0, {0, 0, 0, 255}, 0.42};
  const MatrixConfig wider{true, 3.0, {0, 0, 0, 255}, 0.42};
  struct Step {
    const char* name;
    std::function<void(Overlay&)> act;
    int renders;
    int presents;
  };
  const Step steps[] = {
      {"first Show", [](Overlay& o) { o.Show(); }, 1, 1},
      {"Show again: the kept picture", [](Overlay& o) { o.Show(); }, 0, 1},
      {"the same alpha", [](Overlay& o) { o.SetAlpha(0.5); }, 0, 0},
      {"a new alpha", [](Overlay& o) { o.SetAlpha(0.65); }, 1, 1},
      {"stripes", [&](Overlay& o) { o.UpdateMatrix(stripes); }, 1, 1},
      {"the same stripes", [&](Overlay& o) { o.UpdateMatrix(stripes); }, 0, 0},
      {"wider stripes", [&](Overlay& o) { o.UpdateMatrix(wider); }, 1, 1},
      {"alert on waits for the Show", [](Overlay& o) { o.SetAlertMode(true); }, 0, 0},
      {"Show in alert mode", [](Overlay& o) { o.Show(); }, 1, 1},
      {"alpha during the alert: kept for later", [](Overlay& o) { o.SetAlpha(0.82); }, 0, 0},
      {"stripes during the alert: kept for later", [&](Overlay& o) { o.UpdateMatrix(stripes); }, 0, 0},
      {"Show during the alert", [](Overlay& o) { o.Show(); }, 0, 1},
      {"alert off: the veil at once", [](Overlay& o) { o.SetAlertMode(false); }, 1, 1},
      {"alert off again", [](Overlay& o) { o.SetAlertMode(false); }, 0, 0},
      {"Hide", [](Overlay& o) { o.Hide(); }, 0, 0},
      {"alpha while hidden", [](Overlay& o) { o.SetAlpha(0.2); }, 0, 0},
      {"stripes while hidden", [&](Overlay& o) { o.UpdateMatrix(wider); }, 0, 0},
      {"alert on while hidden", [](Overlay& o) { o.SetAlertMode(true); }, 0, 0},
      {"alert off while hidden", [](Overlay& o) { o.SetAlertMode(false); }, 0, 0},
      {"Show draws what was set while hidden", [](Overlay& o) { o.Show(); }, 1, 1},
  };
  auto overlay = NewOverlayWindow({});
  for (const Step& step : steps) {
    const int renders = overlay->Renders(), presents = overlay->Presents();
    step.act(*overlay);
    Sync(overlay->Thread());
    EXPECT_EQ(overlay->Renders() - renders, step.renders) << step.name;
    EXPECT_EQ(overlay->Presents() - presents, step.presents) << step.name;
  }
}

TEST(Win32Overlay, FollowsTheVirtualScreenWhenTheDisplayChanges) {
  FakeScreen screen(ScreenRect{0, 0, 1280, 800});
  Win32Overlay overlay({}, {}, {screen.Measure()});
  const HWND hwnd = overlay.Window();
  expectRect(hwnd, {0, 0, 1280, 800});

  // Hidden: the window follows at once, the picture at the next Show. The notice is sent, as
  // Windows sends it to top-level windows: handled when SendMessage returns, where a posted one
  // may reach the window after a task handed over later (Wine here, now and then).
  screen.Set({-640, 0, 1920, 800});  // a monitor added left of the primary one
  SendMessageW(hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 800));
  Sync(overlay.Thread());
  expectRect(hwnd, {-640, 0, 1920, 800});
  EXPECT_EQ(overlay.Renders(), 0);
  overlay.Show();
  Sync(overlay.Thread());
  EXPECT_EQ(overlay.Renders(), 1);

  // Shown: redrawn at the new size.
  screen.Set({0, -200, 1024, 1000});
  SendMessageW(hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
  Sync(overlay.Thread());
  expectRect(hwnd, {0, -200, 1024, 1000});
  EXPECT_EQ(overlay.Renders(), 2);

  // A notice that changes nothing costs nothing.
  SendMessageW(hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
  Sync(overlay.Thread());
  EXPECT_EQ(overlay.Renders(), 2);
  EXPECT_EQ(overlay.Presents(), 2);
}

// Wine shows one monitor, so the layouts of several come from a fake screen; the pictures
// themselves are checked by the core's tests.
TEST(Win32Overlay, LaysTheAlertOutOnEachMonitorAndFollowsThemOnDisplayChange) {
  // Two 1920 × 1080 monitors, the second one primary: the virtual screen starts at -1920.
  const ScreenRect bounds{-1920, 0, 3840, 1080};
  FakeScreen screen(ScreenLayout{bounds, {{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
  Win32Overlay overlay({}, {}, {screen.Measure()});
  overlay.SetAlertMode(true);
  overlay.Show();
  Sync(overlay.Thread());
  EXPECT_EQ(overlay.Renders(), 1);
  EXPECT_EQ(overlay.AlertMonitors(), (std::vector<ScreenRect>{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}));

  // The same virtual screen, other monitors in it: the alert is laid out anew.
  screen.SetLayout(ScreenLayout{bounds, {{-1920, 0, 2560, 1080}, {640, 0, 1280, 720}}});
  SendMessageW(overlay.Window(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 720));
  Sync(overlay.Thread());
  EXPECT_EQ(overlay.Renders(), 2);
  EXPECT_EQ(overlay.AlertMonitors(), (std::vector<ScreenRect>{{0, 0, 2560, 1080}, {2560, 0, 1280, 720}}));
  expectRect(overlay.Window(), bounds);

  // The veil runs across every monitor: a new arrangement under it changes nothing on screen,
  // and the next alert is laid out on it.
  overlay.SetAlertMode(false);
  Sync(overlay.Thread());
  EXPECT_EQ(overlay.Renders(), 3);
  screen.SetLayout(ScreenLayout{bounds, {{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
  SendMessageW(overlay.Window(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
  Sync(overlay.Thread());
  EXPECT_EQ(overlay.Renders(), 3);
  overlay.SetAlertMode(true);
  overlay.Show();
  Sync(overlay.Thread());
  EXPECT_EQ(overlay.Renders(), 4);
  EXPECT_EQ(overlay.AlertMonitors(), (std::vector<ScreenRect>{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}));
}

TEST(Win32Overlay, TheMonitorsAreMeasuredFromTheSystem) {
  // Wine gives one monitor; whatever the system reports, the alert is laid out on it.
  const ScreenLayout measured = MeasureScreen();
  ASSERT_FALSE(measured.monitors.empty());
  auto overlay = NewOverlayWindow({});
  overlay->SetAlertMode(true);
  overlay->Show();
  Sync(overlay->Thread());
  EXPECT_EQ(overlay->AlertMonitors(), MonitorsOnPicture(measured));
  for (const ScreenRect& m : overlay->AlertMonitors()) {
    EXPECT_GE(m.x, 0);
    EXPECT_GE(m.y, 0);
    EXPECT_LE(m.x + m.width, measured.bounds.width);
    EXPECT_LE(m.y + m.height, measured.bounds.height);
  }
  overlay->Close();
}

// Whether another program could take Ctrl+Shift+C now.
bool comboIsFree() {
  constexpr int kTestId = 0x7000;
  if (!RegisterHotKey(nullptr, kTestId, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'C')) return false;
  UnregisterHotKey(nullptr, kTestId);
  return true;
}

TEST(Win32Overlay, HoldsCtrlShiftCOnlyWhileTheAlertIsShown) {
  std::atomic<int> acks{0};
  parivex::testing::Latch acknowledged(1);
  auto overlay = NewOverlayWindow({}, [&] {
    ++acks;
    acknowledged.CountDown();
  });
  auto step = [&](auto&& act) {
    act();
    Sync(overlay->Thread());
  };
  EXPECT_TRUE(comboIsFree()) << "created";
  step([&] { overlay->Show(); });
  EXPECT_TRUE(comboIsFree()) << "the veil";
  step([&] { overlay->SetAlertMode(true); });
  EXPECT_TRUE(comboIsFree()) << "alert mode set, the veil still on screen";
  step([&] { overlay->Show(); });
  EXPECT_FALSE(comboIsFree()) << "the alert on screen";

  ASSERT_TRUE(PostMessageW(overlay->Window(), WM_HOTKEY, Win32Overlay::kHotKeyId, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'C')));
  acknowledged.Wait();

  step([&] { overlay->Hide(); });
  EXPECT_TRUE(comboIsFree()) << "hidden";
  step([&] { overlay->Show(); });
  EXPECT_FALSE(comboIsFree()) << "the alert shown again";
  step([&] { overlay->SetAlertMode(false); });
  EXPECT_TRUE(comboIsFree()) << "back to the veil";
  PostMessageW(overlay->Window(), WM_HOTKEY, Win32Overlay::kHotKeyId, 0);
  step([&] { overlay->SetAlertMode(true); });
  step([&] { overlay->Show(); });
  EXPECT_FALSE(comboIsFree());
  overlay->Close();
  EXPECT_TRUE(comboIsFree()) << "closed";
  EXPECT_EQ(acks.load(), 1) << "the hot key posted during the veil acknowledged nothing";
}

TEST(Win32Overlay, AComboHeldByAnotherProgramIsLoggedOnceAndChangesNothingElse) {
  constexpr int kTestId = 0x7001;
  ASSERT_TRUE(RegisterHotKey(nullptr, kTestId, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'C'));
  std::vector<std::string> lines;
  std::mutex mu;
  SetLogSink([&](std::string_view line) {
    // The pictures reaching the screen are logged too; only the combination's lines count here.
    if (line.find("RegisterHotKey") == std::string_view::npos) return;
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  {
    auto overlay = NewOverlayWindow({});
    for (int i = 0; i < 3; ++i) {
      overlay->SetAlertMode(true);
      overlay->Show();
      overlay->SetAlertMode(false);
    }
    Sync(overlay->Thread());
    EXPECT_TRUE(overlay->IsShowing());
    EXPECT_EQ(overlay->Renders(), 6) << "the alert and the veil, three times";
  }
  SetLogSink({});
  UnregisterHotKey(nullptr, kTestId);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("overlay: RegisterHotKey Ctrl+Shift+C failed: "), std::string::npos) << lines[0];
}

TEST(Win32Overlay, CloseEndsTheWindowAndNothingIsDrawnAfterIt) {
  auto overlay = NewOverlayWindow({});
  const HWND hwnd = overlay->Window();
  overlay->Show();
  overlay->Close();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(overlay->IsShowing());
  const int presents = overlay->Presents();
  overlay->SetAlpha(0.82);
  overlay->Show();
  overlay->UpdateMatrix({});
  overlay->Close();
  EXPECT_EQ(overlay->Presents(), presents);
}

}  // namespace
}  // namespace parivex::win32
