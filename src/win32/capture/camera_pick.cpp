#include "win32/capture/camera_pick.h"

#include <mutex>

#include "core/base/log.h"
#include "core/detect/camera_identity.h"

namespace parivex::win32 {

std::optional<std::size_t> PickCameraLogged(const std::vector<std::string>& links, std::string_view cameraId,
                                            std::int64_t cameraDevice) {
  static std::mutex mu;
  static std::string lastNote;  // guarded by mu
  const CameraPick pick = PickCamera(links, cameraId, cameraDevice);
  const std::string note = CameraPickNote(pick, cameraId, cameraDevice);
  std::lock_guard lock(mu);
  if (!note.empty() && note != lastNote) {
    Log(note);
    lastNote = note;
  }
  return pick.Index;
}

}  // namespace parivex::win32
