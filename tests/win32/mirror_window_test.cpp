#include "win32/mirror_window.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/render/mirror_picture.h"
#include "process_counts.h"
#include "win32/overlay_window.h"
#include "window_sync.h"

namespace parivex::win32 {
namespace {

using testing::HoldBusy;
using testing::Sync;

GrayBuffer grayFrame(int w, int h) {
  auto frame = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < frame->size(); ++i) (*frame)[i] = static_cast<std::uint8_t>(i * 7);
  return frame;
}

TEST(Win32Mirror, IsCreatedHiddenNearTheTopLeftCorner) {
  auto mirror = NewWin32Mirror();
  const HWND hwnd = mirror->Window();
  ASSERT_NE(hwnd, nullptr);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  EXPECT_EQ(std::wstring(name), L"ParivexMirror");
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE), 0x080800A8);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & ~(WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            static_cast<DWORD>(WS_POPUP));
  const ScreenRect screen = MeasureScreen().bounds;
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, screen.x + 24);
  EXPECT_EQ(r.top, screen.y + 24);
  EXPECT_EQ(r.right - r.left, kMirrorWidth);
  EXPECT_EQ(r.bottom - r.top, kMirrorHeight);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(mirror->Renders(), 0);
}

TEST(Win32Mirror, DrawsFacesOnlyWhileShownAndStartsEachShowEmpty) {
  auto mirror = NewWin32Mirror();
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
  auto mirror = NewWin32Mirror();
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

// Walks the top-level windows from the top of the z-order: whether `upper` comes before `lower`.
bool isAbove(HWND upper, HWND lower) {
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == upper) return true;
    if (w == lower) return false;
  }
  return false;
}

TEST(Win32Mirror, StaysAboveTheOverlayWhateverWasShownLast) {
  auto overlay = NewWin32({});
  auto mirror = NewWin32Mirror();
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
    ASSERT_TRUE(isAbove(overlay->Window(), mirror->Window()));
    mirror->Show();
    Sync(mirror->Thread());
    EXPECT_TRUE(isAbove(mirror->Window(), overlay->Window())) << mirrorShownBefore;
    EXPECT_EQ(GetWindowLongPtrW(mirror->Window(), GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);
  }
}

TEST(Win32Mirror, FollowsTheVirtualScreensOrigin) {
  ScreenLayout layout{{0, 0, 1280, 800}, {{0, 0, 1280, 800}}};
  std::mutex mu;
  Win32Mirror mirror([&] {
    std::lock_guard lock(mu);
    return layout;
  });
  {
    std::lock_guard lock(mu);
    layout.bounds = {-1920, -200, 3200, 1080};
  }
  SendMessageW(mirror.Window(), WM_DISPLAYCHANGE, 32, 0);  // sent, as Windows sends it
  Sync(mirror.Thread());
  RECT r{};
  GetWindowRect(mirror.Window(), &r);
  EXPECT_EQ(r.left, -1920 + 24);
  EXPECT_EQ(r.top, -200 + 24);
  EXPECT_EQ(r.right - r.left, kMirrorWidth);
}

TEST(Windows, CreatingAndClosingBothManyTimesLeavesNoThreadOrHandle) {
  auto round = [] {
    auto overlay = NewWin32({});
    auto mirror = NewWin32Mirror();
    mirror->Close();
    overlay->Close();
  };
  round();  // what Windows makes once per process (classes, the session notification's objects)
  const testing::ProcessCounts before = testing::ReadProcessCounts();
  for (int i = 0; i < 200; ++i) round();
  const testing::ProcessCounts after = testing::ReadProcessCounts();
  // Wine now and then opens a handle or starts a thread of its own along the way; a leak in
  // these windows would show two hundred.
  EXPECT_LE(after.threads, before.threads + testing::kProcessNoise);
  EXPECT_LE(after.handles, before.handles + testing::kProcessNoise);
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
    auto overlay = NewWin32({});
    auto mirror = NewWin32Mirror();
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
  auto overlay = NewWin32({});
  EXPECT_NE(overlay->Window(), nullptr);
}

}  // namespace
}  // namespace parivex::win32
