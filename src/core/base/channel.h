// Channel<T>: a bounded first-in-first-out hand-over between threads.
//
// Lifecycle: made with a capacity, shared by its writers and readers (usually through a
// shared_ptr), closed at most once by its owner. Every operation may be called from any
// thread. TrySend never waits, so a producer that must not be held up (the camera, the state
// machine) loses the newest record when the queue is full, never its own time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace parivex {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues the value when there is room; false when full or closed (the value is dropped).
  bool TrySend(T value) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(value));
    }
    cv_.notify_all();
    return true;
  }

  // Waits while full. False when the channel is closed or the token stops first.
  bool Send(T value, std::stop_token stop = {}) {
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, stop, [&] { return closed_ || items_.size() < capacity_; })) return false;
      if (closed_) return false;
      items_.push_back(std::move(value));
    }
    cv_.notify_all();
    return true;
  }

  // Waits for a value. nullopt once the token has stopped, even while values are queued (a
  // reader told to stop must not go on with old work, and a run's reader must not take the
  // next run's first values), or when the channel is closed and drained; never a sentinel.
  std::optional<T> Receive(std::stop_token stop = {}) {
    std::optional<T> out;
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait(lock, stop, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
      // The wait returns true for queued values even when the stop came first.
      if (stop.stop_requested() || items_.empty()) return std::nullopt;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    cv_.notify_all();
    return out;
  }

  // A value if one is queued, without waiting.
  std::optional<T> TryReceive() {
    std::optional<T> out;
    {
      std::lock_guard lock(mu_);
      if (items_.empty()) return std::nullopt;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    cv_.notify_all();
    return out;
  }

  // Wakes every waiter; queued values can still be received, nothing more can be sent.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  std::size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace parivex
