// The diagnostic report from gathered snapshots: one whole report read line by line, then the
// machines support meets (no camera, two cameras, cameras that cannot be looked at, toasts
// that fail, three monitors at mixed DPIs, settings that could not be read, the command line),
// each with the user's name in its paths in another letter case, which must never show.
#include "core/diagnostic/diagnostic_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace parivex {
namespace {

// Epoch milliseconds as UTC: the tests' "local" time, the same on every machine.
std::tm utc(std::int64_t ms) {
  const std::int64_t secs = ms / 1000;
  const std::int64_t days = secs / 86400, inDay = secs % 86400;
  const std::int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::tm t{};
  t.tm_year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0) - 1900);
  t.tm_mon = static_cast<int>(month - 1);
  t.tm_mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.tm_hour = static_cast<int>(inDay / 3600);
  t.tm_min = static_cast<int>(inDay % 3600 / 60);
  t.tm_sec = static_cast<int>(inDay % 60);
  return t;
}

OfferedType mode(VideoSubtype subtype, int w, int h, std::uint32_t num, std::uint32_t den = 1) {
  return OfferedType{subtype, w, h, num, den};
}

// A laptop as a user has it: one camera, one monitor, everything working. The account is
// "Jérôme"; Windows spells its folders in whatever case it likes.
DiagnosticSnapshot aLaptop() {
  DiagnosticSnapshot s;
  s.MadeAt = utc(1'772'870'730'000);
  s.Version = "1.6.2";
  s.Build = "1.6.2.0, x64, g++ 12.2.0";
  s.ExecutablePath = "C:\\Users\\Jérôme\\AppData\\Local\\Programs\\Parivex\\parivex.exe";
  s.Windows = {10, 0, 22631, 3007, "Professional", "23H2", ""};
  s.ScanPath = "avx2";
  s.DpiAwareness = "par moniteur (v2)";
  s.Monitors = {{0, 0, 1920, 1080, 0, 0, 1920, 1032, 96, true}};
  s.VirtualScreen = {0, 0, 1920, 1080};
  s.MfCameras = 1;
  s.Cameras = {{0,
                "Integrated Webcam",
                CameraProblem::Missing,
                "",
                {mode(VideoSubtype::Nv12, 640, 480, 30), mode(VideoSubtype::Yuy2, 320, 240, 30),
                 mode(VideoSubtype::Mjpg, 1280, 720, 30000, 1001)},
                1}};
  s.Health = CameraHealth{true, false, 598, "", 0};
  s.Toasts.Registered = true;
  s.Toasts.DisplayName = "Parivex";
  s.Toasts.IconUri = "C:\\Users\\JÉRÔME\\AppData\\Local\\Parivex\\parivex_icon.png";
  s.Toasts.IconExists = true;
  s.Toasts.Setting = 0;
  s.Toasts.Last = ToastFacts::Outcome{"", {0, ""}};
  s.LaunchAtLogin = {"\"C:\\Users\\jérôme\\AppData\\Local\\Programs\\Parivex\\parivex.exe\"", false, false,
                     StartupSwitch::Absent, true};
  s.SettingsFile.Path = "C:\\Users\\Jérôme\\AppData\\Roaming\\Parivex\\config.toml";
  s.StatsFile.Path = "C:\\Users\\Jérôme\\AppData\\Local\\Parivex\\stats.json";
  s.Stats = {12, 7259.9, 1'772'870'700'000, 1'772'000'000'000};
  s.LogFile.Path = "C:\\Users\\Jérôme\\AppData\\Local\\Parivex\\parivex.log";
  s.LogTail = {"2026/03/07 09:00:00 camera: Media Foundation, 1 caméra",
               "2026/03/07 09:00:01 notify: toast icon: C:/Users/jérôme/AppData/Local/Parivex/parivex_icon.png: denied"};
  s.UserNames = {"Jérôme"};
  return s;
}

std::vector<std::string> linesOf(const DiagnosticSnapshot& s) { return DiagnosticLines(s, utc); }

// The user's name shows in no letter case.
void expectNameHidden(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (const char* spelling : {"Jérôme", "jérôme", "JÉRÔME"}) {
      EXPECT_EQ(line.find(spelling), std::string::npos) << line;
    }
  }
}

