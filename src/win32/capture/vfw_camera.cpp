// The Video for Windows capture behind VfwCamera: one capture window per capture, on the
// capture thread (capture_thread.h) that pumps its messages, found again by the driver's frame
// callback through the window's user data.
#include "win32/capture/vfw_camera.h"

#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/detect/frame_feed.h"
#include "core/detect/frame_shape.h"
#include "win32/base/system_error.h"
#include "win32/base/unique_handle.h"
#include "win32/capture/capture_thread.h"

namespace parivex::win32 {
namespace {

static_assert(WM_CAP_SET_CALLBACK_FRAME == 0x0405);
static_assert(WM_CAP_GET_USER_DATA == 0x0408);
static_assert(WM_CAP_SET_USER_DATA == 0x0409);
static_assert(WM_CAP_DRIVER_CONNECT == 0x040A);
static_assert(WM_CAP_DRIVER_DISCONNECT == 0x040B);
static_assert(WM_CAP_GET_VIDEOFORMAT == 0x042C);
static_assert(WM_CAP_SET_VIDEOFORMAT == 0x042D);
static_assert(WM_CAP_SET_PREVIEW == 0x0432);
static_assert(WM_CAP_SET_PREVIEWRATE == 0x0434);
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The only driver used. Windows 10 and 11 have one, the mapper to the camera; drivers 1 to 9
// do not exist there, and a probe of each is a window and a failed connection for nothing.
constexpr int kDriver = 0;

constexpr wchar_t kCaptureWindowName[] = L"ParivexCap";
constexpr wchar_t kProbeWindowName[] = L"ParxCapProbe";
// A format block larger than this is no bitmap header a driver would send.
constexpr LRESULT kMaxFormatBytes = 1 << 20;

// The driver connected by this process's capture, -1 when none: a probe cannot connect it.
std::atomic<int> connectedDevice{-1};

LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(window, message, wParam, lParam);
}

// How Video for Windows opens, reads and closes the camera, on the capture thread.
class VfwCapture final : public CaptureBackend {
 public:
  VfwCapture(const CameraSettings& settings, std::shared_ptr<Channel<Frame>> frames,
             CaptureWindowFactory createWindow)
      : settings_(settings), frames_(std::move(frames)), createWindow_(createWindow) {}
  VfwCapture(const VfwCapture&) = delete;
  VfwCapture& operator=(const VfwCapture&) = delete;

  CameraError Open(HANDLE) override { return open(); }

