// The faces of each frame for no more work than the frame needs (FrameScan): while the user is
// alone, the windows centred on the user's head are left as they were. What must never follow
// from that: a frame with two faces or none that differs from what a scan of every changed cell
// finds, and a newcomer beside the head found a frame late. The clip: the user talking in front
// of a wall (their face pasted back and forth by two pixels), somebody stepping out beside their
// head and back, the user holding still, the user walking away to the right, somebody coming
// into the empty room. Raw
// frames, no camera noise, so that the cells that did not change hold the very same pixels and
// the scan of every changed cell is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "core/detect/face_cascade.h"
#include "core/detect/frame_scan.h"
#include "core/detect/grouping.h"
#include "core/detect/scene_change.h"
#include "core/detect/user_cover.h"
#include "support/still_clips.h"

namespace parivex {
namespace {

using testing::Poster;

// Frames 100 ms apart; every tenth is scanned whole (but for what the user covers). Somebody comes
// beside the user's head three times: at a frame scanned in part, at one scanned whole, and
// after the user, otherwise still, moved at a frame scanned whole, which leaves the head's
// windows owing every cell. Then the user talks alone for longer than the head is kept.
constexpr int kBesideFrom = 25, kBesideEnd = 40;  // somebody beside the user's head
constexpr int kAgainFrom = 50, kAgainEnd = 55;    // and again
constexpr int kStillFrom = 54;                    // the user holds still
constexpr int kMoveAt = 60;                       // but for a move of 6 pixels at a whole scan
constexpr int kLateFrom = 63, kLateEnd = 68;      // somebody beside the user's head again
constexpr int kTalkFrom = 68;                     // the user talks alone again
constexpr int kWalkFrom = 102;                    // the user walks away, 12 pixels a frame
constexpr int kNewcomerFrom = 125;                // somebody in the empty room
constexpr int kFrames = 135;
constexpr int kUserX = 160;

int userX(int frame) {
  if (frame < kStillFrom) return kUserX + 2 * (frame % 2);
  if (frame < kMoveAt) return kUserX;
  if (frame < kTalkFrom) return kUserX + 6;
  if (frame < kWalkFrom) return kUserX + 6 + 2 * (frame % 2);
  return kUserX + 6 + 12 * (frame - kWalkFrom);
}

bool somebodyBeside(int frame) {
  return (frame >= kBesideFrom && frame < kBesideEnd) || (frame >= kAgainFrom && frame < kAgainEnd) ||
         (frame >= kLateFrom && frame < kLateEnd);
}

std::vector<Frame> clip() {
  const Frame wall = testing::ReadPicture("f0_building");
  const Frame user = testing::ReadPicture("f1_seanconnery");
  const Frame other = testing::ReadPicture("f1_astronaut");
  std::vector<Frame> frames;
  for (int i = 0; i < kFrames; ++i) {
    Frame frame = wall;
    testing::Paste(frame, user, Poster{"", 157, 80, 120, userX(i), 120});
    if (somebodyBeside(i)) testing::Paste(frame, other, Poster{"", 144, 52, 70, 52, 80});
    if (i >= kNewcomerFrom) testing::Paste(frame, other, Poster{"", 144, 52, 70, 70, 90});
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The faces of every frame as the scan of every changed cell finds them, with no cover kept.
std::vector<DetectionInput> everyChangedCell(const Cascade& cascade, const std::vector<Frame>& frames) {
  SceneChange scene;
  Detector detector(cascade);
  std::vector<Candidate> candidates;
  GroupingBuffers buffers;
  std::vector<Group> groups;
  DetectionInput faces;
  std::vector<DetectionInput> out;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const GrayImage image{f.Gray.data(), f.Height, f.Width, f.Width};
    ScanParams params;
    params.MinSide = SmallestSide(f.Height, 0.1f);
    params.MaxSide = std::min(f.Width, f.Height);
    const ScanKind plan = scene.Plan(f, static_cast<std::int64_t>(i) * testing::kFramePeriodMs);
    if (plan != ScanKind::None) {
      if (plan == ScanKind::Part) detector.Rescan(image, params, scene.Changed(), candidates);
      if (plan == ScanKind::Whole) detector.Detect(image, params, candidates);
      GroupCandidates(candidates, kGroupingThreshold, buffers, groups);
      SelectFaces(groups, faces);
    }
    out.push_back(faces);
  }
  return out;
}

TEST(FrameScan, KeepsTheLoneUsersHeadYetTellsTwoFacesOrNoneAsTheyAre) {
  const std::vector<Frame> frames = clip();
  Result<Cascade> cascade = LoadFaceCascade(BuiltinCascade());
  ASSERT_TRUE(cascade.Ok()) << cascade.Err().Message();
  const std::vector<DetectionInput> expected = everyChangedCell(cascade.Value(), frames);
  FrameScan scan(cascade.Value(), 0.1f);
  int kept = 0;
  int keptWhole = 0;
  int lastScannedAll = 0;
  std::vector<int> caughtUp;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i);
    const DetectionInput& faces = scan.Faces(frames[i], i * testing::kFramePeriodMs);
    const int truth = expected[i].FaceCount;
    // The clip is what it says: the user alone, then with somebody beside them, then the user
    // alone walking away (and lost near the edge), then at most the newcomer.
    if (somebodyBeside(i)) {
      ASSERT_EQ(truth, 2);
    } else if (i < kWalkFrom) {
      ASSERT_EQ(truth, 1);
    } else {
      ASSERT_LE(truth, 1);
    }
    if (faces.FaceCount != 1) {
      EXPECT_EQ(faces.Faces, expected[i].Faces);
    } else {
      // The one face may be the user's head as it was, even when the user has gone.
      EXPECT_LE(truth, 1);
    }
    // What the user covers is kept for kCoverRefreshMs at most since it was last scanned.
    const FrameScan::Work& work = scan.LastWork();
    if (work.Plan != ScanKind::None && (!work.KeptCover || work.CaughtUp)) lastScannedAll = i;
    if (work.KeptCover && !work.CaughtUp) {
      EXPECT_LT((i - lastScannedAll) * testing::kFramePeriodMs, FrameScan::kCoverRefreshMs);
    }
    kept += scan.LastWork().KeptCover ? 1 : 0;
    if (scan.LastWork().KeptCover && scan.LastWork().Plan == ScanKind::Whole) ++keptWhole;
    if (scan.LastWork().CaughtUp) caughtUp.push_back(i);
    // The frames the clip means: arrivals at a frame scanned whole and in part, and the user's
    // move seen by the scan of the whole frame alone.
    if (i == kAgainFrom || i == kMoveAt) {
      EXPECT_EQ(scan.LastWork().Plan, ScanKind::Whole);
    }
    if (i == kBesideFrom || i == kLateFrom) {
      EXPECT_EQ(scan.LastWork().Plan, ScanKind::Part);
    }
    if (i == kMoveAt + 1) {
      EXPECT_EQ(scan.LastWork().Plan, ScanKind::None);
    }
  }
  // The user alone talks at every frame, and the scans of the whole frame leave the user alone
  // too but every few seconds.
  EXPECT_GE(kept, 40);
  EXPECT_GE(keptWhole, 2);
  // Somebody beside the head: the faces were no longer one at once, each time. The user walking
  // away out of their own head's place: the place still holds them, and their face found beside
  // it makes two, until the place is scanned again.
  auto caught = [&](int frame) { return std::find(caughtUp.begin(), caughtUp.end(), frame) != caughtUp.end(); };
  EXPECT_TRUE(caught(kBesideFrom));
  EXPECT_TRUE(caught(kAgainFrom));
  EXPECT_TRUE(caught(kLateFrom));
  EXPECT_TRUE(std::any_of(caughtUp.begin(), caughtUp.end(), [](int i) { return i > kWalkFrom; }));
  EXPECT_EQ(expected[kNewcomerFrom].FaceCount, 1);
}

// A video call that takes the shared camera sets its own format, and the frames change size
// while the user is alone and covered: the cover of the old size keeps nothing of the new
// frames, which are scanned whole, the faces those of a scan of the whole new frame.
TEST(FrameScan, AFrameOfAnotherSizeKeepsNothingOfTheCover) {
  Result<Cascade> cascade = LoadFaceCascade(BuiltinCascade());
  ASSERT_TRUE(cascade.Ok()) << cascade.Err().Message();
  const std::vector<Frame> talking = clip();
  FrameScan scan(cascade.Value(), 0.1f);
  int i = 0;
  for (; i < 5; ++i) (void)scan.Faces(talking[static_cast<std::size_t>(i)], i * testing::kFramePeriodMs);
  ASSERT_TRUE(scan.LastWork().KeptCover);
  // The same picture, wider: 400 x 240, the wall's last columns repeated.
  Frame wider{std::vector<std::uint8_t>(400 * 240), 400, 240};
  const Frame& last = talking[static_cast<std::size_t>(i)];
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 400; ++x) {
      wider.Gray[static_cast<std::size_t>(y) * 400 + x] = last.Gray[static_cast<std::size_t>(y) * 320 + std::min(x, 319)];
    }
  }
  const std::vector<DetectionInput> whole = everyChangedCell(cascade.Value(), {wider});
  for (int k = 0; k < 2; ++k, ++i) {
    const DetectionInput& faces = scan.Faces(wider, i * testing::kFramePeriodMs);
    EXPECT_EQ(faces.Faces, whole[0].Faces) << "frame " << k << " of the new size";
  }
  EXPECT_EQ(whole[0].FaceCount, 1);
}

