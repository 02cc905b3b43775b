// The Media Foundation capture behind MfCamera: on the capture thread (capture_thread.h), it
// opens the source, makes its reader and waits; the reader's callback (mf_reader_callback.h)
// does the rest.
#include "win32/capture/mf_capture.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/log.h"
#include "core/detect/frame_shape.h"
#include "core/detect/native_type_choice.h"
#include "win32/base/system_error.h"
#include "win32/base/unique_handle.h"
#include "win32/capture/capture_thread.h"
#include "win32/capture/mf_api.h"
#include "win32/capture/mf_media_type.h"
#include "win32/capture/mf_reader_callback.h"

namespace parivex::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// How long the end of a capture waits for the reader to drop its pending request.
constexpr DWORD kFlushTimeoutMs = 2'000;

// What a capture holds of Media Foundation, released in the order that frees the camera.
struct Pipeline {
  ComPtr<IMFMediaSource> source;
  ComPtr<IMFSourceReader> reader;
  std::shared_ptr<SampleHandler> handler;
  ComPtr<ReaderCallback> callback;
};

// How Media Foundation opens, reads and closes the camera (or the file), on the capture thread.
class MfCapture final : public CaptureBackend {
 public:
  MfCapture(const MfOrigin& origin, const CameraSettings& settings, std::shared_ptr<Channel<Frame>> frames)
      : origin_(origin), settings_(settings), frames_(std::move(frames)) {}
  MfCapture(const MfCapture&) = delete;
  MfCapture& operator=(const MfCapture&) = delete;

  CameraError Open(HANDLE stop) override {
    session_.emplace();
    if (session_->Failure()) return origin_.Failed("Media Foundation : " + session_->Failure().Message());
    if (CameraError err = open(pipeline_)) return err;
    return waitFirstFrame(*pipeline_.handler, stop);
  }

  // The reader's callback does the reading (and asks for the next sample); this thread waits
  // for the stop or a failure of the reader.
  CameraError Read(HANDLE stop) override {
    SampleHandler& handler = *pipeline_.handler;
    const HANDLE events[] = {stop, handler.Failed()};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) return handler.Failure();
    return {};
  }

  void Close() override {
    release(pipeline_);
    session_.reset();
  }

  std::string Describe() const override { return origin_.Describe(); }

 private:
  CameraError open(Pipeline& p) {
    const MfApi& api = MfApi::Get();
    if (CameraError err = origin_.Open(p.source)) return err;

    SampleHandler::Options options;
    options.Fps = settings_.FpsLimit;
    options.OutHeight = settings_.Height;
    options.Live = origin_.Live();
    options.LoopAtEnd = origin_.LoopsAtEnd();
    options.ReaderScales = true;
    p.handler = std::make_shared<SampleHandler>(frames_, options);
    p.callback.Attach(new ReaderCallback(p.handler));
    ComPtr<IMFAttributes> attributes;
    HRESULT hr = api.CreateAttributes(&attributes, 3);
    if (SUCCEEDED(hr)) hr = attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, p.callback.Get());
    // Lets the reader insert a decoder, a colour converter and a scaler (the video processor),
    // with the machine's hardware decoders where it has them: a call on Windows 11 24H2 may set
    // the shared camera to MJPG at 1920 × 1080, 30 frames a second, which decoded and scaled in
    // software at full size would cost a core.
    if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING, TRUE);
    if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, TRUE);
    if (SUCCEEDED(hr)) hr = api.CreateReader(p.source.Get(), attributes.Get(), &p.reader);
    if (FAILED(hr)) return origin_.Failed("MFCreateSourceReaderFromMediaSource: " + HresultError(hr).Message(), hr);
    IMFSourceReader* reader = p.reader.Get();

    // Only the first video stream is read: a stream left selected and never read (a file's
    // sound, a camera's second pin) would pile its samples up in the reader.
    (void)reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    hr = reader->SetStreamSelection(kVideoStream, TRUE);
    if (FAILED(hr)) return origin_.Failed("aucun flux vidéo: " + HresultError(hr).Message());

    std::vector<ComPtr<IMFMediaType>> natives;
    std::vector<OfferedType> offered;
    for (DWORD i = 0;; ++i) {
      ComPtr<IMFMediaType> type;
      if (FAILED(reader->GetNativeMediaType(kVideoStream, i, &type))) break;
      offered.push_back(DescribeType(type.Get()));
      natives.push_back(std::move(type));
    }
    const std::optional<std::size_t> chosen =
        ChooseNativeType(offered, settings_.Width, settings_.Height, settings_.FpsLimit);
    if (!chosen) return origin_.Failed("aucun format vidéo utilisable parmi " + std::to_string(offered.size()));
    const OfferedType& want = offered[*chosen];
    hr = reader->SetCurrentMediaType(kVideoStream, nullptr, natives[*chosen].Get());
    if (FAILED(hr)) {
      // In the frame server's sharing mode a call already controls the camera, and its format
      // is the one to read: the reader's current type.
      Log(origin_.Describe() + ": " + SubtypeName(want.Subtype) + " " + std::to_string(want.Width) + "x" +
          std::to_string(want.Height) + " refusé (" + HresultError(hr).Message() +
          "), le format en cours est gardé");
    }
    // The reader's output: NV12 in the kept shape, whatever the camera delivers. When the reader
    // refuses (Wine's cannot scale), its current type is read as it is, decoded if need be.
    ComPtr<IMFMediaType> current;
    hr = reader->GetCurrentMediaType(kVideoStream, &current);
    if (FAILED(hr)) return origin_.Failed("GetCurrentMediaType: " + HresultError(hr).Message(), hr);
    const OfferedType native = DescribeType(current.Get());
    const FrameSize scaled = ScaledCaptureSize(native.Width, native.Height, settings_.Height);
    if (!AskScaledNv12(reader, scaled.Width, scaled.Height)) {
      Log(origin_.Describe() + ": mise à l'échelle par le lecteur refusée, images converties par le programme");
    }
    DeliveredType got;
    hr = ReadDeliveredType(reader, settings_.Height, got);
    if (FAILED(hr)) return origin_.Failed("GetCurrentMediaType: " + HresultError(hr).Message(), hr);
    if (!got.Readable) return origin_.Failed("format " + std::string(SubtypeName(got.Described.Subtype)) + " non décodable");
    Log(origin_.Describe() + ": " + SubtypeName(want.Subtype) + " " + std::to_string(want.Width) + "x" +
        std::to_string(want.Height) + " lu en " + DeliveredText(got) + (origin_.IsFile() ? "" : ", partage demandé"));
    const OfferedType& read = got.Described;
    p.handler->Configure(read.Subtype, read.Width, read.Height, got.Stride, FramePeriodOf(got.Type.Get()), reader);
    if (!p.handler->Request()) {
      const CameraError why = p.handler->Failure();
      return CameraError(origin_.Failed(why.Message()), why.Problem());
    }
    return {};
  }

  // Start waits for the first frame, a failure, a stop or the time limit, whichever comes first.
  CameraError waitFirstFrame(SampleHandler& handler, HANDLE stop) {
    const HANDLE events[] = {handler.FirstFrame(), handler.Failed(), stop};
    switch (WaitForMultipleObjects(3, events, FALSE, MfCamera::kFirstFrameTimeoutMs)) {
      case WAIT_OBJECT_0:
      case WAIT_OBJECT_0 + 2:  // ended before its first frame: the start itself went well
        return Error();
      case WAIT_OBJECT_0 + 1: {
        const CameraError why = handler.Failure();
        return CameraError(origin_.Failed(why.Message()), why.Problem());
      }
      default:
        return origin_.Failed("aucune image en " + std::to_string(MfCamera::kFirstFrameTimeoutMs / 1000) + " s");
    }
  }

  // The pending request is cancelled, then the source shut down: the camera is free and its
  // light goes off before the thread ends. The handler goes with the capture, whatever the
  // reader does with its callback.
  static void release(Pipeline& p) {
    if (p.handler) p.handler->StopRequests();
    if (p.reader && p.handler && SUCCEEDED(p.reader->Flush(kVideoStream))) {
      WaitForSingleObject(p.handler->Flushed(), kFlushTimeoutMs);
    }
    p.reader.Reset();
    if (p.source) p.source->Shutdown();
    p.source.Reset();
    if (p.callback) p.callback->Detach();
    p.callback.Reset();
    p.handler.reset();
  }

  const MfOrigin origin_;
  const CameraSettings settings_;
  const std::shared_ptr<Channel<Frame>> frames_;
  // Made, used and released on the capture thread, session last.
  std::optional<MfSession> session_;
  Pipeline pipeline_;
};

}  // namespace

