// The camera under Wine. Wine's Video for Windows has no capture driver (capCreateCaptureWindowW
// returns no window): the failure must come back at once, with its error text, and leave no
// thread behind. The rest of a capture's life is played against a fake driver's window; the
// conversion of every frame format is tested natively (core/detect).
#include "win32/capture/vfw_camera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fake_capture_driver.h"
#include "support/log_capture.h"
#include "process_counts.h"

namespace parivex::win32 {
namespace {

using testing::CountThreads;
using testing::CreateFakeCaptureWindow;
using testing::FakeDriver;
using parivex::testing::LogCapture;
using Calls = std::vector<std::string>;

constexpr char kNoWindow[] = "camera: capCreateCaptureWindow failed";

TEST(VfwCamera, StartFailsAtOnceWithTheDriversErrorAndLeavesNoThread) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  VfwCamera camera(CameraSettings{0, 10, 320, 240}, frames);
  EXPECT_EQ(camera.Frames(), frames);
  std::stop_source run;

  const int before = CountThreads();
  EXPECT_EQ(camera.Start(run.get_token()).Message(), kNoWindow);
  EXPECT_EQ(CountThreads(), before);
  // Again, the same way: nothing of the first start is in the way.
  EXPECT_EQ(camera.Start(run.get_token()).Message(), kNoWindow);
  EXPECT_EQ(CountThreads(), before);
  EXPECT_EQ(frames->Size(), 0u);
  EXPECT_FALSE(frames->Closed());
}

TEST(VfwCamera, AStoppedTokenOrAnotherCameraChangesNothingInTheFailure) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  std::stop_source stopped;
  stopped.request_stop();
  VfwCamera watch(CameraSettings{0, 10, 320, 240}, frames);
  VfwCamera preview(CameraSettings{1, 5, 320, 240}, std::make_shared<Channel<Frame>>(4));
  const int before = CountThreads();
  EXPECT_EQ(watch.Start(stopped.get_token()).Message(), kNoWindow);
  EXPECT_EQ(preview.Start(std::stop_token()).Message(), kNoWindow);
  EXPECT_EQ(watch.Start(std::stop_token()).Message(), kNoWindow);
  EXPECT_EQ(CountThreads(), before);
}

TEST(ListVfwCameras, FindsNoCameraUnderWine) {
  EXPECT_TRUE(ListVfwCameras(4).empty());
  EXPECT_TRUE(ListVfwCameras(0).empty());
}

// --- Against the fake driver ---

class CameraWithDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.Reset();
    threads_ = CountThreads();
  }
  void TearDown() override { EXPECT_EQ(CountThreads(), threads_) << "a capture thread was left behind"; }

  // The driver delivers 8 x 4 YUY2 frames whose luma is 10 × row + column.
  void deliverYuy2(int frames) {
    driver_.format.biSize = sizeof driver_.format;
    driver_.format.biWidth = 8;
    driver_.format.biHeight = 4;
    driver_.format.biPlanes = 1;
    driver_.format.biBitCount = 16;
    driver_.format.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
    driver_.frame.assign(8 * 4 * 2, 128);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) driver_.frame[static_cast<std::size_t>(2 * (8 * y + x))] = static_cast<std::uint8_t>(10 * y + x);
    }
    driver_.framesPerPreview = frames;
  }

  FakeDriver& driver_ = FakeDriver::Get();
  int threads_ = 0;
};

TEST_F(CameraWithDriver, ARefusedFormatIsReadAsTheDriversOwnAndFramesFlowUntilTheStop) {
  driver_.acceptsFormat = false;
  deliverYuy2(5);
  auto frames = std::make_shared<Channel<Frame>>(4);
  LogCapture log;
  {
    VfwCamera camera(CameraSettings{0, 3, 4, 2}, frames, CreateFakeCaptureWindow);
    std::stop_source run;
    ASSERT_TRUE(camera.Start(run.get_token()).Ok());
    ASSERT_TRUE(driver_.log.WaitForCall("frames 5"));

    // Four frames fill the queue and the fifth is dropped; each is the driver's YUY2 picture
    // brought to the asked 4 x 2 (source rows 1 and 3, columns 1, 3, 5 and 7).
    EXPECT_EQ(frames->Size(), 4u);
    for (int i = 0; i < 4; ++i) {
      std::optional<Frame> frame = frames->TryReceive();
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->Width, 4);
      EXPECT_EQ(frame->Height, 2);
      EXPECT_EQ(frame->Gray, (std::vector<std::uint8_t>{11, 13, 15, 17, 31, 33, 35, 37}));
    }

    run.request_stop();
    ASSERT_TRUE(driver_.log.WaitForCall("destroy"));
  }
  EXPECT_EQ(driver_.log.Calls(), (Calls{"create ParivexCap", "connect 0", "format 24-bit 4x2 refused",
                                        "callback set", "rate 333", "preview on", "frames 5", "preview off",
                                        "callback cleared", "disconnect 0", "destroy"}));
  EXPECT_EQ(log.Lines(), (Calls{"camera: capSetVideoFormat refusé par le driver — le format négocié peut différer "
                                "de BGR24 4x2, la détection peut ne rien trouver"}));
  EXPECT_FALSE(frames->Closed());
}

