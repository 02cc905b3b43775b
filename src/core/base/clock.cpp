#include "core/base/clock.h"

#include <array>
#include <chrono>
#include <mutex>

#include "core/base/kept_wake.h"
#include "core/base/monitor.h"

namespace parivex {
namespace {

// What the waits on one stop token share: a monitor that nothing but the stop notifies, and
// the stop's wake-up, kept registered for every wait on the token (kept_wake.h).
struct StopWait {
  Monitor monitor;
  KeptWake wake{monitor};
};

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
    StopWait* shared = join(stop);
    if (shared != nullptr) {
      const bool reached = wait(shared->monitor, deadlineMs, stop);
      std::lock_guard lock(tableLock_);
      shared->wake.Leave();
      return reached;
    }
    // Every slot is taken by waits on other tokens: a monitor of this wait's own (one costs
    // nothing to make: no kernel object).
    Monitor monitor;
    StopWakeup wake(stop, NotifyOnStop{&monitor});
    return wait(monitor, deadlineMs, stop);
  }

 private:
  // Nothing but the stop notifies `monitor`: the wait ends at the deadline or at the stop.
  static bool wait(Monitor& monitor, std::int64_t deadlineMs, const std::stop_token& stop) {
    using namespace std::chrono;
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

  // The slot of the waits on `stop`, joined as one more waiter: the one registered for the
  // token already, or else a free one (preferably one never registered); nullptr when every
  // slot is in use by waits on other tokens.
  StopWait* join(const std::stop_token& stop) {
    std::lock_guard lock(tableLock_);
    StopWait* free = nullptr;
    for (StopWait& slot : table_) {
      if (slot.wake.Serves(stop)) {
        slot.wake.Join(stop);
        return &slot;
      }
      if (slot.wake.Free() && (free == nullptr || !slot.wake.Registered())) free = &slot;
    }
    if (free == nullptr) return nullptr;
    free->wake.Join(stop);
    return free;
  }

  static constexpr std::size_t kSlots = 8;  // threads that pace themselves at once, and more
  Monitor tableLock_;  // its lock only: guards every slot's kept wake-up
  std::array<StopWait, kSlots> table_;
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace parivex
