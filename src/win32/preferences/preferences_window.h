// The preferences window: one dialog with the tabs "Filtre", "Matrice", "Calibrage",
// "Statistiques", "Système" and "À propos", where the user edits the settings, reads the
// statistics, tries the camera and tests the alert.
//
// Lifecycle: ShowMainWindow builds the window, runs it and returns when it is closed. At most
// one window exists in the process: a request while one is open brings that one to the front
// and returns at once. Everything the window needs from outside comes in PreferencesDeps, so
// that the program passes the camera, the registry and the service, and tests pass fakes.
// Threads: ShowMainWindow runs the window on the calling thread (the caller gives it a thread
// of its own, which it holds until the window closes) and initialises COM there as a
// single-threaded apartment. Any thread may call it and SetVersionText.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/camera/sources.h"
#include "core/detect/camera_list.h"
#include "core/settings/config.h"
#include "core/settings/shared_config.h"
#include "core/watch/window_source.h"

namespace parivex::win32 {

// The two addresses of the "À propos" tab's links.
inline constexpr const char* kMakerSite = "https://quentarel.fr/";
inline constexpr const char* kProductSite = "https://parivex.quentarel.fr/";

struct PreferencesDeps {
  // The cameras (index, symbolic link, name), at most `max` of them. Absent: no camera.
  std::function<std::vector<CameraInfo>(int max)> ListCameras;
  // A camera for the calibration preview on `camera`: 5 frames a second, 320 × 240. Absent:
  // no preview.
  std::function<std::unique_ptr<FrameSource>(const CameraInfo& camera)> NewPreviewCamera;
  // Launch at login as the registry has it, and its change. Absent: the box starts unticked
  // and saving leaves the registry alone.
  std::function<bool()> IsLaunchAtLoginEnabled;
  std::function<Error(bool enabled)> SetLaunchAtLogin;
  // Called on the window thread with the new settings after a successful save (the service's
  // UpdateConfig). May be absent.
  std::function<void(const Config&)> OnSaved;
  // The test button: shows the alert for this many milliseconds (the service's TestAlert).
  // May be absent.
  std::function<void(std::int64_t durationMs)> TestAlert;
  // The diagnostic report for "Copier le diagnostic", made on a thread of its own (it may take
  // seconds). Absent: the button is greyed.
  std::function<std::string()> MakeDiagnostic;
  // Told on the window thread once the dialog is on screen; for the program's log and tests.
  std::function<void(void* dialogWindow)> OnShown;
};

// Runs the preferences window on the calling thread until it is closed. `config` is read when
// the window opens and a new snapshot is published into it when the user saves.
void ShowMainWindow(SharedConfig& config, WindowSource& source, const PreferencesDeps& deps);

// Closes the open window, if any, as its title bar's close button would, and returns at once;
// the ShowMainWindow that runs it returns soon after. For the program's exit path.
void CloseMainWindow();

// The version the "À propos" tab shows ("dev" until start-up sets it).
void SetVersionText(std::string version);

}  // namespace parivex::win32
