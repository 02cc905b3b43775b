// parivex_mf_capture_probe.exe: Parivex's Media Foundation capture on a video file, cut short
// at a chosen stage, with its own memory over time, to find where memory is gained on the way
// from the file to the analysis (the whole program is parivex-replay.exe --video FILE):
//
//   parivex_mf_capture_probe.exe FILE [--minutes N] [--stage capture|queue|analyzer] [--heaps]
//
//   capture    the capture alone (MfCamera at 10 frames a second): each frame is turned into a
//              grey frame and offered to a queue nobody reads, so all but the first four are
//              dropped as they are made
//   queue      the same with a thread that takes every frame off the queue and lets it go
//   analyzer   the same with the face analyzer taking the frames (the default)
//
// Every minute it prints the minute, the frames taken off the queue, the working set and the
// private bytes (GetProcessMemoryInfo), with --heaps a census of the heaps, and at the end the
// growth per hour after the first five minutes, as parivex_mf_minimal_reader.exe does for Media
// Foundation alone (capture/memory_report.h).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "core/base/channel.h"
#include "capture/memory_report.h"
#include "core/detect/analyzer.h"
#include "win32/capture/mf_capture.h"

int wmain(int argc, wchar_t** argv) {
  using namespace parivex;
  const wchar_t* file = nullptr;
  int minutes = 10;
  std::wstring stage = L"analyzer";
  bool heaps = false;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--minutes") == 0 && i + 1 < argc) {
      minutes = _wtoi(argv[++i]);
    } else if (std::wcscmp(argv[i], L"--stage") == 0 && i + 1 < argc) {
      stage = argv[++i];
    } else if (std::wcscmp(argv[i], L"--heaps") == 0) {
      heaps = true;
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr || minutes <= 0 || (stage != L"capture" && stage != L"queue" && stage != L"analyzer")) {
    std::printf("usage: parivex_mf_capture_probe FILE [--minutes N] [--stage capture|queue|analyzer] [--heaps]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  auto frames = std::make_shared<Channel<Frame>>(4);
  std::atomic<long long> taken{0};
  std::stop_source run;
  std::unique_ptr<Analyzer> analyzer;
  std::jthread drain;
  if (stage == L"analyzer") {
    Result<std::unique_ptr<Analyzer>> made =
        NewAnalyzer([&taken](const DetectionInput&, const Frame&) { ++taken; }, 0.04f);  // the settings' default
    if (!made) {
      std::printf("analyzer: %s\n", made.Err().Message().c_str());
      return 1;
    }
    analyzer = std::move(*made);
    analyzer->Start(run.get_token(), frames);
  } else if (stage == L"queue") {
    drain = std::jthread([frames, &taken, stop = run.get_token()] {
      while (std::optional<Frame> frame = frames->Receive(stop)) ++taken;
    });
  }

  win32::MfCamera camera(win32::VideoFile{file, true}, win32::CameraSettings{0, 10, 320, 240}, frames);
  if (const CameraError err = camera.Start(run.get_token())) {
    std::printf("start: %s\n", err.Message().c_str());
    run.request_stop();
    return 1;
  }

  std::printf("# %ls, stage %ls\n", file, stage.c_str());
  win32::testing::MemoryReport report(minutes, "minute", 1.0 / 60.0, "frames", heaps);
  report.Line(0, 0);
  for (int minute = 1; minute <= minutes; ++minute) {
    Sleep(60'000);  // a probe run by hand: it has nothing to wait on but the minute
    report.Line(minute, taken.load());
  }
  run.request_stop();
  return 0;
}
