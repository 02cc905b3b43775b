// The program: start-up, wiring and both ways of ending, for parivex.exe (the webcam) and
// parivex-replay.exe (recorded frames, for the demo and the end-to-end tests). The two differ
// only in their camera.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/version.h"
#include "core/base/channel.h"
#include "core/base/types.h"
#include "core/camera/sources.h"
#include "core/detect/camera_list.h"
#include "core/settings/capture_rate.h"
#include "core/settings/config.h"
#include "win32/shell/tray.h"

namespace parivex::app {

inline constexpr const char* kVersion = PARIVEX_VERSION;

struct Cameras {
  // The watch's camera, from the settings, putting its frames on `frames`; it calls `onLost`
  // (from its own thread) when the camera goes away during a run.
  std::function<std::unique_ptr<FrameSource>(const Config&, std::shared_ptr<Channel<Frame>> frames,
                                             std::function<void(const CameraError&)> onLost)>
      NewWatchCamera;
  // The preferences window's camera list and calibration preview camera.
  std::function<std::vector<CameraInfo>(int max)> ListCameras;
  std::function<std::unique_ptr<FrameSource>(const CameraInfo& camera)> NewPreviewCamera;
};

// What a test replaces in the program; an empty member takes the real thing.
struct ProgramSeams {
  std::function<Result<std::unique_ptr<win32::Tray>>(win32::Tray::Callbacks)> CreateTray;
};

// Runs the program on the calling (main) thread until it ends; returns the exit status: 0,
// or 1 when start-up fails (the settings, the analyzer, the tray). `quitAfterMs` above 0 (the
// replay program's --seconds) quits through the tray's own quit path once that time has
// passed, as "Quitter" would. Whatever step start-up reached, everything it made is ended
// before this returns.
int RunProgram(const Cameras& cameras, std::int64_t quitAfterMs = 0, const ProgramSeams& seams = {});

// parivex.exe --diagnostic FILE: writes the diagnostic report to FILE (to
// %LOCALAPPDATA%\Parivex\diagnostic.txt when FILE is empty) and returns the exit status: 0,
// or 1 when the file cannot be written. Starts nothing and reads a running copy's files only.
int WriteDiagnostic(const std::filesystem::path& file);

}  // namespace parivex::app
