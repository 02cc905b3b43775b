// Channel<T>: a bounded first-in-first-out hand-over between threads.
//
// Lifecycle: made with a capacity, shared by its writers and readers (usually through a
// shared_ptr), closed at most once by its owner. Every operation may be called from any
// thread. TrySend never waits, so a producer that must not be held up (the camera, the state
// machine) loses the newest record when the queue is full, never its own time.
//
// The queue's slots are made with it and reused, so that a value passing through allocates
// nothing of the queue's. A reader may also hand a value it is done with back (Recycle) for a
// writer to reuse (TakeRecycled): the camera's frames thus go round with their buffers, and a
// frame costs no allocation once the first few have been made. Its lock and condition are the
// system's lightest (monitor.h): a value handed over costs no system call when nobody waits.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/base/kept_wake.h"
#include "core/base/monitor.h"

namespace parivex {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity), slots_(capacity), spares_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues the value when there is room; false when full or closed (the value is dropped).
  bool TrySend(T value) {
    {
      std::lock_guard lock(monitor_);
      if (closed_ || count_ >= capacity_) return false;
      push(std::move(value));
    }
    monitor_.NotifyAll();
    return true;
  }

  // Waits while full. False when the channel is closed or the token stops first.
  bool Send(T value, std::stop_token stop = {}) {
    {
      StopWakeup wake(stop, NotifyOnStop{&monitor_});
      std::unique_lock lock(monitor_);
      if (!WaitWhileRunning(monitor_, lock, stop, [&] { return closed_ || count_ < capacity_; })) return false;
      if (closed_) return false;
      push(std::move(value));
    }
    monitor_.NotifyAll();
    return true;
  }

  // Waits for a value. nullopt once the token has stopped, even while values are queued (a
  // reader told to stop must not go on with old work, and a run's reader must not take the
  // next run's first values), or when the channel is closed and drained; never a sentinel.
  std::optional<T> Receive(std::stop_token stop = {}) {
    std::optional<T> out;
    {
      // Made before the lock is taken, gone after it is let go (its end may wait for a wake-up
      // running on the stopping thread, which takes the lock).
      WakeOnStop wake(*this, stop);
      std::unique_lock lock(monitor_);
      if (!WaitWhileRunning(monitor_, lock, stop, [&] { return closed_ || count_ > 0; })) return std::nullopt;
      if (count_ == 0) return std::nullopt;  // closed and drained
      out = pop();
    }
    monitor_.NotifyAll();
    return out;
  }

  // A value if one is queued, without waiting.
  std::optional<T> TryReceive() {
    std::optional<T> out;
    {
      std::lock_guard lock(monitor_);
      if (count_ == 0) return std::nullopt;
      out = pop();
    }
    monitor_.NotifyAll();
    return out;
  }

  // Wakes every waiter; queued values can still be received, nothing more can be sent.
  void Close() {
    {
      std::lock_guard lock(monitor_);
      closed_ = true;
    }
    monitor_.NotifyAll();
  }

  bool Closed() const {
    std::lock_guard lock(monitor_);
    return closed_;
  }
  std::size_t Size() const {
    std::lock_guard lock(monitor_);
    return count_;
  }

  // A value the reader is done with, kept for a writer to reuse while fewer than Capacity are
  // kept (dropped otherwise). Never waits and wakes nobody.
  void Recycle(T value) {
    std::lock_guard lock(monitor_);
    if (spareCount_ < spares_.size()) spares_[spareCount_++].emplace(std::move(value));
  }
  // A value handed back by Recycle, if one is kept.
  std::optional<T> TakeRecycled() {
    std::lock_guard lock(monitor_);
    if (spareCount_ == 0) return std::nullopt;
    std::optional<T> out = std::move(spares_[--spareCount_]);
    spares_[spareCount_].reset();
    return out;
  }

 private:
  void push(T value) {  // monitor_ held, count_ < capacity_
    slots_[(head_ + count_) % capacity_].emplace(std::move(value));
    ++count_;
  }
  std::optional<T> pop() {  // monitor_ held, count_ > 0
    std::optional<T> out = std::move(slots_[head_]);
    slots_[head_].reset();
    head_ = (head_ + 1) % capacity_;
    --count_;
    return out;
  }

  // The stop's wake-up of one Receive: the channel's kept one (kept_wake.h) while its readers
  // pass the same token; a reader with another token, while the kept one serves a reader
  // waiting on it, has a registration of its own. Made before the monitor is taken.
  class WakeOnStop {
   public:
    WakeOnStop(Channel& channel, const std::stop_token& stop) : channel_(channel) {
      if (!stop.stop_possible()) return;
      {
        std::lock_guard lock(channel_.wakeLock_);
        if (channel_.wake_.Serves(stop) || channel_.wake_.Free()) {
          channel_.wake_.Join(stop);
          kept_ = true;
        }
      }
      if (!kept_) own_.emplace(stop, NotifyOnStop{&channel_.monitor_});
    }
    ~WakeOnStop() {
      if (!kept_) return;
      std::lock_guard lock(channel_.wakeLock_);
      channel_.wake_.Leave();
    }
    WakeOnStop(const WakeOnStop&) = delete;
    WakeOnStop& operator=(const WakeOnStop&) = delete;

   private:
    Channel& channel_;
    bool kept_ = false;
    std::optional<StopWakeup> own_;
  };

  const std::size_t capacity_;
  mutable Monitor monitor_;
  std::vector<std::optional<T>> slots_;  // a ring: count_ values from head_ on
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::vector<std::optional<T>> spares_;  // the first spareCount_ hold recycled values
  std::size_t spareCount_ = 0;
  bool closed_ = false;
  // Last: unregistered before the monitor it wakes goes away.
  Monitor wakeLock_;  // its lock only: guards wake_
  KeptWake wake_{monitor_};
};

}  // namespace parivex
