// The user's settings: one record, kept as a TOML file in the roaming application-data folder
// (%APPDATA%\Parivex\config.toml).
//
// Lifecycle: start-up loads the record once with Load. From then on the process shares it as
// published snapshots (SharedConfig): readers take the current snapshot each time they read, the
// preferences window publishes a new one and saves it. The file is never re-read while the
// program runs. No field is range-checked: each reader applies its own rule to odd values.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "core/base/error.h"

namespace parivex {

struct Config {
  std::int64_t FilterStrength = 3;           // filter_strength: overlay opacity level 1..5
  std::int64_t Sensitivity = 3;              // sensitivity: sets InattentionDelayMs on save
  std::int64_t InattentionDelayMs = 1500;    // inattention_delay_ms
  std::int64_t CaptureFps = 10;              // capture_fps: 0 or less means 10
  bool SoundOnAlert = true;                  // sound_on_alert
  bool LaunchAtLogin = false;                // launch_at_login
  std::int64_t BatteryThresholdPercent = 10; // battery_threshold_percent: 0 or less: no pause
  bool GlassesCompat = true;                 // glasses_compat: kept, not read
  bool MatrixEnabled = true;                 // matrix_enabled
  double MatrixCoefficient = 2.0;            // matrix_coefficient
  std::string MatrixColorHex = "#000000";    // matrix_color_hex
  double MatrixStripeAlpha = 0.42;           // matrix_stripe_alpha
  std::int64_t CameraDevice = 0;             // camera_device: the camera's place, when camera_id is absent
  std::string CameraId;                      // camera_id: the camera's symbolic link; "" names none
  std::string Locale = "fr";                 // locale: kept, not read
  double DPI = 0.0;                          // dpi: kept, not read
  float MinFaceSizeRatio = 0.04f;            // min_face_size_ratio (32-bit)
  bool IgnoreStillFaces = true;              // ignore_still_faces: photographs and posters do not count

  friend bool operator==(const Config&, const Config&) = default;

  // Writes the whole record to configPath(), atomically: a failure leaves the old file whole.
  Error Save() const;

  // The stripe colour: red, green, blue read from MatrixColorHex as "%02x%02x%02x" reads them
  // (what cannot be read stays 0), alpha 255. Never fails.
  std::array<std::uint8_t, 4> MatrixColorRGBA() const;
};

// Reads the settings file, or creates it with the defaults when it does not exist. The record
// is returned in every case (defaults under whatever was decoded); the error is that of the
// write or of the decoding, with the TOML reader's own text.
std::pair<Config, Error> Load();

// %APPDATA%\Parivex\config.toml; empty parts are dropped, so without APPDATA the path is
// relative to the current folder.
std::filesystem::path configPath();

}  // namespace parivex
