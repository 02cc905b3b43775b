// Parivex from start to end, as a user meets it: parivex-replay.exe started with folders of its
// own, recorded frames in place of the webcam, driven through its tray icon and menu, and judged
// by what it leaves on screen and on disk.
#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "core/detect/capture_path.h"
#include "core/settings/default_config_file.h"
#include "core/stats/stats_json.h"
#include "e2e/replay_process.h"
#include "support/still_clips.h"
#include "win32/base/windows_version.h"
#include "win32/x_screenshot.h"

namespace parivex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kTrayIconId = 1;

// Opens the tray menu as a right click on the icon does and picks the entry `downs` presses of
// the down arrow away (separators are skipped): 1 the toggle, 2 "Pause 10 min", 8 "Quitter".
// With `png`, a picture of the screen with the menu open goes there for a person to look at.
bool chooseFromMenu(const ProgramProcess& program, int downs, const std::string& png = "") {
  const HWND tray = program.Window(L"ParivexTray");
  if (!tray) return false;
  PostMessageW(tray, kTrayCallback, MAKEWPARAM(40, 40), MAKELPARAM(WM_CONTEXTMENU, kTrayIconId));
  HWND menu = nullptr;
  if (!program.Until([&] {
        menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu);
      }, 30s)) {
    return false;
  }
  const auto press = [&](UINT key) {
    PostMessageW(menu, WM_KEYDOWN, key, 0);
    PostMessageW(menu, WM_KEYUP, key, 0);
  };
  if (!png.empty()) (void)win32::testing::XScreenshot::Take(png);
  for (int i = 0; i < downs; ++i) press(VK_DOWN);
  press(VK_RETURN);
  return true;
}

constexpr int kMenuPause10Min = 2;
constexpr int kMenuQuit = 8;

// Quits from the tray menu and returns the exit status (nothing when the program did not end).
std::optional<DWORD> quitFromMenu(const ProgramProcess& program, const std::string& png = "") {
  if (!chooseFromMenu(program, kMenuQuit, png)) return std::nullopt;
  return program.WaitExit(60s);
}

Data readStats(const Sandbox& sandbox) {
  Data data;
  bool unreadable = false;
  const Error err = DecodeStats(ReadBytes(sandbox.StatsFile()).value_or(""), data, &unreadable);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_FALSE(unreadable) << "stats.json is not a JSON object";
  return data;
}

// Mean R, G, B of a rectangle of the screenshot.
std::array<double, 3> meanColour(const win32::testing::XScreenshot& shot, const RECT& r) {
  std::array<double, 3> sum{};
  long long n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const auto px = shot.At(x, y);
      if (px[0] < 0) continue;
      for (std::size_t c = 0; c < 3; ++c) sum[c] += px[c];
      ++n;
    }
  }
  for (double& c : sum) c = n > 0 ? c / static_cast<double>(n) : 0.0;
  return sum;
}

// Whether the screen shows the alert as a user sees it: the mirror's face in phosphor green
// (green well above red and blue inside its frame) over the alert's dark red, which fills the
// screen's lower left, away from the mirror and the banner. A copy goes to `png`.
bool alertOnScreen(HWND mirror, const std::string& png) {
  RECT r{};
  if (!GetWindowRect(mirror, &r)) return false;
  const auto shot = win32::testing::XScreenshot::Take(png);
  if (shot.Empty()) return false;
  const auto face = meanColour(shot, {r.left + 8, r.top + 8, r.right - 8, r.bottom - 8});
  const int w = shot.Width(), h = shot.Height();
  const auto ground = meanColour(shot, {w / 20, h * 17 / 20, w / 4, h * 19 / 20});
  return face[1] > 20 && face[1] > 2 * face[0] && face[1] > 2 * face[2] &&  //
         ground[0] > 8 && ground[0] > 1.5 * ground[1] && ground[0] > 1.5 * ground[2];
}

// Index of the first log line holding `text` at or after `from`; -1 when there is none, and
// when `from` is -1 itself (no line after a line that is not there).
int lineWith(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  if (from < 0) return -1;
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
  }
  return -1;
}

