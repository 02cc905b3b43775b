// parivex_mf_minimal_reader.exe: the least a program can do to read a video file through Media
// Foundation, and its own memory over time. It holds none of Parivex's code (but the callback's
// header-only IUnknown, win32/base/com_object.h), so that memory it gains while reading is the
// platform's (under Wine: mfreadwrite, mfplat and its work queues,
// winegstreamer, GStreamer):
//
//   parivex_mf_minimal_reader.exe FILE [--minutes N] [--fps N] [--from-source]
//                                 [--video-processing] [--lock] [--sync | --source-only] [--heaps]
//
// A source reader made from the file's URL in asynchronous mode; one ReadSample every 1/fps s
// (10 by default) on a waitable timer, the next only once the previous has been answered; each
// sample released as soon as the callback returns; the file rewound at its end. Every minute it
// prints the minute, the samples read, the working set and the private bytes
// (GetProcessMemoryInfo), and at the end the growth per hour after the first five minutes
// (after the first minute for a run of five minutes or less). The options add, one by one,
// what Parivex's capture does besides: --from-source opens the media source with the source
// resolver and makes the reader from it, --video-processing lets the reader convert formats,
// --lock reads each sample's buffer (Lock2D or Lock) and copies its first plane. Two more take
// away instead, to tell the reader's share from the source's: --sync reads synchronously (no
// callback), --source-only reads the media source's video stream without a source reader
// (RequestSample, and its events read as they come). --heaps walks the process's heaps at each
// line (the blocks in use and their bytes) and names at the end the block sizes whose count
// grew most: what is kept, by size, whoever keeps it.
//
// A manual tool (a run takes minutes); CTest runs it for a few seconds as a smoke test
// (--seconds N stands in for --minutes, printing every second).
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "capture/memory_report.h"
#include "win32/base/com_object.h"

namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

PROPVARIANT fileStart() {
  PROPVARIANT at;
  PropVariantInit(&at);
  at.vt = VT_I8;
  at.hVal.QuadPart = 0;
  return at;
}

// --lock: what the capture does with a sample, minus the conversion.
void copyFirstPlane(IMFSample* sample, std::vector<BYTE>& copy) {
  ComPtr<IMFMediaBuffer> buffer;
  if (FAILED(sample->GetBufferByIndex(0, &buffer))) return;
  ComPtr<IMF2DBuffer> twoD;
  if (SUCCEEDED(buffer.As(&twoD))) {
    BYTE* scan0 = nullptr;
    LONG pitch = 0;
    if (SUCCEEDED(twoD->Lock2D(&scan0, &pitch))) {
      copy.assign(scan0, scan0 + (pitch > 0 ? pitch : -pitch));
      twoD->Unlock2D();
    }
    return;
  }
  BYTE* data = nullptr;
  DWORD length = 0;
  if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
    copy.assign(data, data + length);
    buffer->Unlock();
  }
}

// One way of reading the file: Next reads one sample (rewinding at the end); false, with the
// reason printed, when reading fails.
class Reading {
 public:
  virtual ~Reading() = default;
  virtual bool Next() = 0;
  long long Samples() const { return samples_; }
  int Rewinds() const { return rewinds_; }

 protected:
  std::atomic<long long> samples_{0};
  int rewinds_ = 0;
};

bool failed(const char* what, HRESULT hr) {
  std::printf("%s failed: 0x%08lx\n", what, static_cast<unsigned long>(hr));
  return false;
}

// The reader's callback: records what came and wakes the main thread. The sample is the
// reader's, released by it when this returns; only --lock looks inside.
class Callback final : public parivex::win32::ComObject<Callback, IMFSourceReaderCallback> {
 public:
  explicit Callback(bool lock) : lock_(lock), answered_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  HANDLE Answered() const { return answered_; }
  HRESULT Status() const { return status_; }
  DWORD Flags() const { return flags_; }
  bool HadSample() const { return hadSample_; }

  // Counted for real (ComObject): Wine's reader keeps a reference past its own release and may
  // let it go (or call back) after the reading has ended.

