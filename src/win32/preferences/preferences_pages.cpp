// What each page of the preferences dialog holds, in order, with its texts, and how the pages
// and the dialog are laid out. Sizes are in 1/96 inch; the layout arithmetic scales them.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/ui_model/status_texts.h"
#include "win32/preferences/preferences_dialog.h"
#include "win32/preferences/preferences_window.h"
#include "win32/base/wide.h"

namespace parivex::win32 {
namespace {

using layout::Grid;
using layout::Item;
using layout::Node;
using layout::Size;

constexpr Size kSliderMin{160, 30};
constexpr Size kComboMin{150, 0};
constexpr Size kButtonMin{75, 23};
constexpr Size kBareCheckMin{17, 17};
constexpr int kLabelMinWidth = 400;
// LM_GETIDEALSIZE: mingw-w64's headers only name its older alias LM_GETIDEALHEIGHT, which
// fills in the width only for the common controls of version 6.
constexpr UINT kGetIdealSize = LM_GETIDEALHEIGHT;

// The widest texts the calibration lines can show: their cells are sized for them so that no
// refresh clips one.
constexpr const char* kStatusSamples[] = {
    "\u26a0  Filtre inactif \u2014 activez la surveillance d'abord",
    "\u25cb  Aucun visage d\u00e9tect\u00e9 \u2014 approchez-vous ou am\u00e9liorez l'\u00e9clairage",
    "\u2713  Votre visage est d\u00e9tect\u00e9",
    "\u26a0  99 visages d\u00e9tect\u00e9s",
};
// The diagnostic line's texts, for its cell's size likewise.
constexpr const char* kDiagnosticSamples[] = {kDiagnosticGathering, kDiagnosticCopied, kDiagnosticOnlyInFile,
                                              kDiagnosticFailed};
constexpr const char* kDetailSamples[] = {
    "Plusieurs personnes visibles \u2014 test en conditions r\u00e9elles \u2014 99 visages immobiles ignor\u00e9s",
    "Confiance : 888.8 \u2014 99 visages immobiles ignor\u00e9s",
};
constexpr CameraProblem kWaitReasons[] = {CameraProblem::Missing, CameraProblem::InUse, CameraProblem::Blocked,
                                          CameraProblem::Stalled, CameraProblem::Masked};

std::wstring anchor(const char* address) {
  std::string host = address;
  if (const auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  if (const auto slash = host.find('/'); slash != std::string::npos) host.erase(slash);
  return Widen("<a href=\"" + std::string(address) + "\">" + host + "</a>");
}

// The text a control shows, without the link markup or the access-key marks.
std::wstring shownText(const std::wstring& text) {
  std::wstring out;
  bool inTag = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'<') inTag = true;
    if (!inTag && !(c == L'&' && i + 1 < text.size() && text[i + 1] != L'&')) out += c;
    if (c == L'>') inTag = false;
  }
  return out;
}

}  // namespace

