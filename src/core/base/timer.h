// Timer: a one-shot, cancellable timer whose callback runs on a thread of its own.
//
// Lifecycle: the timer starts counting when it is made. Cancel() stops a timer that has not
// fired yet, from any thread, without waiting. The destructor cancels and then waits for a
// callback that is already running, so a callback never outlives the timer's owner.
// Consequences for the owner: never destroy a Timer from inside its own callback, and never
// destroy one while holding a lock that its callback takes (move it out of the locked region
// first and let it die after the unlock).
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "core/base/clock.h"

namespace parivex {

class Timer {
 public:
  Timer(Clock& clock, std::int64_t delayMs, std::function<void()> callback);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void Cancel() { thread_.request_stop(); }

 private:
  std::jthread thread_;
};

}  // namespace parivex
