// The cameras a user can choose from, whatever capture interface finds them.
//
// Lifecycle: the Windows layer lists the cameras of the capture interface in use (Media
// Foundation's devices in the system's order, or the Video for Windows drivers that connect)
// and start-up hands the list to the preferences window.
// Threads: the listing runs on the caller's thread and may take as long as connecting to each
// driver; the preferences window calls it when it opens.
#pragma once

#include <string>
#include <vector>

namespace parivex {

// One camera that can be opened.
struct CameraInfo {
  int Index = 0;     // the place in the capture interface's list, the value of camera_device
  std::string Id;    // its symbolic link, the value of camera_id; empty when the interface has none
  std::string Name;  // the name Windows gives it; empty when it has none
  friend bool operator==(const CameraInfo&, const CameraInfo&) = default;
};

}  // namespace parivex
