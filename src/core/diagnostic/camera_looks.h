// The diagnostic's look at each camera, bounded in time.
//
// Listing a camera's modes opens the camera, and Windows gives that no timeout: a driver that
// hangs (a camera stuck after a sleep, a virtual camera whose program has frozen) would hold
// the report, the "Copier le diagnostic" button and `parivex.exe --diagnostic` for ever. So
// each camera is looked at on a worker thread of its own, all at once, and the report waits
// for them kCameraLookLimitMs at most: a camera that has not answered by then is reported as
// not answering (with the name read before the look), and its worker is left to end whenever
// the driver lets it. Such a worker is never joined: the report returns, and the program may
// quit, while it still waits in the driver (the process's end takes it away).
//
// Threads: LookAtCamerasWithin on any thread; each look on a worker of its own, which owns
// copies of what it uses (the look and its captures), so that nothing it touches can go away
// under it after the report has returned.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/diagnostic/diagnostic_snapshot.h"

namespace parivex {

inline constexpr std::int64_t kCameraLookLimitMs = 5'000;

// Looks at camera `index` (its modes, or why they cannot be read): may take as long as the
// camera's driver, or never return.
using CameraLook = std::function<CameraFacts(int index)>;

// The cameras named `names` (index order), each looked at by `look` on a worker of its own;
// those whose look has not returned within `limitMs` are reported as not answering.
std::vector<CameraFacts> LookAtCamerasWithin(const std::vector<std::string>& names, const CameraLook& look,
                                             std::int64_t limitMs = kCameraLookLimitMs);

}  // namespace parivex
