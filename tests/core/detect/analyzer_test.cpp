// The analyzer: its parameters and face rule, and its task — one callback per frame, in order,
// on the task, with the very frame — and how that task ends.
#include "core/detect/analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "core/detect/face_cascade.h"
#include "support/fake_clock.h"
#include "test_data.h"

namespace parivex {
namespace {

TEST(SmallestSide, IsHeightTimesRatioTruncatedAndAtLeast20) {
  struct Case {
    int height;
    float ratio;
    int side;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {240, 0.0f, 20},  {240, -0.5f, 20}, {240, 0.04f, 20}, {240, 0.08f, 20}, {240, 0.09f, 21},
      {240, 0.2f, 48},  {480, 0.1f, 48},  {240, 1.0f, 240}, {240, nan, 20},   {10, 0.5f, 20},
      {240, 1e30f, 1'000'000},  // an absurd setting: no window, and no undefined conversion
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SmallestSide(c.height, c.ratio), c.side) << c.height << " x " << c.ratio;
  }
}

TEST(SelectFaces, KeepsGroupsScoringAbove5) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float justAbove5 = std::nextafter(5.0f, 6.0f);
  struct Case {
    const char* what;
    std::vector<Group> groups;
    DetectionInput want;
  };
  const Case cases[] = {
      {"nothing", {}, {0, 0.0f, 0, {}}},
      {"exactly 5.0 is not a face", {{10, 20, 30, 5.0f, 4}}, {0, 0.0f, 0, {}}},
      {"not a number is not a face", {{10, 20, 30, nan, 4}}, {0, 0.0f, 0, {}}},
      {"just above 5.0 is", {{10, 20, 30, justAbove5, 4}}, {1, justAbove5, 0, {{20, 10, 30}}}},
      {"two faces, weaker first: order kept, best score",
       {{10, 20, 30, 7.5f, 4}, {100, 200, 40, 1.0f, 1}, {60, 250, 50, 12.0f, 9}},
       {2, 12.0f, 0, {{20, 10, 30}, {250, 60, 50}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectFaces(c.groups), c.want) << c.what;
}

TEST(NewAnalyzer, UnpacksTheBuiltInCascadeOrExplains) {
  auto ignore = [](const DetectionInput&, const Frame&) {};
  Result<std::unique_ptr<Analyzer>> built = NewAnalyzer(ignore, 0.04f);
  EXPECT_TRUE(built.Ok()) << built.Err().Message();

  Result<std::unique_ptr<Analyzer>> none = NewAnalyzerWithCascade({}, ignore, 0.04f);
  ASSERT_FALSE(none.Ok());
  EXPECT_NE(none.Err().Message().find("absente ou invalide (0 octets)"), std::string::npos);

  std::vector<std::uint8_t> damaged(BuiltinCascade().begin(), BuiltinCascade().end());
  damaged.pop_back();
  Result<std::unique_ptr<Analyzer>> bad = NewAnalyzerWithCascade(damaged, ignore, 0.04f);
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Err().Message().rfind("face detector: unpack cascade: ", 0), 0u);
}

// Records every callback; tests wait on the count, never on time.
class AnalyzerRun : public ::testing::Test {
 protected:
  struct Call {
    DetectionInput result;
    const std::uint8_t* pixels;
    std::thread::id thread;
  };

  void SetUp() override {
    auto built = NewAnalyzerWithCascade(
        BuiltinCascade(),
        [this](const DetectionInput& result, const Frame& frame) { record(result, frame); },
        0.04f, clock_);
    ASSERT_TRUE(built.Ok()) << built.Err().Message();
    analyzer_ = std::move(built).Value();
  }

  void record(const DetectionInput& result, const Frame& frame) {
    std::unique_lock lock(mu_);
    calls_.push_back({result, frame.Gray.data(), std::this_thread::get_id()});
    clock_.Advance(100);
    cv_.notify_all();
    // A test may hold the task inside a callback.
    cv_.wait(lock, [&] { return !holdCallbacks_; });
  }

  std::vector<Call> waitForCalls(std::size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return calls_.size() >= n; });
    return calls_;
  }

