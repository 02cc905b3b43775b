// A one-shot countdown for tests, in place of std::latch.
//
// std::latch rests on libstdc++'s generic atomic wait, which can miss a wake-up in the mingw-w64
// build (GCC 12), so a test using it could hang under Wine. A mutex and a condition variable
// have no such flaw.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace parivex::testing {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}

  void CountDown() {
    std::lock_guard lock(mu_);
    if (count_ > 0 && --count_ == 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return count_ == 0; });
  }
  bool TryWait() {
    std::lock_guard lock(mu_);
    return count_ == 0;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::ptrdiff_t count_;
};

}  // namespace parivex::testing
