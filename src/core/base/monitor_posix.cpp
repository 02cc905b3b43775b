#include "core/base/monitor.h"

namespace parivex {

Monitor::Monitor() = default;
Monitor::~Monitor() = default;

void Monitor::lock() { mutex_.lock(); }
void Monitor::unlock() { mutex_.unlock(); }

void Monitor::Wait(std::unique_lock<Monitor>& lock) {
  // The standard condition variable waits on a std::mutex: hand it ours, then give it back.
  std::unique_lock<std::mutex> inner(mutex_, std::adopt_lock);
  condition_.wait(inner);
  inner.release();
  (void)lock;
}

bool Monitor::WaitUntil(std::unique_lock<Monitor>& lock, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> inner(mutex_, std::adopt_lock);
  condition_.wait_until(inner, deadline);
  inner.release();
  (void)lock;
  return std::chrono::steady_clock::now() < deadline;
}

void Monitor::NotifyAll() { condition_.notify_all(); }

}  // namespace parivex
