#include "win32/diagnostic/diagnostic_gather.h"

#include <windows.h>
#include <lmcons.h>
#include <vfw.h>

#include <ctime>
#include <memory>
#include <system_error>

#include "core/base/files.h"
#include "core/base/log.h"
#include "core/detect/scan_path.h"
#include "core/diagnostic/diagnostic_report.h"
#include "core/diagnostic/log_tail.h"
#include "core/settings/capture_rate.h"
#include "core/settings/config_codec.h"
#include "core/stats/stats_json.h"
#include "win32/capture/vfw_camera.h"
#include "win32/shell/launch_at_login.h"
#include "win32/capture/mf_api.h"
#include "win32/capture/mf_camera_facts.h"
#include "win32/shell/single_instance.h"
#include "win32/shell/toasts.h"
#include "win32/screen/virtual_screen.h"
#include "win32/base/wide.h"
#include "win32/diagnostic/windows_facts.h"

namespace parivex::win32 {
namespace {

namespace fs = std::filesystem;

bool copyRunning() {
  // Opened, never created: a mutex made here would tell a copy started meanwhile that one runs.
  UniqueKernelHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutexName));
  return static_cast<bool>(mutex);
}

// A file that is not there is not a failure to read it.
FileFacts fileFacts(const fs::path& path, Result<std::string>& bytes) {
  FileFacts facts;
  facts.Path = PathText(path);
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) {
    facts.Missing = true;
    bytes = Error("missing");
    return facts;
  }
  bytes = ReadFileBytes(path);
  if (!bytes) facts.Problem = bytes.Err().Message();
  return facts;
}

void readMonitors(DiagnosticSnapshot& s) {
  const ScreenLayout layout = MeasureScreen();
  s.VirtualScreen = {layout.bounds.x, layout.bounds.y, layout.bounds.width, layout.bounds.height};
  for (const DesktopMonitor& m : layout.desktop) {
    s.Monitors.push_back({m.Area.left, m.Area.top, m.Area.width, m.Area.height, m.Work.left, m.Work.top, m.Work.width,
                          m.Work.height, m.Dpi, m.Primary});
  }
}

void readCameras(DiagnosticSnapshot& s, const CameraSettings& capture, const DiagnosticSources& sources) {
  // The same session the capture opens: COM and Media Foundation for this thread.
  MfSession session;
  if (session.Failure()) {
    s.MediaFoundationMissing = session.Failure().Message();
    s.MfCamerasWhy = s.MediaFoundationMissing;
  } else if (sources.Cameras) {
    s.MfCameras = static_cast<int>(sources.Cameras->Names.size());
    s.Cameras = LookAtCamerasWithin(sources.Cameras->Names, sources.Cameras->Look);
  } else {
    // Shared with the workers, which may outlive this call: the list goes with the last of them.
    auto devices = std::make_shared<MfDeviceList>();
    if (Error err = devices->Enumerate()) {
      s.MfCamerasWhy = err.Message();
    } else {
      s.MfCameras = devices->Count();
      std::vector<std::string> names;
      for (int i = 0; i < devices->Count(); ++i) names.push_back(MfFriendlyName(devices->At(i)));
      s.Cameras = LookAtCamerasWithin(names, [devices, capture](int index) mutable {
        // Media Foundation for this worker; the list's last reference, if it is this one,
        // goes while the session still stands.
        MfSession own;
        const std::shared_ptr<MfDeviceList> list = std::move(devices);
        if (own.Failure()) {
          CameraFacts facts;
          facts.Index = index;
          facts.Failure = own.Failure().Message();
          return facts;
        }
        return ReadMfCameraFactsOf(list->At(index), index, capture.Width, capture.Height, capture.FpsLimit);
      });
    }
  }
  // The drivers' names only: connecting to one would take the camera.
  for (WORD i = 0; i < 10; ++i) {
    wchar_t name[256] = {}, version[256] = {};
    if (!capGetDriverDescriptionW(i, name, 256, version, 256)) break;
    s.VfwDrivers.push_back(Narrow(name));
  }
}

void readFiles(DiagnosticSnapshot& s, const DiagnosticSources& sources) {
  Result<std::string> bytes = std::string();
  s.SettingsFile = fileFacts(configPath(), bytes);
  if (bytes) {
    if (Error err = DecodeConfig(*bytes, s.Settings)) s.SettingsFile.Problem = err.Message();
  }

  s.StatsFile = fileFacts(statsPath(), bytes);
  if (sources.Statistics != nullptr) {
    // The running program's figures: the file has them only as of the last stop.
    s.Stats = sources.Statistics->Get();
  } else if (bytes) {
    if (Error err = DecodeStats(*bytes, s.Stats)) s.StatsFile.Problem = err.Message();
  }

  const fs::path log = LogFilePath();
  s.LogFile.Path = PathText(log);
  std::error_code ec;
  if (!fs::exists(log, ec) && !ec) {
    s.LogFile.Missing = true;
  } else if (Result<FileTail> tail = ReadFileTail(log, kLogTailBytes); !tail) {
    s.LogFile.Problem = tail.Err().Message();
  } else {
    s.LogTail = LastLines(tail->Bytes, tail->Whole);
  }
}

std::vector<std::string> userNames() {
  std::vector<std::string> names;
  const auto add = [&](std::wstring name) {
    if (!name.empty()) names.push_back(Narrow(name));
  };
  add(EnvPath("USERNAME").wstring());
  wchar_t account[UNLEN + 1] = {};
  DWORD length = UNLEN + 1;
  if (GetUserNameW(account, &length)) add(account);
  // The profile folder keeps the name the account had when it was made, or a shortened one.
  add(EnvPath("USERPROFILE").filename().wstring());
  return names;
}

}  // namespace

DiagnosticSnapshot GatherDiagnostic(const DiagnosticSources& sources) {
  DiagnosticSnapshot s;
  s.MadeAt = LocalTime(std::time(nullptr));
  s.FromCommandLine = sources.FromCommandLine;
  if (sources.FromCommandLine) s.CopyRunning = copyRunning();
  s.Version = sources.Version;
  s.Build = sources.VersionFull + ", x64, g++ " + __VERSION__;
  if (Result<std::wstring> exe = ExecutablePath()) s.ExecutablePath = Narrow(*exe);

  s.Windows = ReadWindowsFacts();
  s.ScanPath = std::string(ScanPathName(FastestScanPath()));
  s.DpiAwareness = DpiAwarenessText();
  readMonitors(s);

  // The settings first: the capture rate they ask for decides which mode is marked.
  readFiles(s, sources);
  CameraSettings capture;
  capture.FpsLimit = CaptureRate(s.Settings);
  readCameras(s, capture, sources);
  if (sources.Health) s.Health = sources.Health();

  s.Toasts = ReadToastFacts(sources.Notifier);
  s.LaunchAtLogin = ReadLaunchAtLoginFacts();
  s.UserNames = userNames();
  return s;
}

std::string MakeDiagnosticReport(const DiagnosticSources& sources) { return DiagnosticText(GatherDiagnostic(sources)); }

fs::path DiagnosticFilePath() { return EnvPath("LOCALAPPDATA") / L"Parivex" / L"diagnostic.txt"; }

Error WriteDiagnosticFile(const fs::path& path, const std::string& report) {
  return WriteFileAtomically(path, "\xEF\xBB\xBF" + report);
}

}  // namespace parivex::win32
