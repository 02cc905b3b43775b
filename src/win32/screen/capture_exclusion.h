// Keeping a window out of screen captures: the screen shared in a video call, a recording, a
// screenshot taken through Windows' capture interfaces. The veil, the alert and above all the
// onlooker's face in the mirror must never leave the machine in someone's screen share.
//
// From build 19041 (Windows 10 version 2004) SetWindowDisplayAffinity with
// WDA_EXCLUDEFROMCAPTURE leaves the window out of every capture while the monitor still shows
// it. Before that build Windows takes the same value as WDA_MONITOR, which shows the window as
// a black area in captures: over the whole screen (the overlay) that would black out the whole
// share, so nothing is asked there. Windows honours either only while the desktop is composed,
// which it always is from Windows 8 on.
//
// Threads: the thread of the window (a top-level window of this process).
#pragma once

#include <windows.h>

#include <string_view>

namespace parivex::win32 {

inline constexpr unsigned kExcludeFromCaptureBuild = 19041;
inline constexpr DWORD kExcludeFromCapture = 0x11;  // WDA_EXCLUDEFROMCAPTURE, as winuser.h has it

enum class CaptureExclusion { Excluded, Refused, TooOld };

// Asks Windows to leave `hwnd` out of captures where `build` allows it, and logs the outcome
// under `component`: "overlay: exclu des captures d'écran", the refusal with Windows' reason, or
// the build too old for it.
CaptureExclusion ExcludeFromCapture(HWND hwnd, unsigned build, std::string_view component);

}  // namespace parivex::win32
