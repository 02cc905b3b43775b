#include "core/detect/capture_path.h"

namespace parivex {

bool TriesSharedMediaCapture(unsigned build) {
  return build >= kSharedMediaCaptureBuild && build < kFrameServerSharingBuild;
}

bool MediaFoundationShares(unsigned build) { return build >= kFrameServerSharingBuild; }

CapturePath ChooseCapturePath(std::optional<int> mfCameras) {
  return mfCameras && *mfCameras > 0 ? CapturePath::MediaFoundation : CapturePath::VideoForWindows;
}

std::string CapturePathText(std::optional<int> mfCameras, const std::string& whyMissing) {
  if (!mfCameras) {
    return "Video for Windows (Media Foundation absent" + (whyMissing.empty() ? "" : " : " + whyMissing) + ")";
  }
  if (*mfCameras <= 0) return "Video for Windows (Media Foundation : aucune caméra)";
  return "Media Foundation, " + std::to_string(*mfCameras) + (*mfCameras == 1 ? " caméra" : " caméras");
}

std::string DescribeCapturePath(std::optional<int> mfCameras, const std::string& whyMissing) {
  return "camera: " + CapturePathText(mfCameras, whyMissing);
}

std::string DescribeSharedMediaCapture(const std::string& cameraName) {
  return "camera: MediaCapture partagé, « " + (cameraName.empty() ? std::string("caméra sans nom") : cameraName) +
         " »";
}

std::string DescribeMediaCaptureFallback(const std::string& why, std::optional<int> mfCameras,
                                         const std::string& mfWhyMissing) {
  return "camera: MediaCapture indisponible (" + why + "), " + CapturePathText(mfCameras, mfWhyMissing);
}

std::string CapturePlanText(unsigned build, std::optional<int> mfCameras, const std::string& mfWhyMissing) {
  const std::string after = CapturePathText(mfCameras, mfWhyMissing);
  if (TriesSharedMediaCapture(build)) return "MediaCapture partagé, sinon " + after;
  if (MediaFoundationShares(build) && ChooseCapturePath(mfCameras) == CapturePath::MediaFoundation) {
    return after + ", partage du serveur de trames";
  }
  return after;
}

}  // namespace parivex
