#include "core/base/clock.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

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
    // Nothing ever notifies the waiter's variable: the wait ends at the deadline or when the
    // stop callback of condition_variable_any wakes it.
    std::unique_ptr<Waiter> waiter = borrow();
    bool reached = false;
    {
      std::unique_lock lock(waiter->mu);
      if (deadlineMs >= kNever) {
        // Beyond what the clock counts in nanoseconds: only the stop ends the wait.
        waiter->cv.wait(lock, stop, [] { return false; });
      } else {
        const steady_clock::time_point deadline{milliseconds(deadlineMs)};
        waiter->cv.wait_until(lock, stop, deadline, [] { return false; });
        reached = !stop.stop_requested() && steady_clock::now() >= deadline;
      }
    }
    giveBack(std::move(waiter));
    return reached;
  }

 private:
  // A mutex and a variable to wait on. Waiters are kept and lent out again: one made per
  // wait cost two kernel objects made and closed at every wait, four round trips to the Wine
  // server per frame of a camera paced by this clock. They are not thread_local: with
  // MinGW's threads, a thread-local object with a destructor is destroyed after its storage
  // is freed when its thread ends (a crash in pthread_mutex_destroy when a camera's thread
  // ends).
  struct Waiter {
    std::mutex mu;
    std::condition_variable_any cv;
  };
  std::unique_ptr<Waiter> borrow() {
    {
      std::lock_guard lock(poolMu_);
      if (!idle_.empty()) {
        std::unique_ptr<Waiter> waiter = std::move(idle_.back());
        idle_.pop_back();
        return waiter;
      }
    }
    return std::make_unique<Waiter>();  // more threads wait at once than ever before
  }
  // Back in the pool; the vector only grows to the most waits ever at once.
  void giveBack(std::unique_ptr<Waiter> waiter) {
    std::lock_guard lock(poolMu_);
    idle_.push_back(std::move(waiter));
  }

  std::mutex poolMu_;
  std::vector<std::unique_ptr<Waiter>> idle_;
};

}  // namespace

Clock& SystemClock() {
  // Never destroyed: a thread still waiting when the process exits gives its waiter back to a
  // pool that must still be there.
  static RealClock* const clock = new RealClock;
  return *clock;
}

}  // namespace parivex
