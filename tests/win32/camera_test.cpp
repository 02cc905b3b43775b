// The camera under Wine, whose Video for Windows has no capture driver: capCreateCaptureWindowW
// returns no window. The failure must come back at once, with the driver's own error text, and
// leave no thread behind; the frame conversion is tested natively (core/detect).
#include "win32/camera.h"

#include <gtest/gtest.h>

#include "process_counts.h"

namespace parivex::win32 {
namespace {

using testing::CountThreads;

constexpr char kNoWindow[] = "camera: capCreateCaptureWindow failed";

TEST(Camera, StartFailsAtOnceWithTheDriversErrorAndLeavesNoThread) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  Camera camera(CameraSettings{0, 10, 320, 240}, frames);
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

TEST(Camera, AStoppedTokenOrAnotherCameraChangesNothingInTheFailure) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  std::stop_source stopped;
  stopped.request_stop();
  Camera watch(CameraSettings{0, 10, 320, 240}, frames);
  Camera preview(CameraSettings{1, 5, 320, 240}, std::make_shared<Channel<Frame>>(4));
  const int before = CountThreads();
  EXPECT_EQ(watch.Start(stopped.get_token()).Message(), kNoWindow);
  EXPECT_EQ(preview.Start(std::stop_token()).Message(), kNoWindow);
  EXPECT_EQ(watch.Start(std::stop_token()).Message(), kNoWindow);
  EXPECT_EQ(CountThreads(), before);
}

TEST(ListCameras, FindsNoCameraUnderWine) {
  EXPECT_TRUE(ListCameras(4).empty());
  EXPECT_TRUE(VfwCameraLister().ListCameras(4).empty());
  EXPECT_TRUE(ListCameras(0).empty());
}

}  // namespace
}  // namespace parivex::win32
