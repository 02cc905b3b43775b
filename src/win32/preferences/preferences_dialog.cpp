#include "win32/preferences/preferences_dialog.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/base/log.h"
#include "win32/base/message_box.h"
#include "win32/base/system_error.h"
#include "win32/base/window_class.h"
#include "win32/base/wide.h"

namespace parivex::win32 {
namespace {

constexpr wchar_t kPageClass[] = L"ParivexPreferencesPage";
constexpr int kFirstPageId = 200;
constexpr int kMinWidth = 460;   // 1/96 inch, the whole window
constexpr int kMinHeight = 420;
constexpr int kComboListItems = 6;  // rows the open drop-down shows

constexpr const char* kTabTitles[kPageCount] = {"Filtre", "Matrice", "Calibrage", "Statistiques",
                                                "Syst\u00e8me", "\u00c0 propos"};

constexpr DWORD kDialogStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kDialogExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

Error registerClasses(WNDPROC pageProc) {
  // DLGWINDOWEXTRA lets IsDialogMessage keep its own state in the window.
  const WindowClass dialog{.Name = kPreferencesClass,
                           .ArrowCursor = true,
                           .Background = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)),
                           .WindowExtraBytes = DLGWINDOWEXTRA};
  if (Error err = RegisterWindowClass(dialog)) return err;
  // Each page is a dialog of its own, as a property sheet's are: the dialog procedure is what
  // paints a page, and answers its controls' colour requests, with the tab's body texture.
  WindowClass page = dialog;
  page.Name = kPageClass;
  page.Procedure = pageProc;
  return RegisterWindowClass(page);
}

int dpiOf(HWND hwnd) {
  const UINT dpi = GetDpiForWindow(hwnd);
  return dpi == 0 ? 96 : static_cast<int>(dpi);
}

LOGFONTW messageFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
    return metrics.lfMessageFont;
  }
  // Systems without the per-DPI query give the font at the system's DPI.
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  const UINT system = GetDpiForSystem();
  metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, system == 0 ? 96 : static_cast<int>(system));
  return metrics.lfMessageFont;
}

}  // namespace

PreferencesDialog::PreferencesDialog(Values values, Actions actions)
    : values_(std::move(values)), actions_(std::move(actions)) {}

PreferencesDialog::~PreferencesDialog() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

Error PreferencesDialog::create(HWND owner) {
  if (Error err = registerClasses(&PreferencesDialog::pageProc)) return err.Wrap("RegisterClassExW");
  describeControls();

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  // Made at the work area's centre so that it takes that monitor's DPI from the start.
  const int cx = (work.left + work.right) / 2;
  const int cy = (work.top + work.bottom) / 2;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  hwnd_ = CreateWindowExW(kDialogExStyle, kPreferencesClass, L"Parivex", kDialogStyle, cx, cy, 1, 1, owner,
                          nullptr, instance, nullptr);
  if (hwnd_ == nullptr) return LastError().Wrap("CreateWindowExW");
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PreferencesDialog::proc));
  dpi_ = dpiOf(hwnd_);

  // The program's icon, resource 1; without it the window keeps the default icon.
  bigIcon_.Reset(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetricsForDpi(SM_CXICON, static_cast<UINT>(dpi_)),
                                               GetSystemMetricsForDpi(SM_CYICON, static_cast<UINT>(dpi_)), 0)));
  smallIcon_.Reset(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi_)),
                                                 GetSystemMetricsForDpi(SM_CYSMICON, static_cast<UINT>(dpi_)), 0)));
  if (bigIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
  if (smallIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));

  // Creation order is the Tab order: the tabs, the pages' controls, then the buttons.
  tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                          hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabs)), instance, nullptr);
  if (tabs_ == nullptr) return LastError().Wrap("CreateWindowExW tab control");
  controls_[0].hwnd = tabs_;
  for (int p = 0; p < kPageCount; ++p) {
    std::wstring title = Widen(kTabTitles[p]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title.data();
    SendMessageW(tabs_, TCM_INSERTITEMW, p, reinterpret_cast<LPARAM>(&item));
    pages_[p] = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPCHILDREN | (p == 0 ? WS_VISIBLE : 0),
                                0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstPageId + p)),
                                instance, nullptr);
    if (pages_[p] == nullptr) return LastError().Wrap("CreateWindowExW page");
    // With visual styles the tab's body is lighter than a dialog's face (white on Windows 10
    // and 11): the page takes the tab's texture, and its controls are painted on it rather than
    // each in a band of the dialog's grey. Without visual styles it changes nothing.
    EnableThemeDialogTexture(pages_[p], ETDT_ENABLETAB);
  }
  for (int id = kStrengthLabel; id < kControlEnd; ++id) createControl(id, pages_[controls_[id - kTabs].page]);
  createControl(kSaveButton, hwnd_);
  createControl(kCloseButton, hwnd_);
  applyFonts();

  updateMinimum();
  const int w = std::min<int>(minWindow_.cx, work.right - work.left);
  const int h = std::min<int>(minWindow_.cy, work.bottom - work.top);
  // Centred, and kept inside the work area.
  const int x = std::clamp<int>(cx - w / 2, work.left, std::max<int>(work.left, work.right - w));
  const int y = std::clamp<int>(cy - h / 2, work.top, std::max<int>(work.top, work.bottom - h));
  SetWindowPos(hwnd_, nullptr, x, y, minWindow_.cx, minWindow_.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  relayout();
  return {};
}