void PreferencesDialog::describeControls() {
  controls_.assign(kControlEnd - kTabs, Control{});
  auto set = [&](int id, Kind kind, int page, std::string text, Size minimum = {}) {
    Control& c = controls_[id - kTabs];
    c.kind = kind;
    c.page = page;
    c.text = Widen(text);
    c.minimum = minimum;
  };
  set(kTabs, Kind::Label, -1, "");
  set(kSaveButton, Kind::Button, -1, "&Enregistrer", kButtonMin);
  set(kCloseButton, Kind::Button, -1, "&Fermer", kButtonMin);

  set(kStrengthLabel, Kind::Label, 0, "&Intensit\u00e9 (1-5):");
  set(kStrengthSlider, Kind::Slider, 0, "", kSliderMin);
  set(kSensitivityLabel, Kind::Label, 0, "&Sensibilit\u00e9 (1-5):");
  set(kSensitivitySlider, Kind::Slider, 0, "", kSliderMin);
  set(kSoundLabel, Kind::Label, 0, "S&on en alerte:");
  set(kSoundBox, Kind::Check, 0, "", kBareCheckMin);
  set(kStillFacesLabel, Kind::Label, 0, "");
  set(kStillFacesBox, Kind::Check, 0, "Ignorer les &visages immobiles (photos, affiches)");

  set(kMatrixBox, Kind::Check, 1, "&Activer la matrice de confidentialit\u00e9");

  set(kInstructionLabel, Kind::Label, 2,
      "Activez la surveillance, positionnez-vous normalement face \u00e0 la cam\u00e9ra,\n"
      "puis ajustez le curseur jusqu'\u00e0 obtenir \u00ab Votre visage est d\u00e9tect\u00e9 \u00bb.",
      {kLabelMinWidth, 0});
  set(kStateLabel, Kind::Label, 2, "\u00c9tat :");
  set(kStatusLabel, Kind::Label, 2, kCalibrationLoading);
  set(kBlankLabel, Kind::Label, 2, "");
  set(kDetailLabel, Kind::Label, 2, "");
  set(kFaceSizeLabel, Kind::Label, 2, "&Taille min. visage (2\u201320 %) :");
  set(kFaceSizeSlider, Kind::Slider, 2, "", kSliderMin);
  set(kCameraLabel, Kind::Label, 2, "&Cam\u00e9ra :");
  set(kCameraCombo, Kind::Combo, 2, "", kComboMin);
  set(kPicture, Kind::Picture, 2, "", {320, 240});
  set(kNoticeLabel, Kind::Label, 2,
      "L'aper\u00e7u n'est disponible que filtre d\u00e9sactiv\u00e9 (une seule cam\u00e9ra active \u00e0 la fois).\n"
      "Changer de cam\u00e9ra ici prend effet au prochain d\u00e9marrage de Parivex.",
      {kLabelMinWidth, 0});
  set(kTestButton, Kind::Button, 2, "Tester l'&alerte (5 s)", kButtonMin);

  set(kStatisticsLabel, Kind::Label, 3, values_.statistics);

  set(kLaunchLabel, Kind::Label, 4, "&D\u00e9marrage automatique:");
  set(kLaunchBox, Kind::Check, 4, "", kBareCheckMin);

  set(kVersionLabel, Kind::Label, 5, "Parivex " + values_.version);
  controls_[kVersionLabel - kTabs].bold = true;
  set(kDescriptionLabel, Kind::WrapLabel, 5,
      "Filtre de confidentialit\u00e9 adaptatif : d\u00e9tecte les regards indiscrets par webcam et "
      "brouille l'\u00e9cran d\u00e8s qu'un second visage appara\u00eet derri\u00e8re vous.",
      {kLabelMinWidth, 0});
  set(kLegalLabel, Kind::Label, 5,
      "\u00a9 2026 Quentarel. Tous droits r\u00e9serv\u00e9s.");
  set(kMakerLink, Kind::Link, 5, "");
  controls_[kMakerLink - kTabs].text = anchor(kMakerSite);
  set(kProductLink, Kind::Link, 5, "");
  controls_[kProductLink - kTabs].text = anchor(kProductSite);
  set(kDiagnosticButton, Kind::Button, 5, "Copier le diagnostic", kButtonMin);
  set(kDiagnosticLabel, Kind::Label, 5, "");
}

