// CallLog: the calls that the recording fakes saw, in the order they came, from any thread.
//
// Tests wait on the log itself (WaitFor), never on the clock: a condition variable wakes them
// at each new call. The time limit only turns a fault that would hang the test into a failure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace parivex::testing {

class CallLog {
 public:
  void Add(std::string call) {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(std::move(call));
    }
    cv_.notify_all();
  }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::size_t Size() const {
    std::lock_guard lock(mu_);
    return calls_.size();
  }
  // The calls so far, and a fresh start.
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(calls_, {});
  }

  // Waits until `done` holds for the calls so far; false when it still does not after `limit`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return done(calls_); });
  }
  bool WaitForSize(std::size_t n) {
    return WaitFor([n](const std::vector<std::string>& calls) { return calls.size() >= n; });
  }
  bool WaitForCall(const std::string& call) {
    return WaitFor([&](const std::vector<std::string>& calls) {
      for (const std::string& c : calls) {
        if (c == call) return true;
      }
      return false;
    });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

}  // namespace parivex::testing
