// The cameras a user can choose from, whatever capture interface finds them.
//
// Lifecycle: the Windows layer lists the cameras of the capture interface in use (Media
// Foundation's devices in the system's order, or the Video for Windows drivers that connect)
// and start-up hands the list to the preferences window.
// Threads: ListCameras runs on the caller's thread and may take as long as connecting to each
// driver; the preferences window calls it when it opens.
#pragma once

#include <vector>

namespace parivex {

// One connectable capture driver.
struct CameraInfo {
  int Index = 0;  // the place in the capture interface's list, the value of camera_device
  friend bool operator==(const CameraInfo&, const CameraInfo&) = default;
};

class CameraLister {
 public:
  virtual ~CameraLister() = default;
  // The drivers 0 to count − 1 that can be connected, in increasing index order; possibly none.
  virtual std::vector<CameraInfo> ListCameras(int count) = 0;
};

}  // namespace parivex
