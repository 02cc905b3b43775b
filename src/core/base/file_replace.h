// The one step of a file's replacement that each system does its own way: putting a file in
// the place of another. The portable core declares it and calls it; the POSIX definition is
// beside it (file_replace_posix.cpp), the Windows one in the Windows layer
// (win32/base/file_replace.cpp), so that the core keeps no Windows declaration. Each build links
// exactly one of them.
//
// Threads: any thread.
#pragma once

#include <filesystem>
#include <system_error>

namespace parivex {

// Moves the file `from` to `to` in one step, replacing a file already at `to`, and returns
// once the new directory entry is on the disk where the system says so. Both on one volume.
std::error_code PlatformMoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace parivex
