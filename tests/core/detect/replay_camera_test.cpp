#include "core/detect/replay_camera.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/fake_clock.h"

namespace parivex {
namespace {
namespace fs = std::filesystem;

class ReplayCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() /
            ("parivex-replay-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { fs::remove(file_); }

  // `count` frames of 4 × 2 pixels, every byte of frame i equal to i, and `extra` stray bytes.
  void writeFrames(int count, int extra = 0) {
    std::ofstream out(file_, std::ios::binary);
    for (int i = 0; i < count; ++i) out << std::string(8, static_cast<char>(i));
    out << std::string(static_cast<std::size_t>(extra), 'x');
  }
  // The next frame's first byte, waiting for it.
  int next() {
    std::optional<Frame> frame = frames_->Receive();
    return frame ? frame->Gray.at(0) : -1;
  }

  fs::path file_;
  testing::FakeClock clock_;
  std::shared_ptr<Channel<Frame>> frames_ = std::make_shared<Channel<Frame>>(4);
};

TEST_F(ReplayCameraTest, PlaysTheFramesInOrderLoopedAtTheRate) {
  writeFrames(3, 5);  // the stray bytes are no frame
  ReplayCamera camera(file_, 4, 2, 10, frames_, clock_);
  std::stop_source run;
  ASSERT_TRUE(camera.Start(run.get_token()).Ok());
  EXPECT_EQ(next(), 0);  // at once
  for (int want : {1, 2, 0, 1}) {
    clock_.WaitForWaiters(1);
    EXPECT_EQ(frames_->Size(), 0u) << "a frame came before its time";
    clock_.Advance(100);
    EXPECT_EQ(next(), want);
  }
  run.request_stop();
  camera.Start(run.get_token());  // a newer start ends the older player first
}

TEST_F(ReplayCameraTest, StopsWithTheRunAndAtANewerStart) {
  writeFrames(2);
  ReplayCamera camera(file_, 4, 2, 10, frames_, clock_);
  std::stop_source first;
  ASSERT_TRUE(camera.Start(first.get_token()).Ok());
  EXPECT_EQ(next(), 0);
  std::stop_source second;
  ASSERT_TRUE(camera.Start(second.get_token()).Ok());  // the first player is joined here
  EXPECT_EQ(next(), 0);                                // the newer one starts over
  second.request_stop();
  clock_.Advance(1000);
  EXPECT_EQ(frames_->TryReceive(), std::nullopt);
}

TEST_F(ReplayCameraTest, FileWithoutAWholeFrameIsAnError) {
  ReplayCamera camera(file_, 4, 2, 10, frames_, clock_);
  EXPECT_TRUE(camera.Start({}));  // missing
  writeFrames(0, 7);
  const Error err = camera.Start({});
  EXPECT_TRUE(err);
  EXPECT_NE(err.Message().find("no whole 4x2 frame"), std::string::npos) << err.Message();
  EXPECT_EQ(frames_->Size(), 0u);
}

}  // namespace
}  // namespace parivex