void PreferencesDialog::createControl(int id, HWND parent) {
  Control& c = controls_[id - kTabs];
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  const wchar_t* klass = L"STATIC";
  DWORD style = WS_CHILD | WS_VISIBLE;
  switch (c.kind) {
    case Kind::Label:
    case Kind::WrapLabel:
      style |= SS_LEFT;
      // Texts without an access key may hold any character, "&" included.
      if (c.text.find(L'&') == std::wstring::npos) style |= SS_NOPREFIX;
      break;
    case Kind::Slider:
      klass = TRACKBAR_CLASSW;
      style |= WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM;
      break;
    case Kind::Check:
      klass = L"BUTTON";
      style |= WS_TABSTOP | BS_AUTOCHECKBOX;
      break;
    case Kind::Combo:
      klass = WC_COMBOBOXW;
      style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
      break;
    case Kind::Button:
      klass = L"BUTTON";
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
    case Kind::Link:
      klass = WC_LINK;
      style |= WS_TABSTOP;
      break;
    case Kind::Picture:
      if (picture_.Create(parent, id)) c.hwnd = picture_.Window();
      return;
  }
  c.hwnd = CreateWindowExW(0, klass, c.text.c_str(), style, 0, 0, 0, 0, parent, menu, instance, nullptr);
  if (c.hwnd == nullptr) {
    Log("ui: control " + std::to_string(id) + ": CreateWindowExW failed: " + LastError().Message());
    return;
  }
  const Config& cfg = values_.config;
  auto slider = [&](int min, int max, std::int64_t value) {
    SendMessageW(c.hwnd, TBM_SETRANGE, FALSE, MAKELPARAM(min, max));
    SendMessageW(c.hwnd, TBM_SETPAGESIZE, 0, 1);
    SendMessageW(c.hwnd, TBM_SETPOS, TRUE, static_cast<LPARAM>(std::clamp<std::int64_t>(value, min, max)));
  };
  auto check = [&](bool ticked) { SendMessageW(c.hwnd, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0); };
  switch (id) {
    case kStrengthSlider: slider(1, 5, cfg.FilterStrength); break;
    case kSensitivitySlider: slider(1, 5, cfg.Sensitivity); break;
    case kFaceSizeSlider: slider(kFaceSizeSliderMin, kFaceSizeSliderMax, FaceSizeSliderPosition(cfg.MinFaceSizeRatio)); break;
    case kSoundBox: check(cfg.SoundOnAlert); break;
    case kStillFacesBox: check(cfg.IgnoreStillFaces); break;
    case kMatrixBox: check(cfg.MatrixEnabled); break;
    case kLaunchBox: check(values_.launchAtLogin); break;
    case kDiagnosticButton: EnableWindow(c.hwnd, actions_.CopyDiagnostic ? TRUE : FALSE); break;
    case kCameraCombo:
      for (const std::string& text : values_.cameras.Texts) {
        SendMessageW(c.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
      }
      SendMessageW(c.hwnd, CB_SETCURSEL, values_.cameras.Selected, 0);
      break;
    default: break;
  }
}

void PreferencesDialog::applyFonts() {
  LOGFONTW base = messageFont(dpi_);
  font_.Reset(CreateFontIndirectW(&base));
  LOGFONTW bold = base;
  bold.lfHeight = -MulDiv(12, dpi_, 72);
  bold.lfWeight = FW_BOLD;
  bold_.Reset(CreateFontIndirectW(&bold));
  // Room above the labels: the raised selected tab cut the accent of "À propos".
  if (tabs_ != nullptr) SendMessageW(tabs_, TCM_SETPADDING, 0, MAKELPARAM(layout::Scale(6, dpi_), layout::Scale(5, dpi_)));
  for (const Control& c : controls_) {
    if (c.hwnd == nullptr) continue;
    SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(c.bold ? bold_.Get() : font_.Get()), TRUE);
  }
}

