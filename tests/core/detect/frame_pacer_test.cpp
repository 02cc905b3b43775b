// A camera faster than the configured rate, kept down to that rate.
#include "core/detect/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace parivex {
namespace {

constexpr std::int64_t kSecond = FramePacer::kTicksPerSecond;

// How many of `count` frames at `cameraFps`, from `start`, the pacer takes.
int taken(FramePacer& pacer, double cameraFps, int count, std::int64_t start = 0) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    n += pacer.Take(start + static_cast<std::int64_t>(i * (kSecond / cameraFps))) ? 1 : 0;
  }
  return n;
}

TEST(FramePacer, KeepsEachCameraRateToTheConfiguredOne) {
  struct Case {
    double cameraFps;
    int fps;
    int perTenSeconds;
  };
  const Case cases[] = {
      {30, 10, 100}, {29.97, 10, 100}, {15, 10, 100}, {60, 10, 100}, {30, 5, 50}, {30, 3, 30},
      {30, 30, 300}, {30, 60, 300},  // never more than the camera gives
      {5, 10, 50},   {30, 0, 10},    // a rate below 1 is 1
  };
  for (const Case& c : cases) {
    FramePacer pacer(c.fps);
    const int frames = static_cast<int>(c.cameraFps * 10 + 0.5);
    EXPECT_NEAR(taken(pacer, c.cameraFps, frames), c.perTenSeconds, 1) << c.cameraFps << " fps into " << c.fps;
  }
}

TEST(FramePacer, ThirtyFramesASecondGiveTenEverySecond) {
  FramePacer pacer(10);
  for (int second = 0; second < 5; ++second) {
    EXPECT_EQ(taken(pacer, 30, 30, second * kSecond), 10) << "second " << second;
  }
}

TEST(FramePacer, AStallOrAStreamThatGoesBackStartsAgainWithoutABurst) {
  FramePacer pacer(10);
  EXPECT_EQ(taken(pacer, 30, 30), 10);
  // Three seconds without frames, then 30 frames a second again: still ten a second.
  EXPECT_EQ(taken(pacer, 30, 30, 4 * kSecond), 10);
  // The clock restarts at 0: the first frame is taken, then the pace goes on.
  EXPECT_EQ(taken(pacer, 30, 30, 0), 10);
}

TEST(FramePacer, AFrameTakenEarlyDoesNotLetTheNextOneThrough) {
  FramePacer pacer(10);  // period 100 ms, slack 25 ms
  const std::int64_t ms = kSecond / 1000;
  EXPECT_TRUE(pacer.Take(0));
  EXPECT_TRUE(pacer.Take(80 * ms));   // within the slack of the frame due at 100 ms
  EXPECT_FALSE(pacer.Take(90 * ms));  // the next is due at 200 ms
  EXPECT_FALSE(pacer.Take(170 * ms));
  EXPECT_TRUE(pacer.Take(190 * ms));
}

}  // namespace
}  // namespace parivex
