// The toasts' XML, as the notification platform reads it.
#include "core/notify/toast_xml.h"

#include <gtest/gtest.h>

namespace parivex {
namespace {

// A user whose name has an accent: the path goes into the address as it is.
const char kIcon[] = "C:\\Users\\Zoé\\AppData\\Local\\Parivex\\parivex_icon.png";
const std::string kImage =
    "<image placement=\"appLogoOverride\" "
    "src=\"file:///C:/Users/Zoé/AppData/Local/Parivex/parivex_icon.png\"/>";
const std::string kAudio = "<audio src=\"ms-winsoundevent:Notification.Default\" loop=\"false\"/>";

TEST(ToastXml, EachToastHasItsTextsDurationButtonsAndSound) {
  struct Case {
    const char* name;
    ToastContent toast;
    std::string xml;
  };
  const Case cases[] = {
      {"alert", AlertToast(kIcon),
       "<toast duration=\"long\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Regard indiscret détecté</text>"
       "<text>Parivex a détecté un regard non autorisé sur votre écran.</text>" +
           kImage +
           "</binding></visual><actions>"
           "<action content=\"Fermer\" arguments=\"dismiss\" activationType=\"system\"/>"
           "</actions>" +
           kAudio + "</toast>"},
      {"no camera", CameraUnavailableToast(CameraProblem::Missing, kIcon),
       "<toast duration=\"long\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Caméra introuvable</text>"
       "<text>Parivex ne trouve aucune caméra. Vérifiez la connexion : le filtre reprendra dès "
       "qu&apos;une caméra sera disponible.</text>" +
           kImage + "</binding></visual>" + kAudio + "</toast>"},
      {"camera in use", CameraUnavailableToast(CameraProblem::InUse, kIcon),
       "<toast duration=\"long\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Caméra occupée</text>"
       "<text>Une autre application utilise la caméra. Le filtre reprendra dès qu&apos;elle sera "
       "libre.</text>" +
           kImage + "</binding></visual>" + kAudio + "</toast>"},
      {"camera blocked", CameraUnavailableToast(CameraProblem::Blocked, kIcon),
       "<toast duration=\"long\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Accès à la caméra bloqué</text>"
       "<text>Windows bloque l&apos;accès à la caméra pour les applications de bureau. Autorisez-le "
       "dans Paramètres &gt; Confidentialité et sécurité &gt; Caméra ; le filtre reprendra ensuite.</text>" +
           kImage +
           "</binding></visual><actions>"
           // A link Windows opens itself: the only activation an unpackaged program gets.
           "<action content=\"Ouvrir les paramètres\" arguments=\"ms-settings:privacy-webcam\" "
           "activationType=\"protocol\"/></actions>" +
           kAudio + "</toast>"},
      {"camera stalled", CameraUnavailableToast(CameraProblem::Stalled, kIcon),
       "<toast duration=\"long\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Caméra sans image</text>"
       "<text>La caméra est ouverte mais n&apos;envoie aucune image. Le filtre reprendra dès qu&apos;elle "
       "en enverra de nouveau.</text>" +
           kImage + "</binding></visual>" + kAudio + "</toast>"},
      {"camera masked", CameraUnavailableToast(CameraProblem::Masked, kIcon),
       "<toast duration=\"long\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Caméra masquée</text>"
       "<text>Parivex ne voit qu&apos;une image noire : l&apos;objectif est peut-être couvert. Le filtre "
       "reprendra dès que l&apos;image reviendra.</text>" +
           kImage + "</binding></visual>" + kAudio + "</toast>"},
      {"paused", PausedToast(kIcon),
       "<toast duration=\"short\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Filtre suspendu</text>"
       "<text>Parivex est en pause. Il reprendra automatiquement.</text>" +
           kImage + "</binding></visual>" + kAudio + "</toast>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToastXml(c.toast), c.xml) << c.name;
  }
}

TEST(ToastXml, EscapesEveryText) {
  ToastContent toast{"<b>Tom & \"Jerry\"</b>", "l'écran > 2 & < 3",
                     ToastDuration::Long,
                     {ToastButton{"\"Oui\" & 'non'", "a<b", "system"}},
                     "C:\\R&D\\<x>\\\"q\".png"};
  const std::string xml = ToastXml(toast);
  EXPECT_NE(xml.find("<text>&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</text>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<text>l&apos;écran &gt; 2 &amp; &lt; 3</text>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<action content=\"&quot;Oui&quot; &amp; &apos;non&apos;\" arguments=\"a&lt;b\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("src=\"file:///C:/R%26D/%3Cx%3E/%22q%22.png\""), std::string::npos) << xml;
}

TEST(ToastXml, LeavesOutWhatXmlCannotHold) {
  EXPECT_EQ(EscapeXml(std::string("a\x01" "b\x1f" "c\td\ne\rf", 12)), "abc\td\ne\rf");
  EXPECT_EQ(EscapeXml(std::string("nul\0here", 8)), "nulhere");
}

TEST(ToastXml, NoIconNoImage) {
  EXPECT_EQ(ToastXml(PausedToast("")).find("<image"), std::string::npos);
}

TEST(FileUri, TurnsWindowsPathsIntoFileUris) {
  struct Case {
    const char* path;
    const char* uri;
  };
  const Case cases[] = {
      {"C:\\Temp\\parivex_icon.png", "file:///C:/Temp/parivex_icon.png"},
      {"C:\\Documents and Settings\\x~1\\a.png", "file:///C:/Documents%20and%20Settings/x~1/a.png"},
      {"D:/mixed\\slashes/a.png", "file:///D:/mixed/slashes/a.png"},
      {"\\\\server\\share\\a.png", "file://server/share/a.png"},
      {"C:\\Zoé\\100%#?.png", "file:///C:/Zoé/100%25%23%3F.png"},
      {"C:\\Users\\Łukasz Müller\\東京\\a.png", "file:///C:/Users/Łukasz%20Müller/東京/a.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileUri(c.path), c.uri) << c.path;
}

}  // namespace
}  // namespace parivex
