// parivex_mf_capture_probe.exe: Parivex's Media Foundation capture on a video file, cut short
// at a chosen stage, with its own memory over time, to find where memory is gained on the way
// from the file to the analysis (the whole program is parivex-replay.exe --video FILE):
//
//   parivex_mf_capture_probe.exe FILE [--minutes N] [--stage capture|queue|analyzer]
//
//   capture    the capture alone (MfCamera at 10 frames a second): each frame is turned into a
//              grey frame and offered to a queue nobody reads, so all but the first four are
//              dropped as they are made
//   queue      the same with a thread that takes every frame off the queue and lets it go
//   analyzer   the same with the face analyzer taking the frames (the default)
//
// Every minute it prints the minute, the frames taken off the queue, the working set and the
// private bytes (GetProcessMemoryInfo), and at the end the growth per hour after the first five
// minutes, as parivex_mf_minimal_reader.exe does for Media Foundation alone.
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "core/base/channel.h"
#include "core/detect/analyzer.h"
#include "win32/capture/mf_capture.h"

namespace {

struct Memory {
  double workingSetKb = 0;
  double privateKb = 0;
};

Memory readMemory() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  Memory m;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters)) {
    m.workingSetKb = static_cast<double>(counters.WorkingSetSize) / 1024.0;
    m.privateKb = static_cast<double>(counters.PrivateUsage) / 1024.0;
  }
  return m;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace parivex;
  const wchar_t* file = nullptr;
  int minutes = 10;
  std::wstring stage = L"analyzer";
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--minutes") == 0 && i + 1 < argc) {
      minutes = _wtoi(argv[++i]);
    } else if (std::wcscmp(argv[i], L"--stage") == 0 && i + 1 < argc) {
      stage = argv[++i];
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr || minutes <= 0 || (stage != L"capture" && stage != L"queue" && stage != L"analyzer")) {
    std::printf("usage: parivex_mf_capture_probe FILE [--minutes N] [--stage capture|queue|analyzer]\n");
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
        NewAnalyzer([&taken](const DetectionInput&, const Frame&) { ++taken; }, 0.1f);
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
  std::printf("%-8s %10s %14s %14s\n", "minute", "frames", "working_kB", "private_kB");
  const Memory first = readMemory();
  std::printf("%-8d %10d %14.0f %14.0f\n", 0, 0, first.workingSetKb, first.privateKb);
  const int settle = minutes > 5 ? 5 : 1;
  Memory settled;
  for (int minute = 1; minute <= minutes; ++minute) {
    Sleep(60'000);  // a probe run by hand: it has nothing to wait on but the minute
    const Memory now = readMemory();
    std::printf("%-8d %10lld %14.0f %14.0f\n", minute, taken.load(), now.workingSetKb, now.privateKb);
    if (minute == settle) settled = now;
    if (minute == minutes && minutes > settle) {
      const double hours = (minutes - settle) / 60.0;
      std::printf("growth after minute %d: working set %+.0f kB/h, private %+.0f kB/h\n", settle,
                  (now.workingSetKb - settled.workingSetKb) / hours, (now.privateKb - settled.privateKb) / hours);
    }
  }
  run.request_stop();
  return 0;
}
