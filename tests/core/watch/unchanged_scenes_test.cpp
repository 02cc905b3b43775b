// Frames whose scene has not changed skip the face scan (core/detect/scene_change.h). The alert
// decisions must not notice: every clip is played through the real analyzer twice, with the
// skip and without it, each frame 100 ms after the one before, into a state machine that gets
// every frame's pixels (the still-face rule included), and the two must change state at the
// same frames. The clips: the shared recordings, raw and as a noisy webcam films them, a
// photograph behind the speaker, and clips built from the test pictures: somebody walking in
// and out again, a slow pan across three faces, and a still room (a group photograph on the
// wall, nobody moving), where the skip must actually save its scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/detect/analyzer.h"
#include "core/detect/face_cascade.h"
#include "core/detect/scene_change.h"
#include "core/watch/fsm.h"
#include "support/fake_clock.h"
#include "support/still_clips.h"

namespace parivex {
namespace {

using testing::Camera;
using testing::kFramePeriodMs;

// A change of state and the frame it came at.
struct Change {
  State state;
  int frame;
  friend bool operator==(const Change&, const Change&) = default;
};

std::ostream& operator<<(std::ostream& out, const Change& c) {
  return out << StateName(c.state) << "@" << c.frame;
}

// The frames `frames` through a real analyzer (skipping unchanged scenes or not) into a state
// machine, one frame at a time, 100 ms apart on a fake clock.
std::vector<Change> watch(const std::vector<Frame>& frames, bool skip) {
  testing::FakeClock clock;
  auto config = std::make_shared<SharedConfig>(Config{});
  auto states = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  FSM fsm(config, states, clock);
  fsm.Start();
  (void)states->TryReceive();  // "watching"

  std::mutex mu;
  std::condition_variable cv;
  int done = 0;
  std::vector<Change> changes;
  Result<std::unique_ptr<Analyzer>> analyzer = NewAnalyzerWithCascade(
      BuiltinCascade(),
      [&](const DetectionInput& input, const Frame& frame) {
        fsm.OnDetectionInput(input, frame);
        std::lock_guard lock(mu);
        while (auto r = states->TryReceive()) changes.push_back({r->State, done});
        ++done;
        cv.notify_all();
      },
      config->Current()->MinFaceSizeRatio, clock);
  EXPECT_TRUE(analyzer) << analyzer.Err().Message();
  if (!analyzer) return {};
  (*analyzer)->SkipUnchangedScenes(skip);
  auto queue = std::make_shared<Channel<Frame>>(4);
  std::stop_source run;
  (*analyzer)->Start(run.get_token(), queue);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    clock.Advance(kFramePeriodMs);
    EXPECT_TRUE(queue->Send(frames[i]));
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return done > static_cast<int>(i); });
  }
  run.request_stop();
  analyzer->reset();
  return changes;
}

// What the skip makes of `frames`, 100 ms apart: how many it scans whole, how many in part,
// and the share of the cells those parts found changed, on average.
struct Scans {
  int whole = 0;
  int part = 0;
  double partShare = 0;
};

Scans scans(const std::vector<Frame>& frames) {
  SceneChange scene;
  Scans n;
  double area = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ScanKind plan = scene.Plan(frames[i], static_cast<std::int64_t>(i) * kFramePeriodMs);
    if (plan == ScanKind::Whole) ++n.whole;
    if (plan == ScanKind::Part) {
      ++n.part;
      area += static_cast<double>(scene.Changed().Count()) / (SceneChange::kColumns * SceneChange::kRows);
    }
  }
  n.partShare = n.part > 0 ? area / n.part : 0;
  return n;
}

// How many of `frames` a caller that scans whole frames only scans.
int wholeScans(const std::vector<Frame>& frames) {
  SceneChange scene;
  int n = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (scene.NeedsScan(frames[i], static_cast<std::int64_t>(i) * kFramePeriodMs)) ++n;
  }
  return n;
}

// The face of `picture` around (fromX, fromY) pasted, side `side`, into each frame of `clip`
// at the place `at(i)` gives for frame i (off the picture: not pasted), then filmed.
template <class At>
std::vector<Frame> withVisitor(const std::vector<Frame>& clip, int count, const Frame& picture, int fromX,
                               int fromY, int side, At at) {
  testing::Filming filming(Camera{});
  std::vector<Frame> out;
  for (int i = 0; i < count; ++i) {
    Frame frame = clip[static_cast<std::size_t>(i) % clip.size()];
    const auto [toX, toY] = at(i);
    testing::Paste(frame, picture, testing::Poster{"", fromX, fromY, side, toX, toY});
    filming.Film(frame, i * kFramePeriodMs);
    out.push_back(std::move(frame));
  }
  return out;
}

