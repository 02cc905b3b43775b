// The messages the program logs while a LogCapture lives, without their date and time, from
// any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/log.h"

namespace parivex::win32::testing {

class LogCapture {
 public:
  LogCapture() {
    SetLogSink([this](std::string_view line) {
      const std::size_t time = line.find(' ');
      const std::size_t message = time == std::string_view::npos ? time : line.find(' ', time + 1);
      std::lock_guard lock(mu_);
      lines_.emplace_back(message == std::string_view::npos ? line : line.substr(message + 1));
    });
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { SetLogSink({}); }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace parivex::win32::testing