Size PreferencesDialog::measure(int id) const {
  const Control& c = controls_[id - kTabs];
  ScreenDc screen;
  if (!screen) return {};
  ScopedSelect font(screen.Get(), c.bold ? bold_.Get() : font_.Get());
  auto textSize = [&](const std::wstring& text, bool wrap) {
    RECT r{0, 0, wrap ? layout::Scale(c.minimum.Width, dpi_) : 0, 0};
    // An empty line still has the font's height.
    const std::wstring shown = text.empty() ? L" " : shownText(text);
    DrawTextW(screen.Get(), shown.c_str(), static_cast<int>(shown.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : 0));
    return Size{text.empty() ? 0 : static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
  };
  auto widest = [&](std::initializer_list<const char*> samples) {
    Size s{};
    for (const char* sample : samples) {
      const Size t = textSize(Widen(sample), false);
      s = {std::max(s.Width, t.Width), std::max(s.Height, t.Height)};
    }
    return s;
  };
  // The status and detail lines while the camera is awaited, one per reason.
  auto widestWaiting = [&](Size s, bool detail) {
    for (const CameraProblem problem : kWaitReasons) {
      const CalibrationStatus status = CalibrationStatusFor(true, problem, DetectionInput{});
      const Size t = textSize(Widen(detail ? status.Detail : status.Status), false);
      s = {std::max(s.Width, t.Width), std::max(s.Height, t.Height)};
    }
    return s;
  };
  const int pad = layout::Scale(8, dpi_);
  switch (c.kind) {
    case Kind::Label:
      if (id == kStatusLabel) {
        return widestWaiting(widest({kStatusSamples[0], kStatusSamples[1], kStatusSamples[2], kStatusSamples[3]}),
                             false);
      }
      if (id == kDetailLabel) return widestWaiting(widest({kDetailSamples[0], kDetailSamples[1]}), true);
      if (id == kDiagnosticLabel) return widest({kDiagnosticSamples[0], kDiagnosticSamples[1], kDiagnosticSamples[2], kDiagnosticSamples[3]});
      return textSize(c.text, false);
    case Kind::WrapLabel:
      return textSize(c.text, true);
    case Kind::Check: {
      const int box = GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi_)) + layout::Scale(4, dpi_);
      if (c.text.empty()) return {box, box};
      const Size t = textSize(c.text, false);
      return {box + t.Width + pad, std::max(box, t.Height)};
    }
    case Kind::Button: {
      const Size t = textSize(c.text, false);
      return {t.Width + 2 * pad, t.Height + pad};
    }
    case Kind::Combo: {
      // The closed box's height is the control's own, set from its font.
      const auto item = static_cast<int>(SendMessageW(c.hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
      int w = 0;
      for (int i = 0, n = static_cast<int>(SendMessageW(c.hwnd, CB_GETCOUNT, 0, 0)); i < n; ++i) {
        wchar_t buf[128] = {};
        if (SendMessageW(c.hwnd, CB_GETLBTEXTLEN, i, 0) < 127) SendMessageW(c.hwnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
        w = std::max(w, textSize(buf, false).Width);
      }
      return {w + GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi_)) + 2 * pad,
              item + layout::Scale(8, dpi_)};
    }
    case Kind::Link: {
      // The link's own idea of its size where it has one: it draws with its own margins.
      const Size t = textSize(c.text, false);
      SIZE ideal{};
      SendMessageW(c.hwnd, kGetIdealSize, static_cast<WPARAM>(layout::Scale(kLabelMinWidth, dpi_)),
                   reinterpret_cast<LPARAM>(&ideal));
      return {std::max<int>(t.Width + pad, ideal.cx), std::max<int>(t.Height, ideal.cy)};
    }
    case Kind::Slider:
    case Kind::Picture:
      return {};
  }
  return {};
}

Node PreferencesDialog::pageLayout(int page) const {
  auto item = [&](int id, bool stretchX = false, bool stretchY = false) {
    return Item(id, measure(id), controls_[id - kTabs].minimum, stretchX, stretchY);
  };
  switch (page) {
    case 0:
      return Grid(2, 0, 8,
                  {item(kStrengthLabel), item(kStrengthSlider, true), item(kSensitivityLabel),
                   item(kSensitivitySlider, true), item(kSoundLabel), item(kSoundBox), item(kStillFacesLabel),
                   item(kStillFacesBox)});
    case 1:
      return layout::Column(0, 0, {item(kMatrixBox)});
    case 2:
      return layout::Column(12, 8,
                            {item(kInstructionLabel),
                             Grid(2, 0, 6,
                                  {item(kStateLabel), item(kStatusLabel, true), item(kBlankLabel),
                                   item(kDetailLabel, true), item(kFaceSizeLabel), item(kFaceSizeSlider, true),
                                   item(kCameraLabel), item(kCameraCombo)}),
                             item(kPicture, true, true), item(kNoticeLabel), item(kTestButton)});
    case 3:
      return layout::Column(12, 0, {item(kStatisticsLabel)});
    case 4:
      return Grid(2, 0, 0, {item(kLaunchLabel), item(kLaunchBox)});
    default:
      return layout::Column(12, 8,
                            {item(kVersionLabel), item(kDescriptionLabel, true), item(kLegalLabel),
                             item(kMakerLink, true), item(kProductLink, true), item(kDiagnosticButton),
                             item(kDiagnosticLabel, true)});
  }
}

Node PreferencesDialog::dialogLayout() const {
  // The tab control is as large as its largest page plus its own frame and headers.
  Size page{};
  for (int p = 0; p < kPageCount; ++p) {
    const Size s = layout::MinimumSize(pageLayout(p), dpi_);
    page = {std::max(page.Width, s.Width), std::max(page.Height, s.Height)};
  }
  RECT r{0, 0, page.Width, page.Height};
  SendMessageW(tabs_, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  const Size tabs{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
  auto button = [&](int id) { return Item(id, measure(id), controls_[id - kTabs].minimum); };
  return layout::Column(0, 0,
                        {Item(kTabs, tabs, {}, true, true),
                         layout::Row(0, 0, {Item(-1, {}, {}, true, false), button(kSaveButton), button(kCloseButton)})});
}

}  // namespace parivex::win32
