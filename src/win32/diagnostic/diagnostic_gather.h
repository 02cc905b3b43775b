// Gathering the diagnostic report: every fact of core/diagnostic/diagnostic_snapshot.h read
// from this machine, and the report's file.
//
// Gathering only reads: the registry, the program's three files (settings, statistics, log),
// Media Foundation's cameras (opened without a stream, mf_camera_facts.h), the monitors and
// Windows itself. It writes nothing, starts no capture and signals no running copy, so that
// `parivex.exe --diagnostic` may run beside a copy that watches. What belongs to the running
// program's memory (the capture's health, the last toast, the statistics not yet saved) comes
// through DiagnosticSources when there is a running program to ask.
//
// Threads: any thread but a window's: looking at the cameras takes up to kCameraLookLimitMs
// (core/diagnostic/camera_looks.h: each camera on a worker of its own, which a driver that
// never answers keeps for ever, unjoined). Media Foundation and COM are set up for the call
// on the calling thread, and on each worker for its look.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/camera/camera_health.h"
#include "core/diagnostic/camera_looks.h"
#include "core/diagnostic/diagnostic_snapshot.h"
#include "core/stats/stats.h"

namespace parivex::win32 {

class ToastNotifier;

struct DiagnosticSources {
  std::string Version;      // "1.6.2"
  std::string VersionFull;  // "1.6.2.0"
  // Set by `parivex.exe --diagnostic`: the report is made outside the running program.
  bool FromCommandLine = false;
  // The running program's capture, toasts and statistics; absent or null from the command
  // line (the statistics are then read from their file).
  std::function<CameraHealth()> Health;
  const ToastNotifier* Notifier = nullptr;
  const Stats* Statistics = nullptr;
  // The cameras to look at in place of Media Foundation's list (tests: a driver that never
  // answers); none: Media Foundation's, each looked at in its own session.
  struct CameraList {
    std::vector<std::string> Names;
    CameraLook Look;
  };
  std::optional<CameraList> Cameras;
};

DiagnosticSnapshot GatherDiagnostic(const DiagnosticSources& sources);

// The report's text, gathered now (core/diagnostic/diagnostic_report.h).
std::string MakeDiagnosticReport(const DiagnosticSources& sources);

// %LOCALAPPDATA%\Parivex\diagnostic.txt, where the "À propos" tab's button leaves the report.
std::filesystem::path DiagnosticFilePath();

// Writes the report to `path` in one step (base/files.h), UTF-8 with its byte-order mark so
// that every Windows editor and script reads the accents right. The folder must exist.
Error WriteDiagnosticFile(const std::filesystem::path& path, const std::string& report);

}  // namespace parivex::win32