  // The driver calls onFrame while the window's messages are dispatched: they are, until the
  // stop. Video for Windows tells of no loss; the camera keeper sees the frames stop.
  CameraError Read(HANDLE stop) override {
    for (;;) {
      // MWMO_INPUTAVAILABLE also wakes for messages that an earlier peek saw but left queued.
      const DWORD got = MsgWaitForMultipleObjectsEx(1, &stop, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (got == WAIT_OBJECT_0) return {};
      // Would otherwise spin; a thread that cannot wait cannot serve the driver either.
      if (got == WAIT_FAILED) return Error("MsgWaitForMultipleObjectsEx: " + LastError().Message());
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return {};
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }

  void Close() override { close(); }
  std::string Describe() const override { return "camera " + std::to_string(kDriver); }

 private:
  // Capture thread: the window, the driver, the format, the callback, the preview.
  Error open() {
    const int w = settings_.Width, h = settings_.Height;
    window_.Reset(createWindow_(kCaptureWindowName, w, h));
    if (!window_) return Error("camera: capCreateCaptureWindow failed");
    const HWND window = window_.Get();
    send(window, WM_CAP_SET_USER_DATA, 0, reinterpret_cast<LPARAM>(this));

    if (!send(window, WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(kDriver))) {
      return Error("camera " + std::to_string(kDriver) + ": capDriverConnect failed (caméra non disponible)");
    }
    connected_ = true;
    connectedDevice.store(kDriver);

    BITMAPINFOHEADER asked{};
    asked.biSize = sizeof asked;
    asked.biWidth = w;
    asked.biHeight = h;  // positive: bottom-up rows
    asked.biPlanes = 1;
    asked.biBitCount = 24;
    asked.biCompression = BI_RGB;
    if (!send(window, WM_CAP_SET_VIDEOFORMAT, sizeof asked, reinterpret_cast<LPARAM>(&asked))) {
      Log("camera: capSetVideoFormat refusé par le driver — le format négocié peut différer de BGR24 " +
          std::to_string(w) + "x" + std::to_string(h) + ", la détection peut ne rien trouver");
    }
    // The picture keeps the shape the driver really gives (a 16:9 driver: 427 × 240).
    const DriverFormat format = driverFormat();
    const FrameSize out = KeptShape(format.Width, format.Height < 0 ? -format.Height : format.Height, h);
    feed_.emplace(format, out.Width, out.Height, frames_);

    send(window, WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(&onFrame));
    send(window, WM_CAP_SET_PREVIEWRATE, static_cast<WPARAM>(1000 / std::max(1, settings_.FpsLimit)));
    send(window, WM_CAP_SET_PREVIEW, TRUE);
    return Error();
  }

  // The format the driver really uses, which may not be the one asked for; the asked one when
  // the driver does not say.
  DriverFormat driverFormat() const {
    const DriverFormat asked{BI_RGB, 24, settings_.Width, settings_.Height};
    const LRESULT size = send(window_.Get(), WM_CAP_GET_VIDEOFORMAT);
    if (size < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)) || size > kMaxFormatBytes) return asked;
    std::vector<DWORD> block((static_cast<std::size_t>(size) + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!send(window_.Get(), WM_CAP_GET_VIDEOFORMAT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(block.data()))) {
      return asked;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    return DriverFormat{header.biCompression, header.biBitCount, header.biWidth, header.biHeight};
  }

  // Capture thread, at the end: the preview stops, the driver is released, the window goes.
  void close() {
    if (!window_) return;
    const HWND window = window_.Get();
    if (connected_) {
      send(window, WM_CAP_SET_PREVIEW, FALSE);
      send(window, WM_CAP_SET_CALLBACK_FRAME, 0, 0);
      send(window, WM_CAP_DRIVER_DISCONNECT);
      connected_ = false;
      int device = kDriver;
      connectedDevice.compare_exchange_strong(device, -1);
    }
    send(window, WM_CAP_SET_USER_DATA, 0, 0);
    window_.Reset();
  }

  // Called by the driver on the capture thread while the window's messages are dispatched.
  // Must not block: it only converts the frame and offers it to the queue.
  static LRESULT CALLBACK onFrame(HWND window, VIDEOHDR* header) noexcept {
    auto* self = reinterpret_cast<VfwCapture*>(send(window, WM_CAP_GET_USER_DATA));
    if (self == nullptr || header == nullptr || !self->feed_) return TRUE;
    try {
      self->feed_->Offer(header->lpData, header->dwBytesUsed);
    } catch (const std::exception& e) {
      // Out of memory for one frame: that frame is lost, the next may fare better.
      if (!self->frameFailureLogged_) Log(std::string("camera: frame dropped: ") + e.what());
      self->frameFailureLogged_ = true;
    }
    return TRUE;
  }

  const CameraSettings settings_;
  const std::shared_ptr<Channel<Frame>> frames_;
  const CaptureWindowFactory createWindow_;

  UniqueWindow window_;
  bool connected_ = false;
  std::optional<FrameFeed> feed_;
  bool frameFailureLogged_ = false;

};

}  // namespace

HWND CreateVfwCaptureWindow(const wchar_t* name, int width, int height) {
  // Style 0: a hidden top-level window; no parent, identifier 0.
  return capCreateCaptureWindowW(name, 0, 0, 0, width, height, nullptr, 0);
}

VfwCamera::VfwCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames, CaptureWindowFactory createWindow)
    : settings_(settings), frames_(std::move(frames)), createWindow_(createWindow) {}

CameraError VfwCamera::Start(std::stop_token run) {
  return capture_.Start([&](std::shared_ptr<CaptureRun>& made) -> CameraError {
    std::shared_ptr<CaptureThread> capture;
    CameraError err = CaptureThread::Begin(std::make_unique<VfwCapture>(settings_, frames_, createWindow_), {},
                                           std::move(run), capture);
    made = std::move(capture);
    return err;
  });
}

void VfwCamera::WaitReleased() { capture_.WaitReleased(); }

std::vector<CameraInfo> ListVfwCameras(int count, CaptureWindowFactory createWindow) {
  if (count < 1) return {};
  if (connectedDevice.load() == kDriver) return {CameraInfo{kDriver}};
  UniqueWindow probe(createWindow(kProbeWindowName, 1, 1));
  if (!probe || !send(probe.Get(), WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(kDriver))) return {};
  send(probe.Get(), WM_CAP_DRIVER_DISCONNECT);
  return {CameraInfo{kDriver}};
}

}  // namespace parivex::win32