TEST(DiagnosticReport, EveryLineOfALaptopsReport) {
  const std::vector<std::string> want = {
      "Diagnostic de Parivex",
      "Établi le : 07/03/2026 08:05:30",
      "Établi par : le bouton « Copier le diagnostic » du programme en marche",
      "",
      "== Programme ==",
      "Version : Parivex 1.6.2",
      "Construction : 1.6.2.0, x64, g++ 12.2.0",
      "Exécutable : C:\\Users\\%USERNAME%\\AppData\\Local\\Programs\\Parivex\\parivex.exe",
      "",
      "== Windows ==",
      "Windows : Windows 11 (10.0.22631.3007)",
      "Édition : Professional",
      "Version de Windows : 23H2",
      "Media Foundation : présent",
      "Chemin d'analyse du processeur : avx2",
      "Prise en compte du DPI : par moniteur (v2)",
      "",
      "== Écrans ==",
      "Écran 1 : 1920 x 1080 à (0, 0), zone de travail 1920 x 1032 à (0, 0), 96 ppp (100 %), principal",
      "Écran virtuel : 1920 x 1080 à (0, 0)",
      "",
      "== Caméra ==",
      "Chemin de capture : MediaCapture partagé, sinon Media Foundation, 1 caméra",
      "Caméra des réglages : 0",
      "Identité de la caméra des réglages : aucune",
      "Cadence demandée : 10 i/s",
      "Caméra 0 : Integrated Webcam",
      "Caméra 0, mode 1 : NV12 640 x 480, 30 i/s",
      "Caméra 0, mode 2 : YUY2 320 x 240, 30 i/s (choisi)",
      "Caméra 0, mode 3 : MJPG 1280 x 720, 29,97 i/s",
      "Pilotes Video for Windows : aucun",
      "Mode partagé du serveur de trames : demandé à l'ouverture de la caméra",
      "Capture en cours : oui",
      "Images analysées dans la dernière minute : 598",
      "En attente de la caméra : non",
      "Dernière erreur de la caméra : aucune",
      "",
      "== Notifications ==",
      "Identifiant « Parivex » enregistré : oui",
      "Nom affiché : Parivex",
      "Icône : C:\\Users\\%USERNAME%\\AppData\\Local\\Parivex\\parivex_icon.png (présente)",
      "Plate-forme de notification : répond",
      "Notifications de Parivex dans Windows : activées",
      "Dernière notification : remise à Windows (0x00000000)",
      "",
      "== Démarrage avec Windows ==",
      "Valeur Run de l'utilisateur : \"C:\\Users\\%USERNAME%\\AppData\\Local\\Programs\\Parivex\\parivex.exe\"",
      "Valeur Run de la machine : absente",
      "Tâche planifiée \\Quentarel\\Parivex : absente",
      "Interrupteur des applications de démarrage : absent (la valeur Run décide)",
      "Démarrage automatique : oui",
      "",
      "== Réglages ==",
      "Fichier des réglages : C:\\Users\\%USERNAME%\\AppData\\Roaming\\Parivex\\config.toml",
      "Lecture des réglages : réussie",
      "filter_strength = 3",
      "sensitivity = 3",
      "inattention_delay_ms = 1500",
      "capture_fps = 10",
      "sound_on_alert = true",
      "launch_at_login = false",
      "battery_threshold_percent = 10",
      "glasses_compat = true",
      "matrix_enabled = true",
      "matrix_coefficient = 2.0",
      "matrix_color_hex = \"#000000\"",
      "matrix_stripe_alpha = 0.42",
      "camera_device = 0",
      "camera_id = \"\"",
      "locale = \"fr\"",
      "dpi = 0.0",
      "min_face_size_ratio = 0.04",
      "ignore_still_faces = true",
      "",
      "== Statistiques ==",
      "Fichier des statistiques : C:\\Users\\%USERNAME%\\AppData\\Local\\Parivex\\stats.json",
      "Lecture des statistiques : réussie",
      "Alertes totales : 12",
      "Temps de surveillance : 2h 00min",
      "Dernière alerte : 07/03/2026 08:05",
      "Comptées depuis : 25/02/2026 06:13",
      "",
      "== Journal ==",
      "Fichier du journal : C:\\Users\\%USERNAME%\\AppData\\Local\\Parivex\\parivex.log",
      "Lecture du journal : réussie",
      "Dernières lignes du journal (2) :",
      "2026/03/07 09:00:00 camera: Media Foundation, 1 caméra",
      "2026/03/07 09:00:01 notify: toast icon: C:/Users/%USERNAME%/AppData/Local/Parivex/parivex_icon.png: denied",
  };
  const std::vector<std::string> got = linesOf(aLaptop());
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    EXPECT_EQ(i < got.size() ? got[i] : "(none)", i < want.size() ? want[i] : "(none)") << "line " << i + 1;
  }
}

