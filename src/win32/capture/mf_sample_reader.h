// One Media Foundation sample turned into a grey Frame. The first buffer of the sample is
// read through IMF2DBuffer when it has one (its pitch is the truth: cameras pad rows to 16 or
// 64 bytes, and RGB may come bottom-up with a negative pitch), else as a contiguous buffer at
// the media type's default stride (negative: bottom-up). The frame reader of the core is built
// for the layout met, and again only when it changes.
//
// Lifecycle: one per capture run, configured once from the reader's current media type.
// Threads: one thread at a time (the source reader's callback).
#pragma once

#include <windows.h>
#include <mfobjects.h>

#include <cstddef>
#include <optional>

#include "core/base/types.h"
#include "core/detect/frame_conversion.h"
#include "core/detect/native_type_choice.h"

namespace parivex::win32 {

class MfSampleReader {
 public:
  // Frames of `subtype` at width × height, `defaultStride` as MF_MT_DEFAULT_STRIDE says (0
  // when absent), read into outWidth × outHeight grey frames.
  MfSampleReader(VideoSubtype subtype, int width, int height, LONG defaultStride, int outWidth, int outHeight);

  // The sample's picture into `into`, whose buffer is reused (a frame the analyzer handed back);
  // false for a sample without a readable buffer or a layout the frame reader refuses (logged
  // once per layout).
  bool Read(IMFSample* sample, Frame& into);

 private:
  bool convert(const BYTE* data, std::size_t bytes, std::size_t stride, bool bottomUp, Frame& into);

  const VideoSubtype subtype_;
  const int width_, height_;
  const LONG defaultStride_;
  const int outWidth_, outHeight_;

  bool built_ = false;  // a reader was built (or refused) for the layout below
  std::size_t stride_ = 0;
  bool bottomUp_ = false;
  std::optional<FrameReader> reader_;
};

}  // namespace parivex::win32
