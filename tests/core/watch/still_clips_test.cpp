// The watch on clips built from the shared test data, through the real detector: a photograph
// behind one live face, the same behind two, and the plain two-face clip. Each clip is
// analysed once and fed, frame by frame at the program's 10 frames a second, to three
// machines: with the still faces ignored (the default), with the setting off, and as the watch
// judged before still faces existed (frames without their pixels).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "core/watch/fsm.h"
#include "support/face_finder.h"
#include "support/fake_clock.h"
#include "support/still_clips.h"

namespace parivex {
namespace {

using testing::Camera;
using testing::kFramePeriodMs;

// A change of state and the frame time it came at.
struct Change {
  State state;
  std::int64_t atMs;
  friend bool operator==(const Change&, const Change&) = default;
};

std::ostream& operator<<(std::ostream& out, const Change& c) {
  return out << StateName(c.state) << "@" << c.atMs;
}

enum class Judge { StillFacesIgnored, SettingOff, WithoutPixels };

struct Watch {
  explicit Watch(Judge how) : judge(how) {
    Config c;
    c.IgnoreStillFaces = how != Judge::SettingOff;
    config->Publish(c);
    fsm.Start();
    (void)states->TryReceive();  // "watching"
  }
  void Frame(const DetectionInput& input, const ::parivex::Frame& frame) {
    if (judge == Judge::WithoutPixels) {
      fsm.OnDetectionInput(input);
    } else {
      fsm.OnDetectionInput(input, frame);
    }
    while (auto r = states->TryReceive()) changes.push_back({r->State, input.Timestamp});
  }

  Judge judge;
  testing::FakeClock clock;
  std::shared_ptr<SharedConfig> config = std::make_shared<SharedConfig>(Config{});
  std::shared_ptr<Channel<StateData>> states = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  FSM fsm{config, states, clock};
  std::vector<Change> changes;
};

struct Played {
  std::vector<Change> ignored, off, before;
  std::vector<std::string> stillLines;
};

// `frames` frames of `clip` with `posters` pasted in, filmed by `camera`, fed to the three
// machines; frame i comes at i x 100 ms.
Played play(const std::string& clip, int frames, const std::vector<testing::Poster>& posters, const Camera& camera) {
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view line) {
    if (line.find(" vision: ") != std::string_view::npos) lines.emplace_back(line.substr(line.find("vision: ")));
  });
  testing::FaceFinder finder;
  EXPECT_TRUE(finder.Ready());
  Watch ignored(Judge::StillFacesIgnored), off(Judge::SettingOff), before(Judge::WithoutPixels);
  const std::vector<Frame> built = testing::BuildClip(testing::ReadClip(clip), frames, posters, camera);
  EXPECT_EQ(built.size(), static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < built.size(); ++i) {
    const DetectionInput input = finder.Find(built[i], static_cast<std::int64_t>(i) * kFramePeriodMs);
    for (Watch* w : {&ignored, &off, &before}) w->Frame(input, built[i]);
  }
  SetLogSink({});
  return {ignored.changes, off.changes, before.changes, lines};
}

// Today's judgement of the two clips without photographs: the alert at 1.5 s, for good.
const std::vector<Change> kAlertAtTheDelay = {{State::Alert, 1'500}};

TEST(StillClips, ThePlainTwoFaceClipAlertsExactlyAsBefore) {
  // 12 seconds: three turns of the clip, past the 8 s a still face would need.
  const Played plain = play("two_faces_40.gray", 120, {}, Camera{0, 0, 16'000, 1});
  EXPECT_EQ(plain.before, kAlertAtTheDelay);
  EXPECT_EQ(plain.ignored, plain.before);
  EXPECT_EQ(plain.off, plain.before);
  EXPECT_TRUE(plain.stillLines.empty());

  // Filmed by a noisy camera in a room whose light drifts, the same.
  const Played filmed = play("two_faces_40.gray", 120, {}, Camera{});
  EXPECT_EQ(filmed.ignored, filmed.before);
  EXPECT_EQ(filmed.before, kAlertAtTheDelay);
}

TEST(StillClips, APhotographBehindOneFaceGivesOneAlertOverWithinTenSeconds) {
  // 20 seconds: the photograph stays in view, the camera does not move.
  const Played p = play("one_face_40.gray", 200, {testing::kPosterBesideOneFace}, Camera{});
  // Still from the first frame: ignored at 8 s, the alert over 1.5 s later, none after it.
  EXPECT_EQ(p.ignored, (std::vector<Change>{{State::Alert, 1'500}, {State::Watching, 9'500}}));
  ASSERT_EQ(p.stillLines.size(), 1u);
  EXPECT_EQ(p.stillLines[0].rfind("vision: visage immobile ignor\u00e9 (photo ou affiche ?) \u00e0 5", 0), 0u)
      << p.stillLines[0];
  // Without the rule, the photograph is an onlooker who never leaves.
  EXPECT_EQ(p.off, kAlertAtTheDelay);
  EXPECT_EQ(p.before, kAlertAtTheDelay);
}

TEST(StillClips, APhotographBehindTwoLiveFacesStillRaisesTheAlert) {
  const Played p = play("two_faces_40.gray", 200, {testing::kPosterBetweenTwoFaces}, Camera{});
  // Three faces from the first frame; once the photograph goes, two live faces keep the alert.
  EXPECT_EQ(p.ignored, kAlertAtTheDelay);
  EXPECT_EQ(p.stillLines.size(), 1u);
  EXPECT_EQ(p.off, kAlertAtTheDelay);
}

}  // namespace
}  // namespace parivex
