// parivex-replay.exe: the same program with recorded frames in place of the webcam, for the
// demo and the end-to-end tests (Wine has no webcam). Its one argument is a file of raw
// 320 × 240 grey frames, played looped at the configured rate; the calibration preview plays
// the same file at 5 frames a second.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>

#include "app/program.h"
#include "core/detect/replay_camera.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace parivex;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::filesystem::path clip = argv && argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path();
  if (argv) LocalFree(argv);

  app::Cameras cameras;
  cameras.NewWatchCamera = [clip](const Config& config, std::shared_ptr<Channel<Frame>> frames) {
    return std::make_unique<ReplayCamera>(clip, 320, 240, app::CaptureRate(config), std::move(frames));
  };
  cameras.ListCameras = [](int) { return std::vector<int>{0}; };
  cameras.NewPreviewCamera = [clip](int) -> std::unique_ptr<FrameSource> {
    return std::make_unique<ReplayCamera>(clip, 320, 240, 5, std::make_shared<Channel<Frame>>(4));
  };
  return app::RunProgram(cameras);
}