class EndToEnd : public ::testing::Test {
 protected:
  Sandbox sandbox_{fs::path(PARIVEX_E2E_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(EndToEnd, FirstStartWritesTheDefaultsShowsTheIconAndQuitsFromTheMenu) {
  ReplayProcess program(sandbox_, Clip("one_face_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program)) << "no tray icon";

  EXPECT_TRUE(program.Until([&] { return ReadBytes(sandbox_.ConfigFile()) == test::kDefaultConfigFile; }, 10s))
      << "config.toml: " << ReadBytes(sandbox_.ConfigFile()).value_or("(none)");
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("service: state watching"); }));
  const std::regex lineFormat(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \S.*)");
  for (const std::string& line : sandbox_.LogLines()) EXPECT_TRUE(std::regex_match(line, lineFormat)) << line;
  EXPECT_TRUE(program.Until([&] { return program.WindowVisible(L"ParivexOverlay"); }, 30s))
      << "the veil is not up while watching";

  const HWND tray = program.Window(L"ParivexTray");
  EXPECT_EQ(quitFromMenu(program, std::string(PARIVEX_E2E_DIR) + "/tray-menu.png"), 0u);
  EXPECT_FALSE(IsWindow(tray));
  EXPECT_FALSE(IconPresent(tray));
  EXPECT_EQ(program.Window(L"ParivexOverlay"), nullptr);
  EXPECT_EQ(program.Window(L"ParivexMirror"), nullptr);
  ASSERT_TRUE(fs::exists(sandbox_.StatsFile()));
  const Data stats = readStats(sandbox_);
  EXPECT_EQ(stats.TotalAlerts, 0);
  EXPECT_GT(stats.TotalWatchSecs, 0.0);
}

// How an installer (or Task Manager) closes the program before replacing it: WM_CLOSE to its
// tray window takes the quit path, statistics saved, windows closed, status 0.
TEST_F(EndToEnd, CloseMessageToTheTrayEndsAsQuitDoes) {
  ReplayProcess program(sandbox_, Clip("two_faces_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("service: state alert"); })) << "no alert";

  const HWND tray = program.Window(L"ParivexTray");
  SendMessageW(tray, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitExit(60s), 0u);
  EXPECT_FALSE(IconPresent(tray));
  ASSERT_TRUE(fs::exists(sandbox_.StatsFile()));
  const Data stats = readStats(sandbox_);
  EXPECT_GE(stats.TotalAlerts, 1);
  EXPECT_GT(stats.TotalWatchSecs, 0.0);
}

// The same scenarios with the frames of either camera: the replay camera, and the Media
// Foundation capture reading the clip made into a video file, the code a webcam runs.
class EndToEndOnEachCamera : public EndToEnd, public ::testing::WithParamInterface<Frames> {};
INSTANTIATE_TEST_SUITE_P(, EndToEndOnEachCamera, ::testing::Values(Frames::Replay, Frames::MediaFoundation),
                         [](const ::testing::TestParamInfo<Frames>& param) {
                           return std::string(param.param == Frames::Replay ? "ReplayCamera" : "MediaFoundation");
                         });

TEST_P(EndToEndOnEachCamera, TwoFacesHeldLongerThanTheDelayRaiseTheAlert) {
  ReplayProcess program(sandbox_, GetParam(), Clip("two_faces_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("service: state alert"); })) << "no alert";
  EXPECT_TRUE(program.Until([&] {
    return program.WindowVisible(L"ParivexOverlay") && program.WindowVisible(L"ParivexMirror");
  }, 30s)) << "alert overlay or mirror not shown";
  const std::string png = std::string(PARIVEX_E2E_DIR) + "/alert-" +
                          (GetParam() == Frames::Replay ? "replay" : "media-foundation") + ".png";
  EXPECT_TRUE(program.Until([&] { return alertOnScreen(program.Window(L"ParivexMirror"), png); }, 20s))
      << "no green face over the alert's red on screen; see " << png;

  EXPECT_EQ(quitFromMenu(program), 0u);
  EXPECT_GE(readStats(sandbox_).TotalAlerts, 1);
}

TEST_P(EndToEndOnEachCamera, OneFaceNeverRaisesTheAlert) {
  // Two and a half turns of the four-second clip, then the program quits by the tray's path.
  ReplayProcess program(sandbox_, GetParam(), Clip("one_face_40.gray"), L"--seconds 10");
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  EXPECT_EQ(program.WaitExit(90s), 0u);
  EXPECT_TRUE(sandbox_.LogHas("service: state watching"));
  EXPECT_FALSE(sandbox_.LogHas("service: state alert"));
  EXPECT_EQ(readStats(sandbox_).TotalAlerts, 0);
  EXPECT_GT(readStats(sandbox_).TotalWatchSecs, 5.0);
}

// A video file played once: its end is a camera lost while watching. The filter stays on and
// waits for its camera, which the next attempt opens again (the file from its start).
TEST_F(EndToEnd, TheEndOfAVideoPlayedOnceIsALostCameraThatComesBack) {
  ReplayProcess program(sandbox_, Frames::MediaFoundation, Clip("one_face_40.gray"), L"--once");
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("caméra perdue : fin du fichier vidéo"); }, 60s))
      << "the end of the file was not reported";
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("camera: de nouveau disponible"); }, 60s))
      << "the camera was not opened again";
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(quitFromMenu(program), 0u);
  const auto lines = sandbox_.LogLines();
  const int lost = lineWith(lines, "caméra perdue : fin du fichier vidéo");
  EXPECT_NE(lineWith(lines, "camera: nouvel essai dans 2 s : ", lost), -1);
  EXPECT_NE(lineWith(lines, "service: state auto_paused (en attente de la caméra)", lost), -1);
  EXPECT_NE(lineWith(lines, "service: state watching", lost), -1);
  EXPECT_EQ(lineWith(lines, "service: state inactive"), -1) << "a lost camera switched the filter off";
}

// A camera lost in the middle of the two-face clip and back some seconds later: the log tells
// the loss, the waiting and each attempt, then the watch and the alert come back, and the
// filter is never switched off.
TEST_F(EndToEnd, ACameraOutageIsWaitedForAndTheAlertComesBackAfterIt) {
  ReplayProcess program(sandbox_, Clip("two_faces_40.gray"), L"--outage 5:4");
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("camera: de nouveau disponible"); }, 90s))
      << "the camera never came back";
  ASSERT_TRUE(program.Until([&] {
    const auto lines = sandbox_.LogLines();
    return lineWith(lines, "service: state alert", lineWith(lines, "camera: de nouveau disponible")) != -1;
  }, 60s)) << "no alert after the outage";
  EXPECT_EQ(quitFromMenu(program), 0u);

  const auto lines = sandbox_.LogLines();
  const int lost = lineWith(lines, "caméra perdue : panne simulée");
  ASSERT_NE(lost, -1);
  EXPECT_NE(lineWith(lines, "service: state alert"), -1) << "no alert before the outage";
  const int waiting = lineWith(lines, "service: state auto_paused (en attente de la caméra)", lost);
  const int first = lineWith(lines, "camera: nouvel essai dans 2 s : camera 0: caméra perdue : panne simulée", lost);
  const int second = lineWith(lines, "camera: nouvel essai dans 5 s : camera 0: panne simulée", first);
  const int back = lineWith(lines, "camera: de nouveau disponible", second);
  EXPECT_NE(waiting, -1);
  EXPECT_NE(first, -1);
  EXPECT_NE(second, -1);
  ASSERT_NE(back, -1);
  EXPECT_NE(lineWith(lines, "service: state watching", back), -1);
  EXPECT_EQ(lineWith(lines, "service: state inactive"), -1) << "the outage switched the filter off";
}

