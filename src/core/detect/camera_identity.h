// Which camera of a list the capture opens: the one the user chose, by its identity.
//
// A camera's place in the system's list is not its identity: a dock, a second webcam or a
// virtual camera appearing can put another device at the same index. So the settings keep the
// camera's symbolic link (camera_id) beside its index (camera_device), and the capture opens
// the camera whose link equals the one kept, wherever it now sits. When it is not there
// (unplugged) the index serves, as it always did; when the index lies outside the list, the
// first camera. An empty camera_id (a settings file from before it existed, or the default)
// names no camera: the index serves, without a word.
//
// Links are Windows device interface paths ("\\?\USB#VID_046D&PID_085B&MI_00#7&1a2b3c&0&0000#
// {e5323777-f976-4f5b-9b55-b94699c46e44}\GLOBAL"). Windows compares them without regard to
// case, and one device can be reached through more than one interface class (its last "#{…}"
// part): two links name the same camera when their device instance parts match.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parivex {

// Whether two symbolic links name the same camera. Empty names no camera.
bool SameCamera(std::string_view a, std::string_view b);

struct CameraPick {
  enum class Reason {
    ById,              // the camera kept by its link
    ByIndex,           // no link kept: camera_device, as before links were kept
    IdMissing,         // the linked camera is absent: camera_device instead
    IndexOutOfRange,   // camera_device lies outside the list: the first camera
    NoCamera,          // the list is empty
  };
  std::optional<std::size_t> Index;  // the place in the list; none when the list is empty
  Reason Why = Reason::NoCamera;
  bool IdWasMissing = false;  // with IndexOutOfRange: the link was kept but is absent too
  friend bool operator==(const CameraPick&, const CameraPick&) = default;
};

// The camera of `links` (the list's symbolic links, in its order) the settings name.
CameraPick PickCamera(const std::vector<std::string>& links, std::string_view cameraId, std::int64_t cameraDevice);

// The log line of a pick that fell back ("camera: la caméra choisie est absente (…), caméra 1
// utilisée"); empty when nothing fell back.
std::string CameraPickNote(const CameraPick& pick, std::string_view cameraId, std::int64_t cameraDevice);

}  // namespace parivex
