// The three toasts the program raises, and the XML the Windows notification platform reads.
//
// What a toast says, how long it stays and which button it has is decided here, without
// Windows, so that it is tested natively; the Windows layer only hands the XML over.
// Pure functions: any thread may call them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/camera/camera_error.h"

namespace parivex {

enum class ToastDuration { Short, Long };

// A button: either the platform's own dismiss action ("system", "dismiss"), or a link that
// Windows opens ("protocol", the address) — the only activation an unpackaged program with no
// activator of its own gets. A link must have a handler on every Windows the program runs on,
// or the user gets an error instead: "dismiss:" has none, so "Fermer" is the system's action.
struct ToastButton {
  std::string Content;         // the label
  std::string Arguments;       // "dismiss" for the system's dismiss action; the address for a link
  std::string ActivationType;  // "system" or "protocol"
};

// The Settings page of the camera's privacy switches (Windows 10 and 11): "Ouvrir les
// paramètres" opens it from the blocked-camera toast.
inline constexpr std::string_view kCameraPrivacySettings = "ms-settings:privacy-webcam";

struct ToastContent {
  std::string Title;
  std::string Message;
  ToastDuration Duration = ToastDuration::Short;
  std::vector<ToastButton> Buttons;
  std::string IconPath;  // UTF-8 path of the image shown as the toast's logo; none when empty
};

// The toast raised when an onlooker is seen: long, with a "Fermer" button.
ToastContent AlertToast(std::string iconPath);
// The toast raised when the camera cannot be had, worded by the reason: long; the blocked
// camera's has a button that opens Windows' camera privacy settings, the others none.
ToastContent CameraUnavailableToast(CameraProblem problem, std::string iconPath);
// The toast raised when watching is paused from the tray: short, no button.
ToastContent PausedToast(std::string iconPath);

// The toast's XML: the generic layout with the title and the message as its two text lines,
// the icon as the application logo, the buttons, and the system's default notification sound
// played once. Clicking the toast's body opens nothing. Every text is escaped, and characters
// XML cannot hold are left out, so the document always loads.
std::string ToastXml(const ToastContent& toast);

// Text escaped for XML content and attribute values (both quotes included).
std::string EscapeXml(std::string_view text);

// A local path ("C:\Temp\a b.png", "\\server\share\x.png") as a file URI
// ("file:///C:/Temp/a%20b.png"): backslashes become slashes, every ASCII byte outside the
// unreserved characters is percent-encoded, and characters beyond ASCII are kept as they are
// ("C:\Zoé\a.png" gives "file:///C:/Zoé/a.png").
std::string FileUri(std::string_view path);

}  // namespace parivex
