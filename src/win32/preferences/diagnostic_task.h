// DiagnosticTask: the "Copier le diagnostic" button's work, done off the window's thread.
//
// Gathering the report can take seconds (each camera's driver opens for its modes, 5 s at
// most: win32/diagnostic/diagnostic_gather.h) and its file goes to the disk: both happen on a
// thread of this task's own, so the window never waits for them. The report then comes back to the window thread, which puts it on the
// clipboard (the clipboard belongs to a window) and shows the outcome.
//
// Lifecycle: made with the window, before its dialog runs. Start on each press; a press while
// a report is being made does nothing. The destructor waits for the report in progress, if
// any: the window waits for it only while it closes, and nothing the task calls outlives it.
// Threads: Start, the destructor and `done` on the window thread (`done` through UiPost, and
// dropped when the window has gone); `make` on the task's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/base/error.h"
#include "win32/base/ui_post.h"

namespace parivex::win32 {

class DiagnosticTask {
 public:
  using Make = std::function<std::string()>;
  // The report (or why none could be made), and the outcome of writing its file.
  using Done = std::function<void(const Result<std::string>& report, const Error& saved)>;

  DiagnosticTask(UiPost& post, Make make, std::filesystem::path file, Done done);
  DiagnosticTask(const DiagnosticTask&) = delete;
  DiagnosticTask& operator=(const DiagnosticTask&) = delete;
  ~DiagnosticTask();

  // False when a report is being made already, or there is nothing to make one with.
  bool Start();

 private:
  void run() noexcept;

  UiPost& post_;
  const Make make_;
  const std::filesystem::path file_;
  const Done done_;
  bool busy_ = false;  // window thread only: from Start to `done`
  std::jthread thread_;
};

}  // namespace parivex::win32