  void releaseCallbacks() {
    std::lock_guard lock(mu_);
    holdCallbacks_ = false;
    cv_.notify_all();
  }

  static Frame blackFrame(int width, int height) {
    return {std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0), width, height};
  }

  testing::FakeClock clock_{1'765'000'000'000};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
  bool holdCallbacks_ = false;
  std::shared_ptr<Channel<Frame>> frames_ = std::make_shared<Channel<Frame>>(8);
  std::stop_source run_;
  std::unique_ptr<Analyzer> analyzer_;  // last: its task is joined before the rest goes away
};

TEST_F(AnalyzerRun, ReportsEachFrameInOrderWithTheVeryFrame) {
  const auto faces = testing::ReadExpected("expected_faces.tsv");
  const char* names[] = {"f0_baboon", "f4_vfa_sample6", "f1_astronaut"};
  std::vector<const std::uint8_t*> sent;
  for (const char* name : names) {
    Frame frame = testing::ReadPgm(testing::FacesDir() / (std::string(name) + ".pgm"));
    ASSERT_EQ(frame.Width, 320) << name;
    sent.push_back(frame.Gray.data());
    ASSERT_TRUE(frames_->TrySend(std::move(frame)));
  }
  analyzer_->Start(run_.get_token(), frames_);
  const std::vector<Call> calls = waitForCalls(3);
  ASSERT_EQ(calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const auto want = faces.count(names[i]) ? faces.at(names[i]) : std::vector<testing::ExpectedWindow>{};
    const DetectionInput& got = calls[i].result;
    EXPECT_EQ(calls[i].pixels, sent[i]) << "the callback must get the frame itself, not a copy";
    EXPECT_NE(calls[i].thread, std::this_thread::get_id());
    EXPECT_EQ(got.FaceCount, static_cast<int>(want.size()));
    ASSERT_EQ(got.Faces.size(), want.size());
    double best = 0;
    for (std::size_t f = 0; f < want.size(); ++f) {
      EXPECT_EQ(got.Faces[f], (FaceBox{want[f].Column, want[f].Row, want[f].Side}));
      best = std::max(best, want[f].Score);
    }
    EXPECT_NEAR(got.MaxScore, best, 1e-4);
    // The clock moves on in each callback: every result carries the time of its own analysis.
    EXPECT_EQ(got.Timestamp, 1'765'000'000'000 + 100 * static_cast<std::int64_t>(i));
  }
}

TEST_F(AnalyzerRun, EmptyScenesAndTinyFramesGiveNoFace) {
  // Black, narrower than a window, lower than a window, and a frame whose buffer is shorter
  // than its size says: each still gets its callback.
  std::vector<Frame> frames = {blackFrame(320, 240), blackFrame(19, 240), blackFrame(320, 19),
                               {std::vector<std::uint8_t>(100, 0), 320, 240}};
  const std::size_t n = frames.size();
  for (Frame& f : frames) ASSERT_TRUE(frames_->TrySend(std::move(f)));
  analyzer_->Start(run_.get_token(), frames_);
  for (const Call& call : waitForCalls(n)) {
    EXPECT_EQ(call.result.FaceCount, 0);
    EXPECT_EQ(call.result.MaxScore, 0.0f);
    EXPECT_TRUE(call.result.Faces.empty());
  }
}

