#include "core/ui_model/preferences_model.h"

#include <algorithm>
#include <optional>

#include "core/detect/camera_identity.h"

namespace parivex {

std::int64_t DelayForSensitivity(std::int64_t sensitivity) {
  switch (sensitivity) {
    case 1: return 3000;
    case 2: return 2000;
    case 4: return 800;
    case 5: return 400;
    default: return 1500;
  }
}

int FaceSizeSliderPosition(float ratio) {
  // In 32-bit arithmetic, as the ratio is stored: 0.04f × 100 is 4 there, where the same
  // product in 64 bits (3.99999991…) would be cut to 3 and a saved position would creep down
  // at every save.
  const float percent = ratio * 100.0f;
  if (!(percent >= static_cast<float>(kFaceSizeSliderMin))) return kFaceSizeSliderMin;  // NaN too
  if (percent >= static_cast<float>(kFaceSizeSliderMax)) return kFaceSizeSliderMax;
  return static_cast<int>(percent);
}

float FaceSizeRatio(int position) { return static_cast<float>(position) / 100.0f; }

CameraChoices CameraChoicesFor(const std::vector<CameraInfo>& cameras, std::int64_t configuredDevice,
                               std::string_view configuredId) {
  CameraChoices out;
  if (cameras.empty()) {
    out.Texts.push_back("Aucune cam\u00e9ra d\u00e9tect\u00e9e");
    return out;
  }
  std::optional<int> byId, byIndex;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const CameraInfo& camera = cameras[i];
    std::string text = "Cam\u00e9ra " + std::to_string(camera.Index);
    if (!camera.Name.empty()) text += " \u2014 " + camera.Name;
    out.Texts.push_back(std::move(text));
    if (!byId && SameCamera(camera.Id, configuredId)) byId = static_cast<int>(i);
    if (camera.Index == configuredDevice) byIndex = static_cast<int>(i);
  }
  if (byId) {
    out.Selected = *byId;
    out.ConfiguredShown = true;
  } else if (byIndex) {
    out.Selected = *byIndex;
    out.ConfiguredShown = configuredId.empty();
  }
  return out;
}

Config ConfigFromControls(Config current, const PreferencesControls& controls,
                          const std::vector<CameraInfo>& cameras) {
  current.FilterStrength = controls.FilterStrength;
  current.Sensitivity = controls.Sensitivity;
  current.InattentionDelayMs = DelayForSensitivity(controls.Sensitivity);
  current.MatrixEnabled = controls.MatrixEnabled;
  current.SoundOnAlert = controls.SoundOnAlert;
  current.IgnoreStillFaces = controls.IgnoreStillFaces;
  current.LaunchAtLogin = controls.LaunchAtLogin;
  current.MinFaceSizeRatio = FaceSizeRatio(controls.FaceSizePosition);
  // The selection is read as a signed 32-bit number, as a drop-down reports it.
  const auto selection = static_cast<std::int32_t>(controls.CameraSelection);
  if (cameras.empty() || selection < 0 || static_cast<std::size_t>(selection) >= cameras.size()) return current;
  const CameraChoices shown = CameraChoicesFor(cameras, current.CameraDevice, current.CameraId);
  if (!current.CameraId.empty() && !shown.ConfiguredShown && selection == shown.Selected) return current;
  const CameraInfo& chosen = cameras[static_cast<std::size_t>(selection)];
  current.CameraDevice = chosen.Index;
  current.CameraId = chosen.Id;
  return current;
}

}  // namespace parivex
