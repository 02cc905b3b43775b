// Overlay: the full-screen, click-through window that shows the veil while watching and the
// alert picture during an alert. The watch service drives it through this interface only.
//
// Lifecycle: start-up makes the window (its thread is ready when the constructor returns),
// hands it to the service, and calls Close once at quit, before the mirror's Close. Nothing is
// sent after Close.
// Threads: thread-safe; any thread may call any operation. Every operation but IsShowing hands
// a command to the window's own thread and returns before it has run; commands run one at a
// time, in the order handed over. They wait only while the window's queue holds 16 pending
// commands, so a caller is held up at most for the time the window needs to catch up, never
// for a lock of the caller's own. IsShowing never waits. Settings given while the overlay is
// hidden are kept and drawn at the next Show.
#pragma once

#include "core/base/error.h"
#include "core/render/matrix_config.h"

namespace parivex {

class Overlay {
 public:
  virtual ~Overlay() = default;

  // Ends the window for good.
  virtual void Close() = 0;
  virtual void Hide() = 0;
  // Whether the overlay is shown, as the window last set it. Never waits.
  virtual bool IsShowing() = 0;
  // true: the alert picture replaces the watching picture at the next redraw; false: the
  // watching picture, redrawn at once when shown.
  virtual void SetAlertMode(bool alert) = 0;
  // Opacity of the watching picture, 0 to 1.
  virtual void SetAlpha(double alpha) = 0;
  // Shows and redraws. The error is always empty; callers need not look at it.
  virtual Error Show() = 0;
  virtual void UpdateMatrix(const MatrixConfig& matrix) = 0;
};

}  // namespace parivex
