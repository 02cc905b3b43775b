#include "core/watch/battery_rule.h"

#include <gtest/gtest.h>

namespace parivex {
namespace {

TEST(BatteryEvent, PausesOnlyOnALowKnownBatteryWithAPositiveThreshold) {
  struct Case {
    int percent;
    bool onMains;
    std::int64_t threshold;
    Event want;
  };
  const Case cases[] = {
      {-1, false, 10, EventBatteryOk},   // unknown charge or no battery
      {5, true, 10, EventBatteryOk},     // on mains
      {5, false, 10, EventBatteryLow},
      {10, false, 10, EventBatteryOk},   // at the threshold is enough
      {9, false, 10, EventBatteryLow},
      {0, false, 10, EventBatteryLow},
      {5, false, 0, EventBatteryOk},     // threshold 0: never pauses
      {0, false, 0, EventBatteryOk},
      {5, false, -3, EventBatteryOk},
      {99, false, 100, EventBatteryLow},
      {100, false, 100, EventBatteryOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatteryEvent({c.percent, c.onMains}, c.threshold), c.want)
        << c.percent << "% onMains=" << c.onMains << " threshold=" << c.threshold;
  }
}

}  // namespace
}  // namespace parivex
