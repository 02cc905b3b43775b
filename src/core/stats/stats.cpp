#include "core/stats/stats.h"

#include <system_error>
#include <utility>

#include "core/base/files.h"
#include "core/base/log.h"
#include "core/stats/stats_json.h"

namespace parivex {
namespace fs = std::filesystem;

fs::path statsPath() { return EnvPath("LOCALAPPDATA") / "Parivex" / "stats.json"; }

std::unique_ptr<Stats> Stats::New(Clock& clock, fs::path path) {
  return std::make_unique<Stats>(clock, std::move(path));
}

Stats::Stats(Clock& clock, fs::path path) : clock_(clock), path_(std::move(path)) {
  // Nobody else sees the store yet: no lock. A missing or broken file is not worth a word:
  // the figures simply start over.
  (void)load();
  if (data_.StartedAtMs == 0) data_.StartedAtMs = clock_.WallMs();
}

Error Stats::load() {
  Result<std::string> bytes = ReadFileBytes(path_);
  if (!bytes) return bytes.Err();
  bool unreadable = false;
  Error err = DecodeStats(*bytes, data_, &unreadable);
  keepAside_ = unreadable;
  return err;
}

Error Stats::keepUnreadableFile() {
  fs::path aside = path_;
  aside += ".bad";
  std::error_code ec;
  if (!fs::exists(path_, ec)) {  // gone since the start: nothing left to keep
    keepAside_ = false;
    return {};
  }
  if (Error err = MoveReplacing(path_, aside)) {
    Log("stats: cannot keep the unreadable " + PathText(path_) + ": " + err.Message());
    return err;
  }
  Log("stats: " + PathText(path_) + " could not be read; kept as " + PathText(aside));
  keepAside_ = false;
  return {};
}

Error Stats::Save() {
  std::lock_guard lock(mu_);
  if (path_.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    if (ec) return Error("create " + PathText(path_.parent_path()) + ": " + ec.message());
  }
  Result<std::string> bytes = EncodeStats(data_);
  if (!bytes) return bytes.Err();
  // A file that could not be read may still hold the user's history (a newer version's, a
  // damaged one a person can mend): it goes aside before the first save replaces it, and
  // nothing is written while it cannot.
  if (keepAside_) {
    if (Error err = keepUnreadableFile()) return err;
  }
  // Written beside and renamed over the old file: a full disk or a crash in the middle of the
  // write must not cost the user the figures already on disk.
  return WriteFileAtomically(path_, *bytes);
}

// The clock is read under the lock: a StartWatch racing a StopWatch must not see the times in
// the wrong order and count a negative period.
void Stats::IncrAlert() {
  std::lock_guard lock(mu_);
  ++data_.TotalAlerts;
  data_.LastAlertMs = clock_.WallMs();
}

void Stats::StartWatch() {
  std::lock_guard lock(mu_);
  watchSt_ = clock_.SteadyMs();
}

void Stats::StopWatch() {
  std::lock_guard lock(mu_);
  if (!watchSt_) return;
  const std::int64_t now = clock_.SteadyMs();
  data_.TotalWatchSecs += static_cast<double>(now - *watchSt_) / 1000.0;
  watchSt_.reset();
}

Data Stats::Get() const {
  std::lock_guard lock(mu_);
  return data_;
}

}  // namespace parivex
