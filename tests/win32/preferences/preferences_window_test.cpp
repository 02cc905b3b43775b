// The preferences window driven the way a user drives it: controls found by their identifiers
// under the window titled "Parivex", sliders moved with TBM_SETPOS and the scroll notice a drag
// sends, boxes and buttons pressed with BM_CLICK; the settings file read back from a temporary
// APPDATA.
#include "win32/preferences/preferences_window.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/base/clock.h"
#include "core/render/png.h"
#include "core/ui_model/status_texts.h"
#include "child_process.h"
#include "process_counts.h"
#include "support/env.h"
#include "preferences_driver.h"
#include "support/latch.h"
#include "win32/preferences/preferences_dialog.h"
#include "core/base/files.h"
#include "win32/diagnostic/diagnostic_gather.h"
#include "win32/base/message_box.h"
#include "win32/base/wide.h"
#include "x_screenshot.h"

namespace parivex::win32 {
namespace {

namespace fs = std::filesystem;

using namespace testing;  // the window's fakes and finders

class PreferencesWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }

  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    root_ = fs::path(temp) / ("parivex-prefs-" + std::to_string(GetCurrentProcessId()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "appdata");
    parivex::testing::SetEnvPath("APPDATA", root_ / "appdata");
    source_ = std::make_unique<FakeSource>(root_ / "stats.json");
    SetLogSink([this](std::string_view line) {
      std::lock_guard lock(logMu_);
      log_.emplace_back(line);
    });
    deps_.ListCameras = [this](int) { return cameras_; };
    deps_.IsLaunchAtLoginEnabled = [this] { return registryLaunch_; };
    deps_.SetLaunchAtLogin = [this](bool on) {
      launchWrites_.push_back(on);
      return Error();
    };
    deps_.OnSaved = [this](const Config& c) { saved_.push_back(c); };
    deps_.TestAlert = [this](std::int64_t ms) { testAlerts_.push_back(ms); };
  }

