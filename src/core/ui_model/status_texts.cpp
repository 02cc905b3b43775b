#include "core/ui_model/status_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/base/log.h"

namespace parivex {
namespace {

std::tm localTime(std::int64_t epochMs) { return LocalTime(static_cast<std::time_t>(epochMs / 1000)); }

// The watch time cut toward zero to whole seconds. A value past the 64-bit range (a hand-made
// file) is held at its end instead of being undefined.
std::int64_t wholeSeconds(double secs) {
  if (std::isnan(secs)) return 0;
  if (secs >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (secs <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(secs);
}

}  // namespace

std::string StatisticsText(const Data& data) { return StatisticsText(data, localTime); }

std::string StatisticsText(const Data& data,
                           const std::function<std::tm(std::int64_t epochMs)>& toLocal) {
  const std::int64_t secs = wholeSeconds(data.TotalWatchSecs);
  char buf[160];
  std::snprintf(buf, sizeof buf, "Alertes totales : %lld\nTemps de surveillance : %lldh %02lldmin",
                static_cast<long long>(data.TotalAlerts), static_cast<long long>(secs / 3600),
                static_cast<long long>(secs % 3600 / 60));
  std::string out = buf;
  if (data.LastAlertMs > 0) {
    const std::tm t = toLocal(data.LastAlertMs);
    std::snprintf(buf, sizeof buf, "\nDerni\u00e8re alerte : %02d/%02d/%04d %02d:%02d", t.tm_mday,
                  t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min);
    out += buf;
  }
  return out;
}

std::string IgnoredFacesText(int ignored) {
  if (ignored <= 0) return "";
  if (ignored == 1) return "1 visage immobile ignor\u00e9";
  return std::to_string(ignored) + " visages immobiles ignor\u00e9s";
}

const char* CameraWaitReason(CameraProblem problem) {
  switch (problem) {
    case CameraProblem::InUse: return "utilis\u00e9e par une autre application";
    case CameraProblem::Blocked: return "acc\u00e8s bloqu\u00e9 par Windows";
    case CameraProblem::Stalled: return "elle n'envoie aucune image";
    case CameraProblem::Masked: return "image noire (objectif couvert ?)";
    case CameraProblem::Missing: break;
  }
  return "aucune cam\u00e9ra trouv\u00e9e";
}

CalibrationStatus CalibrationStatusFor(bool running, std::optional<CameraProblem> waitingFor,
                                       const DetectionInput& latest) {
  if (!running) {
    return {"\u26a0  Filtre inactif \u2014 activez la surveillance d'abord", ""};
  }
  if (waitingFor) {
    return {std::string("\u26a0  En attente de la cam\u00e9ra : ") + CameraWaitReason(*waitingFor),
            "Le filtre reprendra d\u00e8s que la cam\u00e9ra enverra une image."};
  }
  // The faces the filter counts: a photograph it ignores is no face to calibrate on.
  const int ignored = std::clamp(latest.Ignored, 0, std::max(latest.FaceCount, 0));
  const int counted = latest.FaceCount - ignored;
  CalibrationStatus out;
  if (counted == 1) {
    // One digit after the point whatever the C locale says: to_chars never reads it.
    char digits[64];
    const auto res = std::to_chars(digits, digits + sizeof digits, latest.MaxScore,
                                   std::chars_format::fixed, 1);
    out = {"\u2713  Votre visage est d\u00e9tect\u00e9", "Confiance : " + std::string(digits, res.ptr)};
  } else if (counted == 0) {
    out = {"\u25cb  Aucun visage d\u00e9tect\u00e9 \u2014 approchez-vous ou am\u00e9liorez l'\u00e9clairage", ""};
  } else {
    out = {"\u26a0  " + std::to_string(counted) + " visages d\u00e9tect\u00e9s",
           "Plusieurs personnes visibles \u2014 test en conditions r\u00e9elles"};
  }
  const std::string named = IgnoredFacesText(ignored);
  if (!named.empty()) out.Detail = out.Detail.empty() ? named : out.Detail + " \u2014 " + named;
  return out;
}

const char* DiagnosticOutcomeText(bool copied, bool saved) {
  if (copied) return kDiagnosticCopied;
  return saved ? kDiagnosticOnlyInFile : kDiagnosticFailed;
}

}  // namespace parivex