struct Clip {
  std::string name;
  std::vector<Frame> frames;
  bool alerts = true;  // the clip raises an alert at least once: the comparison is worth it
};

std::vector<Clip> clips() {
  std::vector<Clip> all;
  const std::vector<Frame> one = testing::ReadClip("one_face_40.gray");
  const std::vector<Frame> two = testing::ReadClip("two_faces_40.gray");
  all.push_back({"one face, raw", testing::BuildClip(one, 120, {}, Camera{0, 0, 16'000, 1}), false});
  all.push_back({"two faces, raw", testing::BuildClip(two, 120, {}, Camera{0, 0, 16'000, 1}), true});
  all.push_back({"two faces, filmed", testing::BuildClip(two, 120, {}, Camera{}), true});
  all.push_back({"a photograph behind one face", testing::BuildClip(one, 200, {testing::kPosterBesideOneFace}, Camera{}), true});

  // Somebody comes in from the left at 2 s, takes 1 s to reach the wall beside the speaker,
  // stays 5 s, swaying a little as a live person does, and leaves the way they came.
  const Frame astronaut = testing::ReadPicture("f1_astronaut");
  const auto visitor = [](int i) -> std::pair<int, int> {
    constexpr int kIn = 20, kWalk = 10, kStay = 50;
    const int sway = (i / 3) % 2 == 0 ? 0 : 3;
    if (i < kIn) return {-200, 50};
    if (i < kIn + kWalk) return {-40 + (i - kIn) * 9, 50};
    if (i < kIn + kWalk + kStay) return {52 + sway, 50 + sway};
    if (i < kIn + 2 * kWalk + kStay) return {52 - (i - kIn - kWalk - kStay) * 9, 50};
    return {-200, 50};
  };
  all.push_back({"somebody walks in, stays, leaves", withVisitor(one, 120, astronaut, 144, 52, 80, visitor), true});

  // Three faces, the camera turning slowly (2 pixels a frame): the faces leave on the left one
  // after the other.
  all.push_back({"a slow pan across three faces", testing::PannedClip(testing::ReadPicture("f3_tracking_faces"), 150, 2, Camera{}), true});

  // A group photograph on the wall and nobody: still faces, ignored after 8 s.
  all.push_back({"a still room with a group photograph",
                 testing::BuildClip({testing::ReadPicture("f4_vfa_sample6")}, 150, {}, Camera{}), true});
  return all;
}

TEST(UnchangedScenes, SkippingTheScanChangesNoAlertOnAnyClip) {
  SetLogSink([](std::string_view) {});
  for (const Clip& clip : clips()) {
    SCOPED_TRACE(clip.name);
    ASSERT_FALSE(clip.frames.empty());
    const std::vector<Change> every = watch(clip.frames, false);
    const std::vector<Change> skipping = watch(clip.frames, true);
    EXPECT_EQ(skipping, every);
    if (clip.alerts) {
      EXPECT_FALSE(every.empty());
    }
    const Scans n = scans(clip.frames);
    std::printf("  %-40s of %3zu frames %3d scanned whole, %3d in part (%2.0f %% of the cells), changes:",
                clip.name.c_str(), clip.frames.size(), n.whole, n.part, 100 * n.partShare);
    for (const Change& c : every) std::printf(" %s@%d", std::string(StateName(c.state)).c_str(), c.frame);
    std::printf("\n");
  }
  SetLogSink({});
}

TEST(UnchangedScenes, AStillRoomIsScannedAboutOnceASecondAndAMovingOneAtEveryFrame) {
  // Nothing moves but the camera's noise and the room's light: about one scan a second (the
  // noise passes the bound about once in a hundred frames).
  const std::vector<Frame> still = testing::BuildClip({testing::ReadPicture("f4_vfa_sample6")}, 100, {}, Camera{});
  EXPECT_GE(wholeScans(still), 10);
  EXPECT_LE(wholeScans(still), 12);
  // The speaker moves at every frame: every frame is scanned, as without the skip.
  const std::vector<Frame> talking = testing::BuildClip(testing::ReadClip("one_face_40.gray"), 100, {}, Camera{});
  EXPECT_EQ(wholeScans(talking), 100);
}

TEST(UnchangedScenes, SizeChangesGapsAndTinyFramesAreScanned) {
  SceneChange scene;
  Frame frame{std::vector<std::uint8_t>(320 * 240, 100), 320, 240};
  EXPECT_TRUE(scene.NeedsScan(frame, 0));
  EXPECT_FALSE(scene.NeedsScan(frame, 100));
  // The whole picture brighter: the detector's tests do not see it.
  std::vector<std::uint8_t> brighter(320 * 240, 130);
  EXPECT_FALSE(scene.NeedsScan(Frame{brighter, 320, 240}, 200));
  // One block of 8 x 8 changed by 5 grey levels: scanned.
  Frame moved = frame;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) moved.Gray[static_cast<std::size_t>(y) * 320 + x] = 105;
  }
  EXPECT_TRUE(scene.NeedsScan(moved, 300));
  EXPECT_EQ(scene.LastChange(), 5);
  EXPECT_FALSE(scene.NeedsScan(moved, 400));
  // A second after the last scan, a scan whatever the scene; time going back, too.
  EXPECT_TRUE(scene.NeedsScan(moved, 1'300));
  EXPECT_TRUE(scene.NeedsScan(moved, 1'200));
  // Another size, a frame shorter than its size says, a frame too small for the thumbnail.
  EXPECT_TRUE(scene.NeedsScan(Frame{std::vector<std::uint8_t>(640 * 480, 100), 640, 480}, 1'300));
  EXPECT_FALSE(scene.NeedsScan(Frame{std::vector<std::uint8_t>(640 * 480, 100), 640, 480}, 1'400));
  EXPECT_TRUE(scene.NeedsScan(Frame{std::vector<std::uint8_t>(100, 100), 640, 480}, 1'500));
  EXPECT_TRUE(scene.NeedsScan(Frame{std::vector<std::uint8_t>(20 * 20, 100), 20, 20}, 1'600));
  EXPECT_TRUE(scene.NeedsScan(Frame{std::vector<std::uint8_t>(20 * 20, 100), 20, 20}, 1'700));
}

// A cell's change is its block's mean change, whatever the block's width (the camera's eight
// columns take a faster sum than other widths) and wherever the cell lies; the columns and
// rows past the last whole block count for nothing.
TEST(UnchangedScenes, ACellChangesByItsBlocksMeanChange) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{320, 240}, Size{335, 247}, Size{360, 270}, Size{640, 480}}) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    const int blockWidth = size.width / SceneChange::kColumns;
    const int blockHeight = size.height / SceneChange::kRows;
    Frame base{std::vector<std::uint8_t>(static_cast<std::size_t>(size.width) * size.height), size.width, size.height};
    for (std::size_t i = 0; i < base.Gray.size(); ++i) base.Gray[i] = static_cast<std::uint8_t>(40 + (i * 7919) % 150);
    for (const auto& [cellColumn, cellRow] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{17, 29}, std::pair{39, 29}}) {
      SCOPED_TRACE(::testing::Message() << "cell " << cellColumn << ", " << cellRow);
      SceneChange scene;
      ASSERT_TRUE(scene.NeedsScan(base, 0));
      Frame moved = base;
      for (int y = cellRow * blockHeight; y < (cellRow + 1) * blockHeight; ++y) {
        for (int x = cellColumn * blockWidth; x < (cellColumn + 1) * blockWidth; ++x) {
          moved.Gray[static_cast<std::size_t>(y) * size.width + x] += 9;
        }
      }
      EXPECT_TRUE(scene.NeedsScan(moved, 100));
      EXPECT_EQ(scene.LastChange(), 9);
    }
    // Past the last whole block: not looked at.
    Frame edges = base;
    for (int y = 0; y < size.height; ++y) {
      for (int x = SceneChange::kColumns * blockWidth; x < size.width; ++x) {
        edges.Gray[static_cast<std::size_t>(y) * size.width + x] = 255;
      }
    }
    for (int y = SceneChange::kRows * blockHeight; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) edges.Gray[static_cast<std::size_t>(y) * size.width + x] = 255;
    }
    SceneChange scene;
    ASSERT_TRUE(scene.NeedsScan(base, 0));
    EXPECT_FALSE(scene.NeedsScan(edges, 100));
    EXPECT_EQ(scene.LastChange(), 0);
  }
}

}  // namespace
}  // namespace parivex
