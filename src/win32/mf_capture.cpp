// The Media Foundation capture behind MfCamera: a capture thread that opens the camera and
// waits, and a source reader callback that receives, paces, converts and queues the frames.
#include "win32/mf_capture.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <atomic>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/detect/frame_pacer.h"
#include "core/detect/native_type_choice.h"
#include "win32/mf_sample_reader.h"
#include "win32/system_error.h"
#include "win32/unique_handle.h"

namespace parivex::win32 {
namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
// How long the end of a capture waits for the reader to drop its pending request.
constexpr DWORD kFlushTimeoutMs = 2'000;

// The few Media Foundation entry points, found at run time (see the header).
struct MfApi {
  decltype(&MFStartup) Startup = nullptr;
  decltype(&MFShutdown) Shutdown = nullptr;
  decltype(&MFCreateAttributes) CreateAttributes = nullptr;
  decltype(&MFCreateMediaType) CreateMediaType = nullptr;
  decltype(&MFEnumDeviceSources) EnumDeviceSources = nullptr;
  decltype(&MFCreateSourceReaderFromMediaSource) CreateReader = nullptr;
  std::string missing;  // empty when every entry point was found

  static const MfApi& Get() {
    static const MfApi api = load();
    return api;
  }

 private:
  template <class F>
  static bool find(HMODULE module, const char* name, F& fn) {
    if (module != nullptr) fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
  }

  static MfApi load() {
    MfApi api;
    // Loaded for the process's life: the module handles are never freed.
    const HMODULE plat = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE mf = LoadLibraryExW(L"mf.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE readwrite = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (plat == nullptr) api.missing = "mfplat.dll introuvable";
    else if (mf == nullptr) api.missing = "mf.dll introuvable";
    else if (readwrite == nullptr) api.missing = "mfreadwrite.dll introuvable";
    else if (!find(plat, "MFStartup", api.Startup) || !find(plat, "MFShutdown", api.Shutdown) ||
             !find(plat, "MFCreateAttributes", api.CreateAttributes) ||
             !find(plat, "MFCreateMediaType", api.CreateMediaType) ||
             !find(mf, "MFEnumDeviceSources", api.EnumDeviceSources) ||
             !find(readwrite, "MFCreateSourceReaderFromMediaSource", api.CreateReader)) {
      api.missing = "fonction Media Foundation introuvable";
    }
    return api;
  }
};

// COM and Media Foundation for the life of one scope on one thread. COM is joined in the
// multithreaded apartment, or used as the thread already has it (a dialog's thread is
// single-threaded): either way Media Foundation works.
class MfSession {
 public:
  MfSession() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    uninitializeCom_ = SUCCEEDED(com);
    const MfApi& api = MfApi::Get();
    if (!api.missing.empty()) {
      error_ = Error(api.missing);
      return;
    }
    const HRESULT hr = api.Startup(MF_VERSION, MFSTARTUP_NOSOCKET);
    if (FAILED(hr)) {
      error_ = Error("MFStartup: " + HresultError(hr).Message());
      return;
    }
    started_ = true;
  }
  MfSession(const MfSession&) = delete;
  MfSession& operator=(const MfSession&) = delete;
  ~MfSession() {
    if (started_) MfApi::Get().Shutdown();
    if (uninitializeCom_) CoUninitialize();
  }
  const Error& Failure() const { return error_; }

 private:
  bool uninitializeCom_ = false;
  bool started_ = false;
  Error error_;
};

// The video capture devices, in the system's order; released with the list.
class DeviceList {
 public:
  Error Enumerate() {
    const MfApi& api = MfApi::Get();
    ComPtr<IMFAttributes> attributes;
    HRESULT hr = api.CreateAttributes(&attributes, 1);
    if (SUCCEEDED(hr)) {
      hr = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    }
    if (SUCCEEDED(hr)) hr = api.EnumDeviceSources(attributes.Get(), &devices_, &count_);
    if (FAILED(hr)) return Error("MFEnumDeviceSources: " + HresultError(hr).Message());
    return Error();
  }
  DeviceList() = default;
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  ~DeviceList() {
    for (UINT32 i = 0; i < count_; ++i) {
      if (devices_[i] != nullptr) devices_[i]->Release();
    }
    CoTaskMemFree(devices_);
  }
  int Count() const { return static_cast<int>(count_); }
  IMFActivate* At(int i) const { return devices_[i]; }

