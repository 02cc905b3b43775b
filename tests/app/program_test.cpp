// The whole program in this process, with a tray that cannot be made: the start-up must end
// everything it made (the windows' threads, the service's, the camera's and the analysis),
// in order, and end with status 1 and its reason in the log and in an "Erreur" box.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "app/program.h"
#include "core/detect/replay_camera.h"
#include "core/settings/capture_rate.h"
#include "process_counts.h"

namespace parivex::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's folders, made empty for the test and given through the environment as a
// user's session gives them.
class Folders {
 public:
  Folders() : root_(fs::path(PARIVEX_PROGRAM_TEST_DIR) / "tray_fails") {
    fs::remove_all(root_);
    for (const char* name : {"appdata", "localappdata", "temp"}) fs::create_directories(root_ / name);
    _wputenv_s(L"APPDATA", (root_ / "appdata").wstring().c_str());
    _wputenv_s(L"LOCALAPPDATA", (root_ / "localappdata").wstring().c_str());
    _wputenv_s(L"TEMP", (root_ / "temp").wstring().c_str());
  }
  std::string Log() const {
    std::ifstream in(root_ / "localappdata" / "Parivex" / "parivex.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool StatsSaved() const { return fs::exists(root_ / "localappdata" / "Parivex" / "stats.json"); }

 private:
  fs::path root_;
};

Cameras replayCameras() {
  const fs::path clip = fs::path(PARIVEX_TESTDATA) / "clips" / "one_face_40.gray";
  Cameras cameras;
  cameras.NewWatchCamera = [clip](const Config& config, std::shared_ptr<Channel<Frame>> frames,
                                  std::function<void(const CameraError&)>) -> std::unique_ptr<FrameSource> {
    return std::make_unique<ReplayCamera>(clip, 320, 240, CaptureRate(config), std::move(frames));
  };
  cameras.ListCameras = [](int) { return std::vector<CameraInfo>{{0, "", ""}}; };
  cameras.NewPreviewCamera = [clip](const CameraInfo&) -> std::unique_ptr<FrameSource> {
    return std::make_unique<ReplayCamera>(clip, 320, 240, 5, std::make_shared<Channel<Frame>>(4));
  };
  return cameras;
}

// The "Erreur" box of this process, once it is on screen; null when none.
HWND errorBox() {
  struct Search {
    DWORD pid = GetCurrentProcessId();
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        wchar_t title[32] = {};
        GetWindowTextW(hwnd, title, 32);
        if (pid == s->pid && IsWindowVisible(hwnd) && lstrcmpW(title, L"Erreur") == 0) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring boxText(HWND box) {
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);  // the static control of a message box's text
  return text;
}

TEST(ProgramStart, ATrayThatCannotBeMadeEndsEverythingWithStatusOne) {
  Folders folders;
  const int threadsBefore = win32::testing::CountThreads();

  ProgramSeams seams;
  std::promise<void> trayAsked;
  seams.CreateTray = [&](win32::Tray::Callbacks) -> Result<std::unique_ptr<win32::Tray>> {
    trayAsked.set_value();
    return Error("tray: CreateWindowExW failed: refusé pour le test");
  };
  const Cameras cameras = replayCameras();
  std::future<int> status = std::async(std::launch::async, [&] { return RunProgram(cameras, 0, seams); });
  ASSERT_EQ(trayAsked.get_future().wait_for(60s), std::future_status::ready) << "the start-up never made its tray";

  // The box comes once everything the start-up made has ended: nothing runs behind it but
  // the thread that shows it. Nothing signals a box across threads; it is looked for.
  HWND box = nullptr;
  for (auto end = std::chrono::steady_clock::now() + 60s; !box && std::chrono::steady_clock::now() < end;) {
    box = errorBox();
    if (!box) status.wait_for(50ms);
  }
  ASSERT_NE(box, nullptr) << "no \"Erreur\" box";
  EXPECT_NE(boxText(box).find(L"tray: CreateWindowExW failed"), std::wstring::npos);
  EXPECT_LE(win32::testing::CountThreads(), threadsBefore + 1 + win32::testing::kProcessNoise)
      << "threads of the program still run behind its error box";
  EXPECT_EQ(FindWindowW(L"ParivexOverlay", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(L"ParivexMirror", nullptr), nullptr);

  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(status.wait_for(60s), std::future_status::ready) << "the box did not end the program";
  EXPECT_EQ(status.get(), 1);
  EXPECT_LE(win32::testing::CountThreads(), threadsBefore + win32::testing::kProcessNoise);

  const std::string log = folders.Log();
  EXPECT_NE(log.find("tray: CreateWindowExW failed: refusé pour le test"), std::string::npos) << log;
  // The watch had started before the tray was asked for; the teardown switched it off, which
  // saves the statistics.
  EXPECT_TRUE(folders.StatsSaved());
}

}  // namespace
}  // namespace parivex::app