TEST_F(CameraWithDriver, ADriverThatCannotBeConnectedFailsTheStartAndTheWindowGoes) {
  driver_.devices = {};
  VfwCamera camera(CameraSettings{0, 10, 320, 240}, std::make_shared<Channel<Frame>>(4), CreateFakeCaptureWindow);
  EXPECT_EQ(camera.Start(std::stop_token()).Message(), "camera 0: capDriverConnect failed (caméra non disponible)");
  EXPECT_EQ(driver_.log.Calls(), (Calls{"create ParivexCap", "connect 0 refused", "destroy"}));
}

// Whatever camera the settings name (Media Foundation's index), the fallback connects driver
// 0, the only one Windows 10 and 11 have.
TEST_F(CameraWithDriver, OnlyDriverZeroIsEverConnected) {
  driver_.devices = {0, 1, 2};
  VfwCamera camera(CameraSettings{2, 10, 4, 2}, std::make_shared<Channel<Frame>>(4), CreateFakeCaptureWindow);
  ASSERT_TRUE(camera.Start(std::stop_token()).Ok());
  EXPECT_EQ(driver_.log.Calls()[1], "connect 0");
}

TEST_F(CameraWithDriver, AnUnreadableFormatIsLoggedOnceAndNoFrameIsQueued) {
  driver_.acceptsFormat = false;
  deliverYuy2(3);
  driver_.format.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
  auto frames = std::make_shared<Channel<Frame>>(4);
  LogCapture log;
  VfwCamera camera(CameraSettings{0, 10, 4, 2}, frames, CreateFakeCaptureWindow);
  ASSERT_TRUE(camera.Start(std::stop_token()).Ok());
  ASSERT_TRUE(driver_.log.WaitForCall("frames 3"));
  EXPECT_EQ(frames->Size(), 0u);
  EXPECT_EQ(log.Lines(), (Calls{"camera: capSetVideoFormat refusé par le driver — le format négocié peut différer "
                                "de BGR24 4x2, la détection peut ne rien trouver",
                                "camera: format vidéo du driver non pris en charge (MJPG 8x4) — les images ne "
                                "sont pas analysées"}));
}

TEST_F(CameraWithDriver, ANewerStartEndsTheCaptureThatRunsBeforeConnecting) {
  VfwCamera preview(CameraSettings{0, 5, 4, 2}, std::make_shared<Channel<Frame>>(4), CreateFakeCaptureWindow);
  VfwCamera watch(CameraSettings{0, 10, 4, 2}, std::make_shared<Channel<Frame>>(4), CreateFakeCaptureWindow);
  ASSERT_TRUE(preview.Start(std::stop_token()).Ok());
  driver_.log.Take();
  // The device is the same: the watch connects only once the preview has let it go.
  ASSERT_TRUE(watch.Start(std::stop_token()).Ok());
  EXPECT_EQ(driver_.log.Take(),
            (Calls{"preview off", "callback cleared", "disconnect 0", "destroy", "create ParivexCap", "connect 0",
                   "format 24-bit 4x2 accepted", "callback set", "rate 100", "preview on"}));
}

TEST_F(CameraWithDriver, AStopBeforeThePreviewStartedStillStartsAndEndsAtOnce) {
  std::stop_source run;
  run.request_stop();
  VfwCamera camera(CameraSettings{0, 10, 4, 2}, std::make_shared<Channel<Frame>>(4), CreateFakeCaptureWindow);
  EXPECT_TRUE(camera.Start(run.get_token()).Ok());
  ASSERT_TRUE(driver_.log.WaitForCall("destroy"));
  EXPECT_EQ(driver_.log.Calls().back(), "destroy");
  // Started again after its end, the same camera runs a new capture.
  std::stop_source again;
  EXPECT_TRUE(camera.Start(again.get_token()).Ok());
  EXPECT_EQ(driver_.log.Calls().back(), "preview on");
}

TEST_F(CameraWithDriver, ListVfwCamerasProbesDriverZeroOnlyAndCountsItInUse) {
  const struct {
    const char* what;
    std::set<int> devices;
    int count;
    std::vector<CameraInfo> found;
    Calls calls;
  } cases[] = {
      {"driver 0 and others", {0, 2}, 4, {{0}}, {"create ParxCapProbe", "connect 0", "disconnect 0", "destroy"}},
      {"only others: none probed", {1, 2}, 4, {}, {"create ParxCapProbe", "connect 0 refused", "destroy"}},
      {"none asked for", {0}, 0, {}, {}},
  };
  for (const auto& c : cases) {
    driver_.devices = c.devices;
    EXPECT_EQ(ListVfwCameras(c.count, CreateFakeCaptureWindow), c.found) << c.what;
    EXPECT_EQ(driver_.log.Take(), c.calls) << c.what;
  }

  driver_.devices = {0};
  VfwCamera camera(CameraSettings{0, 10, 4, 2}, std::make_shared<Channel<Frame>>(4), CreateFakeCaptureWindow);
  ASSERT_TRUE(camera.Start(std::stop_token()).Ok());
  driver_.log.Take();
  EXPECT_EQ(ListVfwCameras(3, CreateFakeCaptureWindow), (std::vector<CameraInfo>{{0}}));
  EXPECT_TRUE(driver_.log.Take().empty()) << "the driver in use is not probed";
}

}  // namespace
}  // namespace parivex::win32