struct Machine {
  const char* name;
  std::function<void(DiagnosticSnapshot&)> change;
  std::vector<std::string> present;  // whole lines
  std::vector<std::string> absent;   // beginnings of lines
};

class DiagnosticMachines : public ::testing::TestWithParam<Machine> {};

TEST_P(DiagnosticMachines, SayWhatTheMachineIsAndNeverTheUsersName) {
  DiagnosticSnapshot s = aLaptop();
  GetParam().change(s);
  const std::vector<std::string> lines = linesOf(s);
  for (const std::string& line : GetParam().present) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing: " << line;
  }
  for (const std::string& start : GetParam().absent) {
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }))
        << "unexpected: " << start;
  }
  expectNameHidden(lines);
}

const Machine kMachines[] = {
    {"NoCamera",
     [](DiagnosticSnapshot& s) {
       s.MfCameras = 0;
       s.Cameras.clear();
       s.Health = CameraHealth{false, true, 0, "camera 0: capDriverConnect failed (caméra non disponible)", 12'400};
     },
     {"Chemin de capture : MediaCapture partagé, sinon Video for Windows (Media Foundation : aucune caméra)",
      "Caméras Media Foundation : aucune",
      "Pilotes Video for Windows : aucun", "Capture en cours : non", "Images analysées dans la dernière minute : 0",
      "En attente de la caméra : oui (aucune caméra trouvée)",
      "Dernière erreur de la caméra : camera 0: capDriverConnect failed (caméra non disponible) (il y a 12 s)"},
     {"Caméra 0"}},
    {"MediaFoundationMissing",
     [](DiagnosticSnapshot& s) {
       s.MediaFoundationMissing = "mfplat.dll introuvable";
       s.MfCameras.reset();
       s.MfCamerasWhy = "mfplat.dll introuvable";
       s.Cameras.clear();
       s.VfwDrivers = {"Microsoft WDM Image Capture (Win32)"};
     },
     {"Media Foundation : absent (mfplat.dll introuvable)",
      "Chemin de capture : MediaCapture partagé, sinon Video for Windows (Media Foundation absent : "
      "mfplat.dll introuvable)",
      "Pilote Video for Windows 0 : Microsoft WDM Image Capture (Win32)"},
     {"Pilotes Video for Windows"}},
    {"TwoCamerasWithTheirModes",
     [](DiagnosticSnapshot& s) {
       s.MfCameras = 2;
       s.Windows.Build = 26100;
       s.Windows.DisplayVersion = "24H2";
       s.Settings.CameraDevice = 1;
       s.Settings.CameraId = R"(\\?\usb#vid_046d&pid_085e&mi_00#8&2c3d&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)";
       s.Settings.CaptureFps = 15;
       s.Cameras.push_back({1,
                            "Logitech BRIO",
                            CameraProblem::Missing,
                            "",
                            {mode(VideoSubtype::Mjpg, 1920, 1080, 60), mode(VideoSubtype::Yuy2, 424, 240, 15),
                             mode(VideoSubtype::Other, 640, 360, 0, 0)},
                            1,
                            s.Settings.CameraId});
     },
     {"Chemin de capture : Media Foundation, 2 caméras, partage du serveur de trames", "Caméra des réglages : 1",
      "Identité de la caméra des réglages : \\\\?\\usb#vid_046d&pid_085e&mi_00#8&2c3d&0&0000#{e5323777-f976-4f5b-9b55-"
      "b94699c46e44}\\global",
      "Cadence demandée : 15 i/s", "Caméra 0, mode 2 : YUY2 320 x 240, 30 i/s (choisi)", "Caméra 1 : Logitech BRIO",
      "Caméra 1, identité : \\\\?\\usb#vid_046d&pid_085e&mi_00#8&2c3d&0&0000#{e5323777-f976-4f5b-9b55-"
      "b94699c46e44}\\global",
      "Caméra 1, mode 1 : MJPG 1920 x 1080, 60 i/s", "Caméra 1, mode 2 : YUY2 424 x 240, 15 i/s (choisi)",
      "Caméra 1, mode 3 : ? 640 x 360, cadence non donnée"},
     {"Caméra 0, mode 1 : NV12 640 x 480, 30 i/s (choisi)"}},
    {"CamerasThatCannotBeLookedAt",
     [](DiagnosticSnapshot& s) {
       s.MfCameras = 4;
       s.Cameras = {{0, "Integrated Webcam", CameraProblem::InUse, "ActivateObject: 0xC00D3EA3", {}, std::nullopt},
                    {1, "", CameraProblem::Blocked, "ActivateObject: 0x80070005", {}, std::nullopt},
                    {2, "IR Camera", CameraProblem::Missing, "", {mode(VideoSubtype::Other, 340, 340, 15)},
                     std::nullopt},
                    {3, "OBS Virtual Camera", CameraProblem::Missing, "ne répond pas en 5 s", {}, std::nullopt, "", true}};
     },
     {"Caméra 0, modes : non lus, en cours d'utilisation par un autre programme (ActivateObject: 0xC00D3EA3)",
      "Caméra 1 : (sans nom)",
      "Caméra 1, modes : non lus, accès bloqué par les paramètres de confidentialité de Windows (ActivateObject: "
      "0x80070005)",
      "Caméra 2, mode 1 : ? 340 x 340, 15 i/s", "Caméra 2, mode choisi : aucun n'est utilisable",
      "Caméra 3 : OBS Virtual Camera", "Caméra 3, modes : non lus, ne répond pas en 5 s"},
     {"Caméra 0, mode 1"}},
    {"ToastsThatFail",
     [](DiagnosticSnapshot& s) {
       s.Toasts = {};
       s.Toasts.Platform = {0x80040154, "Classe non enregistrée"};
       s.Toasts.SettingResult = {0x80040154, "Classe non enregistrée"};
       s.Toasts.Last = ToastFacts::Outcome{"ToastNotificationManager", {0x80040154, "Classe non enregistrée"}};
     },
     {"Identifiant « Parivex » enregistré : non", "Nom affiché : aucun", "Icône : aucune",
      "Plate-forme de notification : ne répond pas : 0x80040154 (Classe non enregistrée)",
      "Notifications de Parivex dans Windows : non lues : 0x80040154 (Classe non enregistrée)",
      "Dernière notification : échec à l'étape ToastNotificationManager : 0x80040154 (Classe non enregistrée)"},
     {}},
    {"ToastsTurnedOffByTheUserAndNoneYet",
     [](DiagnosticSnapshot& s) {
       s.Toasts.Setting = 2;
       s.Toasts.IconExists = false;
       s.Toasts.Last.reset();
     },
     {"Notifications de Parivex dans Windows : désactivées pour l'utilisateur",
      "Icône : C:\\Users\\%USERNAME%\\AppData\\Local\\Parivex\\parivex_icon.png (fichier absent)",
      "Dernière notification : aucune depuis le démarrage"},
     {}},
    {"ThreeMonitorsAtMixedDpis",
     [](DiagnosticSnapshot& s) {
       s.Monitors = {{0, 0, 2880, 1800, 0, 0, 2880, 1728, 192, true},
                     {2880, -360, 2560, 1440, 2880, -360, 2560, 1400, 96, false},
                     {-1080, -120, 1080, 1920, -1080, -120, 1080, 1920, 120, false}};
       s.VirtualScreen = {-1080, -360, 6520, 2280};
       s.DpiAwareness = "par moniteur (v2)";
     },
     {"Écran 1 : 2880 x 1800 à (0, 0), zone de travail 2880 x 1728 à (0, 0), 192 ppp (200 %), principal",
      "Écran 2 : 2560 x 1440 à (2880, -360), zone de travail 2560 x 1400 à (2880, -360), 96 ppp (100 %)",
      "Écran 3 : 1080 x 1920 à (-1080, -120), zone de travail 1080 x 1920 à (-1080, -120), 120 ppp (125 %)",
      "Écran virtuel : 6520 x 2280 à (-1080, -360)"},
     {"Écran 4"}},
    {"SettingsThatFailedToLoad",
     [](DiagnosticSnapshot& s) {
       s.SettingsFile.Problem = "line 2, column 15: sensitivity: expected an integer, found a string";
       s.Settings.FilterStrength = 4;  // read before the bad line
     },
     {"Lecture des réglages : échec : line 2, column 15: sensitivity: expected an integer, found a string (valeurs par "
      "défaut pour ce qui n'a pu être lu)",
      "filter_strength = 4", "sensitivity = 3", "min_face_size_ratio = 0.04"},
     {}},
    {"FilesThatAreNotThere",
     [](DiagnosticSnapshot& s) {
       s.SettingsFile.Missing = true;
       s.StatsFile.Missing = true;
       s.Stats = {};
       s.LogFile.Missing = true;
       s.LogTail.clear();
     },
     {"Lecture des réglages : fichier absent (valeurs par défaut)", "filter_strength = 3",
      "Lecture des statistiques : fichier absent (rien de compté)", "Alertes totales : 0",
      "Dernière alerte : aucune", "Comptées depuis : inconnu", "Lecture du journal : fichier absent",
      "Dernières lignes du journal (0) :"},
     {"2026/"}},
    {"FromTheCommandLineBesideARunningCopy",
     [](DiagnosticSnapshot& s) {
       s.FromCommandLine = true;
       s.CopyRunning = true;
       s.Health.reset();
       s.Toasts.Last.reset();
     },
     {"Établi par : parivex.exe --diagnostic, une copie de Parivex en marche",
      "Capture en cours : inconnue hors du programme en marche (voir le journal)",
      "Dernière notification : inconnue hors du programme en marche (voir le journal)"},
     {"Images analysées", "En attente de la caméra", "Établi par : le bouton"}},
    {"UnderWineWithoutAnyVersionNumber",
     [](DiagnosticSnapshot& s) {
       s.Windows = {};
       s.Windows.Wine = "8.0";
       s.Monitors.clear();
       s.LaunchAtLogin = {std::nullopt, true, true, StartupSwitch::Off, true};
     },
     {"Windows : version inconnue", "Édition : inconnue", "Version de Windows : non donnée", "Wine : 8.0",
      "Écrans : aucun décrit par Windows", "Valeur Run de l'utilisateur : absente",
      "Valeur Run de la machine : présente", "Tâche planifiée \\Quentarel\\Parivex : présente",
      "Interrupteur des applications de démarrage : désactivé"},
     {"Écran 1"}},
};

INSTANTIATE_TEST_SUITE_P(, DiagnosticMachines, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<Machine>& machine) { return machine.param.name; });

TEST(DiagnosticReport, TextEndsEveryLineWithCrLf) {
  const std::string text = DiagnosticText(aLaptop());
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.rfind(std::string(kDiagnosticTitle) + "\r\n", 0), 0u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
}

TEST(DiagnosticReport, WindowsNamesAndResultCodes) {
  EXPECT_EQ(WindowsName(10, 0, 19045), "Windows 10");
  EXPECT_EQ(WindowsName(10, 0, 22000), "Windows 11");
  EXPECT_EQ(WindowsName(6, 3, 9600), "Windows 8.1");
  EXPECT_EQ(WindowsName(5, 1, 2600), "Windows 5.1");
  EXPECT_EQ(ResultCodeText({0x80040154, "Classe non enregistrée"}), "0x80040154 (Classe non enregistrée)");
  EXPECT_EQ(ResultCodeText({0xC00D3EA3, ""}), "0xC00D3EA3");
}

}  // namespace
}  // namespace parivex
