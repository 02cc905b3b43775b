// A program for measuring how long the preferences window's thread can be kept from answering
// while a preview camera takes 5 seconds to start, as Media Foundation may while it waits for a
// camera's first frame; with "--busy-watch" the watch's status is held up for 5 seconds too, as
// the service holds its lock while it starts its own camera.
//
// It opens the window as the program does (its preview starts), and prints the time from the
// request to the window on screen. Then, as a user picking the camera again, it makes the
// preview start anew (and with "--busy-watch" holds the watch's status up from then on for
// 5 s), and from another thread sends the window an empty message every 5 ms for 7 seconds: the
// longest wait for an answer is the longest time the window's thread was busy, give or take
// the 5 ms. Run by hand under Wine (cmake/wine-run); it prints figures, not a verdict.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/settings/shared_config.h"
#include "preferences_driver.h"
#include "support/env.h"
#include "support/latch.h"
#include "win32/preferences/preferences_window.h"

int main(int argc, char** argv) {
  using namespace parivex;
  using namespace parivex::win32;
  namespace fakes = parivex::win32::testing;
  using Clock = std::chrono::steady_clock;
  const bool busyWatch = argc > 1 && std::strcmp(argv[1], "--busy-watch") == 0;
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("parivex-probe-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(root / "appdata");
  parivex::testing::SetEnvPath("APPDATA", root / "appdata");

  fakes::FakeSource source(root / "stats.json");
  auto slow = std::make_shared<fakes::SlowPreviewCamera::Shared>();
  slow->startMs = 5000;
  auto frames = std::make_shared<Channel<Frame>>(4);
  SharedConfig config;
  PreferencesDeps deps;
  deps.ListCameras = [](int) { return std::vector<CameraInfo>{{0, "", ""}}; };
  deps.NewPreviewCamera = [&](const CameraInfo&) { return std::make_unique<fakes::SlowPreviewCamera>(slow, frames); };
  parivex::testing::Latch shown(1);
  HWND dialog = nullptr;
  deps.OnShown = [&](void* hwnd) {
    dialog = static_cast<HWND>(hwnd);
    shown.CountDown();
  };

  const Clock::time_point asked = Clock::now();
  std::thread window([&] { ShowMainWindow(config, source, deps); });
  shown.Wait();
  const auto openMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();

  // The camera chosen again: a new preview starts, and takes its 5 s.
  std::thread releaser;
  if (busyWatch) {
    source.Hold();
    // The watch answers again 5 s later, whatever the window does meanwhile.
    releaser = std::thread([&] {
      Sleep(5000);
      source.Release();
    });
  }
  const HWND combo = fakes::findControl(dialog, kCameraCombo);
  PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(kCameraCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));

  long long longest = 0;
  int probes = 0;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(7);
  while (Clock::now() < end) {
    const Clock::time_point sent = Clock::now();
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
    longest = std::max<long long>(longest, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count());
    ++probes;
    Sleep(5);
  }
  std::printf("preferences_probe%s: window on screen %lld ms after the request; then, the preview "
              "started again: longest wait for the window's thread %.1f ms over %d probes in 7 s "
              "(camera starts: %d)\n",
              busyWatch ? " --busy-watch" : "", static_cast<long long>(openMs),
              static_cast<double>(longest) / 1000.0, probes, slow->starts.load());
  std::fflush(stdout);

  PostMessageW(dialog, WM_CLOSE, 0, 0);
  window.join();
  if (releaser.joinable()) releaser.join();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
