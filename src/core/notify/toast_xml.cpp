#include "core/notify/toast_xml.h"

#include <cstdint>
#include <cstdio>

namespace parivex {
namespace {

const char* durationText(ToastDuration d) { return d == ToastDuration::Long ? "long" : "short"; }

// XML 1.0 cannot hold control characters other than tab, line feed and carriage return, even
// escaped: a document holding one fails to load and the toast would be lost.
bool xmlCannotHold(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

ToastContent AlertToast(std::string iconPath) {
  return ToastContent{"Regard indiscret détecté",
                      "Parivex a détecté un regard non autorisé sur votre écran.",
                      ToastDuration::Long,
                      {ToastButton{"Fermer", "dismiss", "system"}},
                      std::move(iconPath)};
}

ToastContent CameraUnavailableToast(CameraProblem problem, std::string iconPath) {
  // The filter waits for its camera and resumes by itself: each text says so, rather than ask
  // the user to do what the program does.
  switch (problem) {
    case CameraProblem::InUse:
      return ToastContent{"Caméra occupée",
                          "Une autre application utilise la caméra. Le filtre reprendra dès qu'elle sera "
                          "libre.",
                          ToastDuration::Long, {}, std::move(iconPath)};
    case CameraProblem::Blocked:
      // Named as Windows 11 names it; the button opens that very page. Windows 10 names the
      // page "Confidentialité > Caméra", where the same link leads as well.
      return ToastContent{"Accès à la caméra bloqué",
                          "Windows bloque l'accès à la caméra pour les applications de bureau. Autorisez-le "
                          "dans Paramètres > Confidentialité et sécurité > Caméra ; le filtre reprendra "
                          "ensuite.",
                          ToastDuration::Long,
                          {ToastButton{"Ouvrir les paramètres", std::string(kCameraPrivacySettings), "protocol"}},
                          std::move(iconPath)};
    case CameraProblem::Stalled:
      return ToastContent{"Caméra sans image",
                          "La caméra est ouverte mais n'envoie aucune image. Le filtre reprendra dès qu'elle "
                          "en enverra de nouveau.",
                          ToastDuration::Long, {}, std::move(iconPath)};
    case CameraProblem::Masked:
      return ToastContent{"Caméra masquée",
                          "Parivex ne voit qu'une image noire : l'objectif est peut-être couvert. Le filtre "
                          "reprendra dès que l'image reviendra.",
                          ToastDuration::Long, {}, std::move(iconPath)};
    case CameraProblem::Missing:
      break;
  }
  return ToastContent{"Caméra introuvable",
                      "Parivex ne trouve aucune caméra. Vérifiez la connexion : le filtre reprendra dès "
                      "qu'une caméra sera disponible.",
                      ToastDuration::Long, {}, std::move(iconPath)};
}

ToastContent PausedToast(std::string iconPath) {
  return ToastContent{"Filtre suspendu", "Parivex est en pause. Il reprendra automatiquement.",
                      ToastDuration::Short, {}, std::move(iconPath)};
}

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (!xmlCannotHold(c)) out += ch;
    }
  }
  return out;
}

std::string FileUri(std::string_view path) {
  std::string out = "file://";
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    path.remove_prefix(2);  // \\server\share: the server is the URI's host
  } else {
    out += '/';
  }
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == '/') {
      out += '/';
    } else if (unreserved(c) || ch == ':' || c >= 0x80) {
      // Non-ASCII characters stay as they are: a percent-encoded UTF-8 name may be decoded in
      // the ANSI code page, and the picture of a user named "Zoé" would be lost.
      out += ch;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string ToastXml(const ToastContent& toast) {
  std::string xml;
  // No launch and no activationType: the program has no activator, so a click on the body has
  // nothing to start, and an empty protocol launch would ask Windows to open an empty link.
  xml += "<toast duration=\"";
  xml += durationText(toast.Duration);
  xml += "\"><visual><binding template=\"ToastGeneric\"><text>";
  xml += EscapeXml(toast.Title);
  xml += "</text><text>";
  xml += EscapeXml(toast.Message);
  xml += "</text>";
  if (!toast.IconPath.empty()) {
    xml += "<image placement=\"appLogoOverride\" src=\"";
    xml += EscapeXml(FileUri(toast.IconPath));
    xml += "\"/>";
  }
  xml += "</binding></visual>";
  if (!toast.Buttons.empty()) {
    xml += "<actions>";
    for (const ToastButton& b : toast.Buttons) {
      xml += "<action content=\"" + EscapeXml(b.Content) + "\" arguments=\"" +
             EscapeXml(b.Arguments) + "\" activationType=\"" + EscapeXml(b.ActivationType) +
             "\"/>";
    }
    xml += "</actions>";
  }
  xml += "<audio src=\"ms-winsoundevent:Notification.Default\" loop=\"false\"/></toast>";
  return xml;
}

}  // namespace parivex
