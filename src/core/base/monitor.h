// Monitor: a lock and a condition to wait on, the lightest the system has.
//
// In the Windows build the standard mutex and condition variable are MinGW's POSIX threads,
// made of kernel semaphores: every wait and every wake-up is a system call (under Wine, about
// five round trips to its server for each frame handed from the camera to the analyzer).
// Windows' own slim lock and condition variable go to the kernel only when a thread really
// blocks. The portable core declares the monitor and uses it for its hand-overs (channel.h,
// the clock); its POSIX half, the standard mutex and condition variable, is beside it
// (monitor_posix.cpp), its Windows half in the Windows layer (win32/base/monitor.cpp), as for a
// file's replacement. Each build links exactly one of them.
//
// Lifecycle: made and destroyed with nobody waiting. Threads: any; lock/unlock make it a
// BasicLockable (std::unique_lock<Monitor>, std::lock_guard<Monitor>); Wait and WaitUntil with
// the lock held through `lock`; NotifyAll with or without it.
#pragma once

#include <chrono>
#include <mutex>
#include <stop_token>

#if !defined(_WIN32)
#include <condition_variable>
#endif

namespace parivex {

class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void lock();
  void unlock();

  // Releases the lock, waits for NotifyAll (or wakes up for nothing, as every condition
  // variable may), takes the lock again.
  void Wait(std::unique_lock<Monitor>& lock);
  // The same, but waits at the latest until the deadline: false once it has passed.
  bool WaitUntil(std::unique_lock<Monitor>& lock, std::chrono::steady_clock::time_point deadline);
  // Wakes every thread waiting.
  void NotifyAll();

  // Takes the lock, then wakes every thread waiting: for a waker that changed nothing under
  // the lock (a stop), so that no waiter between its check and its wait misses the wake-up.
  void LockAndNotifyAll() {
    std::lock_guard lock(*this);
    NotifyAll();
  }

 private:
#if defined(_WIN32)
  // An SRWLOCK and a CONDITION_VARIABLE: one pointer each, zero when unused.
  void* lock_ = nullptr;
  void* condition_ = nullptr;
#else
  std::mutex mutex_;
  std::condition_variable condition_;
#endif
};

// Waits under `lock` until `ready()` holds (true) or `stop` is requested first (false, even
// when `ready()` holds by then). The stop's wake-up is registered before `lock` is taken: a
// token stopped already runs it at once, on this thread.
//
//   std::stop_callback wake(stop, [&] { monitor.LockAndNotifyAll(); });
//   std::unique_lock lock(monitor);
//   if (!WaitWhileRunning(monitor, lock, stop, [&] { return ...; })) ...
template <class Ready>
bool WaitWhileRunning(Monitor& monitor, std::unique_lock<Monitor>& lock, const std::stop_token& stop, Ready ready) {
  while (!stop.stop_requested()) {
    if (ready()) return true;
    monitor.Wait(lock);
  }
  return false;
}

}  // namespace parivex