 private:
  IMFActivate** devices_ = nullptr;
  UINT32 count_ = 0;
};

VideoSubtype subtypeOf(const GUID& g) {
  if (g == MFVideoFormat_NV12) return VideoSubtype::Nv12;
  if (g == MFVideoFormat_YUY2) return VideoSubtype::Yuy2;
  if (g == MFVideoFormat_UYVY) return VideoSubtype::Uyvy;
  if (g == MFVideoFormat_I420 || g == MFVideoFormat_IYUV) return VideoSubtype::I420;
  if (g == MFVideoFormat_YV12) return VideoSubtype::Yv12;
  if (g == MFVideoFormat_RGB32) return VideoSubtype::Rgb32;
  if (g == MFVideoFormat_RGB24) return VideoSubtype::Rgb24;
  if (g == MFVideoFormat_MJPG) return VideoSubtype::Mjpg;
  return VideoSubtype::Other;
}

OfferedType describe(IMFMediaType* type) {
  OfferedType offered;
  GUID subtype{};
  if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) offered.Subtype = subtypeOf(subtype);
  UINT32 w = 0, h = 0, num = 0, den = 0;
  if (SUCCEEDED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &w, &h)) && w <= 16384 && h <= 16384) {
    offered.Width = static_cast<int>(w);
    offered.Height = static_cast<int>(h);
  }
  if (SUCCEEDED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &num, &den))) {
    offered.RateNumerator = num;
    offered.RateDenominator = den;
  }
  return offered;
}

// The reader's callback: on Media Foundation's work queue, one sample at a time (the next is
// asked for only once this one is handled). Owns the pacing and the conversion; the capture
// thread owns everything else.
class ReaderCallback final : public IMFSourceReaderCallback {
 public:
  ReaderCallback(std::shared_ptr<Channel<Frame>> frames, int fps, int width, int height)
      : frames_(std::move(frames)), pacer_(fps), width_(width), height_(height),
        firstFrame_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        failed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        flushed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  // Before the first ReadSample, on the capture thread: what the frames will be.
  void Configure(VideoSubtype subtype, int width, int height, LONG defaultStride, IMFSourceReader* reader) {
    samples_.emplace(subtype, width, height, defaultStride, width_, height_);
    reader_ = reader;
  }

  // Asks for the next sample; false (and the failure set) when the reader refuses.
  bool Request() {
    std::lock_guard lock(requestMu_);
    if (stopping_.load() || reader_ == nullptr) return false;
    const HRESULT hr = reader_->ReadSample(kVideoStream, 0, nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) fail(Error("ReadSample: " + HresultError(hr).Message()));
    return SUCCEEDED(hr);
  }

  // From the capture thread at the end, before it lets the reader go: no sample is asked for
  // after this, and a callback that runs meanwhile no longer reaches the reader.
  void StopRequests() {
    std::lock_guard lock(requestMu_);
    stopping_.store(true);
    reader_ = nullptr;
  }

