#include "core/base/clock.h"

#include <chrono>
#include <mutex>

#include "core/base/monitor.h"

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
    // Nothing but the stop notifies this monitor: the wait ends at the deadline or at the stop.
    // A monitor costs nothing to make (monitor.h): no kernel object, one on the stack per wait.
    Monitor monitor;
    std::stop_callback wake(stop, [&] { monitor.LockAndNotifyAll(); });
    std::unique_lock lock(monitor);
    if (deadlineMs >= kNever) {
      // Beyond what the clock counts in nanoseconds: only the stop ends the wait.
      WaitWhileRunning(monitor, lock, stop, [] { return false; });
      return false;
    }
    const steady_clock::time_point deadline{milliseconds(deadlineMs)};
    while (!stop.stop_requested()) {
      if (!monitor.WaitUntil(lock, deadline)) return !stop.stop_requested();
    }
    return false;
  }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace parivex
