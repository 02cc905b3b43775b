#include "core/base/file_replace.h"

#include <windows.h>

namespace parivex {

std::error_code PlatformMoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through: the call returns once the new directory entry is on the disk, so a power
  // cut right after a save cannot bring the old file back.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace parivex
