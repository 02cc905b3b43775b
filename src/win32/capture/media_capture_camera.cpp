// The MediaCapture capture behind MediaCaptureCamera: on the capture thread (capture_thread.h),
// it finds the camera's frame source group, opens it shared, starts a frame reader and waits;
// the FrameArrived delegate and the frame handler do the rest.
#include "win32/capture/media_capture_camera.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/base/log.h"
#include "core/detect/camera_problem.h"
#include "win32/base/system_error.h"
#include "win32/base/unique_handle.h"
#include "win32/base/wide.h"
#include "win32/base/winrt.h"
#include "win32/capture/camera_pick.h"
#include "win32/capture/capture_thread.h"
#include "win32/capture/media_capture_abi.h"
#include "win32/capture/media_frame_handler.h"
#include "win32/capture/media_frame_sources.h"
#include "win32/capture/winrt_async.h"

namespace parivex::win32 {
namespace {

using abi::Inspectable;
using abi::Ref;

// How long the end of a capture waits for the reader to stop.
constexpr DWORD kStopTimeoutMs = 2'000;

std::string codeText(HRESULT hr) { return HresultCodeText(hr); }

// What a capture holds of the runtime, released in the order that frees the camera.
struct Session {
  Ref<mcabi::MediaCapture> capture;
  EventRegistrationToken failedToken{};
  EventDelegate* failedDelegate = nullptr;
  Ref<mcabi::MediaFrameReader> reader;
  EventRegistrationToken frameToken{};
  EventDelegate* frameDelegate = nullptr;
  std::shared_ptr<MediaFrameHandler> frames;
};

// How MediaCapture opens, reads and closes the camera, on the capture thread.
class SharedCapture final : public CaptureBackend {
 public:
  SharedCapture(const CameraSettings& settings, CameraTarget target, std::shared_ptr<Channel<Frame>> frames)
      : settings_(settings), target_(std::move(target)), frames_(std::move(frames)),
        failed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  SharedCapture(const SharedCapture&) = delete;
  SharedCapture& operator=(const SharedCapture&) = delete;

  // The outcome of the start beyond its error; read once Begin has returned.
  bool Unavailable() const { return unavailable_; }
  const std::string& CameraName() const { return cameraName_; }

  CameraError Open(HANDLE stop) override {
    stop_ = stop;
    if (!failed_) return Error("camera: CreateEventW failed: " + LastError().Message());
    runtime_.emplace();
    MediaCaptureStart outcome =
        runtime_->Usable() ? open(session_) : unavailable("RoInitialize : " + codeText(runtime_->Status()));
    if (!outcome.Failure && !stopped()) {
      if (CameraError late = waitFirstFrame(session_)) outcome.Failure = late;
    }
    unavailable_ = outcome.Unavailable;
    cameraName_ = outcome.CameraName;
    return outcome.Failure;
  }

  CameraError Read(HANDLE stop) override {
    const HANDLE events[] = {stop, failed_.Get()};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) return failure();
    return {};
  }

  void Close() override {
    release(session_);
    runtime_.reset();
  }

  std::string Describe() const override { return "camera " + std::to_string(target_.Device) + " (MediaCapture)"; }
  std::string ThreadName() const override { return "MediaCapture thread"; }

 private:
  MediaCaptureStart unavailable(const std::string& why) const { return MediaCaptureStart{Error(why), true, {}}; }

  // A failure of the camera's own: "camera 1: <why> (caméra non disponible)", with its reason.
  MediaCaptureStart cameraFailure(const std::string& why, CameraProblem problem) const {
    return MediaCaptureStart{
        CameraError(Error("camera " + std::to_string(target_.Device) + ": " + why + " (caméra non disponible)"), problem),
        false, {}};
  }

  bool stopped() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }

  MediaCaptureStart open(Session& s) {
    Result<std::vector<FrameSourceCandidate>> found = FindFrameSources(stop_, MediaCaptureCamera::kStartTimeoutMs);
    if (stopped()) return {};
    if (!found) return unavailable(found.Err().Message());
    std::vector<std::string> links;
    for (const FrameSourceCandidate& c : *found) links.push_back(c.Link);
    const std::optional<std::size_t> index = PickCameraLogged(links, target_.Id, target_.Device);
    if (!index) return unavailable("aucune caméra");
    FrameSourceCandidate& camera = (*found)[*index];

    if (MediaCaptureStart failed = initialize(s, camera); failed.Failure || stopped()) return failed;
    if (MediaCaptureStart failed = startReader(s, camera.SourceId); failed.Failure || stopped()) return failed;
    return MediaCaptureStart{{}, false, camera.Name};
  }

