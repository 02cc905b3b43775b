// parivex.exe: the program as users run it, with the webcam.
//   parivex.exe                    the program
//   parivex.exe --diagnostic FILE  writes the diagnostic report to FILE and ends (support
//                                  scripts); beside a running copy, it disturbs nothing
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <string>

#include "app/program.h"
#include "win32/capture/camera_choice.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace parivex;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool diagnostic = argv && argc >= 2 && std::wstring(argv[1]) == L"--diagnostic";
  const std::filesystem::path diagnosticFile = diagnostic && argc >= 3 ? std::filesystem::path(argv[2]) : std::filesystem::path();
  if (argv) LocalFree(argv);
  if (diagnostic) return app::WriteDiagnostic(diagnosticFile);

  app::Cameras cameras;
  cameras.NewWatchCamera = [](const Config& config, std::shared_ptr<Channel<Frame>> frames,
                              std::function<void(const CameraError&)> onLost) {
    win32::CameraSettings settings;
    settings.DeviceId = static_cast<int>(config.CameraDevice);
    settings.CameraId = config.CameraId;
    settings.FpsLimit = CaptureRate(config);
    return std::make_unique<win32::ChosenCamera>(settings, std::move(frames), std::move(onLost));
  };
  cameras.ListCameras = [](int max) { return win32::ListChosenCameras(max); };
  cameras.NewPreviewCamera = [](const CameraInfo& camera) -> std::unique_ptr<FrameSource> {
    win32::CameraSettings settings;
    settings.DeviceId = camera.Index;
    settings.CameraId = camera.Id;
    settings.FpsLimit = 5;
    return std::make_unique<win32::ChosenCamera>(settings, std::make_shared<Channel<Frame>>(4));
  };
  return app::RunProgram(cameras);
}
