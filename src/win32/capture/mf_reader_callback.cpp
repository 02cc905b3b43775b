#include "win32/capture/mf_reader_callback.h"

#include <mfapi.h>
#include <mferror.h>
#include <propvarutil.h>
#include <wrl/client.h>

#include <exception>
#include <string>
#include <utility>

#include "core/base/log.h"
#include "core/detect/camera_problem.h"
#include "core/detect/frame_feed.h"
#include "core/detect/frame_shape.h"
#include "win32/base/system_error.h"
#include "win32/capture/mf_api.h"
#include "win32/capture/mf_media_type.h"

namespace parivex::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// A file whose types do not say their rate is read at a camera's usual 30 frames a second.
constexpr std::int64_t kDefaultPeriod = FramePacer::kTicksPerSecond / 30;
// Ends in a row, each right after a rewind, before a file counts as holding no frame.
constexpr int kMaxEmptyRewinds = 3;

}  // namespace

SampleHandler::SampleHandler(std::shared_ptr<Channel<Frame>> frames, const Options& options)
    : frames_(std::move(frames)), options_(options), pacer_(options.Fps),
      firstFrame_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      failed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      flushed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

void SampleHandler::Configure(VideoSubtype subtype, int width, int height, LONG defaultStride, std::int64_t period,
                               IMFSourceReader* reader) {
  const FrameSize out = KeptShape(width, height, options_.OutHeight);
  samples_.emplace(subtype, width, height, defaultStride, out.Width, out.Height);
  period_ = period > 0 ? period : kDefaultPeriod;
  reader_ = reader;
}

bool SampleHandler::Request() {
  std::lock_guard lock(requestMu_);
  if (stopping_.load() || reader_ == nullptr) return false;
  const HRESULT hr = reader_->ReadSample(kVideoStream, 0, nullptr, nullptr, nullptr, nullptr);
  if (FAILED(hr)) fail(Error("ReadSample: " + HresultError(hr).Message()));
  return SUCCEEDED(hr);
}

void SampleHandler::StopRequests() {
  MFWORKITEM_KEY scheduled = 0;
  {
    std::lock_guard lock(requestMu_);
    stopping_.store(true);
    reader_ = nullptr;
    std::swap(scheduled, dueKey_);
  }
  // Outside the lock, which a scheduled request running meanwhile takes: a cancel that waited
  // for it must not hold it. That request, and one the cancel comes too late for, find the
  // handler stopping and ask for nothing.
  if (scheduled != 0) (void)MfApi::Get().CancelWorkItem(scheduled);
}

CameraError SampleHandler::Failure() {
  std::lock_guard lock(failureMu_);
  return failure_;
}

void SampleHandler::OnSample(HRESULT status, DWORD flags, LONGLONG timestamp, IMFSample* sample) noexcept {
  if (stopping_.load()) return;
  if (FAILED(status)) {
    // Unplugged, invalidated across a sleep, taken by another program: the code says which.
    fail(CameraError(HresultError(status), CameraProblemOf(static_cast<std::uint32_t>(status))));
    return;
  }
  if (flags & MF_SOURCE_READERF_ERROR) {
    fail(Error("erreur du flux vidéo"));
    return;
  }
  try {
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
      if (!options_.LoopAtEnd) {
        fail(Error(options_.Live ? "fin du flux vidéo" : "fin du fichier vidéo"));
        return;
      }
      if (!rewind()) return;
    } else {
      handle(flags, timestamp, sample);
    }
  } catch (const std::exception& e) {
    // Out of memory for one frame: that frame is lost, the next may fare better.
    if (!frameFailureLogged_) Log(std::string("camera: frame dropped: ") + e.what());
    frameFailureLogged_ = true;
  }
  try {
    requestNext();
  } catch (const std::exception& e) {
    fail(Error(std::string("ReadSample: ") + e.what()));
  }
}

void SampleHandler::OnFlush() noexcept { SetEvent(flushed_.Get()); }

void SampleHandler::handle(DWORD flags, LONGLONG timestamp, IMFSample* sample) {
  // Some cameras change format mid-stream (a new size after a change of exposure mode), and a
  // call that takes control of a shared camera sets its own: the reader is asked again for the
  // kept shape of the new picture, and the frames are read by the new type from this sample on.
  if (flags & MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED) askScaledAgain();
  if (flags & (MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED | MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED)) reconfigure();
  if (sample == nullptr) return;
  const std::int64_t at = timestamp + loopOffset_;
  LONGLONG duration = 0;
  if (FAILED(sample->GetSampleDuration(&duration)) || duration <= 0) duration = period_;
  if (!wallStart_) {
    wallStart_ = Clock::now();
    streamStart_ = at;
  }
  streamEnd_ = at + duration;
  sampleSinceRewind_ = true;
  if (pacer_.Take(at)) offer(sample);
}