  // The MediaCapture of the camera's group: shared read-only, video only, frames in memory.
  MediaCaptureStart initialize(Session& s, FrameSourceCandidate& camera) {
    const HString settingsClass(mcabi::kInitializationSettingsClass);
    const HString captureClass(mcabi::kMediaCaptureClass);
    Ref<Inspectable> settingsObject;
    HRESULT hr = RoActivateInstance(settingsClass.Get(), reinterpret_cast<IInspectable**>(settingsObject.Put()));
    if (FAILED(hr)) return unavailable("MediaCaptureInitializationSettings : " + codeText(hr));
    Ref<mcabi::MediaCaptureInitializationSettings> settings;
    Ref<mcabi::MediaCaptureInitializationSettings5> settings5;
    hr = settingsObject.As(mcabi::kIidInitializationSettings, settings);
    if (SUCCEEDED(hr)) hr = settingsObject.As(mcabi::kIidInitializationSettings5, settings5);
    if (SUCCEEDED(hr)) hr = settings->lpVtbl->put_StreamingCaptureMode(settings.Get(), mcabi::kCaptureVideo);
    if (SUCCEEDED(hr)) hr = settings5->lpVtbl->put_SourceGroup(settings5.Get(), camera.Group.Get());
    if (SUCCEEDED(hr)) hr = settings5->lpVtbl->put_SharingMode(settings5.Get(), mcabi::kSharedReadOnly);
    if (SUCCEEDED(hr)) hr = settings5->lpVtbl->put_MemoryPreference(settings5.Get(), mcabi::kMemoryCpu);
    if (FAILED(hr)) return unavailable("MediaCaptureInitializationSettings : " + codeText(hr));

    Ref<Inspectable> captureObject;
    hr = RoActivateInstance(captureClass.Get(), reinterpret_cast<IInspectable**>(captureObject.Put()));
    if (SUCCEEDED(hr)) hr = captureObject.As(mcabi::kIidMediaCapture, s.capture);
    if (FAILED(hr)) return unavailable("MediaCapture : " + codeText(hr));
    // A loss while running (unplugged, the privacy switch turned off) comes as Failed.
    s.failedDelegate = new EventDelegate(mcabi::kIidMediaCaptureFailedEventHandler, [this](void*, void* args) {
      onFailed(static_cast<mcabi::MediaCaptureFailedEventArgs*>(args));
    });
    hr = s.capture->lpVtbl->add_Failed(s.capture.Get(), s.failedDelegate, &s.failedToken);
    if (FAILED(hr)) return unavailable("MediaCapture.Failed : " + codeText(hr));

    Ref<mcabi::AsyncAction> initializing;
    hr = s.capture->lpVtbl->InitializeWithSettingsAsync(s.capture.Get(), settings.Get(), initializing.Put());
    if (FAILED(hr)) return initFailure(hr);
    const AsyncOutcome initialized = AwaitAsync(initializing.Get(), mcabi::kIidAsyncActionCompletedHandler, stop_,
                                                MediaCaptureCamera::kStartTimeoutMs);
    if (initialized.Ended == AsyncOutcome::End::Stopped) return {};
    if (initialized.Ended == AsyncOutcome::End::Failed) return initFailure(initialized.Code);
    if (!initialized.Ok()) return unavailable("InitializeAsync : " + initialized.Text(MediaCaptureCamera::kStartTimeoutMs));
    hr = initializing->lpVtbl->GetResults(initializing.Get());
    if (FAILED(hr)) return initFailure(hr);
    return {};
  }

  // The privacy settings or another program's exclusive hold are the camera's answer; anything
  // else is MediaCapture's failure, for Media Foundation to try.
  MediaCaptureStart initFailure(HRESULT hr) const {
    const CameraProblem problem = CameraProblemOf(static_cast<std::uint32_t>(hr));
    if (problem != CameraProblem::Missing) return cameraFailure("MediaCapture : " + codeText(hr), problem);
    return unavailable("InitializeAsync : " + codeText(hr));
  }

  // A frame reader on the group's colour source, frames asked as NV12; a source that cannot
  // give NV12 is read in its own format.
  MediaCaptureStart startReader(Session& s, const std::wstring& sourceId) {
    Ref<mcabi::MediaCapture5> capture5;
    Ref<mcabi::StringMapView> sources;
    Ref<Inspectable> source;
    const HString key(sourceId);
    HRESULT hr = s.capture.As(mcabi::kIidMediaCapture5, capture5);
    if (SUCCEEDED(hr)) hr = capture5->lpVtbl->get_FrameSources(capture5.Get(), sources.Put());
    if (SUCCEEDED(hr)) hr = sources->lpVtbl->Lookup(sources.Get(), key.Get(), source.PutVoid());
    if (FAILED(hr) || !source) return unavailable("FrameSources : " + codeText(FAILED(hr) ? hr : E_POINTER));

    MediaFrameHandler::Options options;
    options.Fps = settings_.FpsLimit;
    options.OutHeight = settings_.Height;
    s.frames = std::make_shared<MediaFrameHandler>(frames_, options);
    if (!s.frames->FirstFrame()) return unavailable("CreateEventW : " + LastError().Message());
    for (const bool asNv12 : {true, false}) {
      MediaCaptureStart started = startReaderOnce(s, capture5.Get(), source.Get(), asNv12);
      if (!started.Failure || stopped()) return started;
      if (!asNv12 || started.Failure.Message() != kOutputRefused) return started;
      stopReader(s);
    }
    return unavailable(kOutputRefused);
  }