  STDMETHODIMP OnReadSample(HRESULT status, DWORD, DWORD flags, LONGLONG, IMFSample* sample) noexcept override {
    status_ = status;
    flags_ = flags;
    hadSample_ = sample != nullptr;
    if (sample != nullptr && lock_) copyFirstPlane(sample, copy_);
    SetEvent(answered_);
    return S_OK;
  }
  STDMETHODIMP OnFlush(DWORD) noexcept override { return S_OK; }
  STDMETHODIMP OnEvent(DWORD, IMFMediaEvent*) noexcept override { return S_OK; }

 private:
  const bool lock_;
  const HANDLE answered_;
  std::atomic<HRESULT> status_{S_OK};
  std::atomic<DWORD> flags_{0};
  std::atomic<bool> hadSample_{false};
  std::vector<BYTE> copy_;

  friend ComObject;
  ~Callback() { CloseHandle(answered_); }
};

struct ReaderOptions {
  bool fromSource = false;
  bool videoProcessing = false;
  bool lock = false;
  bool sync = false;
};

// A source reader, asynchronous (the default) or synchronous.
class ReaderReading final : public Reading {
 public:
  ReaderReading(const wchar_t* file, const ReaderOptions& options)
      : options_(options) {
    callback_.Attach(new Callback(options.lock));
    ComPtr<IMFAttributes> attributes;
    HRESULT hr = MFCreateAttributes(&attributes, 2);
    if (SUCCEEDED(hr) && !options.sync) hr = attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, callback_.Get());
    if (SUCCEEDED(hr) && options.videoProcessing) {
      hr = attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
    }
    if (FAILED(hr)) {
      failed("MFCreateAttributes", hr);
      return;
    }
    if (options.fromSource) {
      ComPtr<IMFSourceResolver> resolver;
      MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
      ComPtr<IUnknown> object;
      hr = MFCreateSourceResolver(&resolver);
      if (SUCCEEDED(hr)) {
        hr = resolver->CreateObjectFromURL(file, MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_READ, nullptr, &type,
                                           &object);
      }
      if (SUCCEEDED(hr)) hr = object.As(&source_);
      if (FAILED(hr)) {
        failed("CreateObjectFromURL", hr);
        return;
      }
      hr = MFCreateSourceReaderFromMediaSource(source_.Get(), attributes.Get(), &reader_);
      if (FAILED(hr)) {
        failed("MFCreateSourceReaderFromMediaSource", hr);
        return;
      }
    } else {
      hr = MFCreateSourceReaderFromURL(file, attributes.Get(), &reader_);
      if (FAILED(hr)) {
        failed("MFCreateSourceReaderFromURL", hr);
        return;
      }
      // Shut down by hand at the end, as the capture does: the source of a reader made from a
      // URL, left to the reader's release, now and then still has GStreamer threads running
      // when the process exits under Wine 8.0, which then crashes.
      (void)reader_->GetServiceForStream(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), GUID_NULL,
                                         IID_PPV_ARGS(&source_));
    }
    reader_->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    reader_->SetStreamSelection(kVideo, TRUE);
  }
  ~ReaderReading() override {
    reader_.Reset();
    if (source_) source_->Shutdown();
  }
  bool Ready() const { return reader_ != nullptr; }

  bool Next() override {
    DWORD flags = 0;
    if (options_.sync) {
      ComPtr<IMFSample> sample;
      const HRESULT hr = reader_->ReadSample(kVideo, 0, nullptr, &flags, nullptr, &sample);
      if (FAILED(hr)) return failed("ReadSample", hr);
      if (sample) {
        ++samples_;
        if (options_.lock) copyFirstPlane(sample.Get(), copy_);
      }
    } else {
      const HRESULT hr = reader_->ReadSample(kVideo, 0, nullptr, nullptr, nullptr, nullptr);
      if (FAILED(hr)) return failed("ReadSample", hr);
      if (WaitForSingleObject(callback_->Answered(), 10'000) != WAIT_OBJECT_0) return failed("no answer in 10 s", E_FAIL);
      if (FAILED(callback_->Status())) return failed("OnReadSample", callback_->Status());
      if (callback_->HadSample()) ++samples_;
      flags = callback_->Flags();
    }
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
      PROPVARIANT at = fileStart();
      const HRESULT hr = reader_->SetCurrentPosition(GUID_NULL, at);
      if (FAILED(hr)) return failed("SetCurrentPosition", hr);
      ++rewinds_;
    }
    return true;
  }

 private:
  const ReaderOptions options_;
  ComPtr<Callback> callback_;
  ComPtr<IMFMediaSource> source_;
  ComPtr<IMFSourceReader> reader_;
  std::vector<BYTE> copy_;
};

