// The texts of the preferences window that are worked out from figures: the statistics tab's
// text and the calibration tab's status and detail lines. Pure functions; any thread.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "core/base/types.h"
#include "core/camera/camera_error.h"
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
// `running`: whether the watch is switched on; `waitingFor`: why it waits for its camera, none
// when it does not (the wait comes first: a detection kept from before it is not what the
// camera sees now); `latest`: its latest analysed frame, however old. The status counts the
// faces the watch counts; the faces it ignores where they stand (a photograph, an acknowledged
// onlooker) are named at the end of the detail line.
CalibrationStatus CalibrationStatusFor(bool running, std::optional<CameraProblem> waitingFor,
                                       const DetectionInput& latest);
// "1 visage immobile ignoré", "2 visages immobiles ignorés", …; empty for none.
std::string IgnoredFacesText(int ignored);

// Why the filter waits for its camera, in a few words that follow "En attente de la caméra : ".
const char* CameraWaitReason(CameraProblem problem);

// The "À propos" tab's line under "Copier le diagnostic": while the report is made, then what
// became of it. A report that reached the clipboard is "copied" whether or not its file could
// be written (that failure is logged); one that reached only the file says where it is, with
// a folder the user can paste into the Explorer's address bar as it stands.
inline constexpr const char* kDiagnosticGathering = "Pr\u00e9paration du diagnostic\u2026";
inline constexpr const char* kDiagnosticCopied = "Diagnostic copi\u00e9 dans le presse-papiers.";
inline constexpr const char* kDiagnosticOnlyInFile =
    "Presse-papiers indisponible : diagnostic.txt est dans %LOCALAPPDATA%\\Parivex.";
inline constexpr const char* kDiagnosticFailed =
    "Le diagnostic n'a pu \u00eatre ni copi\u00e9 ni enregistr\u00e9 (voir le journal).";
const char* DiagnosticOutcomeText(bool copied, bool saved);

}  // namespace parivex