  static constexpr const char* kOutputRefused = "MediaFrameReader : format de sortie refusé";

  MediaCaptureStart startReaderOnce(Session& s, mcabi::MediaCapture5* capture5, Inspectable* source, bool asNv12) {
    Ref<mcabi::AsyncOperation> creating;
    const HString nv12(L"NV12");
    const HRESULT hr = asNv12 ? capture5->lpVtbl->CreateFrameReaderWithSubtypeAsync(capture5, source, nv12.Get(), creating.Put())
                              : capture5->lpVtbl->CreateFrameReaderAsync(capture5, source, creating.Put());
    if (FAILED(hr)) return unavailable("CreateFrameReaderAsync : " + codeText(hr));
    const AsyncOutcome created = AwaitAsync(creating.Get(), mcabi::kIidCompletedHandlerOfReader, stop_,
                                            MediaCaptureCamera::kStartTimeoutMs);
    if (created.Ended == AsyncOutcome::End::Stopped) return {};
    if (!created.Ok()) return unavailable("CreateFrameReaderAsync : " + created.Text(MediaCaptureCamera::kStartTimeoutMs));
    if (FAILED(creating->lpVtbl->GetResults(creating.Get(), s.reader.PutVoid())) || !s.reader) {
      return unavailable("CreateFrameReaderAsync : pas de lecteur");
    }
    std::weak_ptr<MediaFrameHandler> frames = s.frames;
    s.frameDelegate = new EventDelegate(mcabi::kIidFrameArrivedHandler, [frames](void* sender, void*) {
      if (const auto handler = frames.lock()) handler->OnFrameArrived(static_cast<mcabi::MediaFrameReader*>(sender));
    });
    HRESULT added = s.reader->lpVtbl->add_FrameArrived(s.reader.Get(), s.frameDelegate, &s.frameToken);
    if (FAILED(added)) return unavailable("MediaFrameReader.FrameArrived : " + codeText(added));

    Ref<mcabi::AsyncOperation> starting;
    const HRESULT startHr = s.reader->lpVtbl->StartAsync(s.reader.Get(), starting.Put());
    if (FAILED(startHr)) return unavailable("MediaFrameReader.StartAsync : " + codeText(startHr));
    const AsyncOutcome startedOutcome = AwaitAsync(starting.Get(), mcabi::kIidCompletedHandlerOfStartStatus, stop_,
                                                   MediaCaptureCamera::kStartTimeoutMs);
    if (startedOutcome.Ended == AsyncOutcome::End::Stopped) return {};
    if (!startedOutcome.Ok()) {
      return unavailable("MediaFrameReader.StartAsync : " + startedOutcome.Text(MediaCaptureCamera::kStartTimeoutMs));
    }
    INT32 status = mcabi::kStartUnknownFailure;
    if (FAILED(starting->lpVtbl->GetResults(starting.Get(), &status))) status = mcabi::kStartUnknownFailure;
    switch (status) {
      case mcabi::kStartSuccess:
        return {};
      case mcabi::kStartOutputFormatNotSupported:
        return unavailable(kOutputRefused);
      case mcabi::kStartExclusiveControlNotAvailable:
        return cameraFailure("MediaFrameReader : contrôle exclusif indisponible", CameraProblem::InUse);
      case mcabi::kStartDeviceNotAvailable:
        return unavailable("MediaFrameReader : caméra indisponible");
      default:
        return unavailable("MediaFrameReader : échec du démarrage (" + std::to_string(status) + ")");
    }
  }

  CameraError waitFirstFrame(Session& s) {
    const HANDLE events[] = {s.frames->FirstFrame(), failed_.Get(), stop_};
    switch (WaitForMultipleObjects(3, events, FALSE, MediaCaptureCamera::kFirstFrameTimeoutMs)) {
      case WAIT_OBJECT_0:
      case WAIT_OBJECT_0 + 2:  // ended before its first frame: the start itself went well
        return {};
      case WAIT_OBJECT_0 + 1: {
        const CameraError why = failure();
        return CameraError(Error("camera " + std::to_string(target_.Device) + ": " + why.Message() + " (caméra non disponible)"),
                           why.Problem());
      }
      default:
        return CameraError(Error("camera " + std::to_string(target_.Device) + ": aucune image en " +
                                 std::to_string(MediaCaptureCamera::kFirstFrameTimeoutMs / 1000) +
                                 " s (caméra non disponible)"));
    }
  }

