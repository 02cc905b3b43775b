#include "win32/capture/camera_choice.h"

#include <algorithm>
#include <optional>

#include "core/base/log.h"
#include "core/detect/capture_path.h"

namespace parivex::win32 {
namespace {

struct MfCount {
  std::optional<int> cameras;  // none when Media Foundation is missing or failed
  std::string why;
};

MfCount countMf() {
  Result<int> count = CountMfCameras();
  if (!count) return MfCount{std::nullopt, count.Err().Message()};
  return MfCount{*count, {}};
}

}  // namespace

ChosenCamera::ChosenCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
                           std::function<void(const CameraError&)> onLost, CaptureWindowFactory createWindow)
    : frames_(frames), mf_(settings, frames, std::move(onLost)), vfw_(settings, frames, createWindow) {}

CameraError ChosenCamera::Start(std::stop_token run) {
  const MfCount mf = countMf();
  Log(DescribeCapturePath(mf.cameras, mf.why));
  if (ChooseCapturePath(mf.cameras) == CapturePath::MediaFoundation) return mf_.Start(std::move(run));
  return vfw_.Start(std::move(run));
}

void ChosenCamera::WaitReleased() {
  // Whichever path the last start took; the other has nothing running.
  mf_.WaitReleased();
  vfw_.WaitReleased();
}

std::vector<CameraInfo> ListChosenCameras(int count, CaptureWindowFactory createWindow) {
  const MfCount mf = countMf();
  if (ChooseCapturePath(mf.cameras) == CapturePath::VideoForWindows) return ListCameras(count, createWindow);
  std::vector<CameraInfo> found;
  for (int i = 0; i < std::min(count, *mf.cameras); ++i) found.push_back(CameraInfo{i});
  return found;
}

}  // namespace parivex::win32
