// The frames of one capture on their way to the analyzer: each driver frame is turned into a
// grey frame of the asked size by the driver's real format and offered to the frame queue, in
// the buffer of a frame the analyzer handed back (Channel::Recycle) when there is one.
//
// Lifecycle: made by the capture when it knows the driver's format, before the first frame;
// lives as long as the capture.
// Threads: Offer is called on the capture thread, from the driver's frame callback, and never
// waits: when the queue is full the frame is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/channel.h"
#include "core/base/types.h"
#include "core/detect/frame_conversion.h"

namespace parivex {

// What every camera does with a frame: `read(Frame&)` fills a frame the analyzer handed back
// (Channel::Recycle), when there is one, so that its buffer is reused, and the frame is offered
// to the queue without waiting; true when it went in. A frame `read` refused (returning false)
// goes back for the next.
template <typename Read>
bool OfferInRecycledFrame(Channel<Frame>& frames, Read&& read) {
  Frame frame = frames.TakeRecycled().value_or(Frame{});
  if (!read(frame)) {
    frames.Recycle(std::move(frame));
    return false;
  }
  return frames.TrySend(std::move(frame));
}

class FrameFeed {
 public:
  // A format that cannot be read is logged here, once for the capture, with its FourCC: its
  // frames are then dropped rather than read as noise that the detector finds nothing in.
  FrameFeed(const DriverFormat& format, int width, int height, std::shared_ptr<Channel<Frame>> frames);

  // Converts and queues one driver frame; true when it went into the queue. Nothing is
  // queued for an empty buffer, an unreadable format or a full queue.
  bool Offer(const std::uint8_t* data, std::size_t bytesUsed);

  bool Readable() const { return reader_.has_value(); }

 private:
  std::optional<FrameReader> reader_;
  std::shared_ptr<Channel<Frame>> frames_;
};

}  // namespace parivex
