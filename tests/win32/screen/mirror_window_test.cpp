#include "win32/screen/mirror_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/render/mirror_picture.h"
#include "process_counts.h"
#include "win32/screen/overlay_window.h"
#include "window_sync.h"
#include "z_order.h"

namespace parivex::win32 {
namespace {

using testing::HoldBusy;
using testing::Sync;

GrayBuffer grayFrame(int w, int h) {
  auto frame = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < frame->size(); ++i) (*frame)[i] = static_cast<std::uint8_t>(i * 7);
  return frame;
}

RECT windowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// As Windows has it here: the primary monitor's work area, 24 pixels in, at its DPI.
TEST(Win32Mirror, IsCreatedHiddenInThePrimaryMonitorsWorkArea) {
  auto mirror = NewMirrorWindow();
  const HWND hwnd = mirror->Window();
  ASSERT_NE(hwnd, nullptr);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  EXPECT_EQ(std::wstring(name), L"ParivexMirror");
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE), 0x080800A8);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & ~(WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            static_cast<DWORD>(WS_POPUP));
  MONITORINFO primary{};
  primary.cbSize = sizeof primary;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary));
  const int dpi = static_cast<int>(GetDpiForSystem());
  const RECT r = windowRect(hwnd);
  EXPECT_EQ(r.left, primary.rcWork.left + MulDiv(24, dpi, 96));
  EXPECT_EQ(r.top, primary.rcWork.top + MulDiv(24, dpi, 96));
  EXPECT_EQ(r.right - r.left, MulDiv(kMirrorWidth, dpi, 96));
  EXPECT_EQ(r.bottom - r.top, MulDiv(kMirrorHeight, dpi, 96));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(mirror->Renders(), 0);
}

TEST(Win32Mirror, DrawsFacesOnlyWhileShownAndStartsEachShowEmpty) {
  auto mirror = NewMirrorWindow();
  const GrayBuffer frame = grayFrame(320, 240);
  struct Step {
    const char* name;
    std::function<void(Mirror&)> act;
    int renders;
    bool visible;
  };
  const Step steps[] = {
      {"Update while hidden: nothing, and nothing kept", [&](Mirror& m) { m.Update(frame, 320, 240, 160, 120, 40); }, 0, false},
      {"Show: the empty panel", [](Mirror& m) { m.Show(); }, 1, true},
      {"Update: the face", [&](Mirror& m) { m.Update(frame, 320, 240, 160, 120, 40); }, 1, true},
      {"a frame too short: the empty panel", [&](Mirror& m) { m.Update(frame, 640, 480, 160, 120, 40); }, 1, true},
      {"a face off the frame: the empty panel", [&](Mirror& m) { m.Update(frame, 320, 240, -500, 120, 40); }, 1, true},
      {"no buffer at all: the empty panel", [](Mirror& m) { m.Update(nullptr, 320, 240, 160, 120, 40); }, 1, true},
      {"Update again", [&](Mirror& m) { m.Update(frame, 320, 240, 5, 5, 3); }, 1, true},
      {"Hide", [](Mirror& m) { m.Hide(); }, 0, false},
      {"Update while hidden", [&](Mirror& m) { m.Update(frame, 320, 240, 160, 120, 40); }, 0, false},
      {"Show starts from the empty panel again", [](Mirror& m) { m.Show(); }, 1, true},
      {"Show on the empty panel: the kept one", [](Mirror& m) { m.Show(); }, 0, true},
  };
  for (const Step& step : steps) {
    const int renders = mirror->Renders();
    step.act(*mirror);
    Sync(mirror->Thread());
    EXPECT_EQ(mirror->Renders() - renders, step.renders) << step.name;
    EXPECT_EQ(IsWindowVisible(mirror->Window()) != FALSE, step.visible) << step.name;
    EXPECT_EQ(mirror->IsShowing(), step.visible) << step.name;
  }
}

