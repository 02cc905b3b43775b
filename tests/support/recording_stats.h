// A real statistics store that also writes each call it gets to a CallLog ("stats.Save", ...),
// so that a test sees the store's calls in order with the display's.
#pragma once

#include <atomic>
#include <filesystem>

#include "core/stats/stats.h"
#include "support/call_log.h"

namespace parivex::testing {

class RecordingStats final : public Stats {
 public:
  RecordingStats(CallLog& log, Clock& clock, std::filesystem::path path)
      : Stats(clock, std::move(path)), log_(log) {}

  Error Save() override {
    log_.Add("stats.Save");
    ++saves_;
    return Stats::Save();
  }
  void IncrAlert() override {
    log_.Add("stats.IncrAlert");
    Stats::IncrAlert();
  }
  void StartWatch() override {
    log_.Add("stats.StartWatch");
    ++starts_;
    Stats::StartWatch();
  }
  void StopWatch() override {
    log_.Add("stats.StopWatch");
    Stats::StopWatch();
  }

  int Saves() const { return saves_; }
  int StartWatches() const { return starts_; }

 private:
  CallLog& log_;
  std::atomic<int> saves_{0};
  std::atomic<int> starts_{0};
};

}  // namespace parivex::testing
