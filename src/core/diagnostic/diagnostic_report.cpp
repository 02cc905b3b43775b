#include "core/diagnostic/diagnostic_report.h"

#include <cstdio>
#include <sstream>

#include "core/base/log.h"
#include "core/detect/capture_path.h"
#include "core/diagnostic/user_names.h"
#include "core/settings/capture_rate.h"
#include "core/settings/config_codec.h"
#include "core/ui_model/status_texts.h"

namespace parivex {
namespace {

std::tm machineLocal(std::int64_t epochMs) { return LocalTime(static_cast<std::time_t>(epochMs / 1000)); }

std::string dateTime(const std::tm& t, bool seconds) {
  char buf[64];
  if (seconds) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec);
  } else {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                  t.tm_min);
  }
  return buf;
}

std::string yesNo(bool yes) { return yes ? "oui" : "non"; }

std::string at(int x, int y) {
  // Appended rather than "(" + …: GCC 12 warns (-Wrestrict) about its own inlined insert.
  std::string text = "(";
  text += std::to_string(x);
  text += ", ";
  text += std::to_string(y);
  text += ")";
  return text;
}
std::string size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// "30 i/s", "29,97 i/s" (a French decimal comma), "cadence non donnée".
std::string rate(std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0 || numerator == 0) return "cadence non donnée";
  if (numerator % denominator == 0) return std::to_string(numerator / denominator) + " i/s";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(numerator) / denominator);
  std::string text = buf;
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text + " i/s";
}

std::string fileReading(const FileFacts& file, const char* missing) {
  if (file.Missing) return missing;
  if (!file.Problem.empty()) return "échec : " + file.Problem;
  return "réussie";
}

std::string problemText(CameraProblem problem) {
  switch (problem) {
    case CameraProblem::InUse: return "en cours d'utilisation par un autre programme";
    case CameraProblem::Blocked: return "accès bloqué par les paramètres de confidentialité de Windows";
    case CameraProblem::Stalled: return "n'envoie aucune image";
    case CameraProblem::Masked: return "image noire";
    case CameraProblem::Missing: break;
  }
  return "ne s'ouvre pas";
}

std::string notificationSetting(const ToastFacts& toasts) {
  if (!toasts.Setting) return "non lues : " + ResultCodeText(toasts.SettingResult);
  switch (*toasts.Setting) {
    case 0: return "activées";
    case 1: return "désactivées pour Parivex";
    case 2: return "désactivées pour l'utilisateur";
    case 3: return "désactivées par une stratégie de groupe";
    case 4: return "désactivées par le manifeste";
    default: return "réglage inconnu (" + std::to_string(*toasts.Setting) + ")";
  }
}

std::string startupSwitch(StartupSwitch s) {
  switch (s) {
    case StartupSwitch::On: return "activé";
    case StartupSwitch::Off: return "désactivé";
    case StartupSwitch::NotUnderstood: return "valeur non comprise (la valeur Run décide)";
    case StartupSwitch::Absent: break;
  }
  return "absent (la valeur Run décide)";
}

class Report {
 public:
  Report(const DiagnosticSnapshot& s, const std::function<std::tm(std::int64_t)>& toLocal)
      : s_(s), toLocal_(toLocal) {}

  std::vector<std::string> Lines() {
    heading();
    program();
    windows();
    monitors();
    camera();
    notifications();
    launchAtLogin();
    settings();
    statistics();
    log();
    for (std::string& line : lines_) line = HideUserNames(line, s_.UserNames);
    return std::move(lines_);
  }

 private:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  void section(const char* title) {
    add("");
    add(std::string("== ") + title + " ==");
  }

  void heading() {
    add(kDiagnosticTitle);
    add("Établi le : " + dateTime(s_.MadeAt, true));
    if (!s_.FromCommandLine) {
      add("Établi par : le bouton « Copier le diagnostic » du programme en marche");
    } else {
      add(std::string("Établi par : parivex.exe --diagnostic, ") +
          (s_.CopyRunning ? "une copie de Parivex en marche" : "aucune copie de Parivex en marche"));
    }
  }

  void program() {
    section("Programme");
    add("Version : Parivex " + s_.Version);
    add("Construction : " + s_.Build);
    add("Exécutable : " + s_.ExecutablePath);
  }

