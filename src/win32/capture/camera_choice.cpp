#include "win32/capture/camera_choice.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/base/log.h"
#include "core/detect/capture_path.h"
#include "win32/base/wide.h"
#include "win32/base/windows_version.h"
#include "win32/capture/camera_pick.h"

namespace parivex::win32 {
namespace {

struct MfListing {
  std::optional<std::vector<CameraInfo>> cameras;  // none when Media Foundation is missing or failed
  std::string why;
  std::optional<int> Count() const {
    return cameras ? std::optional<int>(static_cast<int>(cameras->size())) : std::nullopt;
  }
};

MfListing listMf(const std::optional<VideoFile>& file) {
  if (file) return MfListing{std::vector<CameraInfo>{{0, "", Narrow(file->Path.filename().wstring())}}, {}};
  Result<std::vector<CameraInfo>> cameras = ListMfCameras();
  if (!cameras) return MfListing{std::nullopt, cameras.Err().Message()};
  return MfListing{std::move(*cameras), {}};
}

MfCamera makeMf(const CameraSettings& settings, const std::shared_ptr<Channel<Frame>>& frames,
                const std::function<void(const CameraError&)>& onLost, const std::optional<VideoFile>& file) {
  if (file) return MfCamera(*file, settings, frames, onLost);
  return MfCamera(settings, frames, onLost);
}

}  // namespace

ChosenCamera::ChosenCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
                           std::function<void(const CameraError&)> onLost, CameraSeams seams)
    : settings_(settings), frames_(frames), seams_(std::move(seams)), shared_(settings, frames, onLost),
      mf_(makeMf(settings, frames, onLost, seams_.MediaFoundationFile)), vfw_(settings, frames, seams_.CreateWindow) {}

CameraError ChosenCamera::Start(std::stop_token run) {
  const MfListing mf = listMf(seams_.MediaFoundationFile);
  if (TriesSharedMediaCapture(seams_.WindowsBuild ? seams_.WindowsBuild() : WindowsBuild())) {
    // camera_device counts in Media Foundation's list, the one the preferences show: the camera
    // is found there and named by its link to MediaCapture, whose own list may be in another order.
    CameraTarget target{settings_.DeviceId, settings_.CameraId};
    if (mf.cameras && !mf.cameras->empty()) {
      std::vector<std::string> links;
      for (const CameraInfo& c : *mf.cameras) links.push_back(c.Id);
      if (const std::optional<std::size_t> at = PickCameraLogged(links, settings_.CameraId, settings_.DeviceId)) {
        target.Device = static_cast<int>(*at);
        if (!links[*at].empty()) target.Id = links[*at];
      }
    }
    const MediaCaptureStart shared = shared_.Start(run, target);
    if (!shared.Failure) {
      if (!run.stop_requested()) Log(DescribeSharedMediaCapture(shared.CameraName));
      return {};
    }
    if (!shared.Unavailable) return shared.Failure;
    Log(DescribeMediaCaptureFallback(shared.Failure.Message(), mf.Count(), mf.why));
  } else {
    Log(DescribeCapturePath(mf.Count(), mf.why));
  }
  if (ChooseCapturePath(mf.Count()) == CapturePath::MediaFoundation) return mf_.Start(std::move(run));
  return vfw_.Start(std::move(run));
}

void ChosenCamera::WaitReleased() {
  // Whichever path the last start took; the others have nothing running.
  shared_.WaitReleased();
  mf_.WaitReleased();
  vfw_.WaitReleased();
}

std::vector<CameraInfo> ListChosenCameras(int count, CaptureWindowFactory createWindow) {
  MfListing mf = listMf(std::nullopt);
  if (ChooseCapturePath(mf.Count()) == CapturePath::VideoForWindows) return ListVfwCameras(count, createWindow);
  std::vector<CameraInfo> found = std::move(*mf.cameras);
  if (found.size() > static_cast<std::size_t>(std::max(count, 0))) found.resize(static_cast<std::size_t>(std::max(count, 0)));
  return found;
}

}  // namespace parivex::win32
