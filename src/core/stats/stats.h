// Stats: the running figures about the program's use (alerts, watch time, last alert, since
// when), kept in memory and written to %LOCALAPPDATA%\Parivex\stats.json when the watch stops.
//
// Lifecycle: start-up makes one store with New before anything else can see it; it lives until
// the end of the process. The figures reach the disk only through Save; figures gathered since
// the last Save are lost if the process ends without one.
// Threads: every operation may be called from any thread (the watch service's threads call
// StartWatch, StopWatch, Save and IncrAlert, the preferences window calls Get). One lock
// guards the figures; Save holds it for the whole write. The watch service calls in with its
// own lock held, never the other way round: service lock first, then this store's.
// The operations are virtual only so that tests can watch the calls made to a real store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/clock.h"
#include "core/base/error.h"
#include "core/stats/data.h"

namespace parivex {

// %LOCALAPPDATA%\Parivex\stats.json. Empty parts are dropped, so without LOCALAPPDATA the path
// is Parivex\stats.json, relative to the current folder.
std::filesystem::path statsPath();

class Stats {
 public:
  // A store with the figures of the file at `path`; whatever cannot be read starts at 0, and a
  // start time still 0 becomes now (it reaches the file at the next Save). Never fails and
  // never writes.
  static std::unique_ptr<Stats> New(Clock& clock = SystemClock(),
                                    std::filesystem::path path = statsPath());

  Stats(Clock& clock, std::filesystem::path path);
  virtual ~Stats() = default;
  Stats(const Stats&) = delete;
  Stats& operator=(const Stats&) = delete;

  // Writes the figures, replacing the file in one step: a failed save leaves the previous file
  // whole and the figures in memory for the next attempt. Creates the folder when missing.
  // A file that could not be read at all when the store was made is first moved aside to
  // "stats.json.bad" (replacing an older one), and logged; while that move fails, nothing is
  // written.
  virtual Error Save();
  // One more alert, raised now.
  virtual void IncrAlert();
  // Opens a watch period now, replacing one that is open.
  virtual void StartWatch();
  // Adds the open period's length to the watch time and closes it; nothing when none is open.
  virtual void StopWatch();
  // A copy of the figures; an open period is not counted in.
  virtual Data Get() const;

  const std::filesystem::path& Path() const { return path_; }

 private:
  Error load();
  Error keepUnreadableFile();  // mu_ held

  mutable std::mutex mu_;
  Clock& clock_;
  const std::filesystem::path path_;
  Data data_;
  // Monotonic start of the open watch period: periods must not stretch or shrink when the
  // user sets the wall clock.
  std::optional<std::int64_t> watchSt_;
  // The file at path_ could not be read at all and has not been moved aside yet.
  bool keepAside_ = false;
};

}  // namespace parivex