// The media source alone: its first video stream selected and started, one RequestSample per
// sample, the source's and the stream's events read as they come (an event left unread would
// pile up in its queue).
class SourceReading final : public Reading {
 public:
  SourceReading(const wchar_t* file, bool lock) : lock_(lock) {
    ComPtr<IMFSourceResolver> resolver;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> object;
    HRESULT hr = MFCreateSourceResolver(&resolver);
    if (SUCCEEDED(hr)) {
      hr = resolver->CreateObjectFromURL(file, MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_READ, nullptr, &type, &object);
    }
    if (SUCCEEDED(hr)) hr = object.As(&source_);
    if (SUCCEEDED(hr)) hr = source_->CreatePresentationDescriptor(&presentation_);
    if (FAILED(hr)) {
      failed("media source", hr);
      return;
    }
    DWORD streams = 0;
    presentation_->GetStreamDescriptorCount(&streams);
    bool video = false;
    for (DWORD i = 0; i < streams; ++i) {
      BOOL selected = FALSE;
      ComPtr<IMFStreamDescriptor> stream;
      ComPtr<IMFMediaTypeHandler> handler;
      GUID major = GUID_NULL;
      if (SUCCEEDED(presentation_->GetStreamDescriptorByIndex(i, &selected, &stream)) &&
          SUCCEEDED(stream->GetMediaTypeHandler(&handler)) && SUCCEEDED(handler->GetMajorType(&major)) &&
          major == MFMediaType_Video && !video) {
        presentation_->SelectStream(i);
        video = true;
      } else {
        presentation_->DeselectStream(i);
      }
    }
    if (!video) {
      failed("no video stream", E_FAIL);
      return;
    }
    if (!start()) return;
    ready_ = true;
  }
  ~SourceReading() override {
    if (source_) source_->Shutdown();
  }
  bool Ready() const { return ready_; }