TEST(Win32Mirror, ABurstOfUpdatesNeverWaitsForTheWindow) {
  auto mirror = NewMirrorWindow();
  mirror->Show();
  Sync(mirror->Thread());
  const int renders = mirror->Renders();
  const GrayBuffer frame = grayFrame(320, 240);
  {
    HoldBusy busy(mirror->Thread());
    // Every call returns while the window's thread cannot take anything: none of them waits.
    std::jthread analyzer([&] {
      for (int i = 0; i < 1000; ++i) mirror->Update(frame, 320, 240, 160, 120, 40 + i % 7);
    });
    analyzer.join();
  }
  Sync(mirror->Thread());
  EXPECT_EQ(mirror->Renders() - renders, static_cast<int>(Win32Mirror::kQueueCapacity))
      << "the queue's worth went through, the rest was dropped";

  const HWND hwnd = mirror->Window();
  mirror->Close();
  EXPECT_FALSE(IsWindow(hwnd));
  const int presents = mirror->Presents();
  mirror->Show();
  mirror->Update(frame, 320, 240, 160, 120, 40);
  mirror->Hide();
  mirror->Close();
  EXPECT_EQ(mirror->Presents(), presents) << "nothing is drawn after Close";
}

TEST(Win32Mirror, StaysAboveTheOverlayWhateverWasShownLast) {
  auto overlay = NewOverlayWindow({});
  auto mirror = NewMirrorWindow();
  overlay->SetAlertMode(true);
  overlay->Show();
  Sync(overlay->Thread());
  for (bool mirrorShownBefore : {false, true}) {
    if (mirrorShownBefore) {
      mirror->Show();
      Sync(mirror->Thread());
    }
    // The overlay at the very top, as Windows may leave it after the mirror was last placed.
    SetWindowPos(overlay->Window(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(testing::IsAbove(overlay->Window(), mirror->Window()));
    mirror->Show();
    Sync(mirror->Thread());
    EXPECT_TRUE(testing::IsAbove(mirror->Window(), overlay->Window())) << mirrorShownBefore;
    EXPECT_EQ(GetWindowLongPtrW(mirror->Window(), GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);
  }
}

// A layout Wine cannot show (it has one monitor): the monitors and their DPI come from a list
// the test changes, as a user plugging a screen in, moving the taskbar or changing the scale.
class MirrorOnALayout : public ::testing::Test {
 protected:
  // A laptop at 150 % with its taskbar at the bottom, a larger screen right of it whose top
  // is 360 pixels higher: the virtual screen's corner, (0, −360), is on neither.
  static ScreenLayout laptopAndScreen() {
    ScreenLayout l{{0, -360, 4480, 1440}, {{0, 0, 1920, 1080}, {1920, -360, 2560, 1440}}};
    l.desktop = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1020}, 144, true},
                 {{1920, -360, 2560, 1440}, {1920, -360, 2560, 1400}, 96, false}};
    return l;
  }
  void set(const ScreenLayout& l) {
    std::lock_guard lock(mu_);
    layout_ = l;
  }
  RECT rectOf(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }
  void expectAt(int x, int y, int w, int h, const char* when) {
    const RECT r = windowRect(mirror_.Window());
    EXPECT_EQ(r.left, x) << when;
    EXPECT_EQ(r.top, y) << when;
    EXPECT_EQ(r.right - r.left, w) << when;
    EXPECT_EQ(r.bottom - r.top, h) << when;
  }

  std::mutex mu_;
  ScreenLayout layout_ = laptopAndScreen();
  Win32Mirror mirror_{[this] {
    std::lock_guard lock(mu_);
    return layout_;
  }};
};

