// When the battery pauses watching.
#pragma once

#include <cstdint>

#include "core/base/types.h"
#include "core/watch/battery_probe.h"

namespace parivex {

// EventBatteryLow only while running on the battery with a known charge below a positive
// threshold; EventBatteryOk otherwise (unknown charge, mains power, threshold 0 or less).
Event BatteryEvent(BatteryLevel level, std::int64_t thresholdPercent);

}  // namespace parivex