  void windows() {
    const WindowsFacts& w = s_.Windows;
    section("Windows");
    if (w.Major == 0) {
      add("Windows : version inconnue");
    } else {
      std::string number = std::to_string(w.Major) + "." + std::to_string(w.Minor) + "." + std::to_string(w.Build);
      if (w.Revision != 0) number += "." + std::to_string(w.Revision);
      add("Windows : " + WindowsName(w.Major, w.Minor, w.Build) + " (" + number + ")");
    }
    add("Édition : " + (w.Edition.empty() ? std::string("inconnue") : w.Edition));
    add("Version de Windows : " + (w.DisplayVersion.empty() ? std::string("non donnée") : w.DisplayVersion));
    if (!w.Wine.empty()) add("Wine : " + w.Wine);
    add("Media Foundation : " +
        (s_.MediaFoundationMissing.empty() ? std::string("présent") : "absent (" + s_.MediaFoundationMissing + ")"));
    add("Chemin d'analyse du processeur : " + s_.ScanPath);
    add("Prise en compte du DPI : " + s_.DpiAwareness);
  }

  void monitors() {
    section("Écrans");
    if (s_.Monitors.empty()) add("Écrans : aucun décrit par Windows");
    int n = 0;
    for (const MonitorFacts& m : s_.Monitors) {
      const int dpi = m.Dpi > 0 ? m.Dpi : 96;
      add("Écran " + std::to_string(++n) + " : " + size(m.Width, m.Height) + " à " + at(m.X, m.Y) +
          ", zone de travail " + size(m.WorkWidth, m.WorkHeight) + " à " + at(m.WorkX, m.WorkY) + ", " +
          std::to_string(dpi) + " ppp (" + std::to_string((dpi * 100 + 48) / 96) + " %)" +
          (m.Primary ? ", principal" : ""));
    }
    const RectFacts& v = s_.VirtualScreen;
    add("Écran virtuel : " + size(v.Width, v.Height) + " à " + at(v.X, v.Y));
  }

  void camera() {
    section("Caméra");
    add("Chemin de capture : " + CapturePlanText(s_.Windows.Build, s_.MfCameras, s_.MfCamerasWhy));
    add("Caméra des réglages : " + std::to_string(s_.Settings.CameraDevice));
    add("Identité de la caméra des réglages : " +
        (s_.Settings.CameraId.empty() ? std::string("aucune") : s_.Settings.CameraId));
    add("Cadence demandée : " + std::to_string(CaptureRate(s_.Settings)) + " i/s");
    if (s_.Cameras.empty()) add("Caméras Media Foundation : aucune");
    for (const CameraFacts& c : s_.Cameras) {
      const std::string name = "Caméra " + std::to_string(c.Index);
      add(name + " : " + (c.Name.empty() ? std::string("(sans nom)") : c.Name));
      if (!c.Id.empty()) add(name + ", identité : " + c.Id);
      if (c.NoAnswer) {
        add(name + ", modes : non lus, " + c.Failure);
        continue;
      }
      if (!c.Failure.empty()) {
        add(name + ", modes : non lus, " + problemText(c.Problem) + " (" + c.Failure + ")");
        continue;
      }
      if (c.Modes.empty()) add(name + ", modes : aucun");
      for (std::size_t i = 0; i < c.Modes.size(); ++i) {
        const OfferedType& m = c.Modes[i];
        add(name + ", mode " + std::to_string(i + 1) + " : " + SubtypeName(m.Subtype) + " " + size(m.Width, m.Height) +
            ", " + rate(m.RateNumerator, m.RateDenominator) + (c.Chosen == i ? " (choisi)" : ""));
      }
      if (!c.Modes.empty() && !c.Chosen) add(name + ", mode choisi : aucun n'est utilisable");
    }
    if (s_.VfwDrivers.empty()) add("Pilotes Video for Windows : aucun");
    for (std::size_t i = 0; i < s_.VfwDrivers.size(); ++i) {
      add("Pilote Video for Windows " + std::to_string(i) + " : " + s_.VfwDrivers[i]);
    }
    add(std::string("Mode partagé du serveur de trames : ") +
        (s_.ShareModeAsked ? "demandé à l'ouverture de la caméra" : "non demandé"));
    if (!s_.Health) {
      add("Capture en cours : inconnue hors du programme en marche (voir le journal)");
      return;
    }
    const CameraHealth& h = *s_.Health;
    add("Capture en cours : " + yesNo(h.Capturing));
    add("Images analysées dans la dernière minute : " + std::to_string(h.FramesLastMinute));
    add("En attente de la caméra : " + yesNo(h.WaitingForCamera) +
        (h.WaitingForCamera ? std::string(" (") + CameraWaitReason(h.WaitingFor) + ")" : std::string()));
    add("Dernière erreur de la caméra : " +
        (h.LastError.empty() ? std::string("aucune")
                             : h.LastError + " (il y a " + std::to_string((h.LastErrorAgoMs + 500) / 1000) + " s)"));
  }

