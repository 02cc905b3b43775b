#include "core/watch/fsm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace parivex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogCapture;
using Records = std::vector<State>;

constexpr State kI = State::Inactive;
constexpr State kW = State::Watching;
constexpr State kA = State::Alert;
constexpr State kP = State::AutoPaused;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Config withDelay(std::int64_t ms) {
  Config c;
  c.InattentionDelayMs = ms;
  return c;
}

std::string names(const Records& records) {
  std::string out;
  for (State s : records) out.append(out.empty() ? "" : " ").append(StateName(s));
  return out;
}

// The fake clock, except that a timer which has reached its deadline can be held back until it
// is cancelled: this is the moment when a pause timer is due but its callback has not run yet.
class HoldingClock final : public Clock {
 public:
  explicit HoldingClock(testing::FakeClock& inner) : inner_(inner) {}
  std::int64_t WallMs() override { return inner_.WallMs(); }
  std::int64_t SteadyMs() override { return inner_.SteadyMs(); }
  bool WaitUntil(std::int64_t deadline, std::stop_token stop) override {
    const bool reached = inner_.WaitUntil(deadline, stop);
    if (reached && hold_) {
      std::mutex mu;
      std::condition_variable_any cv;
      std::unique_lock lock(mu);
      cv.wait(lock, stop, [] { return false; });
    }
    return reached;
  }
  void HoldDueTimers(bool hold) { hold_ = hold; }

 private:
  testing::FakeClock& inner_;
  std::atomic<bool> hold_{false};
};

// One machine with a fake clock, its settings and its state queue.
struct Machine {
  explicit Machine(std::int64_t delayMs = 1500)
      : config(std::make_shared<SharedConfig>(withDelay(delayMs))) {}

  void Frame(int faces, std::int64_t at) {
    DetectionInput input;
    input.FaceCount = faces;
    input.Timestamp = at;
    fsm.OnDetectionInput(input);
  }
  // A frame with its face boxes, and its pixels when given.
  void Faces(const std::vector<FaceBox>& faces, std::int64_t at, const ::parivex::Frame* pixels = nullptr) {
    DetectionInput input;
    input.FaceCount = static_cast<int>(faces.size());
    input.Faces = faces;
    input.Timestamp = at;
    if (pixels != nullptr) {
      fsm.OnDetectionInput(input, *pixels);
    } else {
      fsm.OnDetectionInput(input);
    }
  }
  void SetDelay(std::int64_t ms) { config->Publish(withDelay(ms)); }
  void SetIgnoreStillFaces(bool on) {
    Config c = *config->Current();
    c.IgnoreStillFaces = on;
    config->Publish(c);
  }
  // The records queued so far, without waiting.
  Records Drain() {
    Records out;
    while (auto r = states->TryReceive()) out.push_back(r->State);
    return out;
  }
  // The records queued so far as (state, waiting for the camera), without waiting.
  std::vector<std::pair<State, bool>> DrainWaits() {
    std::vector<std::pair<State, bool>> out;
    while (auto r = states->TryReceive()) out.emplace_back(r->State, r->WaitingForCamera);
    return out;
  }
  // The next record, waiting for it: a timer's change comes from the timer's thread.
  StateData Next() { return states->Receive().value_or(StateData{}); }
  // Arms a timed pause and waits until its timer counts on the clock.
  void PauseFor(std::int64_t ms) {
    ASSERT_TRUE(fsm.PauseFor(ms));
    clock.WaitForWaiters(1);
  }

  testing::FakeClock clock;
  HoldingClock timerClock{clock};
  std::shared_ptr<SharedConfig> config;
  std::shared_ptr<Channel<StateData>> states =
      std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  FSM fsm{config, states, timerClock};
};

