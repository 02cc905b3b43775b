// The Video for Windows capture behind Camera: one capture window on a WindowThread per
// capture, found again by the driver's frame callback through the window's user data.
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
#include "core/detect/frame_shape.h"
#include "core/detect/frame_feed.h"
#include "win32/base/unique_handle.h"
#include "win32/base/window_thread.h"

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

class VfwCapture final : public CaptureRun {
 public:
  VfwCapture(const CameraSettings& settings, std::shared_ptr<Channel<Frame>> frames,
             CaptureWindowFactory createWindow)
      : settings_(settings), frames_(std::move(frames)), createWindow_(createWindow) {}
  VfwCapture(const VfwCapture&) = delete;
  VfwCapture& operator=(const VfwCapture&) = delete;
  ~VfwCapture() override { End(); }

  // Starts the capture thread and returns once the preview runs, or the error of the step
  // that failed with the thread ended.
  static Result<std::shared_ptr<VfwCapture>> Begin(const CameraSettings& settings,
                                                   std::shared_ptr<Channel<Frame>> frames,
                                                   CaptureWindowFactory createWindow, std::stop_token run) {
    auto capture = std::make_shared<VfwCapture>(settings, std::move(frames), createWindow);
    VfwCapture* self = capture.get();
    // Stays an error if the thread never ran its start (WindowThread has logged why).
    Error opened("camera: capture thread did not start");
    self->thread_ = std::make_unique<WindowThread>(
        "camera", 2, WindowThread::Hooks{[&opened, self] { opened = self->open(); }, [self] { self->close(); }});
    if (opened) {
      self->End();
      return opened;
    }
    // Stopping only asks the thread to end; the device is released there, at once, and the
    // thread is joined by whoever ends the capture next (a newer start, the camera).
    self->onStop_.emplace(std::move(run), [self] {
      self->thread_->TryPost([] { PostQuitMessage(0); });
    });
    return capture;
  }

  void End() override {
    std::lock_guard lock(endMu_);
    onStop_.reset();  // waits for a stop callback that runs: none comes after this
    if (thread_) {
      thread_->Close();
      thread_.reset();
    }
  }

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

  // Capture thread only.
  UniqueWindow window_;
  bool connected_ = false;
  std::optional<FrameFeed> feed_;
  bool frameFailureLogged_ = false;

  std::mutex endMu_;  // End may come from the camera and from a newer start at once
  std::unique_ptr<WindowThread> thread_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

}  // namespace

HWND CreateVfwCaptureWindow(const wchar_t* name, int width, int height) {
  // Style 0: a hidden top-level window; no parent, identifier 0.
  return capCreateCaptureWindowW(name, 0, 0, 0, width, height, nullptr, 0);
}

VfwCamera::VfwCamera(CameraSettings settings, std::shared_ptr<Channel<Frame>> frames, CaptureWindowFactory createWindow)
    : settings_(settings), frames_(std::move(frames)), createWindow_(createWindow) {}

VfwCamera::~VfwCamera() {
  std::lock_guard lock(mu_);
  if (run_) run_->End();
}

CameraError VfwCamera::Start(std::stop_token run) {
  std::lock_guard lock(mu_);
  if (run_) {
    run_->End();
    run_.reset();
  }
  return CaptureSlot::Process().Start([&]() -> Result<std::shared_ptr<CaptureRun>> {
    Result<std::shared_ptr<VfwCapture>> capture = VfwCapture::Begin(settings_, frames_, createWindow_, std::move(run));
    if (!capture) return capture.Err();
    run_ = *capture;
    return run_;
  });
}

void VfwCamera::WaitReleased() {
  std::lock_guard lock(mu_);
  if (run_) run_->End();
  run_.reset();
}

std::vector<CameraInfo> ListVfwCameras(int count, CaptureWindowFactory createWindow) {
  if (count < 1) return {};
  if (connectedDevice.load() == kDriver) return {CameraInfo{kDriver}};
  UniqueWindow probe(createWindow(kProbeWindowName, 1, 1));
  if (!probe || !send(probe.Get(), WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(kDriver))) return {};
  send(probe.Get(), WM_CAP_DRIVER_DISCONNECT);
  return {CameraInfo{kDriver}};
}

}  // namespace parivex::win32
