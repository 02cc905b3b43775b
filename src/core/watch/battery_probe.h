// BatteryProbe: the charge of the machine's battery and whether it runs on mains power.
//
// Lifecycle: made by start-up, lives until the end of the process. Threads: the service's
// battery loop calls Level every 30 seconds; it returns at once.
#pragma once

namespace parivex {

struct BatteryLevel {
  int Percent = -1;      // 0..100; -1 when unknown or when there is no battery
  bool OnMains = true;   // a machine without a battery counts as on mains
  friend bool operator==(const BatteryLevel&, const BatteryLevel&) = default;
};

class BatteryProbe {
 public:
  virtual ~BatteryProbe() = default;
  // Never fails: a probe that cannot tell reports (-1, true), which never pauses watching.
  virtual BatteryLevel Level() = 0;
};

}  // namespace parivex