TEST_F(AnalyzerRun, AClosedQueueEndsTheTaskAfterTheQueuedFrames) {
  ASSERT_TRUE(frames_->TrySend(blackFrame(64, 48)));
  ASSERT_TRUE(frames_->TrySend(blackFrame(64, 48)));
  frames_->Close();
  analyzer_->Start(run_.get_token(), frames_);
  // The run's token is never stopped: this Start can only join the first task because the
  // closed queue ended it.
  auto next = std::make_shared<Channel<Frame>>(4);
  std::stop_source nextRun;
  analyzer_->Start(nextRun.get_token(), next);
  EXPECT_EQ(waitForCalls(2).size(), 2u);
  ASSERT_TRUE(next->TrySend(blackFrame(64, 48)));
  EXPECT_EQ(waitForCalls(3).size(), 3u);
  nextRun.request_stop();
}

TEST_F(AnalyzerRun, StopDuringAFrameStillReportsItThenEnds) {
  holdCallbacks_ = true;
  analyzer_->Start(run_.get_token(), frames_);
  ASSERT_TRUE(frames_->TrySend(blackFrame(64, 48)));
  waitForCalls(1);  // the task is inside the first callback
  run_.request_stop();
  releaseCallbacks();
  // Joins the stopped task; a task that ignored its token would hang here.
  auto next = std::make_shared<Channel<Frame>>(4);
  std::stop_source nextRun;
  analyzer_->Start(nextRun.get_token(), next);
  EXPECT_EQ(waitForCalls(1).size(), 1u);
  // Frames sent to the stopped run's queue are not analysed by the new run.
  ASSERT_TRUE(frames_->TrySend(blackFrame(64, 48)));
  ASSERT_TRUE(next->TrySend(blackFrame(32, 24)));
  const std::vector<Call> calls = waitForCalls(2);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(frames_->Size(), 1u);
  nextRun.request_stop();
}

TEST_F(AnalyzerRun, DestroyingTheAnalyzerEndsARunWhoseTokenNeverStops) {
  analyzer_->Start(run_.get_token(), frames_);
  ASSERT_TRUE(frames_->TrySend(blackFrame(64, 48)));
  waitForCalls(1);
  analyzer_.reset();  // would hang if the task waited for the run's token alone
  EXPECT_EQ(waitForCalls(1).size(), 1u);
}

// With a dark callback, a frame too dark to hold a face goes there, the very frame and unsearched;
// the others are analysed as ever, the two kinds in queue order.
TEST(AnalyzerDark, DarkFramesGoToTheirOwnCallbackInQueueOrder) {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;
  std::vector<const std::uint8_t*> darkPixels;
  testing::FakeClock clock;
  auto built = NewAnalyzerWithCascade(
      BuiltinCascade(),
      [&](const DetectionInput& result, const Frame&) {
        std::lock_guard lock(mu);
        calls.push_back("faces " + std::to_string(result.FaceCount));
        cv.notify_all();
      },
      0.04f, clock,
      [&](const Frame& frame) {
        std::lock_guard lock(mu);
        calls.push_back("dark");
        darkPixels.push_back(frame.Gray.data());
        cv.notify_all();
      });
  ASSERT_TRUE(built.Ok()) << built.Err().Message();
  auto frames = std::make_shared<Channel<Frame>>(8);
  Frame black{std::vector<std::uint8_t>(320 * 240, 16), 320, 240};  // a covered camera's black level
  const std::uint8_t* blackPixels = black.Gray.data();
  ASSERT_TRUE(frames->TrySend(testing::ReadPgm(testing::FacesDir() / "f1_audrey.pgm")));
  ASSERT_TRUE(frames->TrySend(std::move(black)));
  ASSERT_TRUE(frames->TrySend(testing::ReadPgm(testing::FacesDir() / "f0_fruits.pgm")));
  std::stop_source run;
  (*built)->Start(run.get_token(), frames);
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return calls.size() >= 3; });
  EXPECT_EQ(calls, (std::vector<std::string>{"faces 1", "dark", "faces 0"}));
  ASSERT_EQ(darkPixels.size(), 1u);
  EXPECT_EQ(darkPixels[0], blackPixels);
  lock.unlock();
  run.request_stop();
}

}  // namespace
}  // namespace parivex
