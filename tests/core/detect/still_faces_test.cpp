#include "core/detect/still_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/face_finder.h"
#include "support/still_clips.h"

namespace parivex {
namespace {

using testing::BuildClip;
using testing::Camera;
using testing::kFramePeriodMs;
using testing::Poster;
using testing::ReadClip;
using testing::ReadPicture;

// A frame of the clip size filled with a smooth ramp, mid-grey, far from black and white.
Frame ramp() {
  Frame f;
  f.Width = testing::kClipWidth;
  f.Height = testing::kClipHeight;
  f.Gray.resize(static_cast<std::size_t>(f.Width) * f.Height);
  for (int y = 0; y < f.Height; ++y) {
    for (int x = 0; x < f.Width; ++x) f.Gray[static_cast<std::size_t>(y) * f.Width + x] = static_cast<std::uint8_t>(60 + x / 4 + y / 4);
  }
  return f;
}

Frame filmed(Frame f, const Camera& camera, std::int64_t atMs = 0) {
  testing::Filming filming(camera);
  filming.Film(f, atMs);
  return f;
}

TEST(StillFacesMeasure, NoiseAndBrightnessOfTheWholePicture) {
  struct Case {
    const char* name;
    double noise;   // of each frame
    int offset;     // brightness added to the second
    double wantNoise;
  };
  const Case cases[] = {
      {"no change: the floor", 0, 0, StillFaces::kNoiseFloor},
      {"a brightness change alone: the floor", 0, 9, StillFaces::kNoiseFloor},
      // Two frames of independent noise of spread s differ with spread s times the root of 2.
      {"noise of spread 3", 3, 0, 3 * std::sqrt(2.0)},
      {"noise of spread 3 and a brightness change", 3, -7, 3 * std::sqrt(2.0)},
      {"noise of spread 6", 6, 4, 6 * std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame before = filmed(ramp(), {c.noise, 0, 16'000, 1});
    Frame now = ramp();
    for (auto& p : now.Gray) p = static_cast<std::uint8_t>(p + c.offset);
    now = filmed(now, {c.noise, 0, 16'000, 2});
    const FrameChange change = MeasureChange(now, before.Gray);
    EXPECT_NEAR(change.Noise, c.wantNoise, 0.08 * c.wantNoise);
    EXPECT_NEAR(change.Brightness, c.offset, 0.2);
  }

  // Black frames (a covered lens) and a reference of the wrong size tell nothing.
  Frame black = ramp();
  std::fill(black.Gray.begin(), black.Gray.end(), 0);
  const FrameChange dark = MeasureChange(filmed(black, {4, 0, 16'000, 3}), black.Gray);
  EXPECT_EQ(dark.Noise, StillFaces::kNoiseFloor);
  EXPECT_EQ(dark.Brightness, 0);
  const FrameChange shortReference = MeasureChange(ramp(), std::vector<std::uint8_t>(100, 128));
  EXPECT_EQ(shortReference.Noise, StillFaces::kNoiseFloor);
}

TEST(StillFacesLife, WhatCountsAsLifeInABox) {
  const Frame picture = ReadPicture("f1_astronaut");
  ASSERT_EQ(picture.Width, 320);
  const FaceBox face{144, 52, 51};
  const Camera noisy{3, 0, 16'000, 5};
  struct Case {
    const char* name;
    std::function<void(Frame&)> change;  // what happened between the two frames
    bool toBoth;                         // it happened before the first one already
    FaceBox box;
    bool alive;
  };
  // A patch of the box (its top-left corner at the eyes' height) changed by `by`.
  const auto patch = [&](int w, int h, int by) {
    return [=](Frame& f) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          auto& p = f.Gray[static_cast<std::size_t>(face.CenterY - 8 + y) * f.Width + face.CenterX - 15 + x];
          p = static_cast<std::uint8_t>(std::clamp(p + by, 0, 255));
        }
      }
    };
  };
  const auto brighter = [](Frame& f) {
    for (auto& p : f.Gray) p = static_cast<std::uint8_t>(std::min(255, p + 12));
  };
  const auto oneToTheRight = [](Frame& f) {
    for (int y = 0; y < f.Height; ++y) {
      const auto row = f.Gray.begin() + y * f.Width;
      std::rotate(row, row + f.Width - 1, row + f.Width);
    }
  };
  const auto burned = [](Frame& f) {
    for (int y = 20; y < 90; ++y) std::fill_n(f.Gray.begin() + y * f.Width + 110, 70, 255);
  };
  const auto nothing = [](Frame&) {};
  const Case cases[] = {
      {"nothing", nothing, false, face, false},
      {"the room brighter by 12", brighter, false, face, false},
      // 2 % of the box, as much as closing both eyes on a face this size.
      {"a blink", patch(26, 2, -40), false, face, true},
      {"a change of the box's light smaller than the noise", patch(51, 51, 4), false, face, false},
      {"the head one pixel to the right", oneToTheRight, false, face, true},
      {"a box that burned white cannot be judged", burned, true, face, true},
      {"a box outside the frame cannot be judged", nothing, false, FaceBox{400, 50, 30}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame before = picture;
    Frame now = picture;
    c.change(now);
    if (c.toBoth) c.change(before);
    before = filmed(before, noisy);
    now = filmed(now, {noisy.Noise, 0, 16'000, 6});
    EXPECT_EQ(ShowsLife(now, before.Gray, c.box, MeasureChange(now, before.Gray)), c.alive);
  }
}

// ---------------------------------------------------------------------------------------------
// Tracks: on frames without any life (the same flat picture throughout), only the boxes decide.

struct Seen {
  std::int64_t at;
  std::vector<FaceBox> faces;
};

std::vector<FaceStillness> play(const std::vector<Seen>& script) {
  StillFaces still;
  const Frame frame = ramp();
  std::vector<FaceStillness> out;
  for (const Seen& s : script) {
    DetectionInput input;
    input.FaceCount = static_cast<int>(s.faces.size());
    input.Faces = s.faces;
    input.Timestamp = s.at;
    still.Observe(input, frame, out);
  }
  return out;
}

// One face at 100,100 of side 50, seen every 100 ms from `from` to `to` (both included), its
// box moved by `jitter` (dx, dy, dsize) on every other frame.
std::vector<Seen> steady(std::int64_t from, std::int64_t to, FaceBox box = {100, 100, 50}, FaceBox jitter = {}) {
  std::vector<Seen> out;
  for (std::int64_t t = from; t <= to; t += kFramePeriodMs) {
    const bool odd = (t / kFramePeriodMs) % 2 != 0;
    out.push_back({t, {{box.CenterX + (odd ? jitter.CenterX : 0), box.CenterY + (odd ? jitter.CenterY : 0),
                        box.Size + (odd ? jitter.Size : 0)}}});
  }
  return out;
}

// Frames without any face from `from` to `to`.
std::vector<Seen> nobody(std::int64_t from, std::int64_t to) {
  std::vector<Seen> out;
  for (std::int64_t t = from; t <= to; t += kFramePeriodMs) out.push_back({t, {}});
  return out;
}

std::vector<Seen> operator+(std::vector<Seen> a, const std::vector<Seen>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StillFacesTracks, TheBoxMustStayPut) {
  struct Case {
    const char* name;
    std::vector<Seen> script;
    std::int64_t wantStillFor;  // of the last frame's face
  };
  const std::vector<Case> cases = {
      {"a box that does not move is still from its first frame", steady(0, 8'000), 8'000},
      {"the detector's jitter: centre by 0.14 of the size, size by 0.28", steady(0, 8'000, {100, 100, 50}, {7, -7, 14}), 8'000},
      {"moved by a fifth of its size: a new track", steady(0, 5'000) + steady(5'100, 8'000, {110, 100, 50}), 2'900},
      {"grown by a third: a new track", steady(0, 5'000) + steady(5'100, 8'000, {100, 100, 67}), 2'900},
      {"one stray box does not break the track",
       steady(0, 4'000) + std::vector<Seen>{{4'100, {{130, 100, 50}}}} + steady(4'200, 8'000), 8'000},
      {"a face missed for a second keeps its track", steady(0, 4'000) + nobody(4'100, 4'900) + steady(5'000, 8'000), 8'000},
      {"missed for two seconds, it starts again", steady(0, 4'000) + nobody(4'100, 5'900) + steady(6'000, 8'000), 2'000},
      {"frames more than three seconds apart: the camera was stopped", steady(0, 4'000) + steady(7'200, 8'000), 800},
      {"a frame time that goes back starts again", steady(0, 4'000) + steady(1'000, 3'000), 2'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FaceStillness> last = play(c.script);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].StillForMs, c.wantStillFor);
    EXPECT_FALSE(last[0].Alive);
  }
}

TEST(StillFacesTracks, EachFaceHasATrackOfItsOwnAndAMeanPlace) {
  std::vector<Seen> script;
  for (std::int64_t t = 0; t <= 3'000; t += kFramePeriodMs) {
    const int wobble = (t / kFramePeriodMs) % 2 == 0 ? 2 : -2;
    script.push_back({t, {{60 + wobble, 50, 40}, {200, 120 - wobble, 60}}});
  }
  // The second face leaves; a third comes.
  script.push_back({3'100, {{60, 50, 40}, {250, 60, 30}}});
  const std::vector<FaceStillness> last = play(script);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].StillForMs, 3'100);
  EXPECT_EQ(last[0].Place, (FaceBox{60, 50, 40}));
  EXPECT_EQ(last[1].StillForMs, 0);
  EXPECT_EQ(last[1].Place, (FaceBox{250, 60, 30}));
}

TEST(StillFacesTracks, AFrameWithoutItsPixelsJudgesNothing) {
  StillFaces still;
  std::vector<FaceStillness> out;
  DetectionInput input{1, 9.f, 0, {{100, 100, 50}}};
  for (std::int64_t t = 0; t <= 9'000; t += kFramePeriodMs) {
    input.Timestamp = t;
    still.Observe(input, ramp(), out);
  }
  ASSERT_GE(out[0].StillForMs, StillFaces::kStillMs);
  Frame cut = ramp();
  cut.Gray.resize(1000);
  input.Timestamp = 9'100;
  still.Observe(input, cut, out);
  EXPECT_TRUE(out[0].Alive);
  EXPECT_EQ(out[0].StillForMs, 0);
  input.Timestamp = 9'200;
  still.Observe(input, ramp(), out);
  EXPECT_EQ(out[0].StillForMs, 0);
}

// ---------------------------------------------------------------------------------------------
// The photographs, as a camera would film them hung on a wall.

class StillPictures : public ::testing::TestWithParam<std::string> {};

// Every photograph of the test data with faces in it.
INSTANTIATE_TEST_SUITE_P(, StillPictures,
                         ::testing::Values("f1_astronaut", "f1_audrey", "f1_cage", "f1_franck_01829",
                                           "f1_seanconnery", "f3_tracking_faces", "f3_vfa_sample3",
                                           "f4_vfa_sample6"));

// The detector's jitter on a picture that does not move, and the stillness rule on it: 9
// seconds of the photograph filmed with noise of spread 3 and the room's light drifting. Every
// face the detector finds on the clean photograph stays within the rule's tolerance of its
// mean box on every frame, never shows life, and is still once 8 seconds have passed.
TEST_P(StillPictures, EveryFaceBecomesStillAfterEightSeconds) {
  testing::FaceFinder finder;
  ASSERT_TRUE(finder.Ready());
  const Frame picture = ReadPicture(GetParam());
  ASSERT_EQ(picture.Width, 320);
  const std::vector<FaceBox> truth = finder.Find(picture, 0).Faces;
  ASSERT_FALSE(truth.empty());
  const std::vector<Frame> clip = BuildClip({picture}, 91, {}, Camera{});

  StillFaces still;
  std::vector<FaceStillness> verdicts;
  std::vector<std::vector<FaceBox>> boxes(truth.size());
  std::vector<std::int64_t> stillFor(truth.size(), -1);  // at 8 s
  for (std::size_t i = 0; i < clip.size(); ++i) {
    const std::int64_t at = static_cast<std::int64_t>(i) * kFramePeriodMs;
    const DetectionInput input = finder.Find(clip[i], at);
    still.Observe(input, clip[i], verdicts);
    for (std::size_t f = 0; f < input.Faces.size(); ++f) {
      const FaceBox& box = input.Faces[f];
      // The photograph's face this box belongs to: within half its size.
      for (std::size_t k = 0; k < truth.size(); ++k) {
        if (std::abs(box.CenterX - truth[k].CenterX) * 2 > truth[k].Size ||
            std::abs(box.CenterY - truth[k].CenterY) * 2 > truth[k].Size) {
          continue;
        }
        boxes[k].push_back(box);
        EXPECT_FALSE(verdicts[f].Alive) << "face " << k << " at " << at << " ms";
        if (at == StillFaces::kStillMs) stillFor[k] = verdicts[f].StillForMs;
      }
    }
  }
  for (std::size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE("face " + std::to_string(k) + " at " + std::to_string(truth[k].CenterX) + "," +
                 std::to_string(truth[k].CenterY));
    ASSERT_GE(boxes[k].size(), clip.size() * 9 / 10) << "the detector lost the face too often";
    double x = 0, y = 0, s = 0;
    for (const FaceBox& b : boxes[k]) x += b.CenterX, y += b.CenterY, s += b.Size;
    const double n = static_cast<double>(boxes[k].size());
    x /= n, y /= n, s /= n;
    double centre = 0, size = 0;
    for (const FaceBox& b : boxes[k]) {
      centre = std::max({centre, std::abs(b.CenterX - x) / s, std::abs(b.CenterY - y) / s});
      size = std::max(size, std::abs(b.Size - s) / s);
    }
    std::printf("jitter %s face %zu (side %.0f): centre %.3f of the size, size %.3f\n", GetParam().c_str(), k, s,
                centre, size);
    EXPECT_LE(centre, StillFaces::kPutCentre);
    EXPECT_LE(size, StillFaces::kPutSize);
    EXPECT_GE(stillFor[k], StillFaces::kStillMs);
  }
}

// ---------------------------------------------------------------------------------------------
// The clips of a person talking, with and without a photograph beside them.

struct LiveCase {
  std::string name;
  std::string clip;
  std::vector<FaceBox> live;          // where the clip's live faces stand
  std::vector<Poster> posters;
  Camera camera;
};

std::string liveName(const ::testing::TestParamInfo<LiveCase>& info) { return info.param.name; }

class LiveClips : public ::testing::TestWithParam<LiveCase> {};

const FaceBox kOneFace{175, 115, 138};
const FaceBox kLeftFace{88, 117, 75};
const FaceBox kRightFace{230, 117, 75};

INSTANTIATE_TEST_SUITE_P(
    , LiveClips,
    ::testing::Values(
        LiveCase{"OneFacePlain", "one_face_40.gray", {kOneFace}, {}, Camera{0, 0, 16'000, 1}},
        LiveCase{"TwoFacesPlain", "two_faces_40.gray", {kLeftFace, kRightFace}, {}, Camera{0, 0, 16'000, 1}},
        LiveCase{"OneFaceAndAPhotograph", "one_face_40.gray", {kOneFace}, {testing::kPosterBesideOneFace}, Camera{}},
        LiveCase{"TwoFacesAndAPhotograph", "two_faces_40.gray", {kLeftFace, kRightFace},
                 {testing::kPosterBetweenTwoFaces}, Camera{}},
        LiveCase{"OneFaceAndAPhotographHeavyNoise", "one_face_40.gray", {kOneFace}, {testing::kPosterBesideOneFace},
                 Camera{5, 15, 16'000, 7}},
        LiveCase{"TwoFacesAndAPhotographHeavyNoise", "two_faces_40.gray", {kLeftFace, kRightFace},
                 {testing::kPosterBetweenTwoFaces}, Camera{5, 15, 16'000, 7}}),
    liveName);

// Every live face shows life in every window of a second (each window compares its frames with
// the reference taken at its start), on every frame of the clip played for 12 seconds; the
// photograph never does, and is still after 8 seconds.
TEST_P(LiveClips, LiveFacesShowLifeInEveryWindowAndPhotographsNever) {
  const LiveCase& c = GetParam();
  testing::FaceFinder finder;
  ASSERT_TRUE(finder.Ready());
  const std::vector<Frame> clip = BuildClip(ReadClip(c.clip), 121, c.posters, c.camera);
  ASSERT_EQ(clip.size(), 121u);

  const auto near = [](const FaceBox& a, const FaceBox& b) {
    return std::abs(a.CenterX - b.CenterX) * 2 <= b.Size && std::abs(a.CenterY - b.CenterY) * 2 <= b.Size;
  };
  StillFaces still;
  std::vector<FaceStillness> verdicts;
  // Per live face: whether the window under way has shown life yet; the windows without any.
  std::vector<bool> aliveInWindow(c.live.size(), false);
  std::vector<int> lifelessWindows(c.live.size(), 0);
  std::vector<int> liveFramesSeen(c.live.size(), 0);
  std::int64_t longestStillLive = 0, posterStillAt8s = -1;
  // The same comparison as the rule's, for the record: the share of changed pixels of each
  // live face at its best in each window (the worst window is printed), and of the photograph
  // at its worst over the whole clip.
  const Frame* reference = &clip[0];
  std::vector<double> bestInWindow(c.live.size(), 0), worstWindow(c.live.size(), 1);
  double posterWorst = 0;
  double noiseLow = 1e9, noiseHigh = 0;
  for (std::size_t i = 0; i < clip.size(); ++i) {
    const std::int64_t at = static_cast<std::int64_t>(i) * kFramePeriodMs;
    const DetectionInput input = finder.Find(clip[i], at);
    still.Observe(input, clip[i], verdicts);
    const FrameChange change = MeasureChange(clip[i], reference->Gray, input.Faces);
    if (i > 0) noiseLow = std::min(noiseLow, change.Noise), noiseHigh = std::max(noiseHigh, change.Noise);
    for (std::size_t f = 0; f < input.Faces.size(); ++f) {
      const FaceBox& box = input.Faces[f];
      const double share = i > 0 ? MeasureBox(clip[i], reference->Gray, box, change).Share() : 0.0;
      bool matched = false;
      for (std::size_t k = 0; k < c.live.size(); ++k) {
        if (!near(box, c.live[k])) continue;
        matched = true;
        ++liveFramesSeen[k];
        if (verdicts[f].Alive) aliveInWindow[k] = true;
        bestInWindow[k] = std::max(bestInWindow[k], share);
        longestStillLive = std::max(longestStillLive, verdicts[f].StillForMs);
      }
      for (const Poster& p : c.posters) {
        if (!near(box, {p.ToX, p.ToY, p.Side})) continue;
        matched = true;
        EXPECT_FALSE(verdicts[f].Alive) << "the photograph shows life at " << at << " ms";
        posterWorst = std::max(posterWorst, share);
        if (at == StillFaces::kStillMs) posterStillAt8s = verdicts[f].StillForMs;
      }
      EXPECT_TRUE(matched) << "a face nobody put there: " << box.CenterX << "," << box.CenterY << " side " << box.Size;
    }
    // A window ends on the frame that takes the next reference: every kWindowMs from the start.
    if (at > 0 && at % StillFaces::kWindowMs == 0) {
      for (std::size_t k = 0; k < c.live.size(); ++k) {
        if (!aliveInWindow[k]) ++lifelessWindows[k];
        aliveInWindow[k] = false;
        worstWindow[k] = std::min(worstWindow[k], bestInWindow[k]);
        bestInWindow[k] = 0;
      }
      reference = &clip[i];
    }
  }
  for (std::size_t k = 0; k < c.live.size(); ++k) {
    std::printf("life %s: live face %zu changed on %.2f %% of its box in its worst window\n", c.name.c_str(), k,
                100 * worstWindow[k]);
  }
  if (!c.posters.empty()) std::printf("life %s: the photograph at worst %.3f %%\n", c.name.c_str(), 100 * posterWorst);
  // Two frames of noise of spread s differ with spread s times the root of 2.
  std::printf("life %s: the camera's noise measured at %.2f to %.2f grey levels (frame to frame)\n", c.name.c_str(),
              noiseLow, noiseHigh);
  for (std::size_t k = 0; k < c.live.size(); ++k) {
    SCOPED_TRACE("live face " + std::to_string(k));
    EXPECT_GE(liveFramesSeen[k], 115) << "the detector lost the live face too often";
    EXPECT_EQ(lifelessWindows[k], 0);
  }
  EXPECT_LT(longestStillLive, 2 * StillFaces::kWindowMs);
  if (!c.posters.empty()) {
    EXPECT_GE(posterStillAt8s, StillFaces::kStillMs);
  }
}

}  // namespace
}  // namespace parivex
