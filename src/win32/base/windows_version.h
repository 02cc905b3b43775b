// The running Windows' version as the kernel tells it. GetVersionEx lies to a program whose
// manifest does not name the running Windows; RtlGetVersion does not. Decisions that depend on
// the build (the camera's path beside a video call, from 14393 and 26100) and the diagnostic
// report read it here.
//
// Threads: any thread; nothing is kept.
#pragma once

namespace parivex::win32 {

struct WindowsVersion {
  unsigned Major = 0;
  unsigned Minor = 0;
  unsigned Build = 0;  // 0 when it cannot be read
};

WindowsVersion ReadWindowsVersion();

// ReadWindowsVersion().Build; a function of its own so that a capture can be given another one.
unsigned WindowsBuild();

}  // namespace parivex::win32