TEST_F(MirrorOnALayout, GoesOnThePrimaryMonitorAtItsDpiAndFollowsEveryChange) {
  expectAt(36, 36, 330, 240, "created");
  mirror_.Show();
  Sync(mirror_.Thread());
  EXPECT_EQ(mirror_.Renders(), 1);

  struct Step {
    const char* what;
    std::function<void(ScreenLayout&)> change;
    UINT message;
    WPARAM wParam;
    RECT want;
  };
  const Step steps[] = {
      {"the scale of the laptop set to 100 %", [](ScreenLayout& l) { l.desktop[0].Dpi = 96; }, WM_DPICHANGED,
       MAKEWPARAM(96, 96), rectOf(24, 24, 220, 160)},
      {"the taskbar moved to the top", [](ScreenLayout& l) { l.desktop[0].Work = {0, 40, 1920, 1040}; },
       WM_SETTINGCHANGE, SPI_SETWORKAREA, rectOf(24, 64, 220, 160)},
      {"the larger screen made the primary one, at 125 %",
       [](ScreenLayout& l) {
         l.desktop[0].Primary = false;
         l.desktop[1].Primary = true;
         l.desktop[1].Dpi = 120;
       },
       WM_DISPLAYCHANGE, 32, rectOf(1920 + 30, -360 + 30, 275, 200)},
  };
  for (const Step& step : steps) {
    ScreenLayout next;
    {
      std::lock_guard lock(mu_);
      next = layout_;
    }
    step.change(next);
    set(next);
    const int renders = mirror_.Renders();
    SendMessageW(mirror_.Window(), step.message, step.wParam, 0);  // sent, as Windows sends them
    Sync(mirror_.Thread());
    expectAt(step.want.left, step.want.top, step.want.right - step.want.left, step.want.bottom - step.want.top,
             step.what);
    const PixelRect place = mirror_.Place();
    EXPECT_EQ(place.left, step.want.left) << step.what;
    // Shown: a new size is drawn at once, a move alone is not drawn again.
    const bool resized = step.message != WM_SETTINGCHANGE;
    EXPECT_EQ(mirror_.Renders() - renders, resized ? 1 : 0) << step.what;
  }
}

// A hidden window is not always told of a change: each Show measures again.
TEST_F(MirrorOnALayout, EachShowMeasuresAgain) {
  ScreenLayout next = laptopAndScreen();
  next.desktop[0].Dpi = 192;
  set(next);
  mirror_.Show();
  Sync(mirror_.Thread());
  expectAt(48, 48, 440, 320, "shown after the scale changed to 200 %");
}

TEST(Windows, CreatingAndClosingBothManyTimesLeavesNoThreadOrHandle) {
  // The first round makes the classes and the session notification's objects.
  EXPECT_TRUE(testing::LeavesNoThreadOrHandle(200, [] {
    auto overlay = NewOverlayWindow({});
    auto mirror = NewMirrorWindow();
    mirror->Close();
    overlay->Close();
  }));
}

}  // namespace
}  // namespace parivex::win32

namespace parivex::win32 {
namespace {

// Takes a window class's name with a procedure that refuses every window, so that the next
// window of that class cannot be created.
class RefusingClass {
 public:
  explicit RefusingClass(const wchar_t* name) : name_(name) {
    UnregisterClassW(name_, GetModuleHandleW(nullptr));  // the real one, left by earlier windows
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      return m == WM_NCCREATE ? FALSE : DefWindowProcW(h, m, w, l);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name_;
    registered_ = RegisterClassExW(&wc) != 0;
  }
  ~RefusingClass() { UnregisterClassW(name_, GetModuleHandleW(nullptr)); }
  bool Registered() const { return registered_; }

 private:
  const wchar_t* name_;
  bool registered_ = false;
};

TEST(Windows, AWindowThatCannotBeCreatedIsLoggedAndEveryCommandIsHarmless) {
  std::vector<std::string> lines;
  std::mutex mu;
  SetLogSink([&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  {
    RefusingClass overlayClass(L"ParivexOverlay");
    RefusingClass mirrorClass(L"ParivexMirror");
    ASSERT_TRUE(overlayClass.Registered() && mirrorClass.Registered());
    auto overlay = NewOverlayWindow({});
    auto mirror = NewMirrorWindow();
    EXPECT_EQ(overlay->Window(), nullptr);
    EXPECT_EQ(mirror->Window(), nullptr);
    overlay->SetAlertMode(true);
    overlay->Show();
    mirror->Show();
    mirror->Update(grayFrame(320, 240), 320, 240, 160, 120, 40);
    Sync(overlay->Thread());
    Sync(mirror->Thread());
    EXPECT_FALSE(overlay->IsShowing());
    EXPECT_FALSE(mirror->IsShowing());
    EXPECT_EQ(overlay->Renders() + mirror->Renders(), 0);
    mirror->Close();
    overlay->Close();
  }
  SetLogSink({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" overlay: CreateWindowExW failed: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" mirror: CreateWindowExW failed: "), std::string::npos) << lines[1];

  // The real classes come back with the next windows.
  auto overlay = NewOverlayWindow({});
  EXPECT_NE(overlay->Window(), nullptr);
}

}  // namespace
}  // namespace parivex::win32