  void TearDown() override {
    if (thread_.joinable()) {
      if (dialog_ != nullptr) PostMessageW(dialog_, WM_CLOSE, 0, 0);
      thread_.join();
    }
    SetLogSink({});
    parivex::testing::SetEnvPath("APPDATA", {});
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Opens the window on a thread of its own and waits until it is on screen.
  HWND Open() {
    auto shown = std::make_shared<parivex::testing::Latch>(1);
    dialog_ = nullptr;
    PreferencesDeps deps = deps_;
    deps.OnShown = [this, shown](void* hwnd) {
      dialog_ = static_cast<HWND>(hwnd);
      loadingText_ = textOf(findControl(dialog_, kStatusLabel));
      shown->CountDown();
    };
    thread_ = std::thread([this, deps] { ShowMainWindow(config_, *source_, deps); });
    shown->Wait();
    return dialog_;
  }
  // Waits for the window's thread to end (the window closed).
  void WaitClosed() {
    thread_.join();
    dialog_ = nullptr;
  }

  HWND Control(int id) { return findControl(dialog_, id); }
  // As a click on the tab's header does.
  void ShowTab(int page) {
    SendMessageW(Control(kTabs), TCM_SETCURSEL, page, 0);
    NMHDR change{Control(kTabs), static_cast<UINT_PTR>(kTabs), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(dialog_, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&change));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  }
  // Waits, a status refresh at a time, until the control shows `text` (false after 30 s).
  bool WaitText(int id, const std::wstring& text) {
    for (int i = 0; i < 75; ++i) {
      if (textOf(Control(id)) == text) return true;
      if (!source_->WaitCalls(1)) return false;
    }
    return textOf(Control(id)) == text;
  }
  void Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }
  // As a drag of the thumb ends: the position, then the notices the parent gets.
  void Drag(int id, int position) {
    HWND slider = Control(id);
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    SendMessageW(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
    SendMessageW(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
  }
  bool Ticked(int id) { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Logged(const std::string& prefix) {
    std::lock_guard lock(logMu_);
    for (const std::string& line : log_) {
      if (line.find(prefix) != std::string::npos) return true;
    }
    return false;
  }
  Config FileConfig() {
    auto [cfg, err] = Load();
    EXPECT_TRUE(err.Ok()) << err.Message();
    return cfg;
  }

  fs::path root_;
  SharedConfig config_;
  std::unique_ptr<FakeSource> source_;
  PreferencesDeps deps_;
  // Cameras as Media Foundation lists them under Windows: Wine lists none.
  std::vector<CameraInfo> cameras_{
      {0, R"(\\?\usb#vid_04f2&pid_b6d0&mi_00#6&2f5b&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
       "Integrated Camera"},
      {2, R"(\\?\usb#vid_046d&pid_085b&mi_00#7&1a2b&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
       "Logitech BRIO"}};
  bool registryLaunch_ = false;
  std::vector<bool> launchWrites_;
  std::vector<Config> saved_;
  std::vector<std::int64_t> testAlerts_;
  std::mutex logMu_;
  std::vector<std::string> log_;
  std::thread thread_;
  HWND dialog_ = nullptr;
  std::wstring loadingText_;
};

TEST_F(PreferencesWindowTest, OpensWithTheSettingsShownAndItsTitle) {
  Config c;
  c.FilterStrength = 2;
  c.Sensitivity = 4;
  c.SoundOnAlert = false;
  c.MatrixEnabled = true;
  c.LaunchAtLogin = false;      // the registry says otherwise: the box follows the registry
  c.MinFaceSizeRatio = 0.045f;  // shown at 4
  c.CameraDevice = 2;
  config_.Publish(c);
  registryLaunch_ = true;
  const HWND dialog = Open();

  EXPECT_EQ(textOf(dialog), L"Parivex");
  EXPECT_EQ(SendMessageW(Control(kStrengthSlider), TBM_GETPOS, 0, 0), 2);
  EXPECT_EQ(SendMessageW(Control(kSensitivitySlider), TBM_GETPOS, 0, 0), 4);
  EXPECT_EQ(SendMessageW(Control(kFaceSizeSlider), TBM_GETRANGEMIN, 0, 0), 2);
  EXPECT_EQ(SendMessageW(Control(kFaceSizeSlider), TBM_GETRANGEMAX, 0, 0), 20);
  EXPECT_EQ(SendMessageW(Control(kFaceSizeSlider), TBM_GETPOS, 0, 0), 4);
  EXPECT_FALSE(Ticked(kSoundBox));
  EXPECT_TRUE(Ticked(kStillFacesBox));  // the default
  EXPECT_EQ(textOf(Control(kStillFacesBox)), L"Ignorer les &visages immobiles (photos, affiches)");
  EXPECT_TRUE(Ticked(kMatrixBox));
  EXPECT_TRUE(Ticked(kLaunchBox));
  EXPECT_EQ(SendMessageW(Control(kCameraCombo), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(Control(kCameraCombo), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(loadingText_, L"Chargement\u2026");
  EXPECT_EQ(textOf(Control(kDetailLabel)), L"");
  EXPECT_EQ(SendMessageW(Control(kTabs), TCM_GETITEMCOUNT, 0, 0), 6);
  EXPECT_EQ(SendMessageW(Control(kTabs), TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(textOf(Control(kStatisticsLabel)), Widen(StatisticsText(source_->Stats().Get())));
  EXPECT_EQ(textOf(Control(kVersionLabel)), L"Parivex dev");

  // Never smaller than 460 × 420 at 96 DPI, scaled to the window's DPI.
  RECT r;
  GetWindowRect(dialog, &r);
  const int dpi = static_cast<int>(GetDpiForWindow(dialog));
  EXPECT_GE(r.right - r.left, MulDiv(460, dpi, 96));
  EXPECT_GE(r.bottom - r.top, MulDiv(420, dpi, 96));

  // "Fermer" leaves the settings alone.
  Click(kCloseButton);
  WaitClosed();
  EXPECT_EQ(*config_.Current(), c);
  EXPECT_TRUE(saved_.empty());
  EXPECT_TRUE(launchWrites_.empty());
  EXPECT_FALSE(fs::exists(root_ / "appdata" / "Parivex" / "config.toml"));
}

TEST_F(PreferencesWindowTest, SavesWhatTheControlsShow) {
  Config before;
  before.MinFaceSizeRatio = 0.045f;
  before.CameraDevice = 7;  // not among the cameras: the first is shown, and saved
  before.MatrixColorHex = "#112233";
  before.CaptureFps = 15;
  config_.Publish(before);
  Open();

  Drag(kStrengthSlider, 5);
  Drag(kSensitivitySlider, 1);
  Click(kSoundBox);   // on → off
  Click(kStillFacesBox);  // on → off
  Click(kMatrixBox);  // on → off
  Click(kLaunchBox);  // off → on
  Click(kSaveButton);
  WaitClosed();

  Config want = before;
  want.FilterStrength = 5;
  want.Sensitivity = 1;
  want.InattentionDelayMs = 3000;
  want.SoundOnAlert = false;
  want.IgnoreStillFaces = false;
  want.MatrixEnabled = false;
  want.LaunchAtLogin = true;
  want.MinFaceSizeRatio = 0.04f;
  want.CameraDevice = 0;
  want.CameraId = cameras_[0].Id;
  EXPECT_EQ(FileConfig(), want);
  EXPECT_EQ(*config_.Current(), want);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0], want);
  EXPECT_EQ(launchWrites_, std::vector<bool>{true});
}

TEST_F(PreferencesWindowTest, EveryFaceSizePositionSurvivesSavingAndReopening) {
  for (const int position : {2, 3, 11, 19, 20}) {
    Open();
    Drag(kFaceSizeSlider, position);
    Click(kSaveButton);
    WaitClosed();
    config_.Publish(FileConfig());
    Open();
    EXPECT_EQ(SendMessageW(Control(kFaceSizeSlider), TBM_GETPOS, 0, 0), position);
    Click(kCloseButton);
    WaitClosed();
  }
}

TEST_F(PreferencesWindowTest, FailedSaveShowsTheErrorAndStaysOpen) {
  // A file where the settings folder should be: the folder cannot be made.
  std::ofstream(root_ / "appdata" / "Parivex") << "in the way";
  const HWND dialog = Open();
  Drag(kStrengthSlider, 1);

  BoxWatcher boxes(GetWindowThreadProcessId(dialog, nullptr));
  ASSERT_TRUE(boxes.Hooked());
  PostMessageW(Control(kSaveButton), BM_CLICK, 0, 0);  // the box holds the window's thread
  const HWND box = boxes.WaitShown();
  EXPECT_EQ(textOf(box), L"Erreur");
  EXPECT_NE(allTexts(box).find(L"Impossible d'enregistrer les pr\u00e9f\u00e9rences : "), std::wstring::npos);
  EXPECT_TRUE(Logged("ui: config save: "));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  boxes.WaitGone();

  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(config_.Current()->FilterStrength, 1);  // the new values are in the shared settings

  Click(kCloseButton);  // "Fermer" still closes it
  WaitClosed();
  EXPECT_EQ(countPreferencesWindows(), 0);
}

TEST_F(PreferencesWindowTest, SecondRequestBringsTheOpenWindowToTheFront) {
  const HWND dialog = Open();
  // Another window of ours takes the front.
  const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  ASSERT_NE(GetForegroundWindow(), dialog);

  ShowMainWindow(config_, *source_, deps_);  // returns at once: the window is open
  EXPECT_EQ(GetForegroundWindow(), dialog);
  EXPECT_EQ(countPreferencesWindows(), 1);
  DestroyWindow(other);

  PostMessageW(dialog, WM_CLOSE, 0, 0);  // the title bar's close
  WaitClosed();
  EXPECT_EQ(countPreferencesWindows(), 0);
  Open();  // after closing, a new one opens
  EXPECT_EQ(countPreferencesWindows(), 1);
  Click(kCloseButton);
  WaitClosed();
}

// Whether a label's text, in the label's font, fits the label's width.
bool textFits(HWND label) {
  wchar_t text[512] = {};
  const int length = GetWindowTextW(label, text, 512);
  HDC dc = GetDC(label);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  RECT need{0, 0, 0, 0};
  DrawTextW(dc, text, length, &need, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT have{};
  GetClientRect(label, &have);
  return need.right - need.left <= have.right - have.left;
}

TEST_F(PreferencesWindowTest, StatusLinesFollowTheWatch) {
  Open();
  struct Case {
    bool running;
    int faces;
    float score;
    const wchar_t* status;
    const wchar_t* detail;
    std::optional<CameraProblem> waitingFor = std::nullopt;
    int ignored = 0;
  };
  const Case cases[] = {
      {false, 1, 0.0f, L"\u26a0  Filtre inactif \u2014 activez la surveillance d'abord", L""},
      {true, 1, 12.34f, L"\u2713  Votre visage est d\u00e9tect\u00e9", L"Confiance : 12.3"},
      {true, 0, 0.0f, L"\u25cb  Aucun visage d\u00e9tect\u00e9 \u2014 approchez-vous ou am\u00e9liorez l'\u00e9clairage", L""},
      {true, 2, 30.0f, L"\u26a0  2 visages d\u00e9tect\u00e9s", L"Plusieurs personnes visibles \u2014 test en conditions r\u00e9elles"},
      // Faces ignored where they stand: not counted, and named.
      {true, 2, 30.0f, L"\u2713  Votre visage est d\u00e9tect\u00e9", L"Confiance : 30.0 \u2014 1 visage immobile ignor\u00e9",
       std::nullopt, 1},
      {true, 4, 30.0f, L"\u26a0  2 visages d\u00e9tect\u00e9s",
       L"Plusieurs personnes visibles \u2014 test en conditions r\u00e9elles \u2014 2 visages immobiles ignor\u00e9s",
       std::nullopt, 2},
      // Waiting for the camera: the wait and its reason, not the face kept from before.
      {true, 1, 12.34f, L"\u26a0  En attente de la cam\u00e9ra : image noire (objectif couvert ?)",
       L"Le filtre reprendra d\u00e8s que la cam\u00e9ra enverra une image.", CameraProblem::Masked},
      {true, 1, 12.34f, L"\u26a0  En attente de la cam\u00e9ra : utilis\u00e9e par une autre application",
       L"Le filtre reprendra d\u00e8s que la cam\u00e9ra enverra une image.", CameraProblem::InUse},
  };
  for (const Case& c : cases) {
    DetectionInput latest;
    latest.FaceCount = c.faces;
    latest.MaxScore = c.score;
    latest.Ignored = c.ignored;
    latest.Timestamp = 1;  // long ago: still shown while the watch runs
    source_->Set(c.running, latest, c.waitingFor);
    ASSERT_TRUE(source_->WaitCalls(2));
    EXPECT_EQ(textOf(Control(kStatusLabel)), c.status);
    EXPECT_EQ(textOf(Control(kDetailLabel)), c.detail);
    // Sized for every text it may show: the longest fits its control.
    EXPECT_TRUE(textFits(Control(kStatusLabel))) << c.status;
    EXPECT_TRUE(textFits(Control(kDetailLabel))) << c.detail;
  }
  // "Fermer" stops the status line: no more refreshes reach the source.
  Click(kCloseButton);
  WaitClosed();
}

TEST_F(PreferencesWindowTest, PreviewShowsTheCameraWhileTheWatchIsOff) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  std::mutex mu;
  std::condition_variable started;
  std::vector<int> devices;
  bool startedWhileWatching = false;
  deps_.NewPreviewCamera = [&](const CameraInfo& camera) {
    const bool watching = source_->IsRunning();
    std::lock_guard lock(mu);
    devices.push_back(camera.Index);
    startedWhileWatching = startedWhileWatching || watching;
    started.notify_all();
    return std::make_unique<FakePreviewCamera>(frames);
  };
  const HWND dialog = Open();
  SendMessageW(Control(kTabs), TCM_SETCURSEL, 2, 0);
  NMHDR change{Control(kTabs), static_cast<UINT_PTR>(kTabs), static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(dialog, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&change));

  // A uniform dark frame: the middle of the picture turns that grey.
  const HWND picture = Control(kPicture);
  auto middle = [&] {
    RECT r;
    GetClientRect(picture, &r);
    HDC dc = GetDC(picture);
    const COLORREF c = GetPixel(dc, r.right / 2, r.bottom / 2);
    ReleaseDC(picture, dc);
    return c;
  };
  bool shown = false;
  for (int tick = 0; tick < 50 && !shown; ++tick) {
    frames->TrySend(Frame{std::vector<std::uint8_t>(320 * 240, 40), 320, 240});
    ASSERT_TRUE(source_->WaitCalls(1));
    const COLORREF c = middle();
    shown = std::abs(GetRValue(c) - 40) <= 8 && std::abs(GetGValue(c) - 40) <= 8 && std::abs(GetBValue(c) - 40) <= 8;
  }
  EXPECT_TRUE(shown);

  // Choosing a camera while the watch runs stops the preview and starts none.
  source_->Set(true);
  SendMessageW(Control(kCameraCombo), CB_SETCURSEL, 1, 0);
  SendMessageW(GetParent(Control(kCameraCombo)), WM_COMMAND, MAKEWPARAM(kCameraCombo, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Control(kCameraCombo)));
  // And after the watch was switched off, choosing one starts its preview.
  source_->Set(false);
  SendMessageW(GetParent(Control(kCameraCombo)), WM_COMMAND, MAKEWPARAM(kCameraCombo, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Control(kCameraCombo)));
  // The preview task takes each request off the window's thread, as the watch then stands: the
  // first choice starts nothing if the watch still ran when it was taken, or camera 2 if the
  // watch was already off; the second starts camera 2. Never a preview while the watch runs.
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(started.wait_for(lock, std::chrono::seconds(30), [&] { return devices.size() >= 2; }));
    EXPECT_FALSE(startedWhileWatching);
    ASSERT_GE(devices.size(), 2u);
    EXPECT_LE(devices.size(), 3u);
    EXPECT_EQ(devices.front(), 0);
    EXPECT_EQ(devices.back(), 2);
  }

  Click(kTestButton);
  EXPECT_EQ(testAlerts_, std::vector<std::int64_t>{5000});
  Click(kCloseButton);
  WaitClosed();
}

TEST_F(PreferencesWindowTest, KeyboardChangesTabsAndEscCloses) {
  const HWND dialog = Open();
  const HWND tabs = Control(kTabs);
  // Ctrl+Tab, as the keyboard sends it to the focused control.
  INPUT keys[4] = {};
  for (INPUT& k : keys) k.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_CONTROL;
  keys[1].ki.wVk = VK_TAB;
  keys[2].ki.wVk = VK_TAB;
  keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
  keys[3].ki.wVk = VK_CONTROL;
  keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SetForegroundWindow(dialog);  // the keyboard goes to the foreground window
  ASSERT_EQ(GetForegroundWindow(), dialog);
  ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);
  ASSERT_TRUE(source_->WaitCalls(2));  // the window's thread has taken the keys meanwhile
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(IsWindowVisible(GetParent(Control(kMatrixBox))));
  EXPECT_FALSE(IsWindowVisible(GetParent(Control(kStrengthSlider))));
  // Esc closes like "Fermer": nothing saved.
  Drag(kStrengthSlider, 5);
  PostMessageW(tabs, WM_KEYDOWN, VK_ESCAPE, 0);
  WaitClosed();
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(config_.Current()->FilterStrength, Config{}.FilterStrength);
}

TEST_F(PreferencesWindowTest, MovingToAMonitorOfAnotherDpiLaysItOutAgain) {
  const HWND dialog = Open();
  RECT before;
  GetWindowRect(Control(kSaveButton), &before);
  const int dpi = static_cast<int>(GetDpiForWindow(dialog));
  const int next = dpi * 3 / 2;
  RECT suggested{0, 0, 10, 10};  // smaller than the minimum: the window keeps its minimum
  SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(next, next), reinterpret_cast<LPARAM>(&suggested));
  RECT window;
  GetWindowRect(dialog, &window);
  EXPECT_GE(window.right - window.left, MulDiv(460, next, 96));
  EXPECT_GE(window.bottom - window.top, MulDiv(420, next, 96));
  RECT after;
  GetWindowRect(Control(kSaveButton), &after);
  EXPECT_GE(after.bottom - after.top, MulDiv(before.bottom - before.top, 5, 4));  // the font and sizes grew
  RECT client;
  GetClientRect(dialog, &client);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&after), 2);
  EXPECT_LE(after.right, client.right);  // still inside
  EXPECT_LE(after.bottom, client.bottom);
  Click(kCloseButton);
  WaitClosed();
}

// The calibration tab's camera list as a user meets it: each camera by its index and the name
// Windows gives it, the configured one selected by its identity although a dock moved it in
// the list; picking another and saving writes both its index and its link to the file.
TEST_F(PreferencesWindowTest, TheCameraIsShownByNameAndSavedByIdentity) {
  cameras_.insert(cameras_.begin(), CameraInfo{0, R"(\\?\swd#vcam#{6ac1fbf7}#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)", ""});
  cameras_[1].Index = 1;
  cameras_[2].Index = 2;
  Config c;
  c.CameraDevice = 1;            // where the BRIO sat before the virtual camera appeared
  c.CameraId = cameras_[2].Id;   // the BRIO
  config_.Publish(c);
  Open();
  ShowTab(2);
  const HWND combo = Control(kCameraCombo);
  auto item = [&](int i) {
    wchar_t text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return std::wstring(text);
  };
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(item(0), L"Cam\u00e9ra 0");
  EXPECT_EQ(item(1), L"Cam\u00e9ra 1 \u2014 Integrated Camera");
  EXPECT_EQ(item(2), L"Cam\u00e9ra 2 \u2014 Logitech BRIO");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);

