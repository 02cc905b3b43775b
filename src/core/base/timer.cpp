#include "core/base/timer.h"

#include <utility>

namespace parivex {

Timer::Timer(Clock& clock, std::int64_t delayMs, std::function<void()> callback)
    // The deadline is fixed here, not on the new thread, so that a test clock advanced right
    // after construction cannot be missed.
    : thread_([&clock, deadline = clock.SteadyMs() + delayMs,
               cb = std::move(callback)](std::stop_token stop) {
        // A Cancel that came as the deadline passed still wins: a clock may report the
        // deadline reached even though the stop woke the wait.
        if (clock.WaitUntil(deadline, stop) && !stop.stop_requested()) cb();
      }) {}

Timer::~Timer() {
  // Stop first so that a waiting timer ends at once; the jthread then joins.
  thread_.request_stop();
}

}  // namespace parivex
