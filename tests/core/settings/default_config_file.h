// The settings file a first start writes: the seventeen fields at their defaults, byte for byte.
#pragma once

namespace parivex::test {

inline constexpr char kDefaultConfigFile[] =
    "filter_strength = 3\n"
    "sensitivity = 3\n"
    "inattention_delay_ms = 1500\n"
    "capture_fps = 10\n"
    "sound_on_alert = true\n"
    "launch_at_login = false\n"
    "battery_threshold_percent = 10\n"
    "glasses_compat = true\n"
    "matrix_enabled = true\n"
    "matrix_coefficient = 2.0\n"
    "matrix_color_hex = \"#000000\"\n"
    "matrix_stripe_alpha = 0.42\n"
    "camera_device = 0\n"
    "camera_id = \"\"\n"
    "locale = \"fr\"\n"
    "dpi = 0.0\n"
    "min_face_size_ratio = 0.04\n"
    "ignore_still_faces = true\n";

}  // namespace parivex::test