// A clip with a covered lens in the middle, made from the test clips when the test runs: one
// face, then six seconds of what a covered camera sends (its black level of 16 and a grain of
// about one grey value), then two faces. The log tells the covered lens, the filter waits for
// the camera, and the two faces after the black raise the alert.
fs::path coveredLensClip(const fs::path& folder) {
  constexpr std::size_t kFrame = 320 * 240;
  const std::string oneFace = ReadBytes(Clip("one_face_40.gray")).value_or("");
  const std::string twoFaces = ReadBytes(Clip("two_faces_40.gray")).value_or("");
  std::string clip = oneFace;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < 60 * kFrame; ++i) {
    seed = seed * 1103515245u + 12345u;  // a fixed sequence: the same clip at every run
    clip.push_back(static_cast<char>(15 + (seed >> 16) % 3));
  }
  clip += twoFaces + twoFaces;  // eight seconds at 10 frames a second
  fs::create_directories(folder);
  const fs::path file = folder / "covered_lens.gray";
  std::ofstream(file, std::ios::binary) << clip;
  return file;
}

TEST_F(EndToEnd, ACoveredLensIsWaitedForAndTheAlertComesOnTheFacesAfterIt) {
  const fs::path clip = coveredLensClip(sandbox_.Temp());
  ASSERT_EQ(fs::file_size(clip), 40u * 2 * 320 * 240 + 40u * 320 * 240 + 60u * 320 * 240);
  ReplayProcess program(sandbox_, clip);
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] {
    const auto lines = sandbox_.LogLines();
    return lineWith(lines, "service: state alert", lineWith(lines, "caméra masquée")) != -1;
  }, 90s)) << "no alert on the faces after the black";
  EXPECT_EQ(quitFromMenu(program), 0u);

  const auto lines = sandbox_.LogLines();
  const int masked = lineWith(lines, "camera: image noire depuis 3 s (caméra masquée ?)");
  ASSERT_NE(masked, -1);
  EXPECT_NE(lineWith(lines, "service: state auto_paused (en attente de la caméra)", masked), -1);
  const int back = lineWith(lines, "camera: de nouveau disponible", masked);
  ASSERT_NE(back, -1);
  EXPECT_NE(lineWith(lines, "service: state alert", back), -1);
  // The capture ran on through the black: it never paused, and nothing tried it again.
  EXPECT_EQ(lineWith(lines, "camera: capture arrêtée (pause)"), -1);
  EXPECT_EQ(lineWith(lines, "nouvel essai"), -1);
  EXPECT_EQ(lineWith(lines, "service: state inactive"), lineWith(lines, "service: state inactive", back))
      << "the covered lens switched the filter off";
}

// A log an earlier run left at 3 MB: the start moves it aside, whole, and the run writes a new
// one, small.
TEST_F(EndToEnd, AFullLogLeftByAnEarlierRunIsMovedAsideAtTheStart) {
  fs::create_directories(sandbox_.LogFile().parent_path());
  {
    std::ofstream log(sandbox_.LogFile(), std::ios::binary);
    const std::string line = "2026/03/07 09:00:00 camera: nouvel essai dans 60 s : camera 0: aucune caméra " +
                             std::string(20, '.') + "\n";
    for (std::size_t written = 0; written < 3'000'000; written += line.size()) log << line;
  }
  const std::uintmax_t before = fs::file_size(sandbox_.LogFile());
  ReplayProcess program(sandbox_, Clip("one_face_40.gray"), L"--seconds 5");
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  EXPECT_EQ(program.WaitExit(90s), 0u);
  const fs::path old = sandbox_.LogFile().parent_path() / "parivex.log.1";
  ASSERT_TRUE(fs::exists(old));
  EXPECT_EQ(fs::file_size(old), before);
  EXPECT_LT(fs::file_size(sandbox_.LogFile()), 1u << 20);
  EXPECT_TRUE(sandbox_.LogHas("service: state watching"));
}