  void notifications() {
    const ToastFacts& t = s_.Toasts;
    section("Notifications");
    add("Identifiant « Parivex » enregistré : " + yesNo(t.Registered));
    add("Nom affiché : " + (t.DisplayName.empty() ? std::string("aucun") : t.DisplayName));
    add("Icône : " + (t.IconUri.empty() ? std::string("aucune")
                                         : t.IconUri + (t.IconExists ? " (présente)" : " (fichier absent)")));
    add("Plate-forme de notification : " +
        (t.Platform.Failed() ? "ne répond pas : " + ResultCodeText(t.Platform) : std::string("répond")));
    add("Notifications de Parivex dans Windows : " + notificationSetting(t));
    if (s_.FromCommandLine) {
      add("Dernière notification : inconnue hors du programme en marche (voir le journal)");
    } else if (!t.Last) {
      add("Dernière notification : aucune depuis le démarrage");
    } else if (t.Last->Result.Failed()) {
      add("Dernière notification : échec à l'étape " + t.Last->Step + " : " + ResultCodeText(t.Last->Result));
    } else {
      add("Dernière notification : remise à Windows (" + ResultCodeText(t.Last->Result) + ")");
    }
  }

  void launchAtLogin() {
    const LaunchAtLoginFacts& l = s_.LaunchAtLogin;
    section("Démarrage avec Windows");
    add("Valeur Run de l'utilisateur : " + l.UserRunValue.value_or("absente"));
    add("Valeur Run de la machine : " + std::string(l.MachineRunValue ? "présente" : "absente"));
    add("Tâche planifiée \\Quentarel\\Parivex : " + std::string(l.Task ? "présente" : "absente"));
    add("Interrupteur des applications de démarrage : " + startupSwitch(l.Switch));
    add("Démarrage automatique : " + yesNo(l.Enabled));
  }

  void settings() {
    section("Réglages");
    add("Fichier des réglages : " + s_.SettingsFile.Path);
    std::string reading = fileReading(s_.SettingsFile, "fichier absent (valeurs par défaut)");
    if (!s_.SettingsFile.Missing && !s_.SettingsFile.Problem.empty()) {
      reading += " (valeurs par défaut pour ce qui n'a pu être lu)";
    }
    add("Lecture des réglages : " + reading);
    std::istringstream values(EncodeConfig(s_.Settings));
    for (std::string line; std::getline(values, line);) add(line);
  }

  void statistics() {
    section("Statistiques");
    add("Fichier des statistiques : " + s_.StatsFile.Path);
    add("Lecture des statistiques : " + fileReading(s_.StatsFile, "fichier absent (rien de compté)"));
    std::istringstream text(StatisticsText(s_.Stats, toLocal_));
    for (std::string line; std::getline(text, line);) add(line);
    if (s_.Stats.LastAlertMs <= 0) add("Dernière alerte : aucune");
    add("Comptées depuis : " +
        (s_.Stats.StartedAtMs > 0 ? dateTime(toLocal_(s_.Stats.StartedAtMs), false) : std::string("inconnu")));
  }

  void log() {
    section("Journal");
    add("Fichier du journal : " + s_.LogFile.Path);
    add("Lecture du journal : " + fileReading(s_.LogFile, "fichier absent"));
    add("Dernières lignes du journal (" + std::to_string(s_.LogTail.size()) + ") :");
    for (const std::string& line : s_.LogTail) add(line);
  }

  const DiagnosticSnapshot& s_;
  const std::function<std::tm(std::int64_t)>& toLocal_;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> DiagnosticLines(const DiagnosticSnapshot& snapshot) {
  return DiagnosticLines(snapshot, machineLocal);
}

std::vector<std::string> DiagnosticLines(const DiagnosticSnapshot& snapshot,
                                         const std::function<std::tm(std::int64_t epochMs)>& toLocal) {
  return Report(snapshot, toLocal).Lines();
}

std::string DiagnosticText(const DiagnosticSnapshot& snapshot) {
  std::string text;
  for (const std::string& line : DiagnosticLines(snapshot)) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string WindowsName(unsigned major, unsigned minor, unsigned build) {
  if (major == 10 && minor == 0) return build >= 22000 ? "Windows 11" : "Windows 10";
  if (major == 6 && minor == 3) return "Windows 8.1";
  if (major == 6 && minor == 2) return "Windows 8";
  if (major == 6 && minor == 1) return "Windows 7";
  return "Windows " + std::to_string(major) + "." + std::to_string(minor);
}

std::string ResultCodeText(const ResultCode& result) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(result.Code));
  return result.Text.empty() ? std::string(buf) : std::string(buf) + " (" + result.Text + ")";
}

}  // namespace parivex
