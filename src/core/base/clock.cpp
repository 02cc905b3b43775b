#include "core/base/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace parivex {
namespace {

class RealClock final : public Clock {
 public:
  std::int64_t WallMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  std::int64_t SteadyMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  bool WaitUntil(std::int64_t deadlineMs, std::stop_token stop) override {
    using namespace std::chrono;
    // Nothing ever notifies this variable: the wait ends at the deadline or when the stop
    // callback of condition_variable_any wakes it. One pair per thread, made at its first
    // wait and kept: a pair made per wait cost two kernel objects made and closed at every
    // wait, four round trips to the Wine server per frame of a camera paced by this clock.
    thread_local std::mutex mu;
    thread_local std::condition_variable_any cv;
    std::unique_lock lock(mu);
    if (deadlineMs >= kNever) {
      // Beyond what the clock counts in nanoseconds: only the stop ends the wait.
      cv.wait(lock, stop, [] { return false; });
      return false;
    }
    const steady_clock::time_point deadline{milliseconds(deadlineMs)};
    cv.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested() && steady_clock::now() >= deadline;
  }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace parivex
