// What the diagnostic report says, gathered: the facts the Windows layer reads from the
// machine (the program, Windows, the monitors, the cameras, the notifications, launch at
// login, the settings, the statistics and the log), as plain values. The report's text is a
// pure function of this record (diagnostic_report.h), so that every line is tested without
// Windows; the gathering (win32/diagnostic/diagnostic_gather.h) only fills it in.
//
// Texts are UTF-8 as Windows gave them, user's name included: the report hides it.
//
// Pure values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/camera/camera_error.h"
#include "core/camera/camera_health.h"
#include "core/detect/native_type_choice.h"
#include "core/settings/config.h"
#include "core/stats/data.h"

namespace parivex {

// A COM or Windows Runtime result: its code, and the system's words for it when it has some.
struct ResultCode {
  std::uint32_t Code = 0;
  std::string Text;
  bool Failed() const { return (Code & 0x8000'0000u) != 0; }
  friend bool operator==(const ResultCode&, const ResultCode&) = default;
};

struct WindowsFacts {
  // From RtlGetVersion, which tells the truth whatever the program's manifest says.
  unsigned Major = 0;
  unsigned Minor = 0;
  unsigned Build = 0;
  unsigned Revision = 0;       // the update build revision (UBR); 0 when unknown
  std::string Edition;         // "Professional", "CoreN"…: N editions may lack the media features
  std::string DisplayVersion;  // "23H2"; empty on older Windows 10
  std::string Wine;            // Wine's version when the program runs under Wine, else empty
};

// One monitor, in the virtual screen's physical pixels.
struct MonitorFacts {
  int X = 0, Y = 0, Width = 0, Height = 0;
  int WorkX = 0, WorkY = 0, WorkWidth = 0, WorkHeight = 0;  // without the taskbar
  int Dpi = 96;
  bool Primary = false;
};

struct RectFacts {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

// One camera of Media Foundation's list, looked at without a stream being started.
struct CameraFacts {
  int Index = 0;
  std::string Name;                   // its friendly name; empty when it has none
  CameraProblem Problem = CameraProblem::Missing;
  std::string Failure;                // why it could not be looked at; empty when it could
  std::vector<OfferedType> Modes;     // its native types, in its own order
  std::optional<std::size_t> Chosen;  // the one the capture would ask for
  std::string Id;                     // its symbolic link, what camera_id keeps; empty when unread
  bool NoAnswer = false;              // its driver did not answer in time (Failure says how long)
};

// The notification platform, looked at when the report is made.
struct ToastFacts {
  bool Registered = false;      // HKCU\Software\Classes\AppUserModelId\Parivex exists
  std::string DisplayName;
  std::string IconUri;
  bool IconExists = false;
  ResultCode Platform;          // RoGetActivationFactory of the toast manager, now
  // The user's or the policy's setting for the program's toasts (NotificationSetting: 0 on,
  // 1 off for the program, 2 off for the user, 3 off by policy, 4 off by manifest); none when
  // it could not be read, with the reason in SettingResult.
  std::optional<int> Setting;
  ResultCode SettingResult;
  // The last toast this process tried; none when it tried none.
  struct Outcome {
    std::string Step;  // the step that failed; empty when the toast went through
    ResultCode Result;
  };
  std::optional<Outcome> Last;
};

// Windows' own switch for the Run value, in the startup apps.
enum class StartupSwitch { Absent, On, Off, NotUnderstood };

struct LaunchAtLoginFacts {
  std::optional<std::string> UserRunValue;  // the data of HKCU\…\Run\Parivex
  bool MachineRunValue = false;
  bool Task = false;
  StartupSwitch Switch = StartupSwitch::Absent;
  bool Enabled = false;  // what the "Système" tab shows
};

// A file the program keeps, read for the report.
struct FileFacts {
  std::string Path;
  bool Missing = false;
  std::string Problem;  // a read or decoding failure; empty when it was read
};

struct DiagnosticSnapshot {
  std::tm MadeAt{};  // local time
  // Made by `parivex.exe --diagnostic`, outside the running program: nothing of a running
  // copy's memory is known, only its files.
  bool FromCommandLine = false;
  bool CopyRunning = false;  // from the command line: another copy runs in this session

  std::string Version;         // "1.6.2"
  std::string Build;           // "1.6.2.0, x64, g++ 12.2.0"
  std::string ExecutablePath;

  WindowsFacts Windows;
  std::string MediaFoundationMissing;  // why Media Foundation cannot be used; empty when it can
  std::string ScanPath;                // "sse2", "avx2"
  std::string DpiAwareness;            // the process's, in words

  std::vector<MonitorFacts> Monitors;
  RectFacts VirtualScreen;

  // How many cameras Media Foundation lists (none when it is missing or failed, with why):
  // the capture path follows from it as at every start.
  std::optional<int> MfCameras;
  std::string MfCamerasWhy;
  std::vector<CameraFacts> Cameras;
  std::vector<std::string> VfwDrivers;  // Video for Windows drivers' names, index order
  bool ShareModeAsked = true;
  std::optional<CameraHealth> Health;   // none from the command line

  ToastFacts Toasts;
  LaunchAtLoginFacts LaunchAtLogin;

  FileFacts SettingsFile;
  Config Settings;  // the file's values over the defaults, as far as it could be read
  FileFacts StatsFile;
  Data Stats;
  FileFacts LogFile;
  std::vector<std::string> LogTail;  // its last lines, oldest first

  // The user's names as paths spell them (the account's, the profile folder's): hidden.
  std::vector<std::string> UserNames;
};

}  // namespace parivex