// A reusable meeting point for a fixed number of threads. std::barrier is not used: the
// mingw-w64 standard library (no futex) builds it on an atomic wait that can miss a wake-up.
class Rendezvous {
 public:
  explicit Rendezvous(int count) : count_(count) {}
  void ArriveAndWait() {
    std::unique_lock lock(mu_);
    const std::uint64_t round = round_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++round_;
      cv_.notify_all();
      return;
    }
    cv_.wait(lock, [&] { return round_ != round; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const int count_;
  int arrived_ = 0;
  std::uint64_t round_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Scripts: a sequence of inputs and the records it must produce, from a fresh machine.

struct Step {
  enum Kind { Frame, Boxes, Start, Stop, Ack, Event, Delay } kind;
  std::int64_t value = 0;  // faces, event code or delay
  std::int64_t at = 0;     // frame time
  std::vector<FaceBox> faces = {};
};
Step F(int faces, std::int64_t at) { return {Step::Frame, faces, at}; }
// A frame with these faces' boxes.
Step B(std::vector<FaceBox> faces, std::int64_t at) { return {Step::Boxes, 0, at, std::move(faces)}; }
Step Ev(int code) { return {Step::Event, code}; }
Step Delay(std::int64_t ms) { return {Step::Delay, ms}; }
const Step kStart{Step::Start};
const Step kStop{Step::Stop};
const Step kAck{Step::Ack};

struct Script {
  std::string name;
  std::int64_t delay;
  std::vector<Step> steps;
  Records records;
};

void play(const std::vector<Script>& scripts) {
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    Machine m(script.delay);
    for (const Step& step : script.steps) {
      switch (step.kind) {
        case Step::Frame: m.Frame(static_cast<int>(step.value), step.at); break;
        case Step::Boxes: m.Faces(step.faces, step.at); break;
        case Step::Start: m.fsm.Start(); break;
        case Step::Stop: m.fsm.Stop(); break;
        case Step::Ack: m.fsm.Acknowledge(); break;
        case Step::Event: m.fsm.OnSystemEvent(static_cast<int>(step.value)); break;
        case Step::Delay: m.SetDelay(step.value); break;
      }
    }
    const Records got = m.Drain();
    EXPECT_EQ(got, script.records) << "got: " << names(got);
    EXPECT_EQ(m.fsm.State(), script.records.empty() ? kI : script.records.back());
  }
}

TEST(FSMAlertRule, RunsOfFramesOnFrameTime) {
  play({
      {"one two-face frame only opens a run, even with delay 0", 0, {kStart, F(2, 0)}, {kW}},
      {"delay 0: the second two-face frame raises", 0, {kStart, F(2, 100), F(2, 100)}, {kW, kA}},
      {"a negative delay acts as 0", -500, {kStart, F(2, 100), F(2, 101)}, {kW, kA}},
      {"short of the delay", 1500,
       {kStart, F(2, 0), F(2, 500), F(2, 1000), F(2, 1499)}, {kW}},
      {"equality counts as elapsed; a frame stamped 0 opens a run", 1500,
       {kStart, F(2, 0), F(2, 500), F(2, 1000), F(2, 1499), F(2, 1500)}, {kW, kA}},
      {"three and more faces count", 1500, {kStart, F(3, 0), F(7, 1500)}, {kW, kA}},
      {"one frame with fewer faces breaks the run", 1500,
       {kStart, F(2, 0), F(1, 1000), F(2, 1200), F(2, 2699)}, {kW}},
      {"a frame without faces breaks it too", 1500, {kStart, F(2, 0), F(0, 10), F(2, 1500)}, {kW}},
      {"the next two-face frame opens a new run", 1500,
       {kStart, F(2, 0), F(1, 1000), F(2, 1200), F(2, 2700)}, {kW, kA}},
      {"frame times at the ends of the range", 1500, {kStart, F(2, kMin), F(2, kMax)}, {kW, kA}},
      {"a clearing run short of the delay keeps the alert", 1500,
       {kStart, F(2, 0), F(2, 1500), F(1, 2000), F(0, 3499)}, {kW, kA}},
      {"a clearing run lasting the delay ends it", 1500,
       {kStart, F(2, 0), F(2, 1500), F(1, 2000), F(0, 3499), F(1, 3500)}, {kW, kA, kW}},
      {"two faces break the clearing run", 1500,
       {kStart, F(2, 0), F(2, 1500), F(1, 2000), F(2, 3000), F(1, 3500), F(1, 4999)}, {kW, kA}},
      {"the next clearing run ends the alert", 1500,
       {kStart, F(2, 0), F(2, 1500), F(1, 2000), F(2, 3000), F(1, 3500), F(1, 5000)},
       {kW, kA, kW}},
      {"after an alert a new alert needs a whole new run", 1500,
       {kStart, F(2, 0), F(2, 1500), F(1, 2000), F(1, 3500), F(2, 3600), F(2, 5099)},
       {kW, kA, kW}},
      {"frames while inactive open no run", 1500, {F(2, 0), F(2, 1500), kStart, F(2, 1600)}, {kW}},
      {"frames while paused open no run", 1500,
       {kStart, Ev(EventSessionLock), F(2, 0), F(2, 1500), Ev(EventSessionUnlock), F(2, 1600)},
       {kW, kP, kW}},
      {"a shorter delay applies to the open run", 1500,
       {kStart, F(2, 0), F(2, 900), Delay(500), F(2, 901)}, {kW, kA}},
      {"a longer delay postpones the open run", 1500,
       {kStart, F(2, 0), Delay(3000), F(2, 1500), F(2, 2999)}, {kW}},
      {"a changed delay applies to the clearing run", 1500,
       {kStart, F(2, 0), F(2, 1500), F(1, 2000), Delay(100), F(1, 2100)}, {kW, kA, kW}},
  });
}

TEST(FSMAlertRule, PausesBreakBothRuns) {
  std::vector<Script> scripts;
  const std::pair<int, int> pauses[] = {{EventSessionLock, EventSessionUnlock},
                                        {EventSuspend, EventResume},
                                        {EventBatteryLow, EventBatteryOk}};
  for (auto [off, on] : pauses) {
    const std::string which = " (events " + std::to_string(off) + "/" + std::to_string(on) + ")";
    scripts.push_back({"a threat run does not outlast a pause" + which, 1500,
                       {kStart, F(2, 0), Ev(off), Ev(on), F(2, 1500)}, {kW, kP, kW}});
    scripts.push_back({"the first frame after the pause opens a new run" + which, 1500,
                       {kStart, F(2, 0), Ev(off), Ev(on), F(2, 1500), F(2, 3000)},
                       {kW, kP, kW, kA}});
    scripts.push_back({"a clearing run does not outlast a pause" + which, 1500,
                       {kStart, F(2, 0), F(2, 1500), F(1, 2000), Ev(off), Ev(on), F(2, 2500),
                        F(2, 4000), F(1, 4100)},
                       {kW, kA, kP, kW, kA}});
  }
  play(scripts);
}

// The user sits in front of the camera (the largest face); the onlooker stands behind, to the
// right; a newcomer comes to the left.
const FaceBox kUser{160, 130, 120};
const FaceBox kOnlooker{260, 60, 48};
const FaceBox kNewcomer{50, 70, 44};
// The onlooker's box moved: by (dx, dy) and grown by ds.
FaceBox onlookerMoved(int dx, int dy, int ds = 0) {
  return {kOnlooker.CenterX + dx, kOnlooker.CenterY + dy, kOnlooker.Size + ds};
}

TEST(FSMAlertRule, AnAcknowledgedOnlookerIsIgnoredWhereTheyStand) {
  const std::vector<Step> alert = {kStart, B({kUser, kOnlooker}, 0), B({kUser, kOnlooker}, 1500)};
  const auto then = [&](std::vector<Step> more) {
    std::vector<Step> steps = alert;
    steps.push_back(kAck);
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  const auto both = [](std::int64_t at) { return B({kUser, kOnlooker}, at); };
  play({
      {"staying where they stand raises no new alert", 1500,
       then({both(1600), both(5000), both(9000), both(18000)}), {kW, kA, kW}},
      {"a newcomer elsewhere raises it after the delay", 1500,
       then({both(1600), B({kUser, kOnlooker, kNewcomer}, 3000), B({kUser, kOnlooker, kNewcomer}, 4500)}),
       {kW, kA, kW, kA}},
      {"one frame short of the delay", 1500,
       then({B({kUser, kOnlooker, kNewcomer}, 3000), B({kUser, kOnlooker, kNewcomer}, 4499)}), {kW, kA, kW}},
      {"the user is never remembered: the largest face", 1500,
       {kStart, B({kOnlooker, kUser}, 0), B({kOnlooker, kUser}, 1500), kAck, B({kUser, kNewcomer}, 2000),
        B({kUser, kNewcomer}, 3500)},
       {kW, kA, kW, kA}},
      {"the acknowledged onlooker who moves counts again", 1500,
       then({B({kUser, onlookerMoved(13, 0)}, 2000), B({kUser, onlookerMoved(13, 0)}, 3500)}), {kW, kA, kW, kA}},
      {"the detector's jitter keeps them ignored", 1500,
       then({B({kUser, onlookerMoved(-7, 6, 5)}, 2000), B({kUser, onlookerMoved(6, -7, -5)}, 3500),
             B({kUser, onlookerMoved(2, 3, 9)}, 5000)}),
       {kW, kA, kW}},
      {"a place holds one face: two faces there, one counts", 1500,
       then({B({kUser, kOnlooker, onlookerMoved(2, 2)}, 2000), B({kUser, kOnlooker, onlookerMoved(2, 2)}, 3500)}),
       {kW, kA, kW, kA}},
      {"a place seen 9.999 s ago is kept", 1500,
       then({B({kUser}, 2000), both(11499), both(13000)}), {kW, kA, kW}},
      {"forgotten once nobody has been there for 10 s", 1500,
       then({B({kUser}, 2000), both(11500), both(13000)}), {kW, kA, kW, kA}},
      {"Stop forgets every place", 1500, then({kStop, kStart, both(2000), both(3500)}), {kW, kA, kW, kI, kW, kA}},
      {"a short pause keeps the places", 1500,
       then({Ev(EventSessionLock), Ev(EventSessionUnlock), both(2000), both(3500)}), {kW, kA, kW, kP, kW}},
      {"a pause of more than 10 s forgets them", 1500,
       then({Ev(EventSessionLock), Ev(EventSessionUnlock), both(11500), both(13000)}), {kW, kA, kW, kP, kW, kA}},
      {"an alert known by its count alone leaves no place", 1500,
       {kStart, F(2, 0), F(2, 1500), kAck, F(2, 1600), F(2, 3100)}, {kW, kA, kW, kA}},
  });
}

TEST(FSMAlertRule, AcknowledgementIsLoggedWithThePlacesRemembered) {
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  Machine m;
  m.fsm.Start();
  m.Faces({kUser, kOnlooker, kNewcomer}, 0);
  m.Faces({kUser, kOnlooker, kNewcomer}, 1500);
  EXPECT_TRUE(m.fsm.Acknowledge());
  EXPECT_FALSE(m.fsm.Acknowledge());
  SetLogSink({});
  EXPECT_THAT(lines, ElementsAre(::testing::EndsWith(" fsm: alert acknowledged, faces ignored where they stand: 2")));
}

TEST(FSMAlertRule, TheFacesThatCount) {
  Machine m;
  m.fsm.Start();
  m.Faces({kUser, kOnlooker}, 0);
  m.Faces({kUser, kOnlooker}, 1500);
  ASSERT_TRUE(m.fsm.Acknowledge());
  const DetectionInput judged{3, 9.f, 1600, {kOnlooker, kUser, kNewcomer}};
  m.fsm.OnDetectionInput(judged);
  EXPECT_EQ(m.fsm.FacesThatCount(judged), (std::vector<FaceBox>{kUser, kNewcomer}));
  // A frame the machine has not judged is judged by the places alone.
  const DetectionInput other{2, 9.f, 1700, {onlookerMoved(1, 1), kNewcomer}};
  EXPECT_EQ(m.fsm.FacesThatCount(other), (std::vector<FaceBox>{kNewcomer}));
  m.fsm.Stop();
  EXPECT_EQ(m.fsm.FacesThatCount(other), (std::vector<FaceBox>{onlookerMoved(1, 1), kNewcomer}));
}

// ---------------------------------------------------------------------------------------------
// Faces that never move, on frames with pixels: a smooth picture that never changes but where
// a test changes it, so that the boxes alone decide unless a test brings a face to life.

::parivex::Frame stillPicture() {
  ::parivex::Frame f;
  f.Width = 320;
  f.Height = 240;
  f.Gray.resize(320 * 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) f.Gray[static_cast<std::size_t>(y) * 320 + x] = static_cast<std::uint8_t>(60 + x / 4 + y / 4);
  }
  return f;
}

const FaceBox kPoster{60, 60, 40};

// The picture with the poster's box changed, as a blink or a word changes a live face.
::parivex::Frame withLifeAt(const FaceBox& box) {
  ::parivex::Frame f = stillPicture();
  for (int y = box.CenterY - 5; y < box.CenterY + 5; ++y) {
    for (int x = box.CenterX - 10; x < box.CenterX + 10; ++x) f.Gray[static_cast<std::size_t>(y) * 320 + x] = 20;
  }
  return f;
}

class FSMStillFaces : public ::testing::Test {
 protected:
  // Frames every 100 ms from `from` to `to`, both included.
  void Play(const std::vector<FaceBox>& faces, std::int64_t from, std::int64_t to,
            const ::parivex::Frame& pixels = stillPicture()) {
    for (std::int64_t t = from; t <= to; t += 100) m_.Faces(faces, t, &pixels);
  }
  std::vector<std::string> StillLines() { return log_.Lines(); }

  LogCapture log_{[](std::string_view message) { return message.starts_with("vision: "); }};
  Machine m_;
};

TEST_F(FSMStillFaces, APosterBesideTheUserRaisesOneAlertThatEndsByItself) {
  m_.fsm.Start();
  Play({kUser, kPoster}, 0, 9'400);
  EXPECT_EQ(m_.Drain(), (Records{kW, kA}));  // the alert at 1.5 s
  Play({kUser, kPoster}, 9'500, 30'000);
  // Still from 0 to 8 s, ignored from then on: the clearing run ends the alert at 9.5 s.
  EXPECT_EQ(m_.Drain(), (Records{kW}));
  EXPECT_THAT(StillLines(), ElementsAre("vision: visage immobile ignor\u00e9 (photo ou affiche ?) \u00e0 60,60 taille 40"));
  EXPECT_EQ(m_.fsm.FacesThatCount({2, 9.f, 30'000, {kUser, kPoster}}), (std::vector<FaceBox>{kUser}));
}

TEST_F(FSMStillFaces, TheLargestFaceIsNeverTakenForAPhotograph) {
  // Two faces that do not move, the way a user reading without a blink might: the smaller one
  // goes, the larger (the user's) always counts.
  const FaceBox small{250, 60, 40};
  m_.fsm.Start();
  Play({small, kUser}, 0, 12'000);
  EXPECT_EQ(m_.Drain(), (Records{kW, kA, kW}));
  EXPECT_EQ(m_.fsm.FacesThatCount({2, 9.f, 12'000, {small, kUser}}), (std::vector<FaceBox>{kUser}));
  EXPECT_EQ(StillLines().size(), 1u);
}

TEST_F(FSMStillFaces, APosterThatComesToLifeCountsAgain) {
  m_.fsm.Start();
  Play({kUser, kPoster}, 0, 10'000);
  ASSERT_EQ(m_.Drain(), (Records{kW, kA, kW}));
  // It was somebody keeping very still after all: the first sign of life and it counts.
  Play({kUser, kPoster}, 10'100, 11'600, withLifeAt(kPoster));
  EXPECT_EQ(m_.Drain(), (Records{kA}));
}

TEST_F(FSMStillFaces, WithTheSettingOffEveryFaceCounts) {
  m_.SetIgnoreStillFaces(false);
  m_.fsm.Start();
  Play({kUser, kPoster}, 0, 20'000);
  EXPECT_EQ(m_.Drain(), (Records{kW, kA}));
  EXPECT_TRUE(StillLines().empty());

  // Switched on, the poster goes 8 s later; switched off again, it counts at once.
  m_.SetIgnoreStillFaces(true);
  Play({kUser, kPoster}, 20'100, 29'600);
  EXPECT_EQ(m_.Drain(), (Records{kW}));
  m_.SetIgnoreStillFaces(false);
  Play({kUser, kPoster}, 29'700, 31'200);
  EXPECT_EQ(m_.Drain(), (Records{kA}));
}

TEST_F(FSMStillFaces, StopStartsTheWatchForStillFacesAfresh) {
  m_.fsm.Start();
  Play({kUser, kPoster}, 0, 5'000);
  m_.fsm.Stop();
  m_.fsm.Start();
  Play({kUser, kPoster}, 5'100, 14'500);
  // Still from 5.1 s on: ignored at 13.1 s, the alert over at 14.6 s, not before.
  EXPECT_EQ(m_.Drain(), (Records{kW, kA, kI, kW, kA}));
  Play({kUser, kPoster}, 14'600, 14'600);
  EXPECT_EQ(m_.Drain(), (Records{kW}));
}

TEST_F(FSMStillFaces, AnAcknowledgedPhotographStaysIgnoredThroughLife) {
  m_.fsm.Start();
  Play({kUser, kPoster}, 0, 1'500);
  ASSERT_TRUE(m_.fsm.Acknowledge());
  // Acknowledged: the user said it does not count, whatever moves on it (a screen, a flicker).
  Play({kUser, kPoster}, 1'600, 4'000, withLifeAt(kPoster));
  EXPECT_EQ(m_.Drain(), (Records{kW, kA, kW}));
}

TEST(FSMEvents, FlagsAndTheResumeRule) {
  play({
      {"an alert cut by a lock comes back as watching", 1500,
       {kStart, F(2, 0), F(2, 1500), Ev(EventSessionLock), Ev(EventSessionUnlock)},
       {kW, kA, kP, kW}},
      {"Start ignores a lock received while inactive", 1500, {Ev(EventSessionLock), kStart}, {kW}},
      {"the later unlock changes nothing", 1500,
       {Ev(EventSessionLock), kStart, Ev(EventSessionUnlock)}, {kW}},
      {"a low battery reported while inactive keeps a later pause", 1500,
       {Ev(EventBatteryLow), kStart, Ev(EventSessionLock), Ev(EventSessionUnlock)}, {kW, kP}},
      {"until the battery is fine", 1500,
       {Ev(EventBatteryLow), kStart, Ev(EventSessionLock), Ev(EventSessionUnlock),
        Ev(EventBatteryOk)},
       {kW, kP, kW}},
      {"Stop and Start keep the flags", 1500,
       {kStart, Ev(EventSessionLock), kStop, kStart, Ev(EventBatteryLow), Ev(EventBatteryOk)},
       {kW, kP, kI, kW, kP}},
      {"an unlock cannot resume a stopped machine", 1500,
       {kStart, Ev(EventSessionLock), kStop, Ev(EventSessionUnlock), Ev(EventBatteryOk)},
       {kW, kP, kI}},
      // Sleep and lock are two flags: a laptop that wakes with its lock screen up must not
      // watch behind it, and an unlock does not end a sleep.
      {"a wake with the lock screen up does not watch", 1500,
       {kStart, Ev(EventSessionLock), Ev(EventSuspend), Ev(EventResume)}, {kW, kP}},
      {"the unlock after it does", 1500,
       {kStart, Ev(EventSessionLock), Ev(EventSuspend), Ev(EventResume), Ev(EventSessionUnlock)},
       {kW, kP, kW}},
      {"an unlock does not end a sleep", 1500,
       {kStart, Ev(EventSuspend), Ev(EventSessionUnlock)}, {kW, kP}},
  });
}

// Sleep and a dark screen, in the orders Windows reports them: a classic laptop darkens its
// screen, then suspends, and on a wake with the user there reports the resume and lights the
// screen (either first); a Modern Standby laptop darkens its screen, may report its suspend
// late or never, and may report its wake only by lighting the screen. An unattended wake
// reports nothing the machine hears (the overlay hands PBT_APMRESUMEAUTOMATIC on to nobody).
TEST(FSMEvents, SleepAndADarkScreenInEveryOrder) {
  const Step off = Ev(EventDisplayOff), on = Ev(EventDisplayOn);
  const Step suspend = Ev(EventSuspend), resume = Ev(EventResume);
  play({
      {"a dark screen pauses", 1500, {kStart, off}, {kW, kP}},
      {"the screen lit again resumes", 1500, {kStart, off, on}, {kW, kP, kW}},
      {"suspend, then the screen lit: awake (Modern Standby reports no resume)", 1500,
       {kStart, suspend, on}, {kW, kP, kW}},
      {"dark screen, then a resume: still dark", 1500, {kStart, off, resume}, {kW, kP}},
      {"... until the screen lights", 1500, {kStart, off, resume, on}, {kW, kP, kW}},
      {"classic sleep: dark, suspend, resume, lit", 1500, {kStart, off, suspend, resume, on}, {kW, kP, kW}},
      {"classic sleep, the screen lit before the resume", 1500,
       {kStart, off, suspend, on, resume}, {kW, kP, kW}},
      {"Modern Standby: dark, a late suspend, lit", 1500, {kStart, off, suspend, on}, {kW, kP, kW}},
      {"suspend after the screen went dark, then a resume alone: still dark", 1500,
       {kStart, suspend, off, resume}, {kW, kP}},
      {"a second dark-screen notice changes nothing", 1500, {kStart, off, off, on}, {kW, kP, kW}},
      {"a lit screen reported twice (on, then dimmed) changes nothing more", 1500,
       {kStart, off, on, on}, {kW, kP, kW}},
      {"a lit screen while watching changes nothing", 1500, {kStart, on, resume}, {kW}},
      {"a lit screen does not unlock", 1500, {kStart, Ev(EventSessionLock), off, on}, {kW, kP}},
      {"an unlock does not light the screen", 1500, {kStart, off, Ev(EventSessionLock), Ev(EventSessionUnlock)}, {kW, kP}},
      {"a screen dark and lit while the filter is off leaves nothing behind", 1500,
       {off, on, kStart}, {kW}},
      {"a lit screen cannot resume a stopped machine", 1500, {kStart, off, kStop, on}, {kW, kP, kI}},
      {"an alert cut by a dark screen comes back as watching", 1500,
       {kStart, F(2, 0), F(2, 1500), off, on, F(2, 1600)}, {kW, kA, kP, kW}},
  });
}

// A session that leaves its screen (the console's user switched away, a remote desktop
// closed) pauses like a lock, as a reason of its own: it connects again while still locked,
// and the lock screen is what shows.
TEST(FSMEvents, ADisconnectedSessionPausesLikeALockWithAReasonOfItsOwn) {
  const Step disconnect = Ev(EventSessionDisconnect), connect = Ev(EventSessionConnect);
  const Step lock = Ev(EventSessionLock), unlock = Ev(EventSessionUnlock);
  play({
      {"a disconnect pauses", 1500, {kStart, disconnect}, {kW, kP}},
      {"a connect resumes", 1500, {kStart, disconnect, connect}, {kW, kP, kW}},
      {"a connect while still locked does not watch", 1500, {kStart, lock, disconnect, connect}, {kW, kP}},
      {"the unlock after it does", 1500, {kStart, lock, disconnect, connect, unlock}, {kW, kP, kW}},
      {"an unlock while disconnected does not watch", 1500, {kStart, disconnect, unlock}, {kW, kP}},
      {"locked while away, unlocked before the connect", 1500,
       {kStart, disconnect, lock, unlock, connect}, {kW, kP, kW}},
      {"a connect does not end a sleep", 1500, {kStart, Ev(EventSuspend), disconnect, connect}, {kW, kP}},
      {"a connect heard while the filter is off", 1500, {disconnect, kStart, connect}, {kW}},
  });
}

// ---------------------------------------------------------------------------------------------
// The table of transitions: one input in each state.

enum class From {
  Fresh, Stopped, Watching, Alert, LockPause, SuspendPause, BatteryPause, TimedPause, DarkPause, DisconnectPause
};

struct Input {
  enum Kind { Start, Stop, Pause, Ack, Event } kind;
  int code = 0;
};

struct Transition {
  From from;
  Input input;
  State to;
  Records records;              // produced by the input
  std::optional<bool> result;  // of PauseFor and Acknowledge
};

std::string describe(const Transition& t) {
  static const char* const froms[] = {"fresh", "stopped", "watching", "alert",
                                      "lock pause", "suspend pause", "battery pause",
                                      "timed pause", "dark screen pause", "disconnect pause"};
  static const char* const inputs[] = {"Start", "Stop", "PauseFor", "Acknowledge", "event "};
  std::string out = std::string(froms[static_cast<int>(t.from)]) + " + " + inputs[t.input.kind];
  if (t.input.kind == Input::Event) out += std::to_string(t.input.code);
  return out;
}

void reach(Machine& m, From from) {
  switch (from) {
    case From::Fresh: break;
    case From::Stopped: m.fsm.Start(); m.fsm.Stop(); break;
    case From::Watching: m.fsm.Start(); break;
    case From::Alert: m.fsm.Start(); m.Frame(2, 0); m.Frame(2, 1500); break;
    case From::LockPause: m.fsm.Start(); m.fsm.OnSystemEvent(EventSessionLock); break;
    case From::SuspendPause: m.fsm.Start(); m.fsm.OnSystemEvent(EventSuspend); break;
    case From::BatteryPause: m.fsm.Start(); m.fsm.OnSystemEvent(EventBatteryLow); break;
    case From::TimedPause: m.fsm.Start(); m.PauseFor(600'000); break;
    case From::DarkPause: m.fsm.Start(); m.fsm.OnSystemEvent(EventDisplayOff); break;
    case From::DisconnectPause: m.fsm.Start(); m.fsm.OnSystemEvent(EventSessionDisconnect); break;
  }
}

TEST(FSMTransitions, EveryInputInEveryState) {
  const Input start{Input::Start}, stop{Input::Stop}, pause{Input::Pause}, ack{Input::Ack};
  const Input batteryLow{Input::Event, EventBatteryLow}, batteryOk{Input::Event, EventBatteryOk};
  const Input suspend{Input::Event, EventSuspend}, resume{Input::Event, EventResume};
  const Input lock{Input::Event, EventSessionLock}, unlock{Input::Event, EventSessionUnlock};
  const Input displayOff{Input::Event, EventDisplayOff}, displayOn{Input::Event, EventDisplayOn};
  const Input disconnect{Input::Event, EventSessionDisconnect}, connect{Input::Event, EventSessionConnect};
  const Input unknown{Input::Event, 10}, negative{Input::Event, -1};
  const std::vector<Transition> table = {
      {From::Fresh, start, kW, {kW}},
      {From::Stopped, start, kW, {kW}},
      {From::Watching, start, kW, {}},
      {From::Alert, start, kA, {}},
      {From::LockPause, start, kP, {}},
      {From::TimedPause, start, kP, {}},

      {From::Fresh, stop, kI, {}},
      {From::Watching, stop, kI, {kI}},
      {From::Alert, stop, kI, {kI}},
      {From::LockPause, stop, kI, {kI}},
      {From::TimedPause, stop, kI, {kI}},

      {From::Watching, batteryLow, kP, {kP}},
      {From::Watching, suspend, kP, {kP}},
      {From::Watching, lock, kP, {kP}},
      {From::Alert, batteryLow, kP, {kP}},
      {From::Alert, suspend, kP, {kP}},
      {From::Alert, lock, kP, {kP}},
      {From::Watching, batteryOk, kW, {}},
      {From::Watching, resume, kW, {}},
      {From::Watching, unlock, kW, {}},
      {From::Alert, batteryOk, kA, {}},
      {From::Alert, unlock, kA, {}},
      {From::Watching, unknown, kW, {}},
      {From::Alert, negative, kA, {}},
      {From::LockPause, unlock, kW, {kW}},
      {From::LockPause, resume, kP, {}},
      {From::SuspendPause, unlock, kP, {}},
      {From::SuspendPause, resume, kW, {kW}},
      {From::BatteryPause, batteryOk, kW, {kW}},
      {From::LockPause, batteryOk, kP, {}},
      {From::BatteryPause, unlock, kP, {}},
      {From::LockPause, batteryLow, kP, {}},
      {From::TimedPause, batteryOk, kP, {}},
      {From::TimedPause, resume, kP, {}},
      {From::TimedPause, unlock, kP, {}},
      {From::Fresh, unlock, kI, {}},
      {From::Fresh, lock, kI, {}},
      {From::Stopped, unlock, kI, {}},
      {From::Stopped, batteryOk, kI, {}},

      {From::Watching, displayOff, kP, {kP}},
      {From::Alert, displayOff, kP, {kP}},
      {From::Watching, disconnect, kP, {kP}},
      {From::Alert, disconnect, kP, {kP}},
      {From::Watching, displayOn, kW, {}},
      {From::Alert, displayOn, kA, {}},
      {From::Watching, connect, kW, {}},
      {From::DarkPause, displayOn, kW, {kW}},
      {From::DarkPause, resume, kP, {}},
      {From::DarkPause, unlock, kP, {}},
      {From::DarkPause, connect, kP, {}},
      {From::SuspendPause, displayOn, kW, {kW}},
      {From::LockPause, displayOn, kP, {}},
      {From::BatteryPause, displayOn, kP, {}},
      {From::DisconnectPause, connect, kW, {kW}},
      {From::DisconnectPause, unlock, kP, {}},
      {From::DisconnectPause, displayOn, kP, {}},
      {From::LockPause, connect, kP, {}},
      {From::TimedPause, displayOn, kP, {}},
      {From::TimedPause, connect, kP, {}},
      {From::Stopped, displayOn, kI, {}},
      {From::Fresh, displayOff, kI, {}},
      {From::Stopped, connect, kI, {}},

      {From::Watching, pause, kP, {kP}, true},
      {From::Alert, pause, kP, {kP}, true},
      {From::LockPause, pause, kP, {}, true},
      {From::TimedPause, pause, kP, {}, true},
      {From::Fresh, pause, kI, {}, false},
      {From::Stopped, pause, kI, {}, false},

      {From::Alert, ack, kW, {kW}, true},
      {From::Watching, ack, kW, {}, false},
      {From::LockPause, ack, kP, {}, false},
      {From::Fresh, ack, kI, {}, false},
  };
  for (const Transition& t : table) {
    SCOPED_TRACE(describe(t));
    Machine m;
    reach(m, t.from);
    m.Drain();
    std::optional<bool> result;
    switch (t.input.kind) {
      case Input::Start: m.fsm.Start(); break;
      case Input::Stop: m.fsm.Stop(); break;
      case Input::Pause: result = m.fsm.PauseFor(600'000); break;
      case Input::Ack: result = m.fsm.Acknowledge(); break;
      case Input::Event: m.fsm.OnSystemEvent(t.input.code); break;
    }
    EXPECT_EQ(m.fsm.State(), t.to);
    const Records got = m.Drain();
    EXPECT_EQ(got, t.records) << "got: " << names(got);
    EXPECT_EQ(result, t.result);
  }
}

// ---------------------------------------------------------------------------------------------
// The state queue.

TEST(FSMQueue, NinthChangeWithoutReaderIsLostButStands) {
  Machine m;
  std::vector<StateData> want;
  auto change = [&](auto apply, State to) {
    apply();
    want.push_back({to, m.clock.WallMs()});
    m.clock.Advance(25);
  };
  change([&] { m.fsm.Start(); }, kW);
  for (int i = 0; i < 4; ++i) {
    change([&] { m.fsm.OnSystemEvent(EventSessionLock); }, kP);
    change([&] { m.fsm.OnSystemEvent(EventSessionUnlock); }, kW);
  }
  ASSERT_EQ(want.size(), 9u);
  EXPECT_EQ(m.fsm.State(), kW);
  // The reader hears of the loss once, with the latest record.
  EXPECT_EQ(m.fsm.TakeLost(), std::optional<StateData>(want.back()));
  EXPECT_EQ(m.fsm.TakeLost(), std::nullopt);

  std::vector<StateData> got;
  got.push_back(m.Next());
  change([&] { m.fsm.OnSystemEvent(EventSessionLock); }, kP);  // room again: queued
  while (auto r = m.states->TryReceive()) got.push_back(*r);

  std::vector<StateData> expected(want.begin(), want.begin() + 8);
  expected.push_back(want.back());
  EXPECT_EQ(got, expected);
}

// ---------------------------------------------------------------------------------------------
// Timed pauses. The fake clock moves only when told; a timer's change is awaited on the queue.

TEST(FSMPause, TimerEndsThePauseAtItsTime) {
  for (From from : {From::Watching, From::Alert}) {
    SCOPED_TRACE(from == From::Alert ? "from alert" : "from watching");
    Machine m;
    reach(m, from);
    m.Drain();
    m.PauseFor(600'000);
    m.clock.Advance(599'999);
    ASSERT_EQ(m.fsm.State(), kP);
    ASSERT_THAT(m.Drain(), ElementsAre(kP));
    m.clock.Advance(1);
    const StateData end = m.Next();
    EXPECT_EQ(end.State, kW);  // an alert is not restored
    EXPECT_EQ(end.At, m.clock.WallMs());
  }
}

TEST(FSMPause, EventsDuringATimedPauseOnlySetTheirFlags) {
  Machine m;
  m.fsm.Start();
  m.PauseFor(1000);
  const int codes[] = {EventSessionLock,       EventSessionUnlock,  EventSuspend,    EventResume,
                       EventBatteryLow,        EventBatteryOk,      EventDisplayOff, EventDisplayOn,
                       EventSessionDisconnect, EventSessionConnect, 42};
  for (int code : codes) {
    m.fsm.OnSystemEvent(code);
  }
  m.Frame(2, 0);
  m.Frame(2, 5000);
  ASSERT_EQ(m.fsm.State(), kP);
  ASSERT_THAT(m.Drain(), ElementsAre(kW, kP));
  m.clock.Advance(1000);
  EXPECT_EQ(m.Next().State, kW);
}

TEST(FSMPause, EndingWhileScreenOffOrBatteryLowLeavesAnEventPause) {
  struct Case {
    int off, on;
    bool offBeforePause;  // the timed pause was asked for during an event pause
  };
  for (const Case c : {Case{EventSessionLock, EventSessionUnlock, false},
                       Case{EventSuspend, EventResume, false},
                       Case{EventBatteryLow, EventBatteryOk, false},
                       Case{EventSessionLock, EventSessionUnlock, true},
                       Case{EventBatteryLow, EventBatteryOk, true}}) {
    SCOPED_TRACE("events " + std::to_string(c.off) + "/" + std::to_string(c.on) +
                 (c.offBeforePause ? ", before the pause" : ", during the pause"));
    LogCapture log;
    Machine m;
    m.fsm.Start();
    if (c.offBeforePause) m.fsm.OnSystemEvent(c.off);
    m.PauseFor(1000);
    if (!c.offBeforePause) m.fsm.OnSystemEvent(c.off);
    m.clock.Advance(1000);
    EXPECT_THAT(log.Next(), HasSubstr("fsm: pause over, still paused: "));
    ASSERT_EQ(m.fsm.State(), kP);
    ASSERT_THAT(m.Drain(), ElementsAre(kW, kP));
    m.fsm.OnSystemEvent(c.on);  // the resume rule ends it now
    ASSERT_THAT(m.Drain(), ElementsAre(kW));
  }
}

TEST(FSMPause, PauseDuringAnEventPauseBelongsToItsTimer) {
  Machine m;
  m.fsm.Start();
  m.fsm.OnSystemEvent(EventSessionLock);
  m.PauseFor(1000);
  m.fsm.OnSystemEvent(EventSessionUnlock);
  ASSERT_EQ(m.fsm.State(), kP);
  ASSERT_THAT(m.Drain(), ElementsAre(kW, kP));
  m.clock.Advance(1000);
  EXPECT_EQ(m.Next().State, kW);
}

// The machine's waits count waking time only, as Windows' do: a sleep moves the wall clock
// and not the steady one. The pause still ends at its wall-clock time.
TEST(FSMPause, ATimedPauseLastsItsLengthOnTheWallClockAcrossASleep) {
  constexpr std::int64_t kMinute = 60'000;
  {
    SCOPED_TRACE("a sleep longer than the pause: it is over at the wake");
    LogCapture log;
    Machine m;
    m.fsm.Start();
    m.PauseFor(10 * kMinute);
    m.fsm.OnSystemEvent(EventSuspend);
    m.clock.SetWall(m.clock.WallMs() + 60 * kMinute);
    m.fsm.OnSystemEvent(EventResume);
    EXPECT_EQ(log.Next(), "fsm: pause over");
    EXPECT_EQ(m.fsm.State(), kW);
    EXPECT_THAT(m.Drain(), ElementsAre(kW, kP, kW));
  }
  {
    SCOPED_TRACE("a shorter sleep: what is left of the pause, in waking time");
    Machine m;
    m.fsm.Start();
    m.PauseFor(10 * kMinute);
    m.clock.Advance(2 * kMinute);
    m.fsm.OnSystemEvent(EventSuspend);
    m.clock.SetWall(m.clock.WallMs() + 5 * kMinute);
    m.fsm.OnSystemEvent(EventResume);
    m.clock.WaitForWaiters(1);  // the timer, armed again for the 3 minutes left
    m.clock.Advance(3 * kMinute - 1);
    EXPECT_EQ(m.fsm.State(), kP);
    m.clock.Advance(1);
    EXPECT_EQ(m.Next().State, kW);
  }
  {
    SCOPED_TRACE("Modern Standby: the screen dark, then lit after the pause's time");
    LogCapture log;
    Machine m;
    m.fsm.Start();
    m.PauseFor(10 * kMinute);
    m.fsm.OnSystemEvent(EventDisplayOff);
    m.clock.SetWall(m.clock.WallMs() + 60 * kMinute);
    m.fsm.OnSystemEvent(EventDisplayOn);
    EXPECT_EQ(log.Next(), "fsm: pause over");
    EXPECT_EQ(m.fsm.State(), kW);
    EXPECT_THAT(m.Drain(), ElementsAre(kW, kP, kW));
  }
  {
    SCOPED_TRACE("locked at the wake: the pause is over, the lock still holds");
    Machine m;
    m.fsm.Start();
    m.PauseFor(10 * kMinute);
    m.fsm.OnSystemEvent(EventSessionLock);
    m.fsm.OnSystemEvent(EventSuspend);
    m.clock.SetWall(m.clock.WallMs() + 60 * kMinute);
    m.fsm.OnSystemEvent(EventResume);
    EXPECT_EQ(m.fsm.State(), kP);
    m.fsm.OnSystemEvent(EventSessionUnlock);
    EXPECT_THAT(m.Drain(), ElementsAre(kW, kP, kW));
  }
}

// A camera that cannot be had pauses the machine for that reason alone; under any other reason
// the camera is not wanted, and it is wanted again (to be tried) when only it holds the pause.
TEST(FSMCamera, WaitingForTheCameraIsAPauseOfItsOwn) {
  using Rec = std::pair<State, bool>;
  const Rec watching{kW, false}, alert{kA, false}, waiting{kP, true}, paused{kP, false}, inactive{kI, false};
  {
    SCOPED_TRACE("lost while watching, back again");
    Machine m;
    m.fsm.Start();
    m.fsm.SetCameraWaiting(true);
    EXPECT_TRUE(m.fsm.WantsCamera());
    m.fsm.SetCameraWaiting(false);
    EXPECT_THAT(m.DrainWaits(), ElementsAre(watching, waiting, watching));
  }
  {
    SCOPED_TRACE("lost during an alert");
    Machine m;
    m.fsm.Start();
    m.Frame(2, 0);
    m.Frame(2, 1500);
    m.fsm.SetCameraWaiting(true);
    EXPECT_THAT(m.DrainWaits(), ElementsAre(watching, alert, waiting));
  }
  {
    SCOPED_TRACE("a lock takes over the pause, the unlock gives it back to the camera");
    Machine m;
    m.fsm.Start();
    m.fsm.SetCameraWaiting(true);
    m.fsm.OnSystemEvent(EventSessionLock);
    EXPECT_FALSE(m.fsm.WantsCamera());
    m.fsm.OnSystemEvent(EventSessionUnlock);
    EXPECT_TRUE(m.fsm.WantsCamera());
    EXPECT_THAT(m.DrainWaits(), ElementsAre(watching, waiting, paused, waiting));
  }
  {
    SCOPED_TRACE("a timed pause over the wait, then the camera again");
    Machine m;
    m.fsm.Start();
    m.fsm.SetCameraWaiting(true);
    m.PauseFor(1000);
    EXPECT_FALSE(m.fsm.WantsCamera());
    EXPECT_THAT(m.DrainWaits(), ElementsAre(watching, waiting, paused));
    m.clock.Advance(1000);
    EXPECT_EQ(m.Next(), (StateData{kP, m.clock.WallMs(), true}));
    EXPECT_TRUE(m.fsm.WantsCamera());
  }
  {
    SCOPED_TRACE("off: nothing to wait for, and Stop forgets the wait");
    Machine m;
    m.fsm.SetCameraWaiting(true);
    EXPECT_FALSE(m.fsm.WantsCamera());
    m.fsm.Start();
    m.fsm.SetCameraWaiting(true);
    m.fsm.Stop();
    EXPECT_FALSE(m.fsm.WantsCamera());
    m.fsm.Start();
    EXPECT_TRUE(m.fsm.WantsCamera());
    EXPECT_THAT(m.DrainWaits(), ElementsAre(watching, waiting, inactive, watching));
  }
}

TEST(FSMPause, NewerPauseReplacesTheRunningOne) {
  Machine m;
  m.fsm.Start();
  m.PauseFor(1000);
  m.clock.Advance(500);
  m.PauseFor(1000);
  m.clock.Advance(500);  // the first pause's time: it no longer counts
  ASSERT_EQ(m.fsm.State(), kP);
  ASSERT_THAT(m.Drain(), ElementsAre(kW, kP));
  m.clock.Advance(500);
  EXPECT_EQ(m.Next().State, kW);
}

TEST(FSMPause, TimerDueWhenANewerPauseStartsDoesNotEndIt) {
  Machine m;
  m.timerClock.HoldDueTimers(true);
  m.fsm.Start();
  m.PauseFor(1000);
  m.clock.Advance(1000);  // due; its callback runs only once the newer pause has cancelled it
  ASSERT_TRUE(m.fsm.PauseFor(1000));
  ASSERT_EQ(m.fsm.State(), kP);
  ASSERT_THAT(m.Drain(), ElementsAre(kW, kP));
  m.timerClock.HoldDueTimers(false);
  m.clock.WaitForWaiters(1);
  m.clock.Advance(1000);
  EXPECT_EQ(m.Next().State, kW);
}

// A due timer whose callback waits for the machine's lock must not be joined with that lock
// held: Stop, a newer pause and the destructor each end one without hanging.
TEST(FSMPause, DueTimerEndsWithoutDeadlock) {
  for (bool byStop : {true, false}) {
    SCOPED_TRACE(byStop ? "Stop" : "destructor");
    Machine m;
    m.timerClock.HoldDueTimers(true);
    m.fsm.Start();
    m.PauseFor(1000);
    m.clock.Advance(1000);
    if (byStop) {
      m.fsm.Stop();
      EXPECT_EQ(m.fsm.State(), kI);
      EXPECT_THAT(m.Drain(), ElementsAre(kW, kP, kI));
    }
  }
}

TEST(FSMPause, StopCancelsThePause) {
  Machine m;
  m.fsm.Start();
  m.PauseFor(1000);
  m.fsm.Stop();
  EXPECT_EQ(m.clock.Waiters(), 0);  // the timer is gone, not merely ignored
  m.fsm.Start();
  m.clock.Advance(500);
  m.PauseFor(1000);
  m.clock.Advance(500);  // the stopped pause's time
  ASSERT_EQ(m.fsm.State(), kP);
  ASSERT_THAT(m.Drain(), ElementsAre(kW, kP, kI, kW, kP));
  m.clock.Advance(500);
  EXPECT_EQ(m.Next().State, kW);
}

TEST(FSMPause, PauseWhileInactiveChangesNothing) {
  for (From from : {From::Fresh, From::Stopped}) {
    Machine m;
    reach(m, from);
    m.Drain();
    EXPECT_FALSE(m.fsm.PauseFor(1000));
    EXPECT_EQ(m.clock.Waiters(), 0);
    m.fsm.Start();
    ASSERT_THAT(m.Drain(), ElementsAre(kW));
  }
}

// A Stop that lands while PauseFor makes its timer (outside the machine's lock) ends the
// pause before it was ever reported: the call must not claim a pause, or the caller's
// "suspended" toast would stand over a filter that is off.
TEST(FSMPause, PauseOvertakenWhileArmingReportsNothingArmed) {
  Machine m;
  m.fsm.Start();
  m.Drain();
  m.clock.OnNextSteadyRead([&] { m.fsm.Stop(); });
  EXPECT_FALSE(m.fsm.PauseFor(1000));
  EXPECT_EQ(m.fsm.State(), kI);
  EXPECT_THAT(m.Drain(), ElementsAre(kP, kI));
  EXPECT_EQ(m.clock.Waiters(), 0);  // the overtaken timer was ended, none counts

  // A newer pause overtaking an older one reports for both; the older reports nothing.
  m.fsm.Start();
  m.Drain();
  std::optional<bool> newer;
  m.clock.OnNextSteadyRead([&] { newer = m.fsm.PauseFor(2000); });
  EXPECT_FALSE(m.fsm.PauseFor(1000));
  EXPECT_EQ(newer, true);
  EXPECT_EQ(m.fsm.State(), kP);
  EXPECT_THAT(m.Drain(), ElementsAre(kP));
  m.clock.WaitForWaiters(1);
  m.clock.Advance(1000);  // the older pause's time passes: nothing happens
  m.clock.Advance(1000);
  EXPECT_EQ(m.Next().State, kW);
}

TEST(FSMPause, TimedPauseBreaksTheThreatRun) {
  Machine m;
  m.fsm.Start();
  m.Frame(2, 0);
  m.PauseFor(1000);
  m.Drain();
  m.clock.Advance(1000);
  ASSERT_EQ(m.Next().State, kW);
  m.Frame(2, 1500);
  EXPECT_EQ(m.fsm.State(), kW);
  m.Frame(2, 3000);
  EXPECT_EQ(m.fsm.State(), kA);
}

// ---------------------------------------------------------------------------------------------
// Every caller at once, as in the program: the analyzer's frames, system events on tasks of
// their own, pauses and acknowledgements from the tray, Start and Stop from the service, pause
// timers firing, settings published, and the service's loop reading the queue. The callers
// meet at a barrier every round so that they really run side by side.

TEST(FSMConcurrency, ManyCallersAtOnce) {
  SetLogSink([](std::string_view) {});  // every timed pause that ends logs a line
  testing::FakeClock clock;
  auto config = std::make_shared<SharedConfig>(withDelay(3));
  auto states = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  std::vector<StateData> seen;
  std::jthread reader([&] {
    while (auto r = states->Receive()) seen.push_back(*r);
  });
  std::atomic<int> paused{0}, acknowledged{0};
  {
    FSM fsm(config, states, clock);
    constexpr int kRounds = 1000;
    constexpr int kCallers = 6;
    Rendezvous round(kCallers);
    auto caller = [&](unsigned seed, auto body) {
      return std::jthread([&round, seed, body] {
        std::minstd_rand rng(seed);
        for (int i = 0; i < kRounds; ++i) {
          round.ArriveAndWait();
          body(rng, i);
        }
      });
    };
    // Frames with boxes, half of them with pixels for the still-face rule (a small picture:
    // the rule's work is not what is tested here). Made before the callers, which it outlives.
    const ::parivex::Frame pixels{std::vector<std::uint8_t>(64 * 48, 100), 64, 48};
    {
      std::vector<std::jthread> callers;
      callers.push_back(caller(1, [&](std::minstd_rand& rng, int i) {
        for (int k = 0; k < 4; ++k) {
          DetectionInput input;
          input.FaceCount = rng() % 3 == 0 ? 1 : 2;
          input.Faces = {{30, 24, 30}, {10, 10, 12}};
          input.Faces.resize(static_cast<std::size_t>(input.FaceCount));
          input.Timestamp = (i * 4 + k) * 100;
          if (k % 2 == 0) {
            fsm.OnDetectionInput(input, pixels);
          } else {
            fsm.OnDetectionInput(input);
          }
        }
      }));
      callers.push_back(caller(2, [&](std::minstd_rand& rng, int) {
        if (rng() % 4 == 0) fsm.OnSystemEvent(static_cast<int>(rng() % 11));
      }));
      callers.push_back(caller(3, [&](std::minstd_rand& rng, int) {
        if (rng() % 8 == 0 && fsm.PauseFor(static_cast<std::int64_t>(rng() % 6))) ++paused;
        if (fsm.Acknowledge()) ++acknowledged;
        (void)fsm.State();
        (void)fsm.FacesThatCount({2, 9.f, 0, {{30, 24, 30}, {10, 10, 12}}});
      }));
      callers.push_back(caller(4, [&](std::minstd_rand& rng, int) {
        if (rng() % 16 == 0) fsm.Stop();
        fsm.Start();
      }));
      callers.push_back(caller(5, [&](std::minstd_rand&, int) { clock.Advance(1); }));
      callers.push_back(caller(6, [&](std::minstd_rand& rng, int) {
        if (rng() % 32 == 0) {
          Config c = withDelay(static_cast<int>(rng() % 7) - 1);
          c.IgnoreStillFaces = rng() % 2 == 0;
          config->Publish(c);
        }
      }));
    }
    fsm.Stop();
    EXPECT_EQ(fsm.State(), kI);
    fsm.Start();  // still works after all that
    EXPECT_EQ(fsm.State(), kW);
  }
  states->Close();
  reader.join();
  SetLogSink({});

  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 1; i < seen.size(); ++i) {
    ASSERT_LE(seen[i - 1].At, seen[i].At) << "records out of order at " << i;
  }
}

}  // namespace
}  // namespace parivex
