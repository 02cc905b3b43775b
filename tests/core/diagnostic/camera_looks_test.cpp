// The diagnostic's look at the cameras: a camera whose driver never answers costs the report
// its limit, not its end, and the others are reported as they answered.
#include "core/diagnostic/camera_looks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/latch.h"

namespace parivex {
namespace {

CameraFacts answered(int index, std::string name) {
  CameraFacts facts;
  facts.Index = index;
  facts.Name = std::move(name);
  facts.Chosen = 0;
  return facts;
}

TEST(CameraLooks, ACameraThatNeverAnswersIsReportedAsSuchAndTheOthersAsTheyAre) {
  // The hanging look holds a latch the test opens only once the report has returned: its
  // worker outlives the call, as a driver stuck in its activation does.
  auto stuck = std::make_shared<testing::Latch>(1);
  auto ended = std::make_shared<testing::Latch>(1);
  const CameraLook look = [stuck, ended](int index) -> CameraFacts {
    if (index == 1) {
      stuck->Wait();
      ended->CountDown();
      return answered(index, "late");
    }
    if (index == 2) throw std::runtime_error("driver said no");
    return answered(index, "Integrated Webcam");
  };
  const std::vector<CameraFacts> cameras =
      LookAtCamerasWithin({"Integrated Webcam", "Virtual Camera", "IR Camera"}, look, 300);
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0].Name, "Integrated Webcam");
  EXPECT_TRUE(cameras[0].Failure.empty());
  EXPECT_EQ(cameras[0].Chosen, 0u);
  EXPECT_EQ(cameras[1].Index, 1);
  EXPECT_EQ(cameras[1].Name, "Virtual Camera");
  EXPECT_TRUE(cameras[1].NoAnswer);
  EXPECT_EQ(cameras[1].Failure, "ne répond pas en 0 s");
  EXPECT_EQ(cameras[2].Name, "IR Camera");
  EXPECT_FALSE(cameras[2].NoAnswer);
  EXPECT_EQ(cameras[2].Failure, "driver said no");
  // The worker goes on after the report, and ends when its driver lets it.
  stuck->CountDown();
  ended->Wait();
}

TEST(CameraLooks, AnswersInTimeAreAllKeptInIndexOrder) {
  std::atomic<int> looked{0};
  const CameraLook look = [&](int index) {
    ++looked;
    return answered(index, "camera " + std::to_string(index));
  };
  const std::vector<CameraFacts> cameras = LookAtCamerasWithin({"a", "b", "c", "d"}, look);
  ASSERT_EQ(cameras.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cameras[static_cast<std::size_t>(i)].Index, i);
    EXPECT_EQ(cameras[static_cast<std::size_t>(i)].Name, "camera " + std::to_string(i));
    EXPECT_FALSE(cameras[static_cast<std::size_t>(i)].NoAnswer);
  }
  EXPECT_EQ(looked.load(), 4);
  EXPECT_TRUE(LookAtCamerasWithin({}, look).empty());
}

}  // namespace
}  // namespace parivex
