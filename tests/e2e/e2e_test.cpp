// Parivex from start to end, as a user meets it: parivex-replay.exe started with folders of its
// own, recorded frames in place of the webcam, driven through its tray icon and menu, and judged
// by what it leaves on screen and on disk.
#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "core/detect/capture_path.h"
#include "core/settings/default_config_file.h"
#include "core/stats/stats_json.h"
#include "e2e/replay_process.h"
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

// Index of the first log line holding `text` at or after `from`; -1 when there is none.
int lineWith(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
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
                         [](const ::testing::TestParamInfo<Frames>& info) {
                           return std::string(info.param == Frames::Replay ? "ReplayCamera" : "MediaFoundation");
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

}  // namespace
}  // namespace parivex::e2e
