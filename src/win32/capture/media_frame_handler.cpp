#include "win32/capture/media_frame_handler.h"

#include <chrono>
#include <exception>
#include <string>

#include "core/base/log.h"
#include "core/detect/frame_feed.h"
#include "core/detect/frame_shape.h"
#include "win32/base/system_error.h"

namespace parivex::win32 {
namespace {

using abi::Inspectable;
using abi::Ref;

// Closes a runtime object that holds a frame's memory, so that the reader can reuse it.
template <class T>
void close(const Ref<T>& object) {
  Ref<mcabi::Closable> closable;
  if (object && SUCCEEDED(object.As(mcabi::kIidClosable, closable))) closable->lpVtbl->Close(closable.Get());
}

std::int64_t now100ns() {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, FramePacer::kTicksPerSecond>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

MediaFrameHandler::MediaFrameHandler(std::shared_ptr<Channel<Frame>> frames, const Options& options)
    : frames_(std::move(frames)), options_(options), firstFrame_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      pacer_(options.Fps) {}

void MediaFrameHandler::OnFrameArrived(mcabi::MediaFrameReader* reader) noexcept {
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  try {
    Ref<mcabi::MediaFrameReference> reference;
    if (FAILED(reader->lpVtbl->TryAcquireLatestFrame(reader, reference.Put())) || !reference) return;
    struct Closer {
      const Ref<mcabi::MediaFrameReference>& r;
      ~Closer() { close(r); }
    } closeReference{reference};
    // The camera's clock is the runtime's; arrival times pace as well at a few frames a second.
    if (!pacer_.Take(now100ns())) return;
    Ref<mcabi::VideoMediaFrame> video;
    Ref<mcabi::SoftwareBitmap> bitmap;
    if (FAILED(reference->lpVtbl->get_VideoMediaFrame(reference.Get(), video.Put())) || !video ||
        FAILED(video->lpVtbl->get_SoftwareBitmap(video.Get(), bitmap.Put())) || !bitmap) {
      // A compressed frame (the reader delivers MJPG as it comes when it was not asked for NV12)
      // has no bitmap.
      logOnce("camera: image MediaCapture sans image décodée, ignorée");
      return;
    }
    bool read = false;
    OfferInRecycledFrame(*frames_, [&](Frame& frame) { return read = this->read(bitmap.Get(), frame); });
    close(bitmap);
    if (read) SetEvent(firstFrame_.Get());
  } catch (const std::exception& e) {
    // Out of memory for one frame: that frame is lost, the next may fare better.
    logOnce(std::string("camera: frame dropped: ") + e.what());
  }
}

bool MediaFrameHandler::read(mcabi::SoftwareBitmap* bitmap, Frame& into) {
  INT32 format = 0, width = 0, height = 0;
  if (FAILED(bitmap->lpVtbl->get_BitmapPixelFormat(bitmap, &format)) ||
      FAILED(bitmap->lpVtbl->get_PixelWidth(bitmap, &width)) || FAILED(bitmap->lpVtbl->get_PixelHeight(bitmap, &height))) {
    return false;
  }
  const VideoSubtype subtype = SubtypeOfBitmapPixelFormat(format);
  if (subtype != VideoSubtype::Other) return readLocked(bitmap, subtype, width, height, into);
  // Any other format: BGRA8 through the runtime's converter, then read as 32-bit RGB.
  if (!converter_) {
    const HString bitmapClass(mcabi::kSoftwareBitmapClass);
    const HRESULT hr = RoGetActivationFactory(bitmapClass.Get(), mcabi::kIidSoftwareBitmapStatics, converter_.PutVoid());
    if (FAILED(hr)) {
      logOnce("camera: format d'image " + std::to_string(format) + " non lu (" + HresultError(hr).Message() + ")");
      return false;
    }
  }
  Ref<mcabi::SoftwareBitmap> converted;
  const HRESULT hr = converter_->lpVtbl->Convert(converter_.Get(), bitmap, kBitmapPixelFormatBgra8, converted.Put());
  if (FAILED(hr) || !converted) {
    logOnce("camera: format d'image " + std::to_string(format) + " non converti (" + HresultError(hr).Message() + ")");
    return false;
  }
  const bool read = readLocked(converted.Get(), VideoSubtype::Rgb32, width, height, into);
  close(converted);
  return read;
}

// The bitmap's first plane read where it lies, through its own stride.
bool MediaFrameHandler::readLocked(mcabi::SoftwareBitmap* bitmap, VideoSubtype subtype, int width, int height,
                                   Frame& into) {
  Ref<mcabi::BitmapBuffer> buffer;
  if (FAILED(bitmap->lpVtbl->LockBuffer(bitmap, mcabi::kBufferRead, buffer.Put())) || !buffer) return false;
  struct CloseBuffer {
    const Ref<mcabi::BitmapBuffer>& b;
    ~CloseBuffer() { close(b); }
  } closeBuffer{buffer};
  mcabi::BitmapPlaneDescription plane{};
  if (FAILED(buffer->lpVtbl->GetPlaneDescription(buffer.Get(), 0, &plane)) || plane.Stride <= 0 || plane.StartIndex < 0) {
    return false;
  }
  Ref<mcabi::MemoryBuffer> memory;
  Ref<Inspectable> reference;
  Ref<mcabi::MemoryBufferByteAccess> bytes;
  if (FAILED(buffer.As(mcabi::kIidMemoryBuffer, memory)) ||
      FAILED(memory->lpVtbl->CreateReference(memory.Get(), reference.Put())) || !reference ||
      FAILED(reference.As(mcabi::kIidMemoryBufferByteAccess, bytes))) {
    close(reference);
    return false;
  }
  BYTE* data = nullptr;
  UINT32 capacity = 0;
  bool read = false;
  if (SUCCEEDED(bytes->lpVtbl->GetBuffer(bytes.Get(), &data, &capacity)) && data != nullptr &&
      static_cast<UINT32>(plane.StartIndex) < capacity) {
    const Layout layout{subtype, width, height, plane.Stride};
    if (layout_ != layout) {
      layout_ = layout;
      reader_.reset();
      const FrameSize out = KeptShape(width, height, options_.OutHeight);
      const std::optional<DriverFormat> driverFormat = FormatOfSubtype(subtype, width, height, false);
      Result<FrameReader> built = driverFormat ? FrameReader::For(*driverFormat, out.Width, out.Height,
                                                                  static_cast<std::size_t>(plane.Stride))
                                               : Result<FrameReader>(Error("format non lu"));
      if (built) {
        reader_.emplace(std::move(*built));
        Log(std::string("camera: images MediaCapture ") + SubtypeName(subtype) + " " + std::to_string(width) + "x" +
            std::to_string(height) + ", images de " + std::to_string(out.Width) + "x" + std::to_string(out.Height));
      } else {
        logOnce("camera: " + built.Err().Message() + " — les images ne sont pas analysées");
      }
    }
    if (reader_) read = reader_->Read(data + plane.StartIndex, capacity - static_cast<UINT32>(plane.StartIndex), into);
  }
  close(reference);
  return read;
}

void MediaFrameHandler::logOnce(const std::string& line) {
  if (line == lastLogged_) return;
  lastLogged_ = line;
  Log(line);
}

}  // namespace parivex::win32
