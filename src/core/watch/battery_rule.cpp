#include "core/watch/battery_rule.h"

namespace parivex {

Event BatteryEvent(BatteryLevel level, std::int64_t thresholdPercent) {
  if (level.Percent < 0 || level.OnMains || thresholdPercent <= 0 ||
      level.Percent >= thresholdPercent) {
    return EventBatteryOk;
  }
  return EventBatteryLow;
}

}  // namespace parivex