  // The user picks the built-in camera, as a click in the list does, and saves.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(kCameraCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  // A picture of the tab with the choice shown, for a person to look at, when PARIVEX_SHOTS_DIR
  // names a folder. (Wine does not draw a drop-down list on Xvfb: the closed box is pictured.)
  if (const char* dir = std::getenv("PARIVEX_SHOTS_DIR")) {
    ASSERT_TRUE(source_->WaitCalls(2));  // the window's thread has painted meanwhile
    (void)testing::XScreenshot::Take(std::string(dir) + "/preferences-camera-choice.png");
  }
  Click(kSaveButton);
  WaitClosed();
  EXPECT_EQ(FileConfig().CameraDevice, 1);
  EXPECT_EQ(FileConfig().CameraId, cameras_[1].Id);
  std::ifstream file(root_ / "appdata" / "Parivex" / "config.toml");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("camera_device = 1\ncamera_id = \"\\\\\\\\?\\\\usb#vid_04f2&pid_b6d0&mi_00#6&2f5b&0&0000#"
                      "{e5323777-f976-4f5b-9b55-b94699c46e44}\\\\global\"\n"),
            std::string::npos)
      << text;
}

TEST_F(PreferencesWindowTest, NoCameraShowsItsTextAndSavingKeepsTheDevice) {
  cameras_.clear();
  Config c;
  c.CameraDevice = 3;
  config_.Publish(c);
  Open();
  wchar_t text[64] = {};
  SendMessageW(Control(kCameraCombo), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"Aucune cam\u00e9ra d\u00e9tect\u00e9e");
  Click(kSaveButton);
  WaitClosed();
  EXPECT_EQ(FileConfig().CameraDevice, 3);
}

