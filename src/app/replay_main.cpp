// parivex-replay.exe: the same program with recorded frames in place of the webcam, for the
// demo and the end-to-end tests (Wine has no webcam).
//   parivex-replay.exe CLIP [--seconds N] [--outage START:LENGTH]
//   parivex-replay.exe --video FILE [--once] [--seconds N] [--outage START:LENGTH]
// CLIP is a file of raw 320 × 240 grey frames, played looped at the configured rate (the
// calibration preview plays it at 5 frames a second). --video plays a video file through the
// Media Foundation capture instead, the code a webcam runs from its media source on: looped,
// or with --once, played once and then lost as an unplugged camera is. With --seconds the
// program quits by the tray's own path after N seconds. --outage simulates a camera that goes
// away: it is lost START seconds after the program starts, and every start fails until
// START + LENGTH (core/detect/simulated_outage.h).
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program.h"
#include "core/detect/replay_camera.h"
#include "core/detect/simulated_outage.h"
#include "win32/capture/mf_capture.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace parivex;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::filesystem::path clip;
  std::filesystem::path video;
  bool once = false;
  std::int64_t quitAfterMs = 0;
  std::int64_t outageStartMs = -1, outageLengthMs = 0;
  for (int i = 1; argv && i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--seconds" && i + 1 < argc) {
      quitAfterMs = static_cast<std::int64_t>(_wtoi(argv[++i])) * 1000;
    } else if (arg == L"--video" && i + 1 < argc) {
      video = argv[++i];
    } else if (arg == L"--once") {
      once = true;
    } else if (arg == L"--outage" && i + 1 < argc) {
      // START:LENGTH in seconds; anything else leaves the camera alone.
      const std::wstring value = argv[++i];
      const std::size_t colon = value.find(L':');
      if (colon != std::wstring::npos) {
        outageStartMs = static_cast<std::int64_t>(_wtoi(value.substr(0, colon).c_str())) * 1000;
        outageLengthMs = static_cast<std::int64_t>(_wtoi(value.substr(colon + 1).c_str())) * 1000;
      }
    } else {
      clip = arg;
    }
  }
  if (argv) LocalFree(argv);

  app::Cameras cameras;
  cameras.ListCameras = [](int) { return std::vector<CameraInfo>{{0, "", ""}}; };
  // The watch camera, with the outage asked for around it.
  const auto withOutage = [outageStartMs, outageLengthMs](std::unique_ptr<FrameSource> camera,
                                                          std::function<void(const CameraError&)> onLost)
      -> std::unique_ptr<FrameSource> {
    if (outageStartMs < 0 || outageLengthMs <= 0) return camera;
    return std::make_unique<SimulatedOutage>(std::move(camera), outageStartMs, outageLengthMs, std::move(onLost));
  };
  if (!video.empty()) {
    cameras.NewWatchCamera = [video, once, withOutage](const Config& config, std::shared_ptr<Channel<Frame>> frames,
                                                       std::function<void(const CameraError&)> onLost) {
      const win32::CameraSettings settings{0, CaptureRate(config), 320, 240};
      return withOutage(std::make_unique<win32::MfCamera>(win32::VideoFile{video, !once}, settings, std::move(frames),
                                                          onLost),
                        onLost);
    };
    cameras.NewPreviewCamera = [video](const CameraInfo&) -> std::unique_ptr<FrameSource> {
      return std::make_unique<win32::MfCamera>(win32::VideoFile{video, true}, win32::CameraSettings{0, 5, 320, 240},
                                               std::make_shared<Channel<Frame>>(4));
    };
    return app::RunProgram(cameras, quitAfterMs);
  }
  cameras.NewWatchCamera = [clip, withOutage](const Config& config, std::shared_ptr<Channel<Frame>> frames,
                                              std::function<void(const CameraError&)> onLost) {
    return withOutage(std::make_unique<ReplayCamera>(clip, 320, 240, CaptureRate(config), std::move(frames)),
                      std::move(onLost));
  };
  cameras.NewPreviewCamera = [clip](const CameraInfo&) -> std::unique_ptr<FrameSource> {
    return std::make_unique<ReplayCamera>(clip, 320, 240, 5, std::make_shared<Channel<Frame>>(4));
  };
  return app::RunProgram(cameras, quitAfterMs);
}
