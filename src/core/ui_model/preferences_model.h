// What the preferences window shows and saves, as numbers and texts: the window itself (the
// Windows layer) only puts these into its controls and reads its controls back through them.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/detect/camera_list.h"
#include "core/settings/config.h"

namespace parivex {

// The face-size slider's range: 2 to 20 (per cent of the frame's smaller side).
inline constexpr int kFaceSizeSliderMin = 2;
inline constexpr int kFaceSizeSliderMax = 20;

// The delay before an alert that a sensitivity level stands for: 1 → 3000 ms, 2 → 2000,
// 4 → 800, 5 → 400, anything else (3 is the default) → 1500.
std::int64_t DelayForSensitivity(std::int64_t sensitivity);

// The face-size slider's position for a ratio: 100 × ratio cut toward zero (0.045 → 4), held
// to the slider's range as the slider itself would hold it.
int FaceSizeSliderPosition(float ratio);
// The ratio a slider position saves: position / 100 as a 32-bit float (4 → 0.04). Every
// position survives the round trip through FaceSizeSliderPosition.
float FaceSizeRatio(int position);

// The camera drop-down: one text per camera, "Caméra %d — <name>" (its index, an em dash and
// the name Windows gives it; "Caméra %d" alone when it has none), and the position shown
// selected: the camera kept by its link (camera_id) wherever it now sits, else the last whose
// index is camera_device, else the first. With no camera, the single text "Aucune caméra
// détectée", selected. `ConfiguredShown` says whether the selection is the configured camera
// (by its link, or by its index when no link is kept) rather than a stand-in for it.
struct CameraChoices {
  std::vector<std::string> Texts;
  int Selected = 0;
  bool ConfiguredShown = false;
};
CameraChoices CameraChoicesFor(const std::vector<CameraInfo>& cameras, std::int64_t configuredDevice,
                               std::string_view configuredId = {});

// The state of the controls when "Enregistrer" is pressed, each read from its control.
struct PreferencesControls {
  int FilterStrength = 3;      // slider 1..5
  int Sensitivity = 3;         // slider 1..5
  bool SoundOnAlert = true;
  bool IgnoreStillFaces = true;  // "Ignorer les visages immobiles (photos, affiches)"
  bool MatrixEnabled = true;
  bool LaunchAtLogin = false;  // the "Système" box
  int FaceSizePosition = 4;    // slider 2..20
  std::int64_t CameraSelection = 0;  // the drop-down's selected position (-1: none)
};

// `current` with the controls copied in: strength, sensitivity and the delay it stands for,
// the four boxes, the face size, and the camera at the selected position, its index and its
// link, when the list is not empty and the position lies in it. The camera keys are kept as
// they are when the camera kept by its link is not in the list (unplugged) and the user left
// the stand-in shown for it selected: saving other settings must not replace the user's camera
// by whichever one happened to be plugged in. No other field changes.
Config ConfigFromControls(Config current, const PreferencesControls& controls,
                          const std::vector<CameraInfo>& cameras);

}  // namespace parivex
