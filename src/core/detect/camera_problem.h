// What the user is told of a camera failure, from the code Windows gives.
//
// Media Foundation and the system report a camera that cannot be had with a handful of
// codes: the device gone (unplugged, invalidated across a sleep), the device taken by another
// program (preempted, a sharing violation, a hardware encoder that will not start streaming
// while another program streams), or access refused by the privacy settings. Pure numbers,
// so that the mapping is tested without Windows.
//
// Pure; any thread.
#pragma once

#include <cstdint>

#include "core/camera/camera_error.h"

namespace parivex {

// The code's reason; Missing for every code that names no other.
CameraProblem CameraProblemOf(std::uint32_t hresult);

}  // namespace parivex
