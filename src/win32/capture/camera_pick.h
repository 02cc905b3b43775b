// The camera a capture opens among those its interface lists, by identity
// (core/detect/camera_identity.h), each fallback logged once: the camera keeper starts the
// capture again after every outage, and the same "absent" line at every attempt would bury the
// log.
//
// Threads: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parivex::win32 {

// The place in `links` of the camera the settings name; none when the list is empty. A pick
// that falls back is logged, unless the same line was the last one logged this way in the
// process.
std::optional<std::size_t> PickCameraLogged(const std::vector<std::string>& links, std::string_view cameraId,
                                            std::int64_t cameraDevice);

}  // namespace parivex::win32