TEST_F(PreferencesWindowTest, FailureInACallbackIsReportedAndTheWindowGoesOn) {
  deps_.TestAlert = [](std::int64_t) { throw std::runtime_error("boom"); };
  const HWND dialog = Open();
  BoxWatcher boxes(GetWindowThreadProcessId(dialog, nullptr));
  PostMessageW(Control(kTestButton), BM_CLICK, 0, 0);
  const HWND box = boxes.WaitShown();
  EXPECT_EQ(textOf(box), L"Erreur");
  EXPECT_NE(allTexts(box).find(L"Une erreur inattendue est survenue :\nboom"), std::wstring::npos);
  EXPECT_TRUE(Logged("ui: panic recovered: boom"));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  boxes.WaitGone();
  EXPECT_TRUE(IsWindowVisible(dialog));
  Click(kCloseButton);
  WaitClosed();
}

// The window never waits: not while the watch's status is held up (the service starting its
// camera under its lock), not while a preview camera takes its time to start, nor when the user
// picks another camera or closes the window meanwhile. Each SendMessageTimeout below answers
// only if the window's thread is free; its limit only keeps a broken build from hanging.
TEST_F(PreferencesWindowTest, TheWindowAnswersWhileThePreviewStartsAndTheWatchIsBusy) {
  auto slow = std::make_shared<SlowPreviewCamera::Shared>();
  auto frames = std::make_shared<Channel<Frame>>(4);
  std::mutex mu;
  std::vector<int> devices;
  deps_.NewPreviewCamera = [&](const CameraInfo& camera) {
    std::lock_guard lock(mu);
    devices.push_back(camera.Index);
    return std::make_unique<SlowPreviewCamera>(slow, frames);
  };
  auto answers = [&](HWND hwnd) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored) != 0;
  };

  source_->Hold();
  const HWND dialog = Open();
  EXPECT_TRUE(answers(dialog));
  EXPECT_EQ(textOf(Control(kStatusLabel)), loadingText_) << "no status could be read yet";
  source_->Release();

  // The preview's camera is starting and does not return.
  for (int i = 0; i < 100 && slow->starting.load() == 0; ++i) ASSERT_TRUE(source_->WaitCalls(1));
  ASSERT_EQ(slow->starting.load(), 1);
  EXPECT_TRUE(answers(dialog));
  ASSERT_TRUE(source_->WaitCalls(2));
  EXPECT_EQ(textOf(Control(kStatusLabel)), L"\u26a0  Filtre inactif \u2014 activez la surveillance d'abord");

  // Another camera chosen: the start under way gives up, the new one starts.
  SendMessageW(Control(kCameraCombo), CB_SETCURSEL, 1, 0);
  SendMessageW(GetParent(Control(kCameraCombo)), WM_COMMAND, MAKEWPARAM(kCameraCombo, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Control(kCameraCombo)));
  EXPECT_TRUE(answers(dialog));
  for (int i = 0; i < 100 && slow->starts.load() < 2; ++i) ASSERT_TRUE(source_->WaitCalls(1));
  EXPECT_EQ(slow->cancelled.load(), 1);
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(devices, (std::vector<int>{0, 2}));
  }

  // Closed while the second camera still starts: the window goes, and its thread ends.
  Click(kCloseButton);
  WaitClosed();
  EXPECT_EQ(slow->starting.load(), 0);
  EXPECT_EQ(slow->cancelled.load(), 2);
}

