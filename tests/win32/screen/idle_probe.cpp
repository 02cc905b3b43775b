// A program for measuring what the windows cost while nothing happens: it makes the overlay and
// the mirror, shows the overlay (the veil), tells the measuring script it is ready by creating
// the file named by its first argument, and then waits until it is ended. With "--poll" it also
// runs one thread in the PeekMessageW + Sleep(1) loop that the windows do not use, so that the
// measurement can be seen to catch a thread that wakes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "win32/screen/mirror_window.h"
#include "win32/screen/overlay_window.h"
#include "window_sync.h"

int main(int argc, char** argv) {
  using namespace parivex::win32;
  if (argc < 2) {
    std::fprintf(stderr, "usage: idle_probe READY_FILE [--poll]\n");
    return 2;
  }
  auto overlay = NewOverlayWindow({});
  auto mirror = NewMirrorWindow();
  overlay->UpdateMatrix({});
  overlay->SetAlpha(0.5);
  overlay->Show();
  testing::Sync(overlay->Thread());
  testing::Sync(mirror->Thread());

  std::jthread poller;
  if (argc > 2 && std::strcmp(argv[2], "--poll") == 0) {
    poller = std::jthread([](std::stop_token stop) {
      MSG msg;
      while (!stop.stop_requested()) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Sleep(1);
      }
    });
  }

  if (FILE* f = std::fopen(argv[1], "w")) std::fclose(f);
  // Ended from outside; nothing here wakes.
  const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return 0;
}
