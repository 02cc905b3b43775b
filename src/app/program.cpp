#include "app/program.h"

#include <windows.h>

#include <algorithm>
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
#include "win32/base/message_box.h"
#include "win32/base/system_api.h"
#include "win32/base/task_group.h"
#include "win32/diagnostic/diagnostic_gather.h"
#include "win32/preferences/preferences_window.h"
#include "win32/screen/mirror_window.h"
#include "win32/screen/overlay_window.h"
#include "win32/shell/battery_probe.h"
#include "win32/shell/launch_at_login.h"
#include "win32/shell/single_instance.h"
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
  // Windows before 10 version 1703 lacks it, and the manifest's setting then stands.
  if (const auto set = win32::SystemApi::Get().SetProcessDpiAwarenessContext) {
    set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
}

void openLog() {
  const fs::path file = LogFilePath();
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  (void)OpenLogFile(file);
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

namespace {

// The running program: everything start-up makes, owned in one place, so that every way out
// of the start-up (a fatal error at any step, a tray that cannot be made, the tray's quit)
// goes through the same teardown. The members are declared in the order start-up makes them
// and are destroyed in the reverse order, which is the teardown's: what calls into something
// goes before it (the menu before the tray, the analyzer before the service it reports to,
// the service before the camera, windows and notifier it drives). The destructor first runs
// the exit path, which stops the service, closes the windows and ends the tasks' waits.
class Program {
 public:
  Program(const Cameras& cameras, const ProgramSeams& seams, std::int64_t quitAfterMs)
      : cameras_(cameras), seams_(seams), quitAfterMs_(quitAfterMs) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  // The start-up, then the tray's loop on this thread until quit; the exit status.
  int Run();
  // Why the start-up failed, for the user; empty when it did not.
  const std::string& Failure() const { return failure_; }

 private:
  // Clears the process-wide references of the interrupt handler before what they point to goes.
  struct SignalTargets {
    SignalTargets() = default;
    SignalTargets(const SignalTargets&) = delete;
    SignalTargets& operator=(const SignalTargets&) = delete;
    ~SignalTargets() {
      signalService = nullptr;
      signalRoot = nullptr;
    }
  };

  void makeWatch(const Config& loaded);
  void makeService();
  win32::PreferencesDeps preferencesDeps();
  // The exit path, once: the filter off (statistics saved), then the windows closed; with
  // `closeBoxes` (the user quit), every message box too, now and from then on.
  void endRun(bool closeBoxes);
  // A fatal start-up error: logged, and kept to be shown once everything made is ended.
  int fail(std::string message);

  const Cameras& cameras_;
  const ProgramSeams& seams_;
  const std::int64_t quitAfterMs_;
  std::atomic<bool> ended_{false};
  std::string failure_;

  std::optional<win32::InstanceGuard> guard_;
  std::shared_ptr<SharedConfig> config_;
  std::unique_ptr<Stats> stats_;
  std::shared_ptr<Channel<StateData>> states_;
  std::optional<FSM> fsm_;
  std::unique_ptr<FrameSource> camera_;
  std::unique_ptr<win32::ToastNotifier> notifier_;
  std::unique_ptr<win32::Win32Overlay> overlay_;
  std::unique_ptr<win32::Win32Mirror> mirror_;
  win32::SystemBatteryProbe battery_;
  std::optional<Service> service_;
  // The analyzer reports to the service through this cell: made before the service (whose
  // options name it), it is destroyed before it, once the service has stopped starting it.
  std::atomic<Service*> serviceCell_{nullptr};
  std::unique_ptr<Analyzer> analyzer_;
  std::stop_source root_;
  SignalTargets signals_;
  win32::PreferencesDeps deps_;
  std::optional<win32::TaskGroup> windows_;
  std::jthread serviceTask_;
  win32::UniqueKernelHandle showRequest_;  // open while the tray's loop waits on it
  std::unique_ptr<win32::Tray> tray_;
  std::unique_ptr<TrayMenu> menu_;
};

int Program::Run() {
  // One copy per session: a second start asks the first for its preferences and ends.
  {
    Result<win32::InstanceGuard> acquired = win32::Acquire();
    if (!acquired) {
      Log("singleinstance: " + acquired.Err().Message());
    } else if (acquired->AnotherCopyRuns()) {
      (void)win32::SignalShowPreferences();
      return 0;
    } else {
      guard_.emplace(std::move(*acquired));
    }
  }

  // The process: DPI, log. No shell notice of the icon at each start: it made the shell
  // refresh every icon at every logon; the installer gives it once, when it installs the icon.
  setDpiAwareness();
  openLog();

  // The settings; the file is left exactly as it was when it cannot be read.
  auto [loaded, configErr] = Load();
  if (configErr) return fail("config: " + configErr.Message());
  config_ = std::make_shared<SharedConfig>(loaded);

  // Statistics, state queue, state machine.
  stats_ = Stats::New();
  states_ = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  fsm_.emplace(config_, states_);

  // The analyzer, reaching the service (made below) through its cell. Frames too dark to hold
  // a face are not searched: the service's camera keeper hears of them (a covered lens), the
  // state machine does not.
  Result<std::unique_ptr<Analyzer>> analyzer = NewAnalyzer(
      [this](const DetectionInput& input, const Frame& frame) {
        fsm_->OnDetectionInput(input, frame);
        if (Service* service = serviceCell_.load()) service->StoreDetection(input, frame);
      },
      loaded.MinFaceSizeRatio,
      [this](const Frame&) {
        if (Service* service = serviceCell_.load()) service->DarkFrame();
      });
  if (!analyzer) return fail("analyzer: " + analyzer.Err().Message());
  analyzer_ = std::move(*analyzer);

  makeWatch(loaded);
  makeService();

  // The root stop signal; interrupt and termination end the program at once.
  signalRoot = &root_;
  signalService = &*service_;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  // The preferences window, from the tray and from a second start.
  win32::SetVersionText(kVersion);
  deps_ = preferencesDeps();
  windows_.emplace("ui");
  const auto showPreferences = [this] { win32::ShowMainWindow(*config_, *service_, deps_); };

  // The service's run.
  serviceTask_ = std::jthread([this] { service_->Run(root_.get_token()); });

  // The tray, on this thread, until quit or the end of the session.
  win32::Tray::Callbacks trayCallbacks;
  trayCallbacks.OnChoose = [this](TrayCommand command) {
    if (menu_) menu_->Choose(command);
  };
  trayCallbacks.OnEnd = [this] { endRun(true); };
  Result<std::unique_ptr<win32::Tray>> tray =
      seams_.CreateTray ? seams_.CreateTray(trayCallbacks) : win32::Tray::Create(trayCallbacks);
  // No icon, no menu: nothing would let the user reach or end the program.
  if (!tray) return fail(tray.Err().Message());
  tray_ = std::move(*tray);
  TrayActions actions;
  actions.IsRunning = [this] { return service_->IsRunning(); };
  actions.Start = [this] { service_->Start(StartCause::User); };
  actions.Stop = [this] { service_->Stop(); };
  actions.PauseFor = [this](std::int64_t ms) { service_->PauseFor(ms); };
  actions.ShowPreferences = showPreferences;
  actions.Quit = [this] { tray_->Quit(); };
  menu_ = std::make_unique<TrayMenu>(*tray_, actions, service_->StateChanges());

  // A later copy's request for the preferences, and the end of a timed run, are waited for by
  // the tray's loop: this thread is idle between messages anyway.
  if (Result<win32::UniqueKernelHandle> request = win32::OpenShowPreferencesRequest(); !request) {
    Log("singleinstance: watch: " + request.Err().Message());
  } else {
    showRequest_ = std::move(*request);
    tray_->Watch(showRequest_.Get(), [this, showPreferences] { windows_->Start(showPreferences); });
  }
  if (quitAfterMs_ > 0) {
    tray_->ChooseAfter(TrayCommand::Quit, static_cast<UINT>(std::min<std::int64_t>(quitAfterMs_, USER_TIMER_MAXIMUM)));
  }
  return tray_->Run();
}

void Program::makeWatch(const Config& loaded) {
  // A lost camera is waited for by the service's camera keeper, which only takes note here:
  // the report comes from the camera's own thread.
  camera_ = cameras_.NewWatchCamera(loaded, std::make_shared<Channel<Frame>>(4), [this](const CameraError& why) {
    if (Service* service = serviceCell_.load()) service->CameraLost(why);
  });
  notifier_ = win32::NewToast();
  // The system's notices reach the state machine in the order Windows sent them; a suspend
  // returns once the camera is closed (the keeper stops it), or after the overlay's bound.
  win32::SystemNotices notices;
  notices.OnEvent = [this](Event event) { fsm_->OnSystemEvent(event); };
  notices.WaitCaptureStopped = [this](std::int64_t timeoutMs) {
    Service* service = serviceCell_.load();
    return service == nullptr || service->WaitCaptureStopped(timeoutMs);
  };
  overlay_ = win32::NewOverlayWindow(notices, [this] {
    if (Service* service = serviceCell_.load()) service->Acknowledge();
  });
  mirror_ = win32::NewMirrorWindow();
}

void Program::makeService() {
  Options options;
  options.Config = config_;
  options.Stats = stats_.get();
  options.FSM = &*fsm_;
  options.Camera = camera_.get();
  options.Analyzer = analyzer_.get();
  options.Overlay = overlay_.get();
  options.Mirror = mirror_.get();
  options.Notify = notifier_.get();
  options.Battery = &battery_;
  service_.emplace(options);
  serviceCell_ = &*service_;
}

win32::PreferencesDeps Program::preferencesDeps() {
  win32::PreferencesDeps deps;
  deps.ListCameras = cameras_.ListCameras;
  deps.NewPreviewCamera = cameras_.NewPreviewCamera;
  deps.IsLaunchAtLoginEnabled = [] { return win32::IsLaunchAtLoginEnabled(); };
  deps.SetLaunchAtLogin = [](bool on) { return win32::SetLaunchAtLogin(on); };
  deps.OnSaved = [this](const Config& saved) { service_->UpdateConfig(saved); };
  deps.TestAlert = [this](std::int64_t ms) { service_->TestAlert(ms); };
  deps.MakeDiagnostic = [this] {
    win32::DiagnosticSources sources;
    sources.Version = kVersion;
    sources.VersionFull = PARIVEX_VERSION_FULL;
    sources.Health = [this] { return service_->CameraHealth(); };
    sources.Notifier = notifier_.get();
    sources.Statistics = stats_.get();
    return win32::MakeDiagnosticReport(sources);
  };
  return deps;
}

int Program::fail(std::string message) {
  Log(message);
  failure_ = std::move(message);
  return 1;
}

void Program::endRun(bool closeBoxes) {
  if (ended_.exchange(true)) return;
  // Everything stops and the statistics are saved before the windows go.
  root_.request_stop();
  if (service_) service_->Stop();
  win32::CloseMainWindow();
  if (closeBoxes) win32::CloseMessageBoxes();  // an "Erreur" box left open would keep the process alive
  if (overlay_) overlay_->Close();
  if (mirror_) mirror_->Close();
}

Program::~Program() {
  // After a quit this has run already; after a failed start it leaves the boxes alone, since
  // the failure's own box comes next.
  endRun(false);
  // Every thread made here ends before the process does: first those that act on the
  // service (the menu's tasks, the windows' tasks, the service's run), then,
  // with the service stopped once more (a run that began after the exit path started it),
  // the analysis, while the service it reports to still exists; the members then go in
  // reverse order of their making.
  menu_.reset();
  if (windows_) windows_->JoinAll();
  serviceTask_ = {};
  signalService = nullptr;
  if (service_) service_->Stop();
  analyzer_.reset();
  serviceCell_ = nullptr;
}

}  // namespace

int RunProgram(const Cameras& cameras, std::int64_t quitAfterMs, const ProgramSeams& seams) {
  int status = 0;
  std::string failure;
  {
    Program program(cameras, seams, quitAfterMs);
    status = program.Run();
    failure = program.Failure();
  }
  // Shown once everything is ended: a double-clicked program that vanishes leaves its user
  // guessing, and one that went on watching behind its error box would be worse.
  if (!failure.empty()) win32::ShowMessageBox("Erreur", failure);
  return status;
}

}  // namespace parivex::app