// --- Quitting while an "Erreur" box is open; in a process of its own, since from then on the
// process shows no box ---

TEST_F(PreferencesWindowTest, DISABLED_QuitWhileTheErrorBoxIsOpen) {
  std::ofstream(root_ / "appdata" / "Parivex") << "in the way";  // saving fails
  const HWND dialog = Open();
  BoxWatcher boxes(GetWindowThreadProcessId(dialog, nullptr));
  ASSERT_TRUE(boxes.Hooked());
  PostMessageW(Control(kSaveButton), BM_CLICK, 0, 0);
  const HWND box = boxes.WaitShown();
  ASSERT_EQ(textOf(box), L"Erreur");

  // A box of another thread too, as a failure report would be.
  std::thread other([] { ShowMessageBox("Erreur", "Une erreur inattendue est survenue :\nboom"); });

  // What the tray's exit path does.
  CloseMainWindow();
  CloseMessageBoxes();
  boxes.WaitGone();
  WaitClosed();  // without the boxes closed, the window's thread would wait for the user
  other.join();
  EXPECT_EQ(countPreferencesWindows(), 0);
  // From now on a box returns at once.
  ShowMessageBox("Erreur", "apr\u00e8s la fin");
}

TEST(ExitPath, QuittingWhileTheErrorBoxIsOpenClosesItAndTheWindow) {
  EXPECT_EQ(RunChildTest(L"PreferencesWindowTest.DISABLED_QuitWhileTheErrorBoxIsOpen"), 0);
}