  HANDLE FirstFrame() const { return firstFrame_.Get(); }
  HANDLE Failed() const { return failed_.Get(); }
  HANDLE Flushed() const { return flushed_.Get(); }
  Error Failure() {
    std::lock_guard lock(failureMu_);
    return failure_;
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSourceReaderCallback)) {
      *out = static_cast<IMFSourceReaderCallback*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IMFSourceReaderCallback
  STDMETHODIMP OnReadSample(HRESULT status, DWORD, DWORD flags, LONGLONG timestamp, IMFSample* sample) noexcept override {
    if (stopping_.load()) return S_OK;
    try {
      if (FAILED(status)) {
        fail(Error(HresultError(status).Message()));
        return S_OK;
      }
      if (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)) {
        fail(Error(flags & MF_SOURCE_READERF_ERROR ? "erreur du flux vidéo" : "fin du flux vidéo"));
        return S_OK;
      }
      // Some cameras change format mid-stream (a new size after a change of exposure mode):
      // the frames are read by the new type from this sample on.
      if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) reconfigure();
      if (sample != nullptr && pacer_.Take(timestamp)) offer(sample);
    } catch (const std::exception& e) {
      // Out of memory for one frame: that frame is lost, the next may fare better.
      if (!frameFailureLogged_) Log(std::string("camera: frame dropped: ") + e.what());
      frameFailureLogged_ = true;
    }
    try {
      Request();
    } catch (const std::exception& e) {
      Log(std::string("camera: ReadSample: ") + e.what());
      SetEvent(failed_.Get());
    }
    return S_OK;
  }
  STDMETHODIMP OnFlush(DWORD) noexcept override {
    SetEvent(flushed_.Get());
    return S_OK;
  }
  STDMETHODIMP OnEvent(DWORD, IMFMediaEvent*) noexcept override { return S_OK; }

 private:
  ~ReaderCallback() = default;

  void fail(Error error) {
    {
      std::lock_guard lock(failureMu_);
      if (!failure_) failure_ = std::move(error);
    }
    SetEvent(failed_.Get());
  }

  void reconfigure() {
    std::lock_guard lock(requestMu_);
    ComPtr<IMFMediaType> current;
    if (reader_ == nullptr || FAILED(reader_->GetCurrentMediaType(kVideoStream, &current))) return;
    const OfferedType got = describe(current.Get());
    const LONG stride = static_cast<LONG>(MFGetAttributeUINT32(current.Get(), MF_MT_DEFAULT_STRIDE, 0));
    Log(std::string("camera: nouveau format ") + SubtypeName(got.Subtype) + " " + std::to_string(got.Width) + "x" +
        std::to_string(got.Height));
    samples_.emplace(got.Subtype, got.Width, got.Height, stride, width_, height_);
  }

  void offer(IMFSample* sample) {
    if (!samples_) return;
    std::optional<Frame> frame = samples_->Read(sample);
    if (!frame) return;
    frames_->TrySend(std::move(*frame));
    SetEvent(firstFrame_.Get());
  }

  std::atomic<ULONG> refs_{1};
  std::atomic<bool> stopping_{false};
  const std::shared_ptr<Channel<Frame>> frames_;
  FramePacer pacer_;
  const int width_, height_;

  // Set on the capture thread before the first request; the callback's own afterwards.
  std::optional<MfSampleReader> samples_;
  bool frameFailureLogged_ = false;
  // Not owned: the capture thread's, which keeps it until StopRequests. Guarded by requestMu_
  // once the first request is made.
  IMFSourceReader* reader_ = nullptr;
  std::recursive_mutex requestMu_;

  UniqueKernelHandle firstFrame_, failed_, flushed_;
  std::mutex failureMu_;
  Error failure_;  // guarded by failureMu_: the first failure
};

