// KeptWake: a stop's wake-up of a monitor, kept registered from one wait to the next while the
// waits pass the same stop token.
//
// A wait that a stop must end registers a std::stop_callback that notifies the monitor. Made
// and dropped for every wait, that callback costs, in the Windows build, a kernel semaphore
// created and closed (libstdc++'s): two system calls for every frame a thread waits for, or
// paces itself by, for nothing. The threads that wait in a loop (a run's reader of the frame
// queue, a camera pacing its frames) pass the same token every time: one registration serves
// them all. A wake-up only notifies, so one that fires when nobody waits any more, or for a
// token no wait passes now, does no harm.
//
// Lifecycle: made with the monitor it wakes, and destroyed before it (its wake-up is
// unregistered then, and a stop running it meanwhile is waited for).
// Threads: not locked; its owner guards every call with a lock of its own, never the monitor's
// (a stop's wake-up takes the monitor's lock, and unregistering waits for a wake-up running).
#pragma once

#include <optional>
#include <stop_token>

#include "core/base/monitor.h"

namespace parivex {

// What a stop runs: it takes the monitor's lock and wakes its waiters, so that a waiter between
// its check of the stop and its wait does not miss it.
struct NotifyOnStop {
  Monitor* monitor;
  void operator()() const { monitor->LockAndNotifyAll(); }
};

using StopWakeup = std::stop_callback<NotifyOnStop>;

class KeptWake {
 public:
  explicit KeptWake(Monitor& monitor) : monitor_(monitor) {}
  KeptWake(const KeptWake&) = delete;
  KeptWake& operator=(const KeptWake&) = delete;

  // Registered for `stop` already: it serves one more wait on that token at no cost.
  bool Serves(const std::stop_token& stop) const { return wake_.has_value() && token_ == stop; }
  // No wait uses it: it may be registered for another token.
  bool Free() const { return users_ == 0; }
  bool Registered() const { return wake_.has_value(); }

  // Counts one more wait on `stop`, registering the wake-up for that token first when it is
  // not (only when Free). A token stopped already runs the wake-up at once, on this thread.
  void Join(const std::stop_token& stop) {
    if (!Serves(stop)) {
      wake_.reset();
      token_ = stop;
      wake_.emplace(stop, NotifyOnStop{&monitor_});
    }
    ++users_;
  }
  // The wait that joined has ended.
  void Leave() { --users_; }

 private:
  Monitor& monitor_;
  std::stop_token token_;
  std::optional<StopWakeup> wake_;
  int users_ = 0;  // waits that joined and have not left
};

}  // namespace parivex