// Back to the file's start. Its timestamps begin again at 0, so the time line goes on from
// where the last sample ended, one frame later: the seek is asynchronous, and a reader may
// answer a request made before it completes with the end again (Wine's does). An end that
// follows a rewind with no sample in between is given a few more tries, then the file is
// taken for one without a frame, which would otherwise rewind for ever.
bool SampleHandler::rewind() {
  emptyRewinds_ = sampleSinceRewind_ ? 0 : emptyRewinds_ + 1;
  if (emptyRewinds_ >= kMaxEmptyRewinds) {
    fail(Error("le fichier vidéo ne contient aucune image"));
    return false;
  }
  sampleSinceRewind_ = false;
  streamEnd_ += period_;
  loopOffset_ = streamEnd_;
  std::lock_guard lock(requestMu_);
  if (reader_ == nullptr) return false;
  PROPVARIANT start;
  PropVariantInit(&start);
  start.vt = VT_I8;
  start.hVal.QuadPart = 0;
  const HRESULT hr = reader_->SetCurrentPosition(GUID_NULL, start);
  if (FAILED(hr)) {
    fail(Error("SetCurrentPosition: " + HresultError(hr).Message()));
    return false;
  }
  return true;
}

// A camera's next sample is asked for at once: it comes when the camera has it. A file's
// would come at once, so it is asked for when it is due on the wall clock, the time line's
// start set at the first sample, by a work item Media Foundation runs then on its own queue:
// a timer on a thread of the program's would wake that thread at every frame.
void SampleHandler::requestNext() {
  if (options_.Live || !wallStart_) {
    Request();
    return;
  }
  const auto due = *wallStart_ + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::nanoseconds((streamEnd_ - streamStart_) * 100));
  // Whole milliseconds, rounded up: the work item's unit, and never early.
  const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
  if (waitMs <= 0) {
    Request();
    return;
  }
  {
    std::lock_guard lock(requestMu_);
    if (stopping_.load()) return;
    if (!due_) due_.Attach(new DueRequest(weak_from_this()));
    // A negative time-out: after that many milliseconds.
    if (SUCCEEDED(MfApi::Get().ScheduleWorkItem(due_.Get(), nullptr, -static_cast<INT64>(waitMs), &dueKey_))) return;
    dueKey_ = 0;
  }
  Request();  // not scheduled: asked for now rather than never
}

void SampleHandler::fail(CameraError error) {
  {
    std::lock_guard lock(failureMu_);
    if (!failure_) failure_ = std::move(error);
  }
  SetEvent(failed_.Get());
}

// Some cameras change format mid-stream (a new size after a change of exposure mode), and in
// the frame server's sharing mode a video call sets the format it likes: the frames are read
// by the new type, in its shape, from this sample on; a compressed one is asked decoded.
void SampleHandler::reconfigure() {
  std::lock_guard lock(requestMu_);
  DeliveredType got;
  if (reader_ == nullptr || FAILED(ReadDeliveredType(reader_, options_.OutHeight, got))) return;
  Log("camera: nouveau format " + DeliveredText(got));
  const OfferedType& read = got.Described;
  samples_.emplace(read.Subtype, read.Width, read.Height, got.Stride, got.Out.Width, got.Out.Height);
}

void SampleHandler::askScaledAgain() {
  if (!options_.ReaderScales) return;
  std::lock_guard lock(requestMu_);
  if (reader_ == nullptr) return;
  const ComPtr<IMFMediaType> native = CurrentNativeType(reader_);
  if (!native) return;
  const OfferedType now = DescribeType(native.Get());
  const FrameSize scaled = ScaledCaptureSize(now.Width, now.Height, options_.OutHeight);
  Log(std::string("camera: la caméra passe en ") + SubtypeName(now.Subtype) + " " + std::to_string(now.Width) + "x" +
      std::to_string(now.Height) + (AskScaledNv12(reader_, scaled.Width, scaled.Height) ? "" : ", mise à l'échelle par le lecteur refusée"));
}

void SampleHandler::offer(IMFSample* sample) {
  if (!samples_) return;
  bool read = false;
  OfferInRecycledFrame(*frames_, [&](Frame& frame) { return read = samples_->Read(sample, frame); });
  if (read) SetEvent(firstFrame_.Get());
}

STDMETHODIMP DueRequest::Invoke(IMFAsyncResult*) noexcept {
  if (const std::shared_ptr<SampleHandler> h = handler_.lock()) h->Request();
  return S_OK;
}

void ReaderCallback::Detach() {
  std::shared_ptr<SampleHandler> gone;
  std::lock_guard lock(mu_);
  gone.swap(handler_);
}

std::shared_ptr<SampleHandler> ReaderCallback::handler() {
  std::lock_guard lock(mu_);
  return handler_;
}

STDMETHODIMP ReaderCallback::OnReadSample(HRESULT status, DWORD, DWORD flags, LONGLONG timestamp,
                                          IMFSample* sample) noexcept {
  if (const std::shared_ptr<SampleHandler> h = handler()) h->OnSample(status, flags, timestamp, sample);
  return S_OK;
}

STDMETHODIMP ReaderCallback::OnFlush(DWORD) noexcept {
  if (const std::shared_ptr<SampleHandler> h = handler()) h->OnFlush();
  return S_OK;
}

}  // namespace parivex::win32