class MfCapture final : public CaptureRun {
 public:
  MfCapture(const CameraSettings& settings, std::shared_ptr<Channel<Frame>> frames,
            std::function<void(const Error&)> onLost)
      : settings_(settings), frames_(std::move(frames)), onLost_(std::move(onLost)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  MfCapture(const MfCapture&) = delete;
  MfCapture& operator=(const MfCapture&) = delete;
  ~MfCapture() override { End(); }

  // Starts the capture thread and returns once the first frame arrived, or the error with
  // the thread ended.
  static Result<std::shared_ptr<MfCapture>> Begin(const CameraSettings& settings,
                                                  std::shared_ptr<Channel<Frame>> frames,
                                                  std::function<void(const Error&)> onLost, std::stop_token run) {
    auto capture = std::make_shared<MfCapture>(settings, std::move(frames), std::move(onLost));
    MfCapture* self = capture.get();
    if (!self->stop_) return Error("camera: CreateEventW failed: " + LastError().Message());
    // Armed first: a stop while the camera opens ends the wait for the first frame.
    HANDLE stop = self->stop_.Get();
    self->onStop_.emplace(std::move(run), [stop] { SetEvent(stop); });
    std::promise<Error> started;
    std::future<Error> result = started.get_future();
    self->thread_ = std::jthread([self, &started] { self->run(started); });
    if (Error err = result.get()) {
      self->End();
      return err;
    }
    return capture;
  }

  void End() override {
    std::lock_guard lock(endMu_);
    onStop_.reset();  // waits for a stop callback that runs: none comes after this
    if (thread_.joinable()) {
      SetEvent(stop_.Get());
      thread_.join();
    }
  }

 private:
  Error prefixed(const std::string& what) const {
    return Error("camera " + std::to_string(settings_.DeviceId) + ": " + what + " (caméra non disponible)");
  }

  // The capture thread: opens the camera, reports the start, waits for the end or a loss,
  // and releases the camera. Every object of Media Foundation lives and dies here.
  void run(std::promise<Error>& started) noexcept {
    bool reported = false;  // Start waits for exactly one answer, whatever happens here
    try {
      MfSession session;
      ComPtr<IMFMediaSource> source;
      ComPtr<IMFSourceReader> reader;
      ComPtr<ReaderCallback> callback;
      Error opened = session.Failure() ? prefixed("Media Foundation : " + session.Failure().Message())
                                       : open(source, reader, callback);
      if (!opened) opened = waitFirstFrame(*callback.Get());
      const bool ok = !opened;
      reported = true;
      started.set_value(std::move(opened));  // `started` is gone after this
      Error lost;
      if (ok) {
        const HANDLE events[] = {stop_.Get(), callback->Failed()};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) lost = callback->Failure();
      }
      release(source, reader, callback);
      if (lost) {
        Log("camera " + std::to_string(settings_.DeviceId) + ": caméra perdue : " + lost.Message());
        if (onLost_) onLost_(lost);
      }
    } catch (const std::exception& e) {
      Log(std::string("camera: capture thread: ") + e.what());
      if (!reported) started.set_value(Error("camera: capture thread: " + std::string(e.what())));
    }
  }

  Error open(ComPtr<IMFMediaSource>& source, ComPtr<IMFSourceReader>& reader, ComPtr<ReaderCallback>& callback) {
    const MfApi& api = MfApi::Get();
    DeviceList devices;
    if (Error err = devices.Enumerate()) return prefixed(err.Message());
    if (settings_.DeviceId < 0 || settings_.DeviceId >= devices.Count()) {
      const int n = devices.Count();
      return prefixed("Media Foundation liste " + std::to_string(n) + (n == 1 ? " caméra" : " caméras"));
    }
    HRESULT hr = devices.At(settings_.DeviceId)->ActivateObject(IID_PPV_ARGS(&source));
    if (FAILED(hr)) return prefixed("ActivateObject: " + HresultError(hr).Message());

    callback.Attach(new ReaderCallback(frames_, settings_.FpsLimit, settings_.Width, settings_.Height));
    ComPtr<IMFAttributes> attributes;
    hr = api.CreateAttributes(&attributes, 2);
    if (SUCCEEDED(hr)) hr = attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, callback.Get());
    // Lets the reader insert a decoder and a colour converter for an MJPG-only camera.
    if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
    if (SUCCEEDED(hr)) hr = api.CreateReader(source.Get(), attributes.Get(), &reader);
    if (FAILED(hr)) return prefixed("MFCreateSourceReaderFromMediaSource: " + HresultError(hr).Message());

    std::vector<ComPtr<IMFMediaType>> natives;
    std::vector<OfferedType> offered;
    for (DWORD i = 0;; ++i) {
      ComPtr<IMFMediaType> type;
      if (FAILED(reader->GetNativeMediaType(kVideoStream, i, &type))) break;
      offered.push_back(describe(type.Get()));
      natives.push_back(std::move(type));
    }
    const std::optional<std::size_t> chosen =
        ChooseNativeType(offered, settings_.Width, settings_.Height, settings_.FpsLimit);
    if (!chosen) return prefixed("aucun format vidéo utilisable parmi " + std::to_string(offered.size()));
    const OfferedType& want = offered[*chosen];
    hr = reader->SetCurrentMediaType(kVideoStream, nullptr, natives[*chosen].Get());
    if (FAILED(hr)) return prefixed("SetCurrentMediaType: " + HresultError(hr).Message());
    if (!ReadableWithoutDecoding(want.Subtype) && !askDecoded(api, reader.Get())) {
      return prefixed("format " + std::string(SubtypeName(want.Subtype)) + " non décodable");
    }