  // MediaCapture.Failed, on a thread of the runtime's: the first failure is kept and told.
  void onFailed(mcabi::MediaCaptureFailedEventArgs* args) {
    UINT32 code = 0;
    ReceivedString message;
    if (args != nullptr) {
      args->lpVtbl->get_Code(args, &code);
      args->lpVtbl->get_Message(args, message.Put());
    }
    const std::string text = Narrow(message.Text());
    CameraError error(Error("MediaCapture.Failed : " + codeText(static_cast<HRESULT>(code)) +
                            (text.empty() ? "" : " " + text)),
                      CameraProblemOf(code));
    {
      std::lock_guard lock(failureMu_);
      if (!failure_) failure_ = std::move(error);
    }
    SetEvent(failed_.Get());
  }

  CameraError failure() {
    std::lock_guard lock(failureMu_);
    return failure_;
  }

  static void stopReader(Session& s) {
    if (s.reader) {
      if (s.frameDelegate) s.reader->lpVtbl->remove_FrameArrived(s.reader.Get(), s.frameToken);
      Ref<mcabi::AsyncAction> stopping;
      if (SUCCEEDED(s.reader->lpVtbl->StopAsync(s.reader.Get(), stopping.Put())) && stopping) {
        (void)AwaitAsync(stopping.Get(), mcabi::kIidAsyncActionCompletedHandler, nullptr, kStopTimeoutMs);
      }
      Ref<mcabi::Closable> closable;
      if (SUCCEEDED(s.reader.As(mcabi::kIidClosable, closable))) closable->lpVtbl->Close(closable.Get());
      s.reader.Reset();
    }
    letGo(s.frameDelegate);
  }

  // The reader stopped, then MediaCapture closed: the device is released before the thread
  // ends. A delegate the runtime still holds is detached and does nothing more.
  static void release(Session& s) {
    stopReader(s);
    if (s.capture) {
      if (s.failedDelegate) s.capture->lpVtbl->remove_Failed(s.capture.Get(), s.failedToken);
      Ref<mcabi::Closable> closable;
      if (SUCCEEDED(s.capture.As(mcabi::kIidClosable, closable))) closable->lpVtbl->Close(closable.Get());
      s.capture.Reset();
    }
    letGo(s.failedDelegate);
    s.frames.reset();
  }

  // A delegate the runtime may still hold after its removal: detached, it does nothing more
  // when called, and our reference goes.
  static void letGo(EventDelegate*& delegate) {
    if (!delegate) return;
    delegate->Detach();
    delegate->Release();
    delegate = nullptr;
  }

  const CameraSettings settings_;
  const CameraTarget target_;
  const std::shared_ptr<Channel<Frame>> frames_;
  UniqueKernelHandle failed_;  // manual-reset: MediaCapture.Failed came
  HANDLE stop_ = nullptr;      // the capture thread's: the capture is to end

  // Made, used and released on the capture thread, the runtime last.
  std::optional<RuntimeScope> runtime_;
  Session session_;
  // An exception before Open answered counts as MediaCapture's failure, for Media Foundation.
  bool unavailable_ = true;
  std::string cameraName_;

  std::mutex failureMu_;
  CameraError failure_;  // guarded by failureMu_: the first failure
};

}  // namespace

MediaCaptureCamera::MediaCaptureCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
                                       std::function<void(const CameraError&)> onLost)
    : settings_(std::move(settings)), frames_(std::move(frames)), onLost_(std::move(onLost)) {}

void MediaCaptureCamera::WaitReleased() { capture_.WaitReleased(); }

MediaCaptureStart MediaCaptureCamera::Start(std::stop_token run, const CameraTarget& target) {
  MediaCaptureStart outcome;
  // A start the slot failed before the capture began says nothing of MediaCapture.
  bool unavailable = false;
  outcome.Failure = capture_.Start([&](std::shared_ptr<CaptureRun>& made) -> CameraError {
    auto backend = std::make_unique<SharedCapture>(settings_, target, frames_);
    const SharedCapture& shared = *backend;
    std::shared_ptr<CaptureThread> capture;
    CameraError err = CaptureThread::Begin(std::move(backend), onLost_, std::move(run), capture);
    // Begin has returned: the capture thread wrote these before it answered, or has ended.
    unavailable = shared.Unavailable();
    outcome.CameraName = shared.CameraName();
    made = std::move(capture);
    return err;
  });
  outcome.Unavailable = outcome.Failure && unavailable;
  return outcome;
}

}  // namespace parivex::win32
