// The texts of the preferences window that are worked out from figures: the statistics tab's
// text and the calibration tab's status and detail lines. Pure functions; any thread.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "core/base/types.h"
#include "core/stats/data.h"

namespace parivex {

// "Alertes totales : %d\nTemps de surveillance : %dh %02dmin", the watch time cut to whole
// seconds, then whole hours and the whole minutes left (7,259.9 s → "2h 00min"); when there
// was an alert, "\nDernière alerte : DD/MM/YYYY HH:MM" in local time. `toLocal` turns epoch
// milliseconds into local time (the machine's own by default; tests pass their own).
std::string StatisticsText(const Data& data);
std::string StatisticsText(const Data& data,
                           const std::function<std::tm(std::int64_t epochMs)>& toLocal);

// The calibration tab's two lines for what the watch sees now.
struct CalibrationStatus {
  std::string Status;
  std::string Detail;
  friend bool operator==(const CalibrationStatus&, const CalibrationStatus&) = default;
};
// The text the status line holds until the first refresh.
inline constexpr const char* kCalibrationLoading = "Chargement\u2026";
// `running`: whether the watch is switched on; `latest`: its latest analysed frame, however old.
CalibrationStatus CalibrationStatusFor(bool running, const DetectionInput& latest);

}  // namespace parivex