  bool Next() override {
    drainSourceEvents();
    HRESULT hr = stream_->RequestSample(nullptr);
    if (hr == MF_E_END_OF_STREAM) return rewind();
    if (FAILED(hr)) return failed("RequestSample", hr);
    for (;;) {
      ComPtr<IMFMediaEvent> event;
      hr = stream_->GetEvent(0, &event);
      if (FAILED(hr)) return failed("IMFMediaStream::GetEvent", hr);
      MediaEventType kind = MEUnknown;
      event->GetType(&kind);
      if (kind == MEMediaSample) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal != nullptr) {
          ComPtr<IMFSample> sample;
          if (SUCCEEDED(value.punkVal->QueryInterface(IID_PPV_ARGS(&sample)))) {
            ++samples_;
            if (lock_) copyFirstPlane(sample.Get(), copy_);
          }
        }
        PropVariantClear(&value);
        return true;
      }
      if (kind == MEEndOfStream) return rewind();
    }
  }

 private:
  // Starts (or restarts at 0) the presentation and waits for the video stream's start.
  bool start() {
    PROPVARIANT at = fileStart();
    HRESULT hr = source_->Start(presentation_.Get(), &GUID_NULL, &at);
    if (FAILED(hr)) return failed("IMFMediaSource::Start", hr);
    for (;;) {
      ComPtr<IMFMediaEvent> event;
      hr = source_->GetEvent(0, &event);
      if (FAILED(hr)) return failed("IMFMediaSource::GetEvent", hr);
      MediaEventType kind = MEUnknown;
      event->GetType(&kind);
      if (kind == MENewStream || kind == MEUpdatedStream) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal != nullptr) {
          value.punkVal->QueryInterface(IID_PPV_ARGS(stream_.ReleaseAndGetAddressOf()));
        }
        PropVariantClear(&value);
      }
      if (kind == MESourceStarted || kind == MESourceSeeked) break;
    }
    if (!stream_) return failed("no stream started", E_FAIL);
    return true;
  }

  bool rewind() {
    ++rewinds_;
    drainSourceEvents();
    return start();
  }

  void drainSourceEvents() {
    for (;;) {
      ComPtr<IMFMediaEvent> event;
      if (FAILED(source_->GetEvent(MF_EVENT_FLAG_NO_WAIT, &event))) return;
    }
  }

  const bool lock_;
  bool ready_ = false;
  ComPtr<IMFMediaSource> source_;
  ComPtr<IMFPresentationDescriptor> presentation_;
  ComPtr<IMFMediaStream> stream_;
  std::vector<BYTE> copy_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* file = nullptr;
  int periods = 10;  // minutes (or seconds with --seconds)
  bool seconds = false;
  int fps = 10;
  ReaderOptions options;
  bool sourceOnly = false;
  bool heaps = false;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--minutes") == 0 && i + 1 < argc) {
      periods = _wtoi(argv[++i]);
    } else if (std::wcscmp(argv[i], L"--seconds") == 0 && i + 1 < argc) {
      periods = _wtoi(argv[++i]);
      seconds = true;
    } else if (std::wcscmp(argv[i], L"--fps") == 0 && i + 1 < argc) {
      fps = _wtoi(argv[++i]);
    } else if (std::wcscmp(argv[i], L"--from-source") == 0) {
      options.fromSource = true;
    } else if (std::wcscmp(argv[i], L"--video-processing") == 0) {
      options.videoProcessing = true;
    } else if (std::wcscmp(argv[i], L"--lock") == 0) {
      options.lock = true;
    } else if (std::wcscmp(argv[i], L"--sync") == 0) {
      options.sync = true;
    } else if (std::wcscmp(argv[i], L"--source-only") == 0) {
      sourceOnly = true;
    } else if (std::wcscmp(argv[i], L"--heaps") == 0) {
      heaps = true;
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr || periods <= 0 || fps <= 0 || fps > 1000) {
    std::printf("usage: parivex_mf_minimal_reader FILE [--minutes N | --seconds N] [--fps N] [--from-source] "
                "[--video-processing] [--lock] [--sync | --source-only] [--heaps]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(hr)) hr = MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
  if (FAILED(hr)) return failed("MFStartup", hr), 1;

  int status = 1;
  {
    std::unique_ptr<Reading> reading;
    if (sourceOnly) {
      auto made = std::make_unique<SourceReading>(file, options.lock);
      if (made->Ready()) reading = std::move(made);
    } else {
      auto made = std::make_unique<ReaderReading>(file, options);
      if (made->Ready()) reading = std::move(made);
    }
    if (reading) {
      HANDLE tick = CreateWaitableTimerW(nullptr, FALSE, nullptr);
      LARGE_INTEGER due;
      due.QuadPart = -1;
      SetWaitableTimer(tick, &due, 1000 / fps, nullptr, nullptr, FALSE);

      const ULONGLONG periodMs = seconds ? 1000 : 60'000;
      const ULONGLONG start = GetTickCount64();
      std::printf("# %ls at %d fps%s%s%s%s%s\n", file, fps, sourceOnly ? ", media source alone" : "",
                  options.sync ? ", synchronous reader" : "", options.fromSource ? ", reader from the source" : "",
                  options.videoProcessing ? ", video processing" : "", options.lock ? ", buffers read" : "");
      parivex::win32::testing::MemoryReport report(periods, seconds ? "second" : "minute",
                                                   static_cast<double>(periodMs) / 3'600'000.0, "samples", heaps);
      report.Line(0, 0);
      bool ok = true;
      for (int period = 1; ok && period <= periods;) {
        WaitForSingleObject(tick, INFINITE);
        ok = reading->Next();
        if (GetTickCount64() - start < static_cast<ULONGLONG>(period) * periodMs) continue;
        report.Line(period, reading->Samples());
        ++period;
      }
      std::printf("%d rewinds\n", reading->Rewinds());
      CancelWaitableTimer(tick);
      CloseHandle(tick);
      if (ok && reading->Samples() > 0) status = 0;
    }
  }
  MFShutdown();
  CoUninitialize();
  return status;
}
