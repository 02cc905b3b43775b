#include "core/base/file_replace.h"

namespace parivex {

// rename(2) replaces the target in one step.
std::error_code PlatformMoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return ec;
}

}  // namespace parivex
