// A clock that moves only when a test says so.
//
// Threads blocked in WaitUntil wake when Advance reaches their deadline or their token stops.
// WaitForWaiters lets a test wait (without sleeping) until a given number of threads are
// blocked on the clock, so that "the timer is armed" is a fact, not a guess.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include "core/base/clock.h"

namespace parivex::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t wallMs = 1'700'000'000'000, std::int64_t steadyMs = 1'000'000)
      : wall_(wallMs), steady_(steadyMs) {}

  std::int64_t WallMs() override {
    std::lock_guard lock(mu_);
    return wall_;
  }
  std::int64_t SteadyMs() override {
    std::function<void()> hook;
    std::int64_t now = 0;
    {
      std::lock_guard lock(mu_);
      now = steady_;
      hook = std::exchange(onSteadyRead_, nullptr);
    }
    if (hook) hook();
    return now;
  }
  bool WaitUntil(std::int64_t deadline, std::stop_token stop) override {
    std::unique_lock lock(mu_);
    ++waiters_;
    const auto entry = deadlines_.insert(deadline);
    cv_.notify_all();
    const bool reached = cv_.wait(lock, stop, [&] { return steady_ >= deadline; });
    --waiters_;
    deadlines_.erase(entry);
    cv_.notify_all();
    return reached;
  }

  // Moves both clocks forward and wakes every waiter whose deadline has come.
  void Advance(std::int64_t ms) {
    {
      std::lock_guard lock(mu_);
      wall_ += ms;
      steady_ += ms;
    }
    cv_.notify_all();
  }
  void SetWall(std::int64_t wallMs) {
    std::lock_guard lock(mu_);
    wall_ = wallMs;
  }
  // Runs `hook` once, on the thread of the next SteadyMs call, before that call returns: a
  // test puts another caller's step at an exact point of an operation that reads the clock
  // (a Timer reads it when it is made).
  void OnNextSteadyRead(std::function<void()> hook) {
    std::lock_guard lock(mu_);
    onSteadyRead_ = std::move(hook);
  }
  // Blocks until at least n threads wait on this clock.
  void WaitForWaiters(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return waiters_ >= n; });
  }
  // Blocks until a thread waits on this clock for exactly `deadline` (Clock::kNever: a thread
  // that waits only to be woken), so that a test knows the waiter has seen what came before.
  void WaitForDeadline(std::int64_t deadline) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return deadlines_.count(deadline) > 0; });
  }
  int Waiters() {
    std::lock_guard lock(mu_);
    return waiters_;
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::int64_t wall_;
  std::int64_t steady_;
  int waiters_ = 0;
  std::multiset<std::int64_t> deadlines_;
  std::function<void()> onSteadyRead_;
};

}  // namespace parivex::testing
