#include "core/ui_model/preferences_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace parivex {
namespace {

TEST(PreferencesModel, SensitivityStandsForADelay) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {1, 3000}, {2, 2000}, {3, 1500}, {4, 800}, {5, 400}, {0, 1500}, {6, 1500}, {-1, 1500}};
  for (const auto& [sensitivity, delay] : cases) {
    EXPECT_EQ(DelayForSensitivity(sensitivity), delay) << sensitivity;
  }
}

TEST(PreferencesModel, FaceSizeSliderPositions) {
  const std::pair<float, int> cases[] = {
      {0.04f, 4},  {0.045f, 4}, {0.02f, 2},  {0.2f, 20}, {0.199f, 19},
      // Outside the slider's range the slider holds its end.
      {0.0f, 2},   {0.01f, 2},  {-1.0f, 2},  {0.5f, 20}, {std::numeric_limits<float>::infinity(), 20},
      {std::nanf(""), 2},
  };
  for (const auto& [ratio, position] : cases) {
    EXPECT_EQ(FaceSizeSliderPosition(ratio), position) << ratio;
  }
  EXPECT_EQ(FaceSizeRatio(4), 0.04f);
}

TEST(PreferencesModel, EveryFaceSizePositionSurvivesSavingAndReopening) {
  for (int position = kFaceSizeSliderMin; position <= kFaceSizeSliderMax; ++position) {
    EXPECT_EQ(FaceSizeSliderPosition(FaceSizeRatio(position)), position);
  }
}

// Cameras as Media Foundation lists them: index, link, name.
const CameraInfo kBuiltIn{0, R"(\\?\usb#vid_04f2&pid_b6d0&mi_00#6&2f5b&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
                          "Integrated Camera"};
const CameraInfo kDock{1, R"(\\?\usb#vid_046d&pid_085b&mi_00#7&1a2b&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
                       "Logitech BRIO"};
const CameraInfo kVirtual{2, R"(\\?\swd#vcam#{6ac1fbf7}#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)", ""};

CameraInfo at(CameraInfo camera, int index) {
  camera.Index = index;
  return camera;
}

TEST(PreferencesModel, CameraChoices) {
  struct Case {
    const char* name;
    std::vector<CameraInfo> cameras;
    std::int64_t device;
    std::string id;
    std::vector<std::string> texts;
    int selected;
    bool configuredShown;
  };
  const Case cases[] = {
      {"no camera", {}, 0, "", {"Aucune cam\u00e9ra d\u00e9tect\u00e9e"}, 0, false},
      {"by index, no link kept", {kBuiltIn, kDock}, 1, "",
       {"Cam\u00e9ra 0 \u2014 Integrated Camera", "Cam\u00e9ra 1 \u2014 Logitech BRIO"}, 1, true},
      {"index not there: the first", {{0, "", ""}, {2, "", ""}}, 7, "", {"Cam\u00e9ra 0", "Cam\u00e9ra 2"}, 0, false},
      {"the last that matches", {{3, "", ""}, {3, "", ""}}, 3, "", {"Cam\u00e9ra 3", "Cam\u00e9ra 3"}, 1, true},
      {"by link, moved in the list", {at(kVirtual, 0), at(kBuiltIn, 1), at(kDock, 2)}, 0, kDock.Id,
       {"Cam\u00e9ra 0", "Cam\u00e9ra 1 \u2014 Integrated Camera", "Cam\u00e9ra 2 \u2014 Logitech BRIO"}, 2, true},
      {"linked camera unplugged: its index stands in", {kBuiltIn, at(kVirtual, 1)}, 1, kDock.Id,
       {"Cam\u00e9ra 0 \u2014 Integrated Camera", "Cam\u00e9ra 1"}, 1, false},
  };
  for (const Case& c : cases) {
    const CameraChoices choices = CameraChoicesFor(c.cameras, c.device, c.id);
    EXPECT_EQ(choices.Texts, c.texts) << c.name;
    EXPECT_EQ(choices.Selected, c.selected) << c.name;
    EXPECT_EQ(choices.ConfiguredShown, c.configuredShown) << c.name;
  }
}

