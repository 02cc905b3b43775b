#include "core/detect/camera_identity.h"

namespace parivex {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The device instance part of a device interface path: without the "\\?\" prefix, and without
// the interface class ("#{guid}") and the reference string after it. The whole text when it
// has no such shape.
std::string_view instancePart(std::string_view link) {
  if (link.starts_with("\\\\?\\") || link.starts_with("\\\\.\\")) link.remove_prefix(4);
  const std::size_t classAt = link.rfind("#{");
  if (classAt != std::string_view::npos && classAt > 0) link = link.substr(0, classAt);
  return link;
}

}  // namespace

bool SameCamera(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return equalIgnoringCase(instancePart(a), instancePart(b));
}

CameraPick PickCamera(const std::vector<std::string>& links, std::string_view cameraId, std::int64_t cameraDevice) {
  CameraPick pick;
  if (links.empty()) return pick;
  if (!cameraId.empty()) {
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (SameCamera(links[i], cameraId)) return CameraPick{i, CameraPick::Reason::ById, false};
    }
  }
  const bool idMissing = !cameraId.empty();
  if (cameraDevice >= 0 && static_cast<std::uint64_t>(cameraDevice) < links.size()) {
    return CameraPick{static_cast<std::size_t>(cameraDevice),
                      idMissing ? CameraPick::Reason::IdMissing : CameraPick::Reason::ByIndex, idMissing};
  }
  return CameraPick{0, CameraPick::Reason::IndexOutOfRange, idMissing};
}

std::string CameraPickNote(const CameraPick& pick, std::string_view cameraId, std::int64_t cameraDevice) {
  const std::string device = std::to_string(cameraDevice);
  switch (pick.Why) {
    case CameraPick::Reason::IdMissing:
      return "camera: la caméra choisie est absente (" + std::string(cameraId) + "), caméra " + device + " utilisée";
    case CameraPick::Reason::IndexOutOfRange:
      return "camera: " +
             (pick.IdWasMissing ? "la caméra choisie est absente (" + std::string(cameraId) + ") et " : std::string()) +
             "la caméra " + device + " n'existe pas, caméra 0 utilisée";
    case CameraPick::Reason::ById:
    case CameraPick::Reason::ByIndex:
    case CameraPick::Reason::NoCamera:
      break;
  }
  return {};
}

}  // namespace parivex
