// The camera the settings name, by its link first: moved in the list, unplugged, an index
// beyond the list, no link kept, and links that differ only in case or interface class.
#include "core/detect/camera_identity.h"

#include <gtest/gtest.h>

namespace parivex {
namespace {

constexpr char kBuiltIn[] = R"(\\?\usb#vid_04f2&pid_b6d0&mi_00#6&2f5b2c4&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)";
constexpr char kDock[] = R"(\\?\usb#vid_046d&pid_085b&mi_00#7&1a2b3c&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)";
constexpr char kVirtual[] = R"(\\?\swd#vcamdevapi#{6ac1fbf7-45f7-4e06-bda7-f817ebfa04d1}#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)";

TEST(CameraIdentity, TheLinkedCameraWinsWhereverItSits) {
  using R = CameraPick::Reason;
  struct Case {
    const char* name;
    std::vector<std::string> links;
    std::string id;
    std::int64_t device;
    CameraPick pick;
    const char* note;
  };
  const Case cases[] = {
      {"moved by a dock plugged in", {kDock, kBuiltIn}, kBuiltIn, 0, {1, R::ById, false}, ""},
      {"moved by a virtual camera", {kVirtual, kDock, kBuiltIn}, kDock, 0, {1, R::ById, false}, ""},
      {"unplugged: the index serves", {kBuiltIn, kVirtual}, kDock, 1, {1, R::IdMissing, true},
       "camera: la caméra choisie est absente (\\\\?\\usb#vid_046d&pid_085b&mi_00#7&1a2b3c&0&0000#{e5323777-f976-"
       "4f5b-9b55-b94699c46e44}\\global), caméra 1 utilisée"},
      {"unplugged, index beyond the list", {kBuiltIn}, kDock, 2, {0, R::IndexOutOfRange, true},
       "camera: la caméra choisie est absente (\\\\?\\usb#vid_046d&pid_085b&mi_00#7&1a2b3c&0&0000#{e5323777-f976-"
       "4f5b-9b55-b94699c46e44}\\global) et la caméra 2 n'existe pas, caméra 0 utilisée"},
      {"no link kept: the index as before", {kBuiltIn, kDock}, "", 1, {1, R::ByIndex, false}, ""},
      {"no link kept, default settings", {kBuiltIn, kDock}, "", 0, {0, R::ByIndex, false}, ""},
      {"no link kept, index beyond the list", {kBuiltIn}, "", 3, {0, R::IndexOutOfRange, false},
       "camera: la caméra 3 n'existe pas, caméra 0 utilisée"},
      {"negative index", {kBuiltIn, kDock}, "", -1, {0, R::IndexOutOfRange, false},
       "camera: la caméra -1 n'existe pas, caméra 0 utilisée"},
      {"no camera at all", {}, kBuiltIn, 0, {std::nullopt, R::NoCamera, false}, ""},
  };
  for (const Case& c : cases) {
    const CameraPick pick = PickCamera(c.links, c.id, c.device);
    EXPECT_EQ(pick, c.pick) << c.name;
    EXPECT_EQ(CameraPickNote(pick, c.id, c.device), c.note) << c.name;
  }
}

// Windows compares device paths without regard to case, and MediaCapture's device identifiers
// may name the camera through another interface class than Media Foundation's links.
TEST(CameraIdentity, LinksMatchByDeviceInstanceWhateverTheCaseOrInterfaceClass) {
  const std::string upper = R"(\\?\USB#VID_046D&PID_085B&MI_00#7&1A2B3C&0&0000#{E5323777-F976-4F5B-9B55-B94699C46E44}\GLOBAL)";
  const std::string otherClass = R"(\\?\usb#vid_046d&pid_085b&mi_00#7&1a2b3c&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)";
  EXPECT_TRUE(SameCamera(kDock, upper));
  EXPECT_TRUE(SameCamera(kDock, otherClass));
  EXPECT_FALSE(SameCamera(kDock, kBuiltIn));
  EXPECT_FALSE(SameCamera(kDock, ""));
  EXPECT_FALSE(SameCamera("", ""));
  EXPECT_TRUE(SameCamera("plain name", "PLAIN NAME"));
  EXPECT_EQ(PickCamera({kBuiltIn, kDock}, upper, 0).Index, 1u);
}

}  // namespace
}  // namespace parivex
