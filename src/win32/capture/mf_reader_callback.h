// The source reader's callback of a Media Foundation capture: it receives each sample on
// Media Foundation's work queue, keeps the configured rate (core/detect/frame_pacer.h), turns
// the sample into a grey frame by its real layout and stride (mf_sample_reader.h), offers it
// to the frame queue, and asks for the next sample: at once for a camera, which paces itself;
// when it is due by its timestamp for a file, through a work item that Media Foundation runs
// at that time (DueRequest), so that no thread of the program wakes for it. The end of a file
// rewinds it or is a failure, as the origin says.
//
// The work is done by a SampleHandler, shared by the capture and the COM callback the reader
// holds. A reader may keep its callback after its own release (Wine's does, one reference per
// reader): the capture detaches the handler at its end, so that a callback left behind holds
// no event, no frame queue and no memory to speak of.
//
// Lifecycle: made by the capture thread, configured before the first request, told to stop
// requesting before the reader goes (a request scheduled then is cancelled), detached from its
// callback once the reader is gone.
// Threads: OnSample and OnFlush one sample at a time on Media Foundation's work queue (the
// next is asked for only once this one is handled); a file's scheduled Request on that queue
// too; Request, StopRequests and the getters from the capture thread.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <wrl/client.h>

#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/base/types.h"
#include "core/camera/camera_error.h"
#include "core/detect/frame_pacer.h"
#include "core/detect/native_type_choice.h"
#include "win32/base/com_object.h"
#include "win32/base/unique_handle.h"
#include "win32/capture/mf_sample_reader.h"

namespace parivex::win32 {

class SampleHandler : public std::enable_shared_from_this<SampleHandler> {
 public:
  struct Options {
    int Fps = 10;                 // the rate kept
    int OutHeight = 240;          // the rows of every frame queued; its width keeps the shape
    bool Live = true;             // a camera: samples are asked for as soon as one is handled
    bool LoopAtEnd = false;       // a file: its end rewinds it instead of failing the capture
    bool ReaderScales = false;    // the reader is asked for NV12 in the kept shape at every new native type
  };
  SampleHandler(std::shared_ptr<Channel<Frame>> frames, const Options& options);
  SampleHandler(const SampleHandler&) = delete;
  SampleHandler& operator=(const SampleHandler&) = delete;

  // Before the first Request, on the capture thread: what the frames will be. `period` is the
  // type's frame interval in 100-ns units (0 when it does not say). The frames queued keep the
  // type's shape (core/detect/frame_shape.h), here and at every change of type. The handler
  // must be owned by a shared_ptr by then (a file's scheduled requests hold it weakly).
  void Configure(VideoSubtype subtype, int width, int height, LONG defaultStride, std::int64_t period,
                 IMFSourceReader* reader);

  // Asks for the next sample; false (and the failure set) when the reader refuses.
  bool Request();

  // From the capture thread at the end, before it lets the reader go: no sample is asked for
  // after this, and a callback that runs meanwhile no longer reaches the reader.
  void StopRequests();

  HANDLE FirstFrame() const { return firstFrame_.Get(); }
  HANDLE Failed() const { return failed_.Get(); }
  HANDLE Flushed() const { return flushed_.Get(); }
  CameraError Failure();

  // What the reader's callback hands over.
  void OnSample(HRESULT status, DWORD flags, LONGLONG timestamp, IMFSample* sample) noexcept;
  void OnFlush() noexcept;

 private:
  using Clock = std::chrono::steady_clock;

  void handle(DWORD flags, LONGLONG timestamp, IMFSample* sample);
  void fail(CameraError error);
  void reconfigure();
  void askScaledAgain();
  void offer(IMFSample* sample);
  bool rewind();
  void requestNext();

  std::atomic<bool> stopping_{false};
  const std::shared_ptr<Channel<Frame>> frames_;
  const Options options_;
  FramePacer pacer_;

  // Set on the capture thread before the first request; the callback's own afterwards.
  std::optional<MfSampleReader> samples_;
  bool frameFailureLogged_ = false;
  std::int64_t period_ = 0;
  // A file's time line, in 100-ns units: its timestamps plus what the loops before added, so
  // that they keep rising across a rewind; and where its first sample lies on the wall clock.
  std::int64_t loopOffset_ = 0;
  std::int64_t streamStart_ = 0;
  std::int64_t streamEnd_ = 0;  // where the latest sample ends
  std::optional<Clock::time_point> wallStart_;
  bool sampleSinceRewind_ = false;
  int emptyRewinds_ = 0;  // rewinds in a row that no sample followed

  // Not owned: the capture thread's, which keeps it until StopRequests. Guarded by requestMu_
  // once the first request is made.
  IMFSourceReader* reader_ = nullptr;
  std::recursive_mutex requestMu_;

  // A file's next request, scheduled on Media Foundation's queue; guarded by requestMu_.
  Microsoft::WRL::ComPtr<IMFAsyncCallback> due_;
  MFWORKITEM_KEY dueKey_ = 0;

  UniqueKernelHandle firstFrame_, failed_, flushed_;
  std::mutex failureMu_;
  CameraError failure_;  // guarded by failureMu_: the first failure
};

// A file's next request, run by Media Foundation when it is due (MFScheduleWorkItem). It holds
// its handler weakly: one that went with its capture is not asked for anything.
class DueRequest final : public ComObject<DueRequest, IMFAsyncCallback> {
 public:
  explicit DueRequest(std::weak_ptr<SampleHandler> handler) : handler_(std::move(handler)) {}

  // IMFAsyncCallback
  STDMETHODIMP GetParameters(DWORD*, DWORD*) noexcept override { return E_NOTIMPL; }  // the standard queue
  STDMETHODIMP Invoke(IMFAsyncResult*) noexcept override;

 private:
  friend ComObject;
  ~DueRequest() = default;

  const std::weak_ptr<SampleHandler> handler_;
};

// The COM face of a SampleHandler, for the source reader.
class ReaderCallback final : public ComObject<ReaderCallback, IMFSourceReaderCallback> {
 public:
  explicit ReaderCallback(std::shared_ptr<SampleHandler> handler) : handler_(std::move(handler)) {}

  // From the capture thread once the reader is released: later calls reach nothing.
  void Detach();

  // IMFSourceReaderCallback
  STDMETHODIMP OnReadSample(HRESULT status, DWORD, DWORD flags, LONGLONG timestamp, IMFSample* sample) noexcept override;
  STDMETHODIMP OnFlush(DWORD) noexcept override;
  STDMETHODIMP OnEvent(DWORD, IMFMediaEvent*) noexcept override { return S_OK; }

 private:
  friend ComObject;
  ~ReaderCallback() = default;
  std::shared_ptr<SampleHandler> handler();

  std::mutex mu_;
  std::shared_ptr<SampleHandler> handler_;  // guarded by mu_; null once detached
};

}  // namespace parivex::win32