void PreferencesDialog::updateMinimum() {
  const layout::Size client = layout::MinimumSize(dialogLayout(), dpi_);
  RECT r{0, 0, client.Width, client.Height};
  AdjustWindowRectExForDpi(&r, kDialogStyle, FALSE, kDialogExStyle, static_cast<UINT>(dpi_));
  minWindow_ = {std::max<LONG>(r.right - r.left, layout::Scale(kMinWidth, dpi_)),
                std::max<LONG>(r.bottom - r.top, layout::Scale(kMinHeight, dpi_))};
}

void PreferencesDialog::relayout() {
  if (tabs_ == nullptr) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  auto move = [&](HWND hwnd, const layout::Rect& r, int extraHeight = 0) {
    if (hwnd != nullptr) {
      SetWindowPos(hwnd, nullptr, r.X, r.Y, r.Width, r.Height + extraHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  };
  layout::Rect tabRect{};
  for (const auto& [id, r] : layout::Arrange(dialogLayout(), {0, 0, client.right, client.bottom}, dpi_)) {
    move(controls_[id - kTabs].hwnd, r);
    if (id == kTabs) tabRect = r;
  }
  RECT display{tabRect.X, tabRect.Y, tabRect.X + tabRect.Width, tabRect.Y + tabRect.Height};
  SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  const layout::Rect pageRect{display.left, display.top, display.right - display.left, display.bottom - display.top};
  for (int p = 0; p < kPageCount; ++p) {
    move(pages_[p], pageRect);
    for (const auto& [id, r] : layout::Arrange(pageLayout(p), {0, 0, pageRect.Width, pageRect.Height}, dpi_)) {
      const Control& c = controls_[id - kTabs];
      // A drop-down's window height includes its open list.
      const int list = c.kind == Kind::Combo
                           ? kComboListItems * static_cast<int>(SendMessageW(c.hwnd, CB_GETITEMHEIGHT, 0, 0))
                           : 0;
      move(c.hwnd, r, list);
    }
  }
}

void PreferencesDialog::showPage(int page) {
  for (int p = 0; p < kPageCount; ++p) ShowWindow(pages_[p], p == page ? SW_SHOW : SW_HIDE);
}

void PreferencesDialog::switchTab(int step) {
  const auto current = static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
  const int next = ((current < 0 ? 0 : current) + step + kPageCount) % kPageCount;
  SendMessageW(tabs_, TCM_SETCURSEL, next, 0);  // sends no TCN_SELCHANGE
  showPage(next);
  SetFocus(tabs_);
}

PreferencesControls PreferencesDialog::ReadControls() const {
  auto pos = [&](int id) { return static_cast<int>(SendMessageW(controls_[id - kTabs].hwnd, TBM_GETPOS, 0, 0)); };
  auto ticked = [&](int id) { return SendMessageW(controls_[id - kTabs].hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; };
  PreferencesControls c;
  c.FilterStrength = pos(kStrengthSlider);
  c.Sensitivity = pos(kSensitivitySlider);
  c.SoundOnAlert = ticked(kSoundBox);
  c.IgnoreStillFaces = ticked(kStillFacesBox);
  c.MatrixEnabled = ticked(kMatrixBox);
  c.LaunchAtLogin = ticked(kLaunchBox);
  c.FaceSizePosition = pos(kFaceSizeSlider);
  // CB_ERR (-1) when nothing is selected: the model keeps the configured camera then.
  c.CameraSelection = static_cast<std::int32_t>(SendMessageW(controls_[kCameraCombo - kTabs].hwnd, CB_GETCURSEL, 0, 0));
  return c;
}

void PreferencesDialog::SetStatus(const CalibrationStatus& status) {
  if (hwnd_ == nullptr) return;
  SetWindowTextW(controls_[kStatusLabel - kTabs].hwnd, Widen(status.Status).c_str());
  SetWindowTextW(controls_[kDetailLabel - kTabs].hwnd, Widen(status.Detail).c_str());
}

void PreferencesDialog::SetDiagnosticStatus(const std::string& text, bool buttonEnabled) {
  if (hwnd_ == nullptr) return;
  SetWindowTextW(controls_[kDiagnosticLabel - kTabs].hwnd, Widen(text).c_str());
  EnableWindow(controls_[kDiagnosticButton - kTabs].hwnd, buttonEnabled ? TRUE : FALSE);
}

void PreferencesDialog::bringToFront() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(hwnd_);
}

void PreferencesDialog::onCommand(int id, int code) {
  auto call = [](const auto& f, auto... args) {
    if (f) f(args...);
  };
  switch (id) {
    case kSaveButton:
      if (code == BN_CLICKED) call(actions_.Save);
      break;
    case kCloseButton:
    case IDCANCEL:  // Esc
      if (code == BN_CLICKED) call(actions_.Close);
      break;
    case kTestButton:
      if (code == BN_CLICKED) call(actions_.TestAlert);
      break;
    case kDiagnosticButton:
      if (code == BN_CLICKED) call(actions_.CopyDiagnostic);
      break;
    case kCameraCombo:
      if (code == CBN_SELCHANGE) {
        call(actions_.CameraChanged,
             static_cast<int>(SendMessageW(controls_[kCameraCombo - kTabs].hwnd, CB_GETCURSEL, 0, 0)));
      }
      break;
    default:
      break;  // IDOK (Enter away from a button): there is no default button
  }
}

void PreferencesDialog::onNotify(const NMHDR& header) {
  if (header.idFrom == kTabs && header.code == TCN_SELCHANGE) {
    showPage(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
  } else if ((header.idFrom == kMakerLink || header.idFrom == kProductLink) &&
             (header.code == NM_CLICK || header.code == NM_RETURN)) {
    OpenLink(Narrow(reinterpret_cast<const NMLINK&>(header).item.szUrl));
  }
}

LRESULT PreferencesDialog::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      onCommand(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_NOTIFY:
      onNotify(*reinterpret_cast<const NMHDR*>(lp));
      return 0;
    case WM_SIZE:
      relayout();
      return 0;
    case WM_GETMINMAXINFO:
      if (minWindow_.cx > 0) reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {minWindow_.cx, minWindow_.cy};
      return 0;
    case WM_DPICHANGED: {
      dpi_ = LOWORD(wp);
      applyFonts();
      updateMinimum();
      const RECT& suggested = *reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top,
                   std::max<LONG>(suggested.right - suggested.left, minWindow_.cx),
                   std::max<LONG>(suggested.bottom - suggested.top, minWindow_.cy), SWP_NOZORDER | SWP_NOACTIVATE);
      relayout();
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(tabs_);
      return 0;
    case WM_CLOSE:
      // The title bar's close: ends the dialog; closing stops the live updates.
      End();
      return 0;
    case kBringToFront:
      bringToFront();
      return 1;
    default:
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

LRESULT CALLBACK PreferencesDialog::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  auto* self = reinterpret_cast<PreferencesDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  try {
    if (self != nullptr && self->hwnd_ == hwnd) {
      if (msg == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
      }
      return self->handle(msg, wp, lp);
    }
  } catch (const std::exception& e) {
    ReportPanic(e.what());
  } catch (...) {
    ReportPanic("unknown exception");
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK PreferencesDialog::pageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
      // The pages only hold controls: what the controls report is the dialog's business.
      return SendMessageW(GetParent(hwnd), msg, wp, lp);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
      // With visual styles the dialog procedure answers with the tab's texture, aligned to the
      // control. Without them the tab's body is the dialog face colour, the page's own: said
      // here for every label, check box and slider, so none is painted in another colour.
      if (!IsAppThemed()) {
        const auto dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return DefDlgProcW(hwnd, msg, wp, lp);
    default:
      return DefDlgProcW(hwnd, msg, wp, lp);
  }
}

Error PreferencesDialog::Run(HWND owner) {
  if (Error err = create(owner)) return err;
  EnableWindow(owner, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(tabs_);
  if (actions_.Shown) actions_.Shown(hwnd_);

  Error failure;
  running_ = true;
  MSG msg;
  while (running_ && hwnd_ != nullptr) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop of whoever called us
      break;
    }
    if (got == -1) {
      failure = LastError().Wrap("GetMessageW");
      break;
    }
    // Ctrl+Tab and Ctrl+Shift+Tab change tabs, from anywhere in the dialog.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 &&
        (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
      switchTab(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
      continue;
    }
    if (IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  running_ = false;
  EnableWindow(owner, TRUE);
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  return failure;
}

}  // namespace parivex::win32
