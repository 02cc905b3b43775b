// The running Windows' build number, as the kernel tells it. GetVersionEx lies to a program
// whose manifest does not name the running Windows; RtlGetVersion does not. Rules that depend
// on the build (the screen-capture exclusion from 19041) read it here, through a seam their
// tests replace.
//
// Threads: any thread; nothing is kept.
#pragma once

namespace parivex::win32 {

// 0 when it cannot be read.
unsigned WindowsBuild();

}  // namespace parivex::win32
