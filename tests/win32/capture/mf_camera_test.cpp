// The Media Foundation camera and the choice of capture interface under Wine, whose Media
// Foundation starts but lists no camera and which has no MediaCapture: the list is empty
// without an error, a start on Media Foundation fails at once, MediaCapture is tried on the
// builds that call for it and found missing, and the program's camera falls back to Video for
// Windows, whose failure is the one reported. Nothing of any start is left running. Frames
// themselves are tested natively (core/detect), and through the fallback against the fake
// driver below.
#include "win32/capture/camera_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_capture_driver.h"
#include "win32/base/windows_version.h"
#include "support/log_capture.h"
#include "process_counts.h"

namespace parivex::win32 {
namespace {

using testing::CountThreads;
using testing::CreateFakeCaptureWindow;
using testing::FakeDriver;
using testing::kProcessNoise;
using parivex::testing::LogCapture;
using Lines = std::vector<std::string>;

constexpr char kNoMfCamera[] = "camera: Video for Windows (Media Foundation : aucune caméra)";

class MfCameraUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wine's Media Foundation starts and ends worker threads of its own as it pleases (one or
    // two either way): counts allow that noise, and the starts are repeated so that a thread
    // of ours left per start would stand far above it.
    ASSERT_TRUE(CountMfCameras());
    threads_ = CountThreads();
  }
  void TearDown() override {
    EXPECT_LE(CountThreads(), threads_ + kProcessNoise) << "a capture thread was left behind";
  }
  static constexpr int kRounds = 20;
  int threads_ = 0;
};

TEST_F(MfCameraUnderWine, ListsNoCameraWithoutAnError) {
  Result<int> count = CountMfCameras();
  ASSERT_TRUE(count) << count.Err().Message();
  EXPECT_EQ(*count, 0);
  EXPECT_TRUE(ListChosenCameras(4).empty());
}

TEST_F(MfCameraUnderWine, AStartOnMediaFoundationFailsAtOnceNamingTheDevice) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  for (int round = 0; round < kRounds; ++round) {
    const int device = round % 3;
    MfCamera camera(CameraSettings{device, 10, 320, 240}, frames);
    EXPECT_EQ(camera.Start(std::stop_token()).Message(),
              "camera " + std::to_string(device) + ": Media Foundation liste 0 caméras (caméra non disponible)");
  }
  EXPECT_EQ(frames->Size(), 0u);
  EXPECT_FALSE(frames->Closed());
}

TEST_F(MfCameraUnderWine, TheProgramsCameraFallsBackToVideoForWindowsAndFailsWithItsText) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  CameraSeams windows7;
  windows7.WindowsBuild = [] { return 7601u; };
  ChosenCamera camera(CameraSettings{0, 10, 320, 240}, frames, {}, windows7);
  EXPECT_EQ(camera.Frames(), frames);
  LogCapture log;
  std::stop_source run;
  // Each start makes the choice anew and fails the same way.
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(camera.Start(run.get_token()).Message(), "camera: capCreateCaptureWindow failed");
  }
  EXPECT_EQ(log.Lines(), Lines(kRounds, kNoMfCamera));
  EXPECT_EQ(frames->Size(), 0u);
}

// Below and above 14393 and 26100: MediaCapture is tried only where Media Foundation cannot
// share; Wine has none, and its absence is logged with the code Windows gave before the choice
// that follows. The same start with the prefix's own build number, whatever it is.
TEST_F(MfCameraUnderWine, TheBuildDecidesWhetherMediaCaptureIsTriedFirst) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  const unsigned prefixBuild = WindowsBuild();
  for (const unsigned build : {7601u, 14392u, 14393u, 19045u, 22631u, 26099u, 26100u, 26200u, prefixBuild}) {
    CameraSeams seams;
    seams.WindowsBuild = [build] { return build; };
    ChosenCamera camera(CameraSettings{0, 10, 320, 240}, frames, {}, seams);
    LogCapture log;
    std::stop_source run;
    EXPECT_EQ(camera.Start(run.get_token()).Message(), "camera: capCreateCaptureWindow failed") << build;
    const Lines lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << build;
    if (build >= 14393 && build < 26100) {
      EXPECT_EQ(lines[0].rfind("camera: MediaCapture indisponible (MediaFrameSourceGroup : 0x", 0), 0u) << lines[0];
      EXPECT_TRUE(lines[0].ends_with("), Video for Windows (Media Foundation : aucune caméra)")) << lines[0];
    } else {
      EXPECT_EQ(lines[0], kNoMfCamera) << build;
    }
  }
  EXPECT_EQ(frames->Size(), 0u);
}

TEST_F(MfCameraUnderWine, TheFallbackCapturesFromAVideoForWindowsDriver) {
  FakeDriver& driver = FakeDriver::Get();
  driver.Reset();
  driver.devices = {0, 1};
  // Driver 0 only, the one Windows 10 and 11 have; camera 1 of the settings captures from it.
  EXPECT_EQ(ListChosenCameras(4, CreateFakeCaptureWindow), (std::vector<CameraInfo>{{0, "", ""}}));

  // The driver takes the 24-bit format asked and delivers two 4 x 2 frames of one grey.
  driver.frame.assign(2 * 12, 90);
  driver.framesPerPreview = 2;
  auto frames = std::make_shared<Channel<Frame>>(4);
  {
    CameraSeams fakeDriver;
    fakeDriver.CreateWindow = CreateFakeCaptureWindow;
    ChosenCamera camera(CameraSettings{1, 10, 4, 2}, frames, {}, fakeDriver);
    std::stop_source run;
    ASSERT_TRUE(camera.Start(run.get_token()).Ok());
    ASSERT_TRUE(driver.log.WaitForCall("frames 2"));
    EXPECT_EQ(frames->Size(), 2u);
    std::optional<Frame> frame = frames->TryReceive();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Gray, std::vector<std::uint8_t>(8, 90));
    run.request_stop();
    ASSERT_TRUE(driver.log.WaitForCall("destroy"));
  }
  EXPECT_TRUE(driver.log.Calls().back() == "destroy");
}

}  // namespace
}  // namespace parivex::win32
