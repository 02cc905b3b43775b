// The frames of a MediaFrameReader on their way to the analyzer: at each FrameArrived the
// latest frame is taken, kept only when the configured rate is due (core/detect/frame_pacer.h),
// and its SoftwareBitmap turned into a grey frame of the kept shape by the core's frame reader
// (core/detect/frame_conversion.h), through the bitmap's own plane stride. NV12, YUY2 and BGRA8
// are read directly; any other format is converted to BGRA8 by SoftwareBitmap.Convert first.
// Every object of a frame is closed at once: the reader has a few buffers, and one kept open
// stops its frames.
//
// Lifecycle: made by the capture thread before the reader starts; the FrameArrived delegate
// calls it until it is detached.
// Threads: OnFrameArrived on the runtime's threads, one frame at a time (a frame arriving while
// the last is still read is let go: the reader keeps only the latest anyway); FirstFrame from
// the capture thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/channel.h"
#include "core/base/types.h"
#include "core/detect/frame_conversion.h"
#include "core/detect/frame_pacer.h"
#include "core/detect/native_type_choice.h"
#include "win32/base/unique_handle.h"
#include "win32/base/winrt.h"
#include "win32/capture/media_capture_abi.h"

namespace parivex::win32 {

class MediaFrameHandler {
 public:
  struct Options {
    int Fps = 10;         // the rate kept
    int OutHeight = 240;  // the rows of every frame queued; its width keeps the shape
  };
  MediaFrameHandler(std::shared_ptr<Channel<Frame>> frames, const Options& options);
  MediaFrameHandler(const MediaFrameHandler&) = delete;
  MediaFrameHandler& operator=(const MediaFrameHandler&) = delete;

  // Set once a first frame has gone to the queue.
  HANDLE FirstFrame() const { return firstFrame_.Get(); }

  void OnFrameArrived(mcabi::MediaFrameReader* reader) noexcept;

 private:
  // The bitmap's picture into `into` (its buffer reused); false when it cannot be read.
  bool read(mcabi::SoftwareBitmap* bitmap, Frame& into);
  bool readLocked(mcabi::SoftwareBitmap* bitmap, VideoSubtype subtype, int width, int height, Frame& into);
  void logOnce(const std::string& line);

  const std::shared_ptr<Channel<Frame>> frames_;
  const Options options_;
  UniqueKernelHandle firstFrame_;

  std::mutex mu_;  // one frame at a time; what follows is guarded by it
  FramePacer pacer_;
  abi::Ref<mcabi::SoftwareBitmapStatics> converter_;
  // The frame reader of the layout last met, built again when the layout changes (a call that
  // takes control may change the camera's format and size).
  struct Layout {
    VideoSubtype Subtype = VideoSubtype::Other;
    int Width = 0, Height = 0, Stride = 0;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  std::optional<Layout> layout_;
  std::optional<FrameReader> reader_;
  std::string lastLogged_;
};

}  // namespace parivex::win32
