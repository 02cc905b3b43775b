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

TEST(PreferencesModel, CameraChoices) {
  struct Case {
    std::vector<int> cameras;
    std::int64_t configured;
    std::vector<std::string> texts;
    int selected;
  };
  const Case cases[] = {
      {{}, 0, {"Aucune cam\u00e9ra d\u00e9tect\u00e9e"}, 0},
      {{0, 1}, 1, {"Cam\u00e9ra 0", "Cam\u00e9ra 1"}, 1},
      {{0, 2}, 7, {"Cam\u00e9ra 0", "Cam\u00e9ra 2"}, 0},  // not there: the first
      {{3, 3}, 3, {"Cam\u00e9ra 3", "Cam\u00e9ra 3"}, 1},  // the last that matches
  };
  for (const Case& c : cases) {
    const CameraChoices choices = CameraChoicesFor(c.cameras, c.configured);
    EXPECT_EQ(choices.Texts, c.texts);
    EXPECT_EQ(choices.Selected, c.selected);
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
  EXPECT_EQ(ConfigFromControls(before, controls, {0, 4}), want);
}

TEST(PreferencesModel, CameraDeviceKeptUnlessTheSelectionNamesACamera) {
  const struct {
    std::vector<int> cameras;
    std::int64_t selection;
    std::int64_t want;
  } cases[] = {
      {{0, 1}, 0, 0},  {{0, 1}, 1, 1},  {{}, 0, 7},        {{0, 1}, -1, 7},
      {{0, 1}, 2, 7},  {{5}, 0, 5},
      {{0, 1}, (std::int64_t{1} << 32) + 1, 1},  // read as a 32-bit number, as a combo reports it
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

TEST(PreferencesModel, ConfiguredCameraMissingSavesTheFirstShown) {
  Config config;
  config.CameraDevice = 9;
  const std::vector<int> cameras = {1, 2};
  PreferencesControls controls;
  controls.CameraSelection = CameraChoicesFor(cameras, config.CameraDevice).Selected;
  EXPECT_EQ(ConfigFromControls(config, controls, cameras).CameraDevice, 1);
}

}  // namespace
}  // namespace parivex
