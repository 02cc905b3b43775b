// SharedConfig: the settings as the whole process sees them.
//
// An immutable Config behind a pointer that is swapped in one step. A reader takes the current
// snapshot at the moment it reads (the state machine at every frame, the service at every
// use) and sees either the old or the new settings whole, never a mix. The preferences window
// publishes a fresh copy when the user saves. Every operation may be called from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "core/settings/config.h"

namespace parivex {

class SharedConfig {
 public:
  explicit SharedConfig(Config initial = {})
      : current_(std::make_shared<const Config>(std::move(initial))) {}

  std::shared_ptr<const Config> Current() const {
    std::lock_guard lock(mu_);
    return current_;
  }

  void Publish(Config next) {
    auto snapshot = std::make_shared<const Config>(std::move(next));
    std::lock_guard lock(mu_);
    current_.swap(snapshot);
    // The old snapshot is released after the unlock, when `snapshot` goes out of scope.
  }

 private:
  // A mutex around the copy of one shared_ptr: as cheap as the atomic form here and
  // understood by ThreadSanitizer.
  mutable std::mutex mu_;
  std::shared_ptr<const Config> current_;
};

}  // namespace parivex