    ComPtr<IMFMediaType> current;
    hr = reader->GetCurrentMediaType(kVideoStream, &current);
    if (FAILED(hr)) return prefixed("GetCurrentMediaType: " + HresultError(hr).Message());
    const OfferedType got = describe(current.Get());
    const LONG stride = static_cast<LONG>(MFGetAttributeUINT32(current.Get(), MF_MT_DEFAULT_STRIDE, 0));
    Log("camera " + std::to_string(settings_.DeviceId) + ": " + SubtypeName(want.Subtype) + " " +
        std::to_string(want.Width) + "x" + std::to_string(want.Height) + " lu en " + SubtypeName(got.Subtype) + " " +
        std::to_string(got.Width) + "x" + std::to_string(got.Height));
    callback->Configure(got.Subtype, got.Width, got.Height, stride, reader.Get());
    if (!callback->Request()) return prefixed(callback->Failure().Message());
    return Error();
  }

  // An MJPG camera: the reader decodes to a subtype the frame reader reads.
  static bool askDecoded(const MfApi& api, IMFSourceReader* reader) {
    for (const GUID* subtype : {&MFVideoFormat_NV12, &MFVideoFormat_YUY2, &MFVideoFormat_RGB32}) {
      ComPtr<IMFMediaType> type;
      if (FAILED(api.CreateMediaType(&type))) return false;
      type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
      type->SetGUID(MF_MT_SUBTYPE, *subtype);
      if (SUCCEEDED(reader->SetCurrentMediaType(kVideoStream, nullptr, type.Get()))) return true;
    }
    return false;
  }

  // Start waits for the first frame, a failure, a stop or the time limit, whichever comes first.
  Error waitFirstFrame(ReaderCallback& callback) {
    const HANDLE events[] = {callback.FirstFrame(), callback.Failed(), stop_.Get()};
    switch (WaitForMultipleObjects(3, events, FALSE, MfCamera::kFirstFrameTimeoutMs)) {
      case WAIT_OBJECT_0:
      case WAIT_OBJECT_0 + 2:  // ended before its first frame: the start itself went well
        return Error();
      case WAIT_OBJECT_0 + 1:
        return prefixed(callback.Failure().Message());
      default:
        return prefixed("aucune image en " + std::to_string(MfCamera::kFirstFrameTimeoutMs / 1000) + " s");
    }
  }

  // The pending request is cancelled, then the source shut down: the camera is free and
  // its light goes off before the thread ends.
  static void release(ComPtr<IMFMediaSource>& source, ComPtr<IMFSourceReader>& reader,
                      ComPtr<ReaderCallback>& callback) {
    if (callback) callback->StopRequests();
    if (reader && callback && SUCCEEDED(reader->Flush(kVideoStream))) {
      WaitForSingleObject(callback->Flushed(), kFlushTimeoutMs);
    }
    reader.Reset();
    if (source) source->Shutdown();
    source.Reset();
    callback.Reset();
  }

  const CameraSettings settings_;
  const std::shared_ptr<Channel<Frame>> frames_;
  const std::function<void(const Error&)> onLost_;
  UniqueKernelHandle stop_;  // manual-reset: the capture is to end

  std::mutex endMu_;  // End may come from the camera and from a newer start at once
  std::jthread thread_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

}  // namespace

Result<int> CountMfCameras() {
  MfSession session;
  if (session.Failure()) return session.Failure();
  DeviceList devices;
  if (Error err = devices.Enumerate()) return err;
  return devices.Count();
}

MfCamera::MfCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
                   std::function<void(const Error&)> onLost)
    : settings_(settings), frames_(std::move(frames)), onLost_(std::move(onLost)) {}

MfCamera::~MfCamera() {
  std::lock_guard lock(mu_);
  if (run_) run_->End();
}

Error MfCamera::Start(std::stop_token run) {
  std::lock_guard lock(mu_);
  if (run_) {
    run_->End();
    run_.reset();
  }
  return CaptureSlot::Process().Start([&]() -> Result<std::shared_ptr<CaptureRun>> {
    Result<std::shared_ptr<MfCapture>> capture = MfCapture::Begin(settings_, frames_, onLost_, std::move(run));
    if (!capture) return capture.Err();
    run_ = *capture;
    return run_;
  });
}

}  // namespace parivex::win32
