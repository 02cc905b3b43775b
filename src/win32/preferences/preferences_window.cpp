#include "win32/preferences/preferences_window.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/base/log.h"
#include "core/ui_model/preferences_model.h"
#include "core/ui_model/status_texts.h"
#include "core/base/files.h"
#include "win32/base/clipboard.h"
#include "win32/diagnostic/diagnostic_gather.h"
#include "win32/preferences/diagnostic_task.h"
#include "win32/preferences/live_updates.h"
#include "win32/preferences/preferences_dialog.h"
#include "win32/base/message_box.h"
#include "win32/base/ui_post.h"
#include "win32/base/system_error.h"
#include "win32/base/window_class.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {
namespace {

constexpr wchar_t kOwnerClass[] = L"ParivexPreferencesOwner";
constexpr int kMaxCameras = 4;
constexpr std::int64_t kTestAlertMs = 5000;

// The one window of the process. The flag is set from the first moment of a request to the
// last of its closing; the dialog's handle only while the dialog is on screen.
struct Single {
  std::mutex mu;
  bool open = false;
  HWND dialog = nullptr;
  std::string version = "dev";
};
Single& single() {
  static Single s;
  return s;
}

// Clears the open flag on every way out, last of all.
struct OpenFlag {
  OpenFlag() = default;
  OpenFlag(const OpenFlag&) = delete;
  OpenFlag& operator=(const OpenFlag&) = delete;
  ~OpenFlag() {
    std::lock_guard lock(single().mu);
    single().open = false;
    single().dialog = nullptr;
  }
};

// COM for this thread, as a single-threaded apartment; released only when it was taken (a
// thread already in another apartment keeps it, and must not lose it to an unbalanced
// CoUninitialize).
struct ComApartment {
  ComApartment() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  HRESULT hr;
};

LRESULT CALLBACK ownerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  if (msg == UiPost::kRunPosted) {
    if (auto* post = reinterpret_cast<UiPost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) post->RunPending();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

Result<UniqueWindow> makeOwner(UiPost& post, UniqueIcon& icon) {
  if (Error err = RegisterWindowClass({.Name = kOwnerClass, .Procedure = ownerProc})) {
    return err.Wrap("RegisterClassExW");
  }
  // A top-level window that is never shown: the dialog's owner and the target of the
  // functions posted to this thread.
  UniqueWindow owner(CreateWindowExW(0, kOwnerClass, L"Parivex", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!owner) return LastError().Wrap("CreateWindowExW");
  SetWindowLongPtrW(owner.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&post));
  icon.Reset(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                           GetSystemMetricsForDpi(SM_CXICON, 96), GetSystemMetricsForDpi(SM_CYICON, 96), 0)));
  if (icon) SendMessageW(owner.Get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon.Get()));
  post.Attach(owner.Get());
  return owner;
}