TEST_F(PreferencesWindowTest, OpeningAndClosingLeavesNothingBehind) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  deps_.NewPreviewCamera = [&](const CameraInfo&) { return std::make_unique<FakePreviewCamera>(frames); };
  auto cycle = [&] {
    Open();
    frames->TrySend(Frame{std::vector<std::uint8_t>(320 * 240, 90), 320, 240});
    Click(kCloseButton);
    WaitClosed();
  };
  cycle();  // the first opening registers classes and loads what stays loaded
  const testing::ProcessCounts before = testing::ReadProcessCounts();
  // Wine answers 0 for both; on Windows these count every GDI and USER object of the process.
  const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  for (int i = 0; i < 100; ++i) cycle();
  const testing::ProcessCounts after = testing::ReadProcessCounts();
  EXPECT_EQ(after.threads, before.threads);
  // Wine's own libraries open a handle or two on their own schedule during the first dozen
  // windows and keep them; a handle lost per window would show a hundred.
  EXPECT_LE(after.handles, before.handles + 2);
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore);
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), userBefore);
}

// "Copier le diagnostic" with the report the program makes: gathered off the window's
// thread, on the clipboard as Unicode text, in %LOCALAPPDATA%\Parivex\diagnostic.txt, and said
// so on the tab. Under Wine the report names its one monitor, Media Foundation without a
// camera and the notification platform's 0x80040154; the user's name, which the log's folder
// holds here, shows nowhere.
TEST_F(PreferencesWindowTest, CopyDiagnosticPutsTheReportOnTheClipboardAndInItsFile) {
  const std::wstring user = EnvPath("USERNAME").wstring();
  ASSERT_FALSE(user.empty());
  const fs::path localAppData = EnvPath("LOCALAPPDATA");
  const fs::path local = root_ / user / "local";
  parivex::testing::SetEnvPath("LOCALAPPDATA", local);
  fs::create_directories(local / "Parivex");
  std::ofstream(local / "Parivex" / "parivex.log") << "2026/03/07 09:00:00 camera: capture démarrée\n";
  std::atomic<DWORD> madeOn{0};
  deps_.MakeDiagnostic = [&] {
    madeOn = GetCurrentThreadId();
    DiagnosticSources sources;
    sources.Version = "1.6.2";
    sources.VersionFull = "1.6.2.0";
    sources.Health = [] { return CameraHealth{true, false, 597, "", 0}; };
    return MakeDiagnosticReport(sources);
  };
  Open();
  const DWORD windowThread = GetWindowThreadProcessId(dialog_, nullptr);
  ShowTab(5);
  EXPECT_TRUE(IsWindowEnabled(Control(kDiagnosticButton)));
  EXPECT_EQ(textOf(Control(kDiagnosticLabel)), L"");
  Click(kDiagnosticButton);
  ASSERT_TRUE(WaitText(kDiagnosticLabel, L"Diagnostic copi\u00e9 dans le presse-papiers."));
  EXPECT_TRUE(IsWindowEnabled(Control(kDiagnosticButton)));
  EXPECT_NE(madeOn.load(), windowThread) << "the report was made on the window's thread";

  std::wstring clipboard;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    clipboard = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  const std::string report = Narrow(clipboard);
  ASSERT_EQ(report.rfind("Diagnostic de Parivex\r\n", 0), 0u) << report;
  Result<std::string> file = ReadFileBytes(local / "Parivex" / "diagnostic.txt");
  ASSERT_TRUE(file.Ok()) << file.Err().Message();
  EXPECT_EQ(*file, "\xEF\xBB\xBF" + report);

  const std::string monitor = "\u00c9cran 1 : " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " x " +
                              std::to_string(GetSystemMetrics(SM_CYSCREEN)) + " \u00e0 (0, 0), zone de travail ";
  for (const std::string& line :
       {monitor, std::string("Wine : "), std::string("Media Foundation : pr\u00e9sent\r\n"),
        std::string("Chemin de capture : Video for Windows (Media Foundation : aucune cam\u00e9ra)\r\n"),
        std::string("Cam\u00e9ras Media Foundation : aucune\r\n"),
        std::string("Plate-forme de notification : ne r\u00e9pond pas : 0x80040154"),
        std::string("Capture en cours : oui\r\n"), std::string("Images analys\u00e9es dans la derni\u00e8re minute : 597\r\n"),
        std::string("Version : Parivex 1.6.2\r\n"), std::string("Dernière notification : aucune depuis le démarrage\r\n"),
        std::string("\\%USERNAME%\\local\\Parivex\\parivex.log\r\n"),
        std::string("\r\n2026/03/07 09:00:00 camera: capture d\u00e9marr\u00e9e\r\n")}) {
    EXPECT_NE(report.find(line), std::string::npos) << "missing: " << line << "\n" << report;
  }
  EXPECT_EQ(report.find("\u00c9cran 2 : "), std::string::npos);
  EXPECT_EQ(report.find("\\" + Narrow(user) + "\\"), std::string::npos) << report;
  std::cout << report;

  Click(kCloseButton);
  WaitClosed();
  parivex::testing::SetEnvPath("LOCALAPPDATA", localAppData);
}

