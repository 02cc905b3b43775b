#include "win32/capture/mf_sample_reader.h"

#include <wrl/client.h>

#include <cstdint>
#include <string>

#include "core/base/log.h"

namespace parivex::win32 {

using Microsoft::WRL::ComPtr;

MfSampleReader::MfSampleReader(VideoSubtype subtype, int width, int height, LONG defaultStride, int outWidth,
                               int outHeight)
    : subtype_(subtype), width_(width), height_(height), defaultStride_(defaultStride), outWidth_(outWidth),
      outHeight_(outHeight) {}

bool MfSampleReader::Read(IMFSample* sample, Frame& into) {
  if (sample == nullptr || height_ <= 0) return false;
  ComPtr<IMFMediaBuffer> buffer;
  if (FAILED(sample->GetBufferByIndex(0, &buffer))) return false;

  ComPtr<IMF2DBuffer> twoD;
  if (SUCCEEDED(buffer.As(&twoD))) {
    BYTE* scan0 = nullptr;
    LONG pitch = 0;
    if (FAILED(twoD->Lock2D(&scan0, &pitch))) return false;
    bool read = false;
    if (pitch != 0) {
      // scan0 is the top row; with a negative pitch the rows below it lie at lower addresses,
      // so the picture's bytes start at the bottom row.
      const std::size_t stride = static_cast<std::size_t>(pitch < 0 ? -static_cast<std::int64_t>(pitch) : pitch);
      const std::size_t below = stride * static_cast<std::size_t>(height_ - 1);
      const BYTE* start = pitch < 0 ? scan0 - below : scan0;
      read = convert(start, below + stride, stride, pitch < 0, into);
    }
    twoD->Unlock2D();
    return read;
  }

  BYTE* data = nullptr;
  DWORD length = 0;
  if (FAILED(buffer->Lock(&data, nullptr, &length))) return false;
  const bool bottomUp = defaultStride_ < 0;
  const std::size_t stride =
      static_cast<std::size_t>(bottomUp ? -static_cast<std::int64_t>(defaultStride_) : defaultStride_);
  const bool read = convert(data, length, stride, bottomUp, into);
  buffer->Unlock();
  return read;
}

bool MfSampleReader::convert(const BYTE* data, std::size_t bytes, std::size_t stride, bool bottomUp, Frame& into) {
  if (!built_ || stride != stride_ || bottomUp != bottomUp_) {
    built_ = true;
    stride_ = stride;
    bottomUp_ = bottomUp;
    reader_.reset();
    const std::optional<DriverFormat> format = FormatOfSubtype(subtype_, width_, height_, bottomUp);
    if (!format) {
      Log(std::string("camera: format ") + SubtypeName(subtype_) + " non lu — les images ne sont pas analysées");
      return false;
    }
    Result<FrameReader> built = FrameReader::For(*format, outWidth_, outHeight_, stride);
    if (!built) {
      Log("camera: " + built.Err().Message() + " — les images ne sont pas analysées");
      return false;
    }
    reader_.emplace(std::move(*built));
  }
  return reader_ && reader_->Read(data, bytes, into);
}

}  // namespace parivex::win32
