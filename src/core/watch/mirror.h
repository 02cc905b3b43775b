// Mirror: the small green window near the top-left corner that shows the onlooker's face
// during an alert. The watch service drives it through this interface only; a program may run
// without one (the service then skips every mirror step).
//
// Lifecycle: start-up makes the window (its thread is ready when the constructor returns),
// hands it to the service, and calls Close once at quit, after the overlay's Close. Nothing is
// sent after Close.
// Threads: thread-safe; any thread may call any operation. Each call hands a command to the
// window's own thread and returns before it has run; commands run in the order handed over.
// Close, Hide and Show wait only while 8 commands are pending. Update never waits: it is
// dropped when 8 commands are pending, because it comes from the analyzer's thread, which
// must never be held up by a window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace parivex {

// A grey frame handed to the window: shared, and never written again by anyone.
using GrayBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

class Mirror {
 public:
  virtual ~Mirror() = default;

  // Ends the window for good.
  virtual void Close() = 0;
  virtual void Hide() = 0;
  // Shows the window with an empty panel.
  virtual void Show() = 0;
  // While shown: draws the face around (cx, cy), of side `size`, cut from the grey frame of
  // w × h pixels (row stride w, top row first). Dropped when the window lags.
  virtual void Update(GrayBuffer gray, int w, int h, int cx, int cy, int size) = 0;
};

}  // namespace parivex