void runWindow(SharedConfig& shared, WindowSource& source, const PreferencesDeps& deps) {
  ComApartment com;
  const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                                 ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);

  UiPost post;
  UniqueIcon ownerIcon;
  Result<UniqueWindow> made = makeOwner(post, ownerIcon);
  if (!made) {
    const std::string why = made.Err().Message();
    Log("ui: main window: " + why);
    ShowMessageBox("Erreur", "Impossible d'ouvrir la fen\u00eatre Parivex : " + why);
    post.Close();
    return;
  }
  UniqueWindow owner = std::move(made.Value());

  const std::shared_ptr<const Config> opened = shared.Current();
  std::vector<CameraInfo> cameras = deps.ListCameras ? deps.ListCameras(kMaxCameras) : std::vector<CameraInfo>{};
  if (cameras.size() > static_cast<std::size_t>(kMaxCameras)) cameras.resize(kMaxCameras);

  PreferencesDialog::Values values;
  values.config = *opened;
  values.cameras = CameraChoicesFor(cameras, opened->CameraDevice, opened->CameraId);
  values.statistics = StatisticsText(source.Stats().Get());
  values.launchAtLogin = deps.IsLaunchAtLoginEnabled ? deps.IsLaunchAtLoginEnabled() : false;
  {
    std::lock_guard lock(single().mu);
    values.version = single().version;
  }
  const int selected = values.cameras.Selected;

  // The dialog object exists from here; its window only while Run runs. The live parts reach
  // it only through functions posted to this thread, which check that its controls exist.
  std::optional<PreferencesDialog> dialog;
  std::optional<LiveUpdates> live;
  std::optional<DiagnosticTask> diagnostic;
  bool saving = false;

  PreferencesDialog::Actions actions;
  actions.Save = [&] {
    if (saving) return;  // a second press while the error box of the first is up
    saving = true;
    live->Stop();
    Config next = ConfigFromControls(*shared.Current(), dialog->ReadControls(), cameras);
    shared.Publish(next);
    if (deps.SetLaunchAtLogin) {
      if (Error err = deps.SetLaunchAtLogin(next.LaunchAtLogin)) Log("ui: launch at login: " + err.Message());
    }
    if (Error err = next.Save()) {
      Log("ui: config save: " + err.Message());
      ShowMessageBox("Erreur", "Impossible d'enregistrer les pr\u00e9f\u00e9rences : " + err.Message());
      saving = false;
      return;
    }
    if (deps.OnSaved) deps.OnSaved(next);
    dialog->End();
  };
  actions.Close = [&] {
    live->Stop();
    dialog->End();
  };
  actions.CameraChanged = [&](int position) {
    if (!cameras.empty() && position >= 0 && position < static_cast<int>(cameras.size())) {
      live->StartPreview(cameras[position]);
    }
  };
  actions.TestAlert = [&] {
    if (deps.TestAlert) deps.TestAlert(kTestAlertMs);
  };
  if (deps.MakeDiagnostic) {
    actions.CopyDiagnostic = [&] {
      if (diagnostic->Start()) dialog->SetDiagnosticStatus(kDiagnosticGathering, false);
    };
  }
  actions.Shown = [&](HWND hwnd) {
    {
      std::lock_guard lock(single().mu);
      single().dialog = hwnd;
    }
    if (deps.OnShown) deps.OnShown(hwnd);
  };
  dialog.emplace(std::move(values), std::move(actions));

  const std::filesystem::path diagnosticFile = DiagnosticFilePath();
  diagnostic.emplace(post, deps.MakeDiagnostic, diagnosticFile,
                     [&](const Result<std::string>& report, const Error& saved) {
                       if (!dialog || !dialog->Built()) return;
                       Error copied = report ? PutTextOnClipboard(dialog->Window(), *report) : report.Err();
                       if (copied) Log("ui: diagnostic: presse-papiers : " + copied.Message());
                       if (report && saved) Log("ui: diagnostic: " + saved.Message());
                       if (report && !saved) Log("ui: diagnostic: " + PathText(diagnosticFile));
                       dialog->SetDiagnosticStatus(DiagnosticOutcomeText(!copied, report && !saved), true);
                     });

  LiveUpdates::Targets targets;
  targets.ReadStatus = [&source] {
    return CalibrationStatusFor(source.IsRunning(), source.CameraWaitingFor(), source.LatestDetection());
  };
  targets.ShowStatus = [&](CalibrationStatus status) {
    if (dialog->Built()) dialog->SetStatus(status);
  };
  targets.ShowFrame = [&](Frame frame) {
    if (dialog->Built()) dialog->ShowFrame(std::move(frame));  // before the dialog exists: dropped
  };
  live.emplace(source, post, deps.NewPreviewCamera, std::move(targets));
  live->StartStatus();
  if (!cameras.empty()) live->StartPreview(cameras[selected]);

  const Error failure = dialog->Run(owner.Get());

  // Closing.
  {
    std::lock_guard lock(single().mu);
    single().dialog = nullptr;
  }
  live.reset();  // stops and joins the status task and the preview
  if (failure) Log("ui: main dialog: " + failure.Message());
  dialog.reset();
  post.Close();
  diagnostic.reset();  // waits for a report in progress; its outcome is dropped with the window
  owner.Reset();
}

}  // namespace

void ShowMainWindow(SharedConfig& config, WindowSource& source, const PreferencesDeps& deps) {
  HWND openDialog = nullptr;
  bool alreadyOpen;
  {
    std::lock_guard lock(single().mu);
    alreadyOpen = single().open;
    openDialog = single().dialog;
    single().open = true;
  }
  if (alreadyOpen) {
    // Outside the lock: the window's thread may need it to close. A window still being built
    // or already closing has no handle here and is left alone.
    if (openDialog != nullptr) SendMessageTimeoutW(openDialog, kBringToFront, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    return;
  }
  OpenFlag flag;
  try {
    runWindow(config, source, deps);
  } catch (const std::exception& e) {
    ReportPanic(e.what());
  } catch (...) {
    ReportPanic("unknown exception");
  }
}

void CloseMainWindow() {
  HWND openDialog = nullptr;
  {
    std::lock_guard lock(single().mu);
    openDialog = single().dialog;
  }
  // As the title bar's close button does; posted, so the caller never waits for the window.
  if (openDialog != nullptr) PostMessageW(openDialog, WM_CLOSE, 0, 0);
}

void SetVersionText(std::string version) {
  std::lock_guard lock(single().mu);
  single().version = std::move(version);
}

}  // namespace parivex::win32
