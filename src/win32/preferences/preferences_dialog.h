// PreferencesDialog: the preferences dialog itself: a resizable window with a tab control,
// one page per tab, and the row of "Enregistrer" and "Fermer". It builds its controls from the
// values it is given, lays them out with the program's layout arithmetic at the window's DPI
// (again on WM_DPICHANGED and at every resize), runs its own modal loop with the keyboard
// handling of a Windows dialog, and hands the user's actions to its owner.
//
// Lifecycle: Run creates the window, shows it, loops until it ends and destroys it.
// Threads: every operation on the window thread.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/config.h"
#include "core/ui_model/layout.h"
#include "core/ui_model/preferences_model.h"
#include "core/ui_model/status_texts.h"
#include "win32/preferences/picture_view.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {

// Control identifiers, for the window's own use and for tests that drive it.
enum PreferencesControl : int {
  kTabs = 100,
  kSaveButton,
  kCloseButton,
  kStrengthLabel,
  kStrengthSlider,
  kSensitivityLabel,
  kSensitivitySlider,
  kSoundLabel,
  kSoundBox,
  kStillFacesLabel,  // empty: the box carries its own text
  kStillFacesBox,
  kMatrixBox,
  kInstructionLabel,
  kStateLabel,
  kStatusLabel,
  kBlankLabel,
  kDetailLabel,
  kFaceSizeLabel,
  kFaceSizeSlider,
  kCameraLabel,
  kCameraCombo,
  kPicture,
  kNoticeLabel,
  kTestButton,
  kStatisticsLabel,
  kLaunchLabel,
  kLaunchBox,
  kVersionLabel,
  kDescriptionLabel,
  kLegalLabel,
  kMakerLink,
  kProductLink,
  kDiagnosticButton,
  kDiagnosticLabel,
  kControlEnd,
};

inline constexpr int kPageCount = 6;
inline constexpr wchar_t kPreferencesClass[] = L"ParivexPreferences";
// Brings the open window to the front; sent by a second request.
inline constexpr UINT kBringToFront = WM_APP + 0x52;

class PreferencesDialog {
 public:
  struct Values {
    Config config;
    CameraChoices cameras;
    std::string statistics;
    bool launchAtLogin = false;
    std::string version;
  };
  struct Actions {
    std::function<void()> Save;          // "Enregistrer"
    std::function<void()> Close;         // "Fermer" or Esc
    std::function<void(int position)> CameraChanged;
    std::function<void()> TestAlert;
    std::function<void()> CopyDiagnostic;  // "Copier le diagnostic"; absent: the button is greyed
    std::function<void(HWND)> Shown;
  };

  PreferencesDialog(Values values, Actions actions);
  PreferencesDialog(const PreferencesDialog&) = delete;
  PreferencesDialog& operator=(const PreferencesDialog&) = delete;
  ~PreferencesDialog();

  // Builds the window owned by `owner`, shows it on the "Filtre" tab and runs until End.
  Error Run(HWND owner);
  // Ends the loop; the window is destroyed when Run returns.
  void End() { running_ = false; }

  HWND Window() const { return hwnd_; }
  bool Built() const { return hwnd_ != nullptr; }
  PreferencesControls ReadControls() const;
  void SetStatus(const CalibrationStatus& status);
  void ShowFrame(Frame frame) { picture_.Show(std::move(frame)); }
  // The "À propos" tab's line under "Copier le diagnostic", and whether the button can be
  // pressed (not while a report is being made).
  void SetDiagnosticStatus(const std::string& text, bool buttonEnabled);

 private:
  enum class Kind { Label, WrapLabel, Slider, Check, Combo, Button, Link, Picture };
  struct Control {
    HWND hwnd = nullptr;
    Kind kind = Kind::Label;
    int page = -1;  // -1: on the dialog itself
    std::wstring text;
    layout::Size minimum;  // 1/96 inch
    bool bold = false;
  };

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  static LRESULT CALLBACK pageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  // preferences_pages.cpp: what each page holds and how it is laid out.
  void describeControls();
  layout::Node pageLayout(int page) const;
  layout::Node dialogLayout() const;

  Error create(HWND owner);
  void createControl(int id, HWND parent);
  void applyFonts();
  layout::Size measure(int id) const;
  void relayout();
  void updateMinimum();
  void showPage(int page);
  void onCommand(int id, int code);
  void onNotify(const NMHDR& header);
  void bringToFront();
  void switchTab(int step);

  Values values_;
  Actions actions_;
  HWND hwnd_ = nullptr;
  HWND tabs_ = nullptr;
  std::array<HWND, kPageCount> pages_{};
  std::vector<Control> controls_;  // by id - kTabs
  PictureView picture_;
  UniqueFont font_;
  UniqueFont bold_;
  UniqueIcon bigIcon_;
  UniqueIcon smallIcon_;
  int dpi_ = 96;
  SIZE minWindow_{};
  bool running_ = false;
};

}  // namespace parivex::win32