// The session locked and unlocked, as Windows tells the overlay's window: the camera is
// closed while the session is locked and opened again after.
TEST_F(EndToEnd, ALockClosesTheCameraAndTheUnlockOpensItAgain) {
  ReplayProcess program(sandbox_, Clip("one_face_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("camera: capture démarrée"); }));
  const HWND overlay = program.Window(L"ParivexOverlay");
  ASSERT_NE(overlay, nullptr);
  PostMessageW(overlay, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("camera: capture arrêtée (pause)"); }))
      << "the lock left the camera open";
  PostMessageW(overlay, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  ASSERT_TRUE(program.Until([&] {
    const auto lines = sandbox_.LogLines();
    return lineWith(lines, "camera: capture démarrée", lineWith(lines, "camera: capture arrêtée (pause)")) != -1;
  })) << "the unlock did not open the camera again";
  EXPECT_EQ(quitFromMenu(program), 0u);
}

// The real program on a machine without a camera (Wine lists none): it stays up, its filter
// on, and tries the camera again on the schedule.
TEST_F(EndToEnd, WithoutACameraTheProgramKeepsTryingOnTheSchedule) {
  ProgramProcess program(WindowsPath(PARIVEX_EXE), L"", &sandbox_);
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("camera: nouvel essai dans 15 s : "); }, 60s))
      << "no third attempt";
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(quitFromMenu(program), 0u);
  const auto lines = sandbox_.LogLines();
  const int first = lineWith(lines, "camera: nouvel essai dans 2 s : ");
  ASSERT_NE(first, -1);
  EXPECT_NE(lineWith(lines, "camera: nouvel essai dans 5 s : ", first), -1);
  EXPECT_NE(lineWith(lines, "service: state auto_paused (en attente de la caméra)"), -1);
  EXPECT_EQ(lineWith(lines, "service: state inactive"), -1);
  // The path each attempt takes, as the prefix's version of Windows calls for: a new prefix says
  // Windows 7, where MediaCapture is not tried; "winecfg -v win10" says 10.0.18362, where it is,
  // and Wine has none.
  const std::string path = TriesSharedMediaCapture(win32::WindowsBuild())
                               ? "camera: MediaCapture indisponible (MediaFrameSourceGroup : 0x80040154), "
                                 "Video for Windows (Media Foundation : aucune caméra)"
                               : "camera: Video for Windows (Media Foundation : aucune caméra)";
  EXPECT_NE(lineWith(lines, path), -1) << "Windows build " << win32::WindowsBuild();
}

TEST_F(EndToEnd, SecondStartOpensThePreferencesOfTheFirstAndEnds) {
  ReplayProcess first(sandbox_, Clip("one_face_40.gray"));
  ASSERT_TRUE(first.Started()) << "CreateProcessW: " << first.StartError();
  ASSERT_TRUE(TrayUp(first));
  ASSERT_TRUE(first.Until([&] { return fs::exists(sandbox_.ConfigFile()); }));
  const auto configBefore = ReadBytes(sandbox_.ConfigFile());
  // The tray's window bears the same title, but stays hidden.
  EXPECT_FALSE(first.WindowVisible(nullptr, L"Parivex"));

  Sandbox secondFolders(fs::path(PARIVEX_E2E_DIR) /
                        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_second"));
  ReplayProcess second(secondFolders, Clip("one_face_40.gray"));
  ASSERT_TRUE(second.Started()) << "CreateProcessW: " << second.StartError();
  EXPECT_EQ(second.WaitExit(60s), 0u);
  EXPECT_TRUE(first.Until([&] { return first.WindowVisible(nullptr, L"Parivex"); }, 30s))
      << "the first copy did not open its preferences";
  // Drawn once the upper half of its client area holds text: dark pixels on the light ground.
  const HWND preferences = first.Window(nullptr, L"Parivex", true);
  EXPECT_TRUE(first.Until([&] {
    RECT r{};
    GetClientRect(preferences, &r);
    MapWindowPoints(preferences, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const auto shot = win32::testing::XScreenshot::Take(std::string(PARIVEX_E2E_DIR) + "/preferences.png");
    int dark = 0;
    for (int y = r.top; y < r.top + (r.bottom - r.top) / 2; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const auto px = shot.At(x, y);
        if (px[0] >= 0 && px[0] + px[1] + px[2] < 200) ++dark;
      }
    }
    return dark > 300;
  }, 20s)) << "the preferences window shows no text";
  // The second copy made no folder of its own: no log, no settings, no statistics.
  EXPECT_TRUE(fs::is_empty(secondFolders.AppData()));
  EXPECT_TRUE(fs::is_empty(secondFolders.LocalAppData()));
  EXPECT_EQ(ReadBytes(sandbox_.ConfigFile()), configBefore);

  // Quitting with the preferences open closes them on the way out.
  EXPECT_EQ(quitFromMenu(first), 0u);
  EXPECT_FALSE(first.WindowVisible(nullptr, L"Parivex"));
}

// `parivex.exe --diagnostic FILE` for support scripts, where no copy runs: the report in the
// file, status 0, and the program's folders left exactly as they were (no settings written,
// no log line, no statistics, no toast picture).
TEST_F(EndToEnd, DiagnosticCommandWritesTheReportAndTouchesNothing) {
  fs::create_directories(sandbox_.ConfigFile().parent_path());
  fs::create_directories(sandbox_.LogFile().parent_path());
  const std::string settings = "filter_strength = 4\ncapture_fps = 15\n";
  std::ofstream(sandbox_.ConfigFile(), std::ios::binary) << settings;
  {
    std::ofstream log(sandbox_.LogFile(), std::ios::binary);
    for (int i = 1; i <= 60; ++i) log << "2026/03/07 09:00:" << (i < 10 ? "0" : "") << i % 60 << " test: ligne " << i << "\n";
  }
  const auto logBefore = ReadBytes(sandbox_.LogFile());
  const fs::path report = sandbox_.Temp() / "rapport.txt";

  ProgramProcess diagnostic(WindowsPath(PARIVEX_EXE), L"--diagnostic \"" + WindowsPath(report) + L"\"", &sandbox_);
  ASSERT_TRUE(diagnostic.Started()) << "CreateProcessW: " << diagnostic.StartError();
  EXPECT_EQ(diagnostic.WaitExit(60s), 0u);

  const std::string text = ReadBytes(report).value_or("");
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF" "Diagnostic de Parivex\r\n", 0), 0u) << text;
  const std::string monitor = "\u00c9cran 1 : " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " x " +
                              std::to_string(GetSystemMetrics(SM_CYSCREEN)) + " \u00e0 (0, 0), ";
  for (const std::string& line : {
           std::string("\u00c9tabli par : parivex.exe --diagnostic, aucune copie de Parivex en marche\r\n"), monitor,
           std::string("Chemin de capture : Video for Windows (Media Foundation : aucune cam\u00e9ra)\r\n"),
           std::string("Plate-forme de notification : ne r\u00e9pond pas : 0x80040154"),
           std::string("Lecture des r\u00e9glages : r\u00e9ussie\r\nfilter_strength = 4\r\n"),
           std::string("Cadence demand\u00e9e : 15 i/s\r\n"), std::string("Lecture des statistiques : fichier absent"),
           std::string("Derni\u00e8res lignes du journal (50) :\r\n2026/03/07 09:00:11 test: ligne 11\r\n"),
           std::string("test: ligne 60\r\n"),
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\n" << text;
  }
  EXPECT_EQ(text.find("\u00c9cran 2 : "), std::string::npos);
  EXPECT_EQ(text.find("ligne 10\r\n"), std::string::npos);

  EXPECT_EQ(ReadBytes(sandbox_.ConfigFile()), settings);
  EXPECT_EQ(ReadBytes(sandbox_.LogFile()), logBefore);
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox_.LocalAppData() / "Parivex"), fs::directory_iterator()), 1)
      << "only the log in %LOCALAPPDATA%\\Parivex";
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox_.AppData() / "Parivex"), fs::directory_iterator()), 1);
}

