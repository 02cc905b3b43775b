// The messages the program logs while a LogCapture lives, without their date and time, from
// any thread, so that a test can read them back or wait for them. One at a time: it takes the
// logger's sink, and gives it back when it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/log.h"

namespace parivex::testing {

class LogCapture {
 public:
  // Long enough for a loaded machine under Wine; a wait that runs out fails the test instead
  // of hanging it.
  static constexpr std::chrono::seconds kWait{30};

  // Keeps every message, or only those `keep` accepts.
  explicit LogCapture(std::function<bool(std::string_view message)> keep = {}) : keep_(std::move(keep)) {
    SetLogSink([this](std::string_view line) {
      const std::string_view text = message(line);
      if (keep_ && !keep_(text)) return;
      std::lock_guard lock(mu_);
      lines_.emplace_back(text);
      cv_.notify_all();
    });
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { SetLogSink({}); }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // The messages so far, forgotten once returned.
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    next_ = 0;
    return std::exchange(lines_, {});
  }
  // Whether `count` messages were kept within kWait.
  bool WaitForCount(std::size_t count) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] { return lines_.size() >= count; });
  }
  // The next message Next has not returned yet, once it is logged; empty when none came
  // within kWait.
  std::string Next() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, kWait, [&] { return lines_.size() > next_; })) return {};
    return lines_[next_++];
  }

 private:
  // "YYYY/MM/DD HH:MM:SS message": what follows the second space.
  static std::string_view message(std::string_view line) {
    const std::size_t date = line.find(' ');
    const std::size_t time = date == std::string_view::npos ? date : line.find(' ', date + 1);
    return time == std::string_view::npos ? line : line.substr(time + 1);
  }

  const std::function<bool(std::string_view)> keep_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;  // the first message Next has not returned
};

}  // namespace parivex::testing
