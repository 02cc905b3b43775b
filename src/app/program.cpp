#include "app/program.h"

#include <windows.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/base/clock.h"
#include "core/base/files.h"
#include "core/base/log.h"
#include "core/detect/analyzer.h"
#include "core/settings/shared_config.h"
#include "core/stats/stats.h"
#include "core/ui_model/tray_menu.h"
#include "core/watch/fsm.h"
#include "core/watch/service.h"
#include "win32/shell/battery_probe.h"
#include "win32/diagnostic/diagnostic_gather.h"
#include "win32/shell/launch_at_login.h"
#include "win32/screen/mirror_window.h"
#include "win32/screen/overlay_window.h"
#include "win32/preferences/preferences_window.h"
#include "win32/base/message_box.h"
#include "win32/shell/single_instance.h"
#include "win32/base/task_group.h"
#include "win32/shell/toasts.h"
#include "win32/shell/tray.h"

namespace parivex::app {
namespace {
namespace fs = std::filesystem;

// The process's interrupt and termination: the console's Ctrl+C, Ctrl+Break and close, and
// SIGINT/SIGTERM where a runtime raises them. Set once the service exists.
std::atomic<Service*> signalService{nullptr};
std::stop_source* signalRoot = nullptr;

void endOnSignal() {
  static std::atomic<bool> once{false};
  if (once.exchange(true)) return;
  if (signalRoot) signalRoot->request_stop();
  if (Service* service = signalService.load()) service->Stop();
  ExitProcess(0);
}

BOOL WINAPI onConsoleEvent(DWORD) {
  endOnSignal();
  return TRUE;
}

extern "C" void onSignal(int) { endOnSignal(); }

void setDpiAwareness() {
  // Looked up, not linked: Windows before 10 version 1703 lacks it, and the manifest's
  // setting then stands.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  const auto set = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set) set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)));  // per monitor, version 2
}

void openLog() {
  const fs::path file = LogFilePath();
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  (void)OpenLogFile(file);
}

// A fatal start-up error: logged, and shown, since a double-clicked program that vanishes
// leaves its user guessing.
int fail(const std::string& message) {
  Log(message);
  win32::ShowMessageBox("Erreur", message);
  return 1;
}

}  // namespace

int WriteDiagnostic(const std::filesystem::path& file) {
  // No instance guard, no log file, no settings written: a running copy goes on as it was,
  // and only its files are read.
  setDpiAwareness();
  win32::DiagnosticSources sources;
  sources.Version = kVersion;
  sources.VersionFull = PARIVEX_VERSION_FULL;
  sources.FromCommandLine = true;
  const fs::path target = file.empty() ? win32::DiagnosticFilePath() : file;
  if (file.empty()) {
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
  }
  if (Error err = win32::WriteDiagnosticFile(target, win32::MakeDiagnosticReport(sources))) {
    Log("diagnostic: " + err.Message());
    return 1;
  }
  return 0;
}

int RunProgram(const Cameras& cameras, std::int64_t quitAfterMs) {
  // 1. One copy per session: a second start asks the first for its preferences and ends.
  std::optional<win32::InstanceGuard> guard;
  {
    Result<win32::InstanceGuard> acquired = win32::Acquire();
    if (!acquired) {
      Log("singleinstance: " + acquired.Err().Message());
    } else if (acquired->AnotherCopyRuns()) {
      (void)win32::SignalShowPreferences();
      return 0;
    } else {
      guard.emplace(std::move(*acquired));
    }
  }

  // 2–4. The process: DPI, log. No shell notice of the icon at each start: it made the shell
  // refresh every icon at every logon; the installer gives it once, when it installs the icon.
  setDpiAwareness();
  openLog();

  // 6. The settings; the file is left exactly as it was when it cannot be read.
  auto [loaded, configErr] = Load();
  if (configErr) return fail("config: " + configErr.Message());
  auto config = std::make_shared<SharedConfig>(loaded);

  // 7–8. Statistics, state queue, state machine.
  std::unique_ptr<Stats> stats = Stats::New();
  auto states = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  FSM fsm(config, states);

  // 9. The analyzer; it reaches the service, made later, through this cell. Frames too dark
  // to hold a face are not searched: the service's camera keeper hears of them (a covered
  // lens), the state machine does not.
  std::atomic<Service*> serviceCell{nullptr};
  Result<std::unique_ptr<Analyzer>> analyzer = NewAnalyzer(
      [&](const DetectionInput& input, const Frame& frame) {
        fsm.OnDetectionInput(input);
        if (Service* service = serviceCell.load()) service->StoreDetection(input, frame);
      },
      loaded.MinFaceSizeRatio,
      [&](const Frame&) {
        if (Service* service = serviceCell.load()) service->DarkFrame();
      });
  if (!analyzer) return fail("analyzer: " + analyzer.Err().Message());

  // 10–12. Camera, notifier, the two windows.
  // A lost camera is waited for by the service's camera keeper, which only takes note here:
  // the report comes from the camera's own thread.
  std::unique_ptr<FrameSource> camera = cameras.NewWatchCamera(
      loaded, std::make_shared<Channel<Frame>>(4), [&](const CameraError& why) {
        if (Service* service = serviceCell.load()) service->CameraLost(why);
      });
  std::unique_ptr<win32::ToastNotifier> notifier = win32::NewToast();
  win32::EventCallbacks events;
  events.OnSuspend = [&] { fsm.OnSystemEvent(EventSuspend); };
  events.OnResume = [&] { fsm.OnSystemEvent(EventResume); };
  events.OnSessionLock = [&] { fsm.OnSystemEvent(EventSessionLock); };
  events.OnSessionUnlock = [&] { fsm.OnSystemEvent(EventSessionUnlock); };
  std::unique_ptr<win32::Win32Overlay> overlay = win32::NewWin32(events, [&] {
    if (Service* service = serviceCell.load()) service->Acknowledge();
  });
  std::unique_ptr<win32::Win32Mirror> mirror = win32::NewWin32Mirror();

  // 13. The service.
  win32::SystemBatteryProbe battery;
  Options options;
  options.Config = config;
  options.Stats = stats.get();
  options.FSM = &fsm;
  options.Camera = camera.get();
  options.Analyzer = analyzer->get();
  options.Overlay = overlay.get();
  options.Mirror = mirror.get();
  options.Notify = notifier.get();
  options.Battery = &battery;
  Service service(options);
  serviceCell = &service;

  // 14–15. The root stop signal; interrupt and termination end the program at once.
  std::stop_source root;
  signalRoot = &root;
  signalService = &service;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  // The preferences window, from the tray and from a second start.
  win32::SetVersionText(kVersion);
  win32::PreferencesDeps deps;
  deps.ListCameras = cameras.ListCameras;
  deps.NewPreviewCamera = cameras.NewPreviewCamera;
  deps.IsLaunchAtLoginEnabled = [] { return win32::IsLaunchAtLoginEnabled(); };
  deps.SetLaunchAtLogin = [](bool on) { return win32::SetLaunchAtLogin(on); };
  deps.OnSaved = [&](const Config& saved) { service.UpdateConfig(saved); };
  deps.TestAlert = [&](std::int64_t ms) { service.TestAlert(ms); };
  deps.MakeDiagnostic = [&] {
    win32::DiagnosticSources sources;
    sources.Version = kVersion;
    sources.VersionFull = PARIVEX_VERSION_FULL;
    sources.Health = [&] { return service.CameraHealth(); };
    sources.Notifier = notifier.get();
    sources.Statistics = stats.get();
    return win32::MakeDiagnosticReport(sources);
  };
  const auto showPreferences = [&] { win32::ShowMainWindow(*config, service, deps); };
  win32::TaskGroup windows("ui");

  // 16–17. The service's run and the show-preferences watcher.
  std::jthread serviceTask([&] {
    if (Error err = service.Run(root.get_token())) Log("service: " + err.Message());
  });
  std::jthread watcherTask([&] {
    if (Error err = win32::WatchShowPreferences([&] { windows.Start(showPreferences); },
                                                root.get_token())) {
      Log("singleinstance: watch: " + err.Message());
    }
  });

  // 19. The tray, on this thread, until quit or the end of the session.
  std::unique_ptr<TrayMenu> menu;
  win32::Tray::Callbacks trayCallbacks;
  trayCallbacks.OnChoose = [&](TrayCommand command) {
    if (menu) menu->Choose(command);
  };
  trayCallbacks.OnEnd = [&] {
    // The exit path: everything stops and the statistics are saved before the windows go.
    root.request_stop();
    service.Stop();
    win32::CloseMainWindow();
    win32::CloseMessageBoxes();  // an "Erreur" box left open would keep the process alive
    overlay->Close();
    mirror->Close();
  };
  Result<std::unique_ptr<win32::Tray>> tray = win32::Tray::Create(trayCallbacks);
  if (!tray) {
    Log(tray.Err().Message());
    trayCallbacks.OnEnd();
    return 0;
  }
  TrayActions actions;
  actions.IsRunning = [&] { return service.IsRunning(); };
  actions.Start = [&] { service.Start(StartCause::User); };
  actions.Stop = [&] { service.Stop(); };
  actions.PauseFor = [&](std::int64_t ms) { service.PauseFor(ms); };
  actions.ShowPreferences = showPreferences;
  actions.Quit = [&] { (*tray)->Quit(); };
  menu = std::make_unique<TrayMenu>(**tray, actions, service.StateChanges());

  std::jthread quitTimer;
  if (quitAfterMs > 0) {
    quitTimer = std::jthread([&](std::stop_token stop) {
      if (SystemClock().WaitFor(quitAfterMs, stop)) menu->Choose(TrayCommand::Quit);
    });
  }

  const int status = (*tray)->Run();
  quitTimer = {};

  // Every thread made here ends before the process does.
  menu.reset();
  windows.JoinAll();
  watcherTask = {};
  serviceTask = {};
  signalService = nullptr;
  // The analysis ends before the service it reports to: with the filter off no analysis
  // starts again, and the last frame's callback finishes while the service still exists.
  service.Stop();
  serviceCell = nullptr;
  analyzer->reset();
  tray->reset();
  return status;
}

}  // namespace parivex::app