TEST(PreferencesModel, ControlsCopyIntoTheirFieldsOnly) {
  Config before;
  before.CaptureFps = 25;
  before.BatteryThresholdPercent = 30;
  before.MatrixCoefficient = 3.5;
  before.MatrixColorHex = "#102030";
  before.CameraDevice = 2;
  before.DPI = 1.5;

  PreferencesControls controls;
  controls.FilterStrength = 5;
  controls.Sensitivity = 1;
  controls.SoundOnAlert = false;
  controls.IgnoreStillFaces = false;
  controls.MatrixEnabled = false;
  controls.LaunchAtLogin = true;
  controls.FaceSizePosition = 12;
  controls.CameraSelection = 1;

  Config want = before;
  want.FilterStrength = 5;
  want.Sensitivity = 1;
  want.InattentionDelayMs = 3000;
  want.SoundOnAlert = false;
  want.IgnoreStillFaces = false;
  want.MatrixEnabled = false;
  want.LaunchAtLogin = true;
  want.MinFaceSizeRatio = 0.12f;
  want.CameraDevice = 4;
  want.CameraId = kDock.Id;
  EXPECT_EQ(ConfigFromControls(before, controls, {kBuiltIn, at(kDock, 4)}), want);
}

TEST(PreferencesModel, CameraDeviceKeptUnlessTheSelectionNamesACamera) {
  const CameraInfo five{5, "", ""};
  const struct {
    std::vector<CameraInfo> cameras;
    std::int64_t selection;
    std::int64_t want;
  } cases[] = {
      {{kBuiltIn, kDock}, 0, 0},  {{kBuiltIn, kDock}, 1, 1},  {{}, 0, 7},        {{kBuiltIn, kDock}, -1, 7},
      {{kBuiltIn, kDock}, 2, 7},  {{five}, 0, 5},
      {{kBuiltIn, kDock}, (std::int64_t{1} << 32) + 1, 1},  // read as a 32-bit number, as a combo reports it
  };
  for (const auto& c : cases) {
    Config config;
    config.CameraDevice = 7;
    PreferencesControls controls;
    controls.CameraSelection = c.selection;
    EXPECT_EQ(ConfigFromControls(config, controls, c.cameras).CameraDevice, c.want)
        << c.selection;
  }
}

// A settings file from before links were kept: the camera shown at its index is saved with its
// link, which from then on names it wherever it sits.
TEST(PreferencesModel, SavingWritesTheCamerasIndexAndLink) {
  Config config;
  config.CameraDevice = 1;
  const std::vector<CameraInfo> cameras = {kBuiltIn, kDock};
  PreferencesControls controls;
  controls.CameraSelection = CameraChoicesFor(cameras, config.CameraDevice, config.CameraId).Selected;
  const Config saved = ConfigFromControls(config, controls, cameras);
  EXPECT_EQ(saved.CameraDevice, 1);
  EXPECT_EQ(saved.CameraId, kDock.Id);
  // A camera with no link (Video for Windows lists none) saves an empty one.
  controls.CameraSelection = 0;
  EXPECT_EQ(ConfigFromControls(Config{}, controls, {{0, "", ""}}).CameraId, "");
}

// The user's camera unplugged while the preferences are saved for another reason: the stand-in
// shown does not replace it; picking a camera does.
TEST(PreferencesModel, AnUnpluggedCameraIsKeptUnlessAnotherIsPicked) {
  Config config;
  config.CameraDevice = 9;
  config.CameraId = kDock.Id;
  const std::vector<CameraInfo> cameras = {kBuiltIn, at(kVirtual, 1)};
  PreferencesControls controls;
  controls.CameraSelection = CameraChoicesFor(cameras, config.CameraDevice, config.CameraId).Selected;
  EXPECT_EQ(controls.CameraSelection, 0);
  Config saved = ConfigFromControls(config, controls, cameras);
  EXPECT_EQ(saved.CameraDevice, 9);
  EXPECT_EQ(saved.CameraId, kDock.Id);
  controls.CameraSelection = 1;
  saved = ConfigFromControls(config, controls, cameras);
  EXPECT_EQ(saved.CameraDevice, 1);
  EXPECT_EQ(saved.CameraId, kVirtual.Id);
}

TEST(PreferencesModel, ConfiguredCameraMissingSavesTheFirstShown) {
  Config config;
  config.CameraDevice = 9;
  const std::vector<CameraInfo> cameras = {{1, "", ""}, {2, "", ""}};
  PreferencesControls controls;
  controls.CameraSelection = CameraChoicesFor(cameras, config.CameraDevice).Selected;
  EXPECT_EQ(ConfigFromControls(config, controls, cameras).CameraDevice, 1);
}

}  // namespace
}  // namespace parivex
