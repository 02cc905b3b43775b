#include "core/base/clock.h"

#include <array>
#include <chrono>
#include <mutex>
#include <optional>

#include "core/base/monitor.h"

namespace parivex {
namespace {

// What the waits on one stop token share: a monitor that nothing but the stop notifies, and
// the stop's wake-up, registered once for every wait on the token. A stop_callback made and
// dropped for each wait would cost, in the Windows build, a kernel semaphore created and closed
// (libstdc++'s) at every frame a camera paces.
struct StopWait {
  struct Wake {
    Monitor* monitor;
    void operator()() const { monitor->LockAndNotifyAll(); }
  };
  Monitor monitor;
  std::stop_token token;
  std::optional<std::stop_callback<Wake>> wake;
  int waiters = 0;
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
      --shared->waiters;
      return reached;
    }
    // Every slot is taken by waits on other tokens: a monitor of this wait's own (one costs
    // nothing to make: no kernel object).
    Monitor monitor;
    std::stop_callback wake(stop, StopWait::Wake{&monitor});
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

  // The slot of the waits on `stop`, counted as one more waiter: the one already registered for
  // the token, or a free one registered anew (a token stopped already wakes it at once, on this
  // thread); nullptr when every slot is in use by other tokens.
  StopWait* join(const std::stop_token& stop) {
    std::lock_guard lock(tableLock_);
    StopWait* free = nullptr;
    for (StopWait& slot : table_) {
      if (slot.wake && slot.token == stop) {
        ++slot.waiters;
        return &slot;
      }
      if (slot.waiters == 0 && (free == nullptr || !slot.wake)) free = &slot;
    }
    if (free == nullptr) return nullptr;
    // Nobody waits on the slot: its old wake-up can go (a stop running it meanwhile only
    // notifies the monitor, and is waited for), and the new one notify it.
    free->wake.reset();
    free->token = stop;
    free->wake.emplace(stop, StopWait::Wake{&free->monitor});
    ++free->waiters;
    return free;
  }

  static constexpr std::size_t kSlots = 8;  // threads that pace themselves at once, and more
  Monitor tableLock_;  // its lock only: guards every slot's token, wake-up and waiters
  std::array<StopWait, kSlots> table_;
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace parivex