// A report that takes its time: the tab says so and the button waits; a second press that
// reaches the window anyway (a command sent while the first report is made) starts nothing.
// A report that fails says so, and the button is back.
TEST_F(PreferencesWindowTest, ASlowReportIsMadeOnceAndAFailedOneIsSaidSo) {
  const fs::path localAppData = EnvPath("LOCALAPPDATA");
  parivex::testing::SetEnvPath("LOCALAPPDATA", root_ / "local");
  parivex::testing::Latch started(1);
  parivex::testing::Latch release(1);
  std::atomic<int> made{0};
  std::atomic<bool> fail{false};
  deps_.MakeDiagnostic = [&]() -> std::string {
    ++made;
    if (fail) throw std::runtime_error("le pilote ne répond pas");
    started.CountDown();
    release.Wait();
    return "Diagnostic de Parivex\r\n";
  };
  Open();
  ShowTab(5);
  Click(kDiagnosticButton);
  started.Wait();
  EXPECT_TRUE(WaitText(kDiagnosticLabel, Widen(kDiagnosticGathering)));
  EXPECT_FALSE(IsWindowEnabled(Control(kDiagnosticButton)));
  const HWND button = Control(kDiagnosticButton);
  SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(kDiagnosticButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  release.CountDown();
  EXPECT_TRUE(WaitText(kDiagnosticLabel, Widen(kDiagnosticCopied)));
  EXPECT_EQ(made.load(), 1);

  fail = true;
  Click(kDiagnosticButton);
  EXPECT_TRUE(WaitText(kDiagnosticLabel, Widen(kDiagnosticFailed)));
  EXPECT_TRUE(IsWindowEnabled(Control(kDiagnosticButton)));
  EXPECT_EQ(made.load(), 2);
  Click(kCloseButton);
  WaitClosed();
  parivex::testing::SetEnvPath("LOCALAPPDATA", localAppData);
}

// Pictures of the six tabs for a person to look at: written only when PARIVEX_SHOTS_DIR names
// a folder (run it once per DPI setting).
TEST_F(PreferencesWindowTest, Screenshots) {
  const char* dir = std::getenv("PARIVEX_SHOTS_DIR");
  if (dir == nullptr) GTEST_SKIP() << "PARIVEX_SHOTS_DIR not set";
  const char* tag = std::getenv("PARIVEX_SHOTS_TAG");

  // A real camera's picture for the preview: the first frame of a recorded clip.
  Frame frame{std::vector<std::uint8_t>(320 * 240), 320, 240};
  std::ifstream clip(fs::path(PARIVEX_TESTDATA) / "clips" / "one_face_40.gray", std::ios::binary);
  clip.read(reinterpret_cast<char*>(frame.Gray.data()), static_cast<std::streamsize>(frame.Gray.size()));
  auto frames = std::make_shared<Channel<Frame>>(4);
  deps_.NewPreviewCamera = [&](const CameraInfo&) { return std::make_unique<FakePreviewCamera>(frames); };
  {
    std::ofstream(root_ / "stats.json")
        << R"({"total_alerts":12,"total_watch_time_s":7259.9,"last_alert_ms":1765800000000,"started_at_ms":1765000000000})";
  }
  source_ = std::make_unique<FakeSource>(root_ / "stats.json");
  SetVersionText("1.6.2");
  Open();
  frames->TrySend(frame);
  ASSERT_TRUE(source_->WaitCalls(2));

  auto showTab = [&](int page) { ShowTab(page); };
  auto shot = [&](const std::string& name) {
    RECT r;
    GetWindowRect(dialog_, &r);
    const int w = r.right - r.left + 16;
    const int h = r.bottom - r.top + 16;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left - 8, r.top - 8, SRCCOPY);
    GdiFlush();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    const auto* bgra = static_cast<const std::uint8_t*>(bits);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = bgra[i + 2];
      rgba[i + 1] = bgra[i + 1];
      rgba[i + 2] = bgra[i];
      rgba[i + 3] = 255;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    auto png = EncodePng(w, h, rgba);
    ASSERT_TRUE(png.Ok());
    std::ofstream(fs::path(dir) / ("preferences-" + std::string(tag ? tag : "shot") + "-" + name + ".png"),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  };

  for (int page = 0; page < 6; ++page) {
    showTab(page);
    ASSERT_TRUE(source_->WaitCalls(2));  // the window's thread has painted meanwhile
    shot("tab" + std::to_string(page + 1));
  }
  // The calibration tab while the watch ignores photographs: the user and one photograph,
  // then the longest line, two people and two photographs.
  showTab(2);
  DetectionInput ignoring{2, 14.2f, 1, {{160, 120, 110}, {40, 50, 40}}};
  ignoring.Ignored = 1;
  source_->Set(true, ignoring);
  ASSERT_TRUE(source_->WaitCalls(2));
  RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  shot("tab3-ignored");
  DetectionInput crowded{4, 31.5f, 1, {{160, 120, 110}, {40, 50, 40}, {280, 60, 40}, {260, 180, 50}}};
  crowded.Ignored = 2;
  source_->Set(true, crowded);
  ASSERT_TRUE(source_->WaitCalls(2));
  RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  shot("tab3-ignored-crowded");
  Click(kCloseButton);
  WaitClosed();

  // The "À propos" tab once "Copier le diagnostic" has done its work.
  const fs::path localAppData = EnvPath("LOCALAPPDATA");
  parivex::testing::SetEnvPath("LOCALAPPDATA", root_ / "local");
  deps_.MakeDiagnostic = [] { return std::string("Diagnostic de Parivex\r\n"); };
  Open();
  showTab(5);
  Click(kDiagnosticButton);
  EXPECT_TRUE(WaitText(kDiagnosticLabel, Widen(kDiagnosticCopied)));
  RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ASSERT_TRUE(source_->WaitCalls(2));
  shot("tab6-diagnostic-copied");
  // The two longer outcomes, in the same line.
  for (const auto& [text, name] : {std::pair{kDiagnosticOnlyInFile, "only-in-file"}, std::pair{kDiagnosticFailed, "failed"}}) {
    SetWindowTextW(Control(kDiagnosticLabel), Widen(text).c_str());
    EXPECT_TRUE(textFits(Control(kDiagnosticLabel))) << text;
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ASSERT_TRUE(source_->WaitCalls(2));
    shot(std::string("tab6-diagnostic-") + name);
  }
  // The calibration tab while the filter waits for a covered camera.
  showTab(2);
  source_->Set(true, DetectionInput{1, 9.5f, 1, {}}, CameraProblem::Masked);
  ASSERT_TRUE(source_->WaitCalls(2));
  shot("tab3-waiting-masked");
  source_->Set(false);
  Click(kCloseButton);
  WaitClosed();
  parivex::testing::SetEnvPath("LOCALAPPDATA", localAppData);
  deps_.MakeDiagnostic = nullptr;

  // The calibration tab while a slow camera starts: the window is drawn and answers.
  auto slow = std::make_shared<SlowPreviewCamera::Shared>();
  deps_.NewPreviewCamera = [&](const CameraInfo&) { return std::make_unique<SlowPreviewCamera>(slow, frames); };
  Open();
  showTab(2);
  for (int i = 0; i < 100 && slow->starting.load() == 0; ++i) ASSERT_TRUE(source_->WaitCalls(1));
  ASSERT_TRUE(source_->WaitCalls(2));
  shot("slow-preview");
  SetEvent(slow->release.Get());
  SetVersionText("dev");
  Click(kCloseButton);
  WaitClosed();
}

}  // namespace
}  // namespace parivex::win32
