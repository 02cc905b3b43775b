// Data: the figures the statistics file keeps, in the order the file lists them.
#pragma once

#include <cstdint>

namespace parivex {

struct Data {
  std::int64_t TotalAlerts = 0;     // total_alerts: alerts raised since statistics began
  double TotalWatchSecs = 0.0;      // total_watch_time_s: watch time, fractions included
  std::int64_t LastAlertMs = 0;     // last_alert_ms: wall-clock ms of the last alert, 0: none
  std::int64_t StartedAtMs = 0;     // started_at_ms: wall-clock ms when statistics began
  friend bool operator==(const Data&, const Data&) = default;
};

}  // namespace parivex
