#include "core/ui_model/status_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <limits>
#include <vector>

namespace parivex {
namespace {

std::tm at(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

TEST(StatisticsText, HoursAndMinutesCutTowardZero) {
  const struct {
    Data data;
    const char* want;
  } cases[] = {
      {{0, 0, 0, 0}, "Alertes totales : 0\nTemps de surveillance : 0h 00min"},
      {{3, 7259.9, 0, 0}, "Alertes totales : 3\nTemps de surveillance : 2h 00min"},
      {{1, 3599.99, 0, 0}, "Alertes totales : 1\nTemps de surveillance : 0h 59min"},
      {{12, 100 * 3600.0 + 5 * 60, 0, 0}, "Alertes totales : 12\nTemps de surveillance : 100h 05min"},
      // A hand-made file: the text stays a text.
      {{0, 1e300, 0, 0}, "Alertes totales : 0\nTemps de surveillance : 2562047788015215h 30min"},
      {{0, std::numeric_limits<double>::quiet_NaN(), -5, 0},
       "Alertes totales : 0\nTemps de surveillance : 0h 00min"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatisticsText(c.data, [](std::int64_t) { return std::tm{}; }), c.want);
  }
}

TEST(StatisticsText, LastAlertInLocalTime) {
  std::vector<std::int64_t> asked;
  const auto toLocal = [&](std::int64_t ms) {
    asked.push_back(ms);
    return at(2026, 3, 7, 9, 5);
  };
  EXPECT_EQ(StatisticsText({2, 60, 1'772'870'700'000, 0}, toLocal),
            "Alertes totales : 2\nTemps de surveillance : 0h 01min\n"
            "Derni\u00e8re alerte : 07/03/2026 09:05");
  EXPECT_EQ(asked, std::vector<std::int64_t>{1'772'870'700'000});
}

TEST(StatisticsText, MachineLocalTimeIsUsedByDefault) {
  // Whatever the machine's zone, the line has the shape DD/MM/YYYY HH:MM.
  const std::string text = StatisticsText({1, 0, 1'700'000'000'000, 0});
  const std::string prefix = "\nDerni\u00e8re alerte : ";
  const auto pos = text.find(prefix);
  ASSERT_NE(pos, std::string::npos) << text;
  const std::string when = text.substr(pos + prefix.size());
  ASSERT_EQ(when.size(), 16u) << when;
  EXPECT_EQ(when.substr(6, 4), "2023");
}

TEST(DiagnosticOutcome, TheClipboardFirstThenTheFile) {
  EXPECT_STREQ(DiagnosticOutcomeText(true, true), "Diagnostic copi\u00e9 dans le presse-papiers.");
  EXPECT_STREQ(DiagnosticOutcomeText(true, false), "Diagnostic copi\u00e9 dans le presse-papiers.");
  EXPECT_STREQ(DiagnosticOutcomeText(false, true),
               "Presse-papiers indisponible : diagnostic.txt est dans %LOCALAPPDATA%\\Parivex.");
  EXPECT_STREQ(DiagnosticOutcomeText(false, false),
               "Le diagnostic n'a pu \u00eatre ni copi\u00e9 ni enregistr\u00e9 (voir le journal).");
}

TEST(CalibrationStatus, TheFacesIgnoredAreNamedInTheirNumber) {
  EXPECT_EQ(IgnoredFacesText(0), "");
  EXPECT_EQ(IgnoredFacesText(-3), "");
  EXPECT_EQ(IgnoredFacesText(1), "1 visage immobile ignor\u00e9");
  EXPECT_EQ(IgnoredFacesText(2), "2 visages immobiles ignor\u00e9s");
  EXPECT_EQ(IgnoredFacesText(12), "12 visages immobiles ignor\u00e9s");
}

TEST(CalibrationStatus, TextsForWhatTheWatchSees) {
  const auto input = [](int faces, float score, int ignored = 0) {
    DetectionInput in;
    in.FaceCount = faces;
    in.MaxScore = score;
    in.Ignored = ignored;
    return in;
  };
  const std::string waitDetail = "Le filtre reprendra d\u00e8s que la cam\u00e9ra enverra une image.";
  const struct {
    bool running;
    DetectionInput latest;
    CalibrationStatus want;
    std::optional<CameraProblem> waitingFor = std::nullopt;
  } cases[] = {
      {false, input(1, 9), {"\u26a0  Filtre inactif \u2014 activez la surveillance d'abord", ""}},
      {false, input(1, 9), {"\u26a0  Filtre inactif \u2014 activez la surveillance d'abord", ""}, CameraProblem::Missing},
      // While the camera is awaited, the wait and its reason, never a face kept from before.
      {true, input(1, 12.34f), {"\u26a0  En attente de la cam\u00e9ra : aucune cam\u00e9ra trouv\u00e9e", waitDetail},
       CameraProblem::Missing},
      {true, input(2, 30),
       {"\u26a0  En attente de la cam\u00e9ra : image noire (objectif couvert ?)", waitDetail},
       CameraProblem::Masked},
      {true, input(0, 0), {"\u26a0  En attente de la cam\u00e9ra : utilis\u00e9e par une autre application", waitDetail},
       CameraProblem::InUse},
      {true, input(0, 0),
       {"\u26a0  En attente de la cam\u00e9ra : acc\u00e8s bloqu\u00e9 par Windows", waitDetail},
       CameraProblem::Blocked},
      {true, input(0, 0), {"\u26a0  En attente de la cam\u00e9ra : elle n'envoie aucune image", waitDetail},
       CameraProblem::Stalled},
      {true, input(1, 12.34f), {"\u2713  Votre visage est d\u00e9tect\u00e9", "Confiance : 12.3"}},
      {true, input(1, 0.25f), {"\u2713  Votre visage est d\u00e9tect\u00e9", "Confiance : 0.2"}},
      {true, input(0, 0),
       {"\u25cb  Aucun visage d\u00e9tect\u00e9 \u2014 approchez-vous ou am\u00e9liorez l'\u00e9clairage", ""}},
      {true, input(2, 30),
       {"\u26a0  2 visages d\u00e9tect\u00e9s",
        "Plusieurs personnes visibles \u2014 test en conditions r\u00e9elles"}},
      {true, input(-1, 0),
       {"\u26a0  -1 visages d\u00e9tect\u00e9s",
        "Plusieurs personnes visibles \u2014 test en conditions r\u00e9elles"}},
      // The faces ignored where they stand are not counted, and named at the end of the detail.
      {true, input(2, 30, 1),
       {"\u2713  Votre visage est d\u00e9tect\u00e9", "Confiance : 30.0 \u2014 1 visage immobile ignor\u00e9"}},
      {true, input(1, 8, 1),
       {"\u25cb  Aucun visage d\u00e9tect\u00e9 \u2014 approchez-vous ou am\u00e9liorez l'\u00e9clairage",
        "1 visage immobile ignor\u00e9"}},
      {true, input(4, 30, 2),
       {"\u26a0  2 visages d\u00e9tect\u00e9s",
        "Plusieurs personnes visibles \u2014 test en conditions r\u00e9elles \u2014 2 visages immobiles ignor\u00e9s"}},
      {true, input(1, 8, 5),
       {"\u25cb  Aucun visage d\u00e9tect\u00e9 \u2014 approchez-vous ou am\u00e9liorez l'\u00e9clairage",
        "1 visage immobile ignor\u00e9"}},
      {false, input(2, 30, 1), {"\u26a0  Filtre inactif \u2014 activez la surveillance d'abord", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalibrationStatusFor(c.running, c.waitingFor, c.latest), c.want)
        << c.running << " " << c.latest.FaceCount;
  }
}

}  // namespace
}  // namespace parivex