// Beside a copy that watches: the report reads that copy's settings and log, says it runs,
// and the copy goes on as it was: no preferences window opened, nothing in its log from the
// diagnostic, and it quits as usual.
TEST_F(EndToEnd, DiagnosticCommandBesideARunningCopyLeavesItAlone) {
  ReplayProcess program(sandbox_, Clip("one_face_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("service: state watching"); }));
  const auto configBefore = ReadBytes(sandbox_.ConfigFile());
  const fs::path report = sandbox_.Temp() / "rapport.txt";

  ProgramProcess diagnostic(WindowsPath(PARIVEX_EXE), L"--diagnostic \"" + WindowsPath(report) + L"\"", &sandbox_);
  ASSERT_TRUE(diagnostic.Started()) << "CreateProcessW: " << diagnostic.StartError();
  EXPECT_EQ(diagnostic.WaitExit(60s), 0u);

  const std::string text = ReadBytes(report).value_or("");
  for (const std::string& line : {
           std::string("\u00c9tabli par : parivex.exe --diagnostic, une copie de Parivex en marche\r\n"),
           std::string("Lecture des r\u00e9glages : r\u00e9ussie\r\nfilter_strength = 3\r\n"),
           std::string("Capture en cours : inconnue hors du programme en marche (voir le journal)\r\n"),
           std::string(" service: state watching\r\n"),
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\n" << text;
  }
  EXPECT_TRUE(program.Running());
  EXPECT_FALSE(program.WindowVisible(nullptr, L"Parivex")) << "the running copy opened its preferences";
  EXPECT_EQ(ReadBytes(sandbox_.ConfigFile()), configBefore);
  EXPECT_EQ(quitFromMenu(program), 0u);
  for (const std::string& line : sandbox_.LogLines()) {
    EXPECT_EQ(line.find("diagnostic"), std::string::npos) << line;
    EXPECT_EQ(line.find("singleinstance"), std::string::npos) << line;
  }
}

TEST_F(EndToEnd, MalformedSettingsEndWithStatusOneAndLeaveTheFileAsItWas) {
  const std::string malformed = "filter_strength = 3\nsensitivity = = 2\n[unclosed\n\xC3\xA9t\xC3\xA9 = \"x\n";
  fs::create_directories(sandbox_.ConfigFile().parent_path());
  {
    std::ofstream out(sandbox_.ConfigFile(), std::ios::binary);
    out << malformed;
  }
  ReplayProcess program(sandbox_, Clip("one_face_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  HWND box = nullptr;
  ASSERT_TRUE(program.Until([&] {
    box = program.Window(nullptr, L"Erreur");
    return box && IsWindowVisible(box);
  })) << "no \"Erreur\" message box";
  EXPECT_TRUE(program.Running()) << "the program must wait for the box to be dismissed";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(program.WaitExit(60s), 1u);

  const std::vector<std::string> lines = sandbox_.LogLines();
  EXPECT_NE(lineWith(lines, " config: "), -1) << "no \"config: …\" line in the log";
  EXPECT_EQ(lineWith(lines, "service: state"), -1) << "the watch started despite the bad settings";
  EXPECT_EQ(ReadBytes(sandbox_.ConfigFile()), malformed);
  EXPECT_FALSE(fs::exists(sandbox_.StatsFile()));
}

TEST_F(EndToEnd, LockAndUnlockDuringATimedPauseKeepThePause) {
  ReplayProcess program(sandbox_, Clip("one_face_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("service: state watching"); }));

  ASSERT_TRUE(chooseFromMenu(program, kMenuPause10Min));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("service: state auto_paused"); }))
      << "\"Pause 10 min\" did not pause";
  const HWND overlay = program.Window(L"ParivexOverlay");
  ASSERT_NE(overlay, nullptr);
  PostMessageW(overlay, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  PostMessageW(overlay, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  // Nothing is logged when the pause holds: a wrong resume shows within these seconds.
  EXPECT_FALSE(program.Until([&] {
    const auto lines = sandbox_.LogLines();
    return lineWith(lines, "service: state watching", lineWith(lines, "service: state auto_paused")) != -1;
  }, 5s)) << "the unlock ended the timed pause";

  EXPECT_EQ(quitFromMenu(program), 0u);
  const auto lines = sandbox_.LogLines();
  EXPECT_EQ(lineWith(lines, "service: state watching", lineWith(lines, "service: state auto_paused")), -1);
}

// The console display's state as Windows hands it to the program's window: a
// POWERBROADCAST_SETTING in the program's own memory (a pointer into this process would mean
// nothing there), its data the DWORD state.
class DisplayStateIn {
 public:
  DisplayStateIn(const ProgramProcess& program, DWORD state)
      : process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, program.Pid())) {
    // GUID_CONSOLE_DISPLAY_STATE
    const GUID display{0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    unsigned char bytes[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
    auto* setting = reinterpret_cast<POWERBROADCAST_SETTING*>(bytes);
    setting->PowerSetting = display;
    setting->DataLength = sizeof state;
    std::memcpy(setting->Data, &state, sizeof state);
    if (process_) remote_ = VirtualAllocEx(process_, nullptr, sizeof bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote_ && !WriteProcessMemory(process_, remote_, bytes, sizeof bytes, nullptr)) remote_ = nullptr;
  }
  DisplayStateIn(const DisplayStateIn&) = delete;
  DisplayStateIn& operator=(const DisplayStateIn&) = delete;
  ~DisplayStateIn() {
    if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  bool Ready() const { return remote_ != nullptr; }
  // Sent as Windows sends it: handled when SendMessage returns.
  void SendTo(HWND overlay) const {
    SendMessageW(overlay, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(remote_));
  }

 private:
  HANDLE process_;
  void* remote_ = nullptr;
};

int countWith(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// How many captures the log shows running: each start logged, less each stop.
int capturesRunning(const Sandbox& sandbox) {
  const std::vector<std::string> lines = sandbox.LogLines();
  return countWith(lines, "camera: capture démarrée") + countWith(lines, "camera: de nouveau disponible") -
         countWith(lines, "camera: capture arrêtée");
}

// The state the service logged last ("watching"), empty when none.
std::string lastState(const Sandbox& sandbox) {
  const std::vector<std::string> lines = sandbox.LogLines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::size_t at = it->find("service: state ");
    if (at != std::string::npos) return it->substr(at + 15);
  }
  return "";
}

void sendPower(HWND overlay, WPARAM code) { SendMessageW(overlay, WM_POWERBROADCAST, code, 0); }

// A sleep cancelled at once (a lid closed and opened again), twenty times, each notice sent as
// Windows sends it: every suspend returns with the capture stopped, and the watch ends where
// the last notice says; then five times the other way round. Each pair costs about 2 s here:
// Wine without a window manager takes that long to hide the full-screen overlay, and the next
// notice waits for the overlay's thread (the suspend's own wait is logged, a few ms). The
// overlay window's own tests send a hundred pairs each way without the whole program.
TEST_F(EndToEnd, ASleepCancelledTwentyTimesEndsWhereTheLastNoticeSays) {
  ReplayProcess program(sandbox_, Clip("one_face_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return capturesRunning(sandbox_) == 1; }));
  const HWND overlay = program.Window(L"ParivexOverlay");
  ASSERT_NE(overlay, nullptr);

  for (const bool suspendFirst : {true, false}) {
    SCOPED_TRACE(suspendFirst ? "suspend, then resume" : "resume, then suspend");
    int returnedCapturing = 0;
    const int pairs = suspendFirst ? 20 : 5;
    for (int i = 0; i < pairs; ++i) {
      for (const bool suspend : {suspendFirst, !suspendFirst}) {
        sendPower(overlay, suspend ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND);
        if (suspend && capturesRunning(sandbox_) != 0) ++returnedCapturing;
      }
    }
    EXPECT_EQ(returnedCapturing, 0) << "a suspend returned before the capture had stopped";
    const std::string want = suspendFirst ? "watching" : "auto_paused";
    EXPECT_TRUE(program.Until([&] { return lastState(sandbox_) == want && capturesRunning(sandbox_) == (suspendFirst ? 1 : 0); }))
        << "last state " << lastState(sandbox_) << ", captures " << capturesRunning(sandbox_);
  }

  EXPECT_EQ(quitFromMenu(program), 0u);
  const std::vector<std::string> lines = sandbox_.LogLines();
  EXPECT_EQ(countWith(lines, "overlay: mise en veille : capture arrêtée en "), 25);
  EXPECT_EQ(countWith(lines, "ne s'est pas arrêtée"), 0);
  // How long the suspends waited, for the report (not a check: the machine is shared).
  std::vector<int> waits;
  for (const std::string& line : lines) {
    const char* const said = "overlay: mise en veille : capture arrêtée en ";
    const std::size_t at = line.find(said);
    if (at != std::string::npos) waits.push_back(std::atoi(line.c_str() + at + std::strlen(said)));
  }
  std::sort(waits.begin(), waits.end());
  if (!waits.empty()) {
    std::printf("suspend waits: median %d ms, 95th %d ms, longest %d ms over %zu\n", waits[waits.size() / 2],
                waits[waits.size() * 95 / 100], waits.back(), waits.size());
  }
}

// A Modern Standby laptop darkens its screen instead of suspending: the camera is released,
// and opened again when the screen lights. A wake with nobody there watches nothing; the
// screen lighting does. With Media Foundation, a suspend returns once the media source is shut
// down (the keeper logs the stop after it).
TEST_P(EndToEndOnEachCamera, ADarkScreenReleasesTheCameraAndALitOneOpensItAgain) {
  ReplayProcess program(sandbox_, GetParam(), Clip("one_face_40.gray"));
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return capturesRunning(sandbox_) == 1 && lastState(sandbox_) == "watching"; }));
  const HWND overlay = program.Window(L"ParivexOverlay");
  ASSERT_NE(overlay, nullptr);
  const DisplayStateIn dark(program, 0), lit(program, 1);
  ASSERT_TRUE(dark.Ready() && lit.Ready()) << "VirtualAllocEx or WriteProcessMemory failed: " << GetLastError();

  dark.SendTo(overlay);
  EXPECT_TRUE(program.Until([&] { return capturesRunning(sandbox_) == 0 && lastState(sandbox_) == "auto_paused"; }))
      << "the dark screen did not release the camera";
  lit.SendTo(overlay);
  EXPECT_TRUE(program.Until([&] { return capturesRunning(sandbox_) == 1 && lastState(sandbox_) == "watching"; }))
      << "the lit screen did not open the camera again";

  sendPower(overlay, PBT_APMSUSPEND);
  EXPECT_EQ(capturesRunning(sandbox_), 0) << "the suspend returned before the camera was released";
  sendPower(overlay, PBT_APMRESUMEAUTOMATIC);
  // Nothing is logged while the sleep holds: a wrong wake shows within these seconds.
  EXPECT_FALSE(program.Until([&] { return capturesRunning(sandbox_) != 0 || lastState(sandbox_) == "watching"; }, 5s))
      << "an unattended wake opened the camera";
  lit.SendTo(overlay);
  EXPECT_TRUE(program.Until([&] { return capturesRunning(sandbox_) == 1 && lastState(sandbox_) == "watching"; }))
      << "the screen lit after the wake did not watch";

  EXPECT_EQ(quitFromMenu(program), 0u);
  const std::vector<std::string> lines = sandbox_.LogLines();
  EXPECT_EQ(countWith(lines, "overlay: avis : écran éteint"), 1);
  EXPECT_EQ(countWith(lines, "overlay: avis : écran allumé"), 2);
  // Wine reports its own build: what the windows did about screen captures is logged once each.
  for (const std::string who : {"overlay: ", "mirror: "}) {
    EXPECT_EQ(countWith(lines, who + "exclu des captures d'écran") + countWith(lines, who + "non exclu des captures d'écran") +
                  countWith(lines, who + "exclusion des captures d'écran refusée"),
              1)
        << who;
  }
}

// ---------------------------------------------------------------------------------------------
// Photographs in view: clips made from the test data when the scenario runs, written as raw
// frames into the scenario's folder for the replay camera (10 frames a second, looped).

// Writes the frames as the replay camera reads them; returns the file.
fs::path writeClip(const Sandbox& sandbox, const std::vector<Frame>& frames) {
  const fs::path file = sandbox.Root() / "clip.gray";
  std::ofstream out(file, std::ios::binary);
  for (const Frame& f : frames) out.write(reinterpret_cast<const char*>(f.Gray.data()), static_cast<std::streamsize>(f.Gray.size()));
  return out ? file : fs::path();
}

// The settings file of a first start, with the still faces not ignored.
void writeSettingsWithoutStillFaces(const Sandbox& sandbox) {
  std::string settings = test::kDefaultConfigFile;
  const std::string on = "ignore_still_faces = true";
  settings.replace(settings.find(on), on.size(), "ignore_still_faces = false");
  fs::create_directories(sandbox.ConfigFile().parent_path());
  std::ofstream(sandbox.ConfigFile(), std::ios::binary) << settings;
}

// Seconds since midnight of a log line ("YYYY/MM/DD HH:MM:SS message"); -1 when unreadable.
int secondsOf(const std::string& line) {
  int h = 0, m = 0, sec = 0;
  if (line.size() < 19 || std::sscanf(line.c_str() + 11, "%d:%d:%d", &h, &m, &sec) != 3) return -1;
  return h * 3600 + m * 60 + sec;
}

// Ctrl+Maj+C during an alert, as Windows delivers it to the window that registered it. (Wine
// grabs no keys from the X server, so the test posts what a key press would bring.)
void pressAcknowledge(HWND overlay) {
  constexpr int kHotKeyId = 1;  // the overlay's registration
  PostMessageW(overlay, WM_HOTKEY, kHotKeyId, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'C'));
}

// A photograph on the wall behind the user raises the alert; the user acknowledges it with
// Ctrl+Maj+C and the photograph is ignored where it stands, but a third face that comes into
// view elsewhere raises the alert again. The still-face rule is off here, so that only the
// acknowledgement can have silenced the photograph.
TEST_F(EndToEnd, AfterAcknowledgingAPhotographANewFaceRaisesTheAlertAgain) {
  writeSettingsWithoutStillFaces(sandbox_);
  // 12 s of the user and the photograph, then 8 s with a third face at the right.
  const testing::Poster third{"f4_vfa_sample6", 257, 63, 56, 282, 55};
  const std::vector<Frame> user = testing::ReadClip("one_face_40.gray");
  std::vector<Frame> frames = testing::BuildClip(user, 120, {testing::kPosterBesideOneFace}, testing::Camera{});
  std::vector<Frame> later = testing::BuildClip(user, 80, {testing::kPosterBesideOneFace, third}, testing::Camera{});
  frames.insert(frames.end(), later.begin(), later.end());
  const fs::path clip = writeClip(sandbox_, frames);
  ASSERT_FALSE(clip.empty());

  ReplayProcess program(sandbox_, clip);
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  ASSERT_TRUE(TrayUp(program));
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("overlay: on screen: alert"); }))
      << "the photograph raised no alert";
  const HWND overlay = program.Window(L"ParivexOverlay");
  ASSERT_NE(overlay, nullptr);
  pressAcknowledge(overlay);
  ASSERT_TRUE(program.Until([&] { return sandbox_.LogHas("fsm: alert acknowledged"); }, 20s))
      << "the hot key acknowledged nothing";
  EXPECT_TRUE(sandbox_.LogHas("fsm: alert acknowledged, faces ignored where they stand: 1"));
  ASSERT_TRUE(program.Until([&] {
    const auto lines = sandbox_.LogLines();
    return lineWith(lines, "service: state watching", lineWith(lines, "fsm: alert acknowledged")) != -1;
  }, 20s)) << "the alert did not end";
  EXPECT_TRUE(program.Until([&] { return !program.WindowVisible(L"ParivexMirror"); }, 20s));

  // The third face: the alert again, with the newcomer in the mirror.
  ASSERT_TRUE(program.Until([&] {
    const auto lines = sandbox_.LogLines();
    return lineWith(lines, "service: state alert", lineWith(lines, "fsm: alert acknowledged")) != -1;
  }, 60s)) << "the third face raised no alert";
  const std::string png = std::string(PARIVEX_E2E_DIR) + "/alert-after-acknowledgement.png";
  EXPECT_TRUE(program.Until([&] { return alertOnScreen(program.Window(L"ParivexMirror"), png); }, 20s))
      << "no green face over the alert's red on screen; see " << png;
  EXPECT_EQ(quitFromMenu(program), 0u);

  const auto lines = sandbox_.LogLines();
  const int acknowledged = lineWith(lines, "fsm: alert acknowledged");
  const int again = lineWith(lines, "service: state alert", acknowledged);
  ASSERT_NE(again, -1);
  // The photograph stayed in view from the acknowledgement to the third face, some seconds
  // later, and raised nothing meanwhile.
  EXPECT_GE(secondsOf(lines[static_cast<std::size_t>(again)]) - secondsOf(lines[static_cast<std::size_t>(acknowledged)]), 4)
      << lines[static_cast<std::size_t>(acknowledged)] << "\n" << lines[static_cast<std::size_t>(again)];
  // The clip loops: on a slow machine the third face may leave and come back before the quit,
  // a fair alert of its own. The statistics count exactly the alerts the log shows.
  int alerts = 0;
  for (int at = lineWith(lines, "service: state alert"); at != -1; at = lineWith(lines, "service: state alert", at + 1)) ++alerts;
  EXPECT_GE(alerts, 2);
  EXPECT_EQ(readStats(sandbox_).TotalAlerts, alerts);
  EXPECT_FALSE(sandbox_.LogHas("vision: "));
}

// With the default settings, a photograph behind the user raises one alert, which ends by
// itself once the photograph has not moved for 8 seconds, and none after it.
TEST_F(EndToEnd, APhotographBehindTheUserRaisesOneAlertThatEndsByItself) {
  const fs::path clip = writeClip(sandbox_, testing::BuildClip(testing::ReadClip("one_face_40.gray"), 40,
                                                               {testing::kPosterBesideOneFace}, testing::Camera{}));
  ASSERT_FALSE(clip.empty());
  ReplayProcess program(sandbox_, clip, L"--seconds 25");
  ASSERT_TRUE(program.Started()) << "CreateProcessW: " << program.StartError();
  EXPECT_EQ(program.WaitExit(120s), 0u);

  const auto lines = sandbox_.LogLines();
  const int alert = lineWith(lines, "service: state alert");
  ASSERT_NE(alert, -1) << "the photograph raised no alert";
  const int still = lineWith(lines, "vision: visage immobile ignor\u00e9 (photo ou affiche ?) \u00e0 ", alert);
  ASSERT_NE(still, -1) << "the photograph was not found still";
  const int over = lineWith(lines, "service: state watching", still);
  ASSERT_NE(over, -1) << "the alert did not end";
  // At most 10 s of alert, read from the log's whole seconds (a 9.5 s alert may read as 10 or 11).
  EXPECT_LE(secondsOf(lines[static_cast<std::size_t>(over)]) - secondsOf(lines[static_cast<std::size_t>(alert)]), 11);
  EXPECT_EQ(lineWith(lines, "service: state alert", over), -1) << "a second alert";
  EXPECT_EQ(lineWith(lines, "vision: ", still + 1), -1) << "logged more than once";
  EXPECT_EQ(readStats(sandbox_).TotalAlerts, 1);
}

}  // namespace
}  // namespace parivex::e2e
