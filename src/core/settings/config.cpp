#include "core/settings/config.h"

#include <system_error>

#include "core/base/files.h"
#include "core/settings/config_codec.h"

namespace parivex {
namespace fs = std::filesystem;

fs::path configPath() {
  // An empty APPDATA joins to nothing, leaving "Parivex/config.toml" relative to the
  // current folder.
  return EnvPath("APPDATA") / "Parivex" / "config.toml";
}

Error Config::Save() const {
  const fs::path path = configPath();
  if (const fs::path folder = path.parent_path(); !folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error("mkdir " + PathText(folder) + ": " + ec.message());
  }
  // A temporary file renamed over the old one: a failed save never leaves a truncated file
  // that would stop the next start.
  return WriteFileAtomically(path, EncodeConfig(*this));
}

std::pair<Config, Error> Load() {
  Config config;
  const fs::path path = configPath();

  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    Error err = config.Save();
    return {std::move(config), std::move(err)};
  }

  // Any other status failure shows up as the failure to read the file.
  Result<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return {std::move(config), bytes.Err()};
  Error err = DecodeConfig(*bytes, config);
  return {std::move(config), std::move(err)};
}

}  // namespace parivex
