// The cameras a user can choose from, whatever capture interface finds them.
//
// Lifecycle: the Windows layer makes one lister per capture interface (Video for Windows
// today; Media Foundation beside it later) and start-up hands it to the preferences window.
// Threads: ListCameras runs on the caller's thread and may take as long as connecting to each
// driver; the preferences window calls it when it opens.
#pragma once

#include <vector>

namespace parivex {

// One connectable capture driver.
struct CameraInfo {
  int Index = 0;  // the driver index, the value of the camera_device setting
  friend bool operator==(const CameraInfo&, const CameraInfo&) = default;
};

class CameraLister {
 public:
  virtual ~CameraLister() = default;
  // The drivers 0 to count − 1 that can be connected, in increasing index order; possibly none.
  virtual std::vector<CameraInfo> ListCameras(int count) = 0;
};

}  // namespace parivex