// The head: the face's box an eighth of its side wider on each side, a quarter higher, down to
// the chin, windows of every side; the body: as wide, below it to the bottom, windows up to the
// face's side. Window centres within the picture.
TEST(UserCover, IsTheHeadAndTheBodyBeneathItWithinThePicture) {
  constexpr int kAny = std::numeric_limits<int>::max();
  struct Case {
    const char* name;
    FaceBox face;
    ImageRect head;
    ImageRect body;
  };
  const Case cases[] = {
      {"in the middle", {160, 120, 80}, {60, 110, 161, 211}, {161, 110, 240, 211}},
      {"an odd side", {160, 120, 81}, {59, 109, 162, 212}, {162, 109, 240, 212}},
      {"over the top left corner", {20, 10, 80}, {0, 0, 51, 71}, {51, 0, 240, 71}},
      {"its chin past the bottom", {310, 230, 80}, {170, 260, 240, 320}, {}},
      {"outside the picture", {400, 300, 80}, {}, {}},
      {"without a size", {160, 120, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<KeptArea, 2> cover = UserCover(c.face, 320, 240);
    EXPECT_EQ(cover[0].Centres, c.head);
    EXPECT_EQ(cover[1].Centres, c.body);
    if (!c.head.Empty()) {
      EXPECT_EQ(cover[0].MaxSide, kAny);
    }
    if (!c.body.Empty()) {
      EXPECT_EQ(cover[1].MaxSide, c.face.Size);
    }
  }
}

}  // namespace
}  // namespace parivex