Result<int> CountMfCameras() {
  Result<std::vector<CameraInfo>> cameras = ListMfCameras();
  if (!cameras) return cameras.Err();
  return static_cast<int>(cameras->size());
}

Result<std::vector<CameraInfo>> ListMfCameras() {
  MfSession session;
  if (session.Failure()) return session.Failure();
  MfDeviceList devices;
  if (Error err = devices.Enumerate()) return err;
  std::vector<CameraInfo> cameras;
  for (int i = 0; i < devices.Count(); ++i) cameras.push_back(CameraInfo{i, devices.Link(i), devices.Name(i)});
  return cameras;
}

MfCamera::MfCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
                   std::function<void(const CameraError&)> onLost)
    : origin_(MfOrigin::Camera(CameraTarget{settings.DeviceId, settings.CameraId})), settings_(settings),
      frames_(std::move(frames)),
      onLost_(std::move(onLost)) {}

MfCamera::MfCamera(VideoFile file, CameraSettings settings, std::shared_ptr<Channel<Frame>> frames,
                   std::function<void(const CameraError&)> onLost)
    : origin_(MfOrigin::File(std::move(file))), settings_(settings), frames_(std::move(frames)),
      onLost_(std::move(onLost)) {}

void MfCamera::WaitReleased() { capture_.WaitReleased(); }

CameraError MfCamera::Start(std::stop_token run) {
  // A camera's interface is logged by the choice between interfaces; a file has no choice.
  if (origin_.IsFile()) Log("camera: Media Foundation, " + origin_.Name());
  return capture_.Start([&](std::shared_ptr<CaptureRun>& made) -> CameraError {
    std::shared_ptr<CaptureThread> capture;
    CameraError err = CaptureThread::Begin(std::make_unique<MfCapture>(origin_, settings_, frames_), onLost_,
                                           std::move(run), capture);
    made = std::move(capture);
    return err;
  });
}

}  // namespace parivex::win32
