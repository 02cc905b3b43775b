#include "core/watch/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/files.h"
#include "core/base/log.h"
#include "core/watch/test_alert_end.h"
#include "service_fixture.h"
#include "support/latch.h"
#include "support/log_capture.h"

namespace parivex {
namespace {

using testing::Calls;
using testing::Concat;
using testing::FrameWithFaces;
using testing::kAlertActions;
using testing::kCaptureCalls;
using testing::kQuietActions;
using testing::kStartCalls;
using testing::kWatchingActions;
using testing::LogCapture;

using ServiceTest = testing::ServiceFixture;


TEST_F(ServiceTest, StartBeginsOneRunAndStopEndsItOnce) {
  Make();
  service_->Start();
  EXPECT_EQ(log_.Take(), kStartCalls);
  EXPECT_TRUE(service_->IsRunning());
  EXPECT_EQ(fsm_.State(), State::Watching);
  // The camera opens on the keeper's thread: Start does not wait for it.
  ASSERT_TRUE(cameraLog_.WaitForSize(kCaptureCalls.size()));
  EXPECT_EQ(cameraLog_.Take(), kCaptureCalls);

  service_->Start();  // already running
  EXPECT_EQ(log_.Take(), Calls{});
  EXPECT_EQ(camera_.Starts(), 1u);

  service_->Stop();
  EXPECT_EQ(log_.Take(), (Calls{"overlay.Hide", "stats.StopWatch", "stats.Save"}));
  EXPECT_FALSE(service_->IsRunning());
  EXPECT_EQ(fsm_.State(), State::Inactive);
  EXPECT_TRUE(camera_.AllRunsStopped());
  EXPECT_TRUE(ReadFileBytes(stats_.Path()).Ok());

  // A second Stop neither hides nor saves.
  service_->Stop();
  EXPECT_EQ(log_.Take(), Calls{});

  // The tray may start a new run, whose capture has a stop signal of its own.
  service_->Start();
  EXPECT_EQ(log_.Take(), kStartCalls);
  ASSERT_TRUE(cameraLog_.WaitForSize(kCaptureCalls.size()));
  EXPECT_FALSE(camera_.AllRunsStopped());
}

TEST_F(ServiceTest, StopWithoutARunDoesNothing) {
  Make();
  service_->Stop();
  EXPECT_EQ(log_.Take(), Calls{});
  EXPECT_FALSE(ReadFileBytes(stats_.Path()).Ok());
}

TEST_F(ServiceTest, EachStateChangeIsLogged) {
  LogCapture logs;
  Make();
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  ASSERT_TRUE(log_.WaitForSize(kStartCalls.size() + kWatchingActions.size()));
  SendState(State::Alert);
  ASSERT_TRUE(log_.WaitForCall("notify.NotifyAlert"));
  std::vector<std::string> service;
  for (const std::string& m : logs.Lines()) {
    if (m.rfind("service:", 0) == 0) service.push_back(m);
  }
  EXPECT_EQ(service, (std::vector<std::string>{"service: state watching", "service: state alert"}));
}

TEST_F(ServiceTest, ActsOnEachStateRecordInOrderAndOncePerAlert) {
  Make();
  RunAndSettle();
  ASSERT_TRUE(service_->StateChanges()->TryReceive().has_value());  // the start's "watching"

  const std::vector<State> sent = {State::Alert, State::Alert,      State::Watching,
                                   State::Alert, State::AutoPaused, State::Alert,
                                   State::Inactive};
  for (State state : sent) SendState(state);
  const Calls want = Concat({kAlertActions, /* the second alert: nothing */ kWatchingActions,
                             kAlertActions, kQuietActions, kAlertActions, kQuietActions});
  ASSERT_TRUE(log_.WaitForSize(want.size()));
  EXPECT_EQ(log_.Calls(), want);
  EXPECT_EQ(stats_.Get().TotalAlerts, 3);

  // Every record is relayed to the tray, the repeated alert too.
  for (State state : sent) {
    std::optional<StateData> relayed = service_->StateChanges()->TryReceive();
    ASSERT_TRUE(relayed.has_value());
    EXPECT_EQ(relayed->State, state);
  }
}

// The state machine never waits for the state loop: while the loop is held up (here by the
// alert's toast), a burst of changes overflows the queue and the last one is lost. Once the
// loop has drained the queue it acts on the latest change (and relays it to the tray), so that
// the screen does not go on showing a state the machine has left.
TEST_F(ServiceTest, ALostLastChangeIsStillActedOn) {
  parivex::testing::Latch held(1), release(1);
  notify_.OnAlert([&] {
    held.CountDown();
    release.Wait();
  });
  Make();
  RunAndSettle();
  RaiseAlert();
  held.Wait();
  for (std::size_t i = 0; i < FSM::kQueueCapacity; ++i) {
    fsm_.OnSystemEvent(i % 2 == 0 ? EventSessionLock : EventSessionUnlock);
  }
  fsm_.OnSystemEvent(EventSessionLock);  // the queue is full: this record is lost
  ASSERT_EQ(fsm_.State(), State::AutoPaused);
  log_.Take();
  release.CountDown();
  ASSERT_TRUE(log_.WaitFor([](const Calls& calls) {
    return calls.size() >= 8 * 3 + 3;  // the 8 queued records and the lost one, 3 actions each
  }));
  const Calls calls = log_.Calls();
  EXPECT_EQ(Calls(calls.end() - 3, calls.end()), kQuietActions) << "the veil stayed up over a paused machine";
  notify_.OnAlert({});
}

TEST_F(ServiceTest, SoundOnlyWhenTheSettingsAskForItAtThatMoment) {
  Make();
  RunAndSettle();
  Config quiet = *config_->Current();
  quiet.SoundOnAlert = false;
  config_->Publish(quiet);
  SendState(State::Alert);
  Calls silent = kAlertActions;
  std::erase(silent, "notify.PlayAlertSound");
  ASSERT_TRUE(log_.WaitForSize(silent.size()));
  EXPECT_EQ(log_.Take(), silent);

  quiet.SoundOnAlert = true;
  config_->Publish(quiet);
  SendState(State::Watching);
  SendState(State::Alert);
  ASSERT_TRUE(log_.WaitForSize(kWatchingActions.size() + kAlertActions.size()));
  EXPECT_EQ(log_.Take(), Concat({kWatchingActions, kAlertActions}));
}

TEST_F(ServiceTest, WithoutAMirrorEveryMirrorStepIsSkipped) {
  const auto withoutMirror = [](Calls calls) {
    std::erase_if(calls, [](const std::string& call) { return call.rfind("mirror.", 0) == 0; });
    return calls;
  };
  Make(/*withMirror=*/false);
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  const Calls settled = Concat({kStartCalls, withoutMirror(kWatchingActions)});
  ASSERT_TRUE(log_.WaitForSize(settled.size()));
  ASSERT_EQ(log_.Take(), settled);

  RaiseAlert();
  service_->StoreDetection(DetectionInput{2, 9.f, 1, {{100, 50, 40}, {220, 60, 40}}},
                           FrameWithFaces(2));
  SendState(State::Watching);
  const Calls want = Concat({withoutMirror(kAlertActions), withoutMirror(kWatchingActions)});
  ASSERT_TRUE(log_.WaitForSize(want.size()));
  EXPECT_EQ(log_.Take(), want);
}

TEST_F(ServiceTest, ATrayThatLagsLosesRecordsNotActions) {
  Make();
  RunAndSettle();  // the start's "watching" stays unread in the broadcast queue
  for (int i = 0; i < 10; ++i) {
    SendState(i % 2 == 0 ? State::AutoPaused : State::Watching);
    ASSERT_TRUE(log_.WaitForSize(static_cast<std::size_t>(i + 1) * 3));
  }
  EXPECT_EQ(service_->StateChanges()->Size(), Service::kBroadcastCapacity);
  // The oldest are kept: the first record, then the first seven sent.
  EXPECT_EQ(service_->StateChanges()->TryReceive()->State, State::Watching);
  EXPECT_EQ(service_->StateChanges()->TryReceive()->State, State::AutoPaused);
}

TEST_F(ServiceTest, PauseShowsItsToastOnlyWhenSomethingIsPaused) {
  Make();
  service_->PauseFor(600'000);  // inactive: nothing to pause
  EXPECT_EQ(log_.Take(), Calls{});
  EXPECT_EQ(fsm_.State(), State::Inactive);

  service_->Start();
  log_.Take();
  service_->PauseFor(600'000);
  EXPECT_EQ(log_.Take(), Calls{"notify.NotifyPaused"});
  EXPECT_EQ(fsm_.State(), State::AutoPaused);

  // Already paused: the machine keeps its state, the new pause still gets its toast.
  service_->PauseFor(3'600'000);
  EXPECT_EQ(log_.Take(), Calls{"notify.NotifyPaused"});
  EXPECT_EQ(fsm_.State(), State::AutoPaused);
}

TEST_F(ServiceTest, PauseOvertakenByStopShowsNoToast) {
  Make();
  service_->Start();
  log_.Take();
  // The Stop comes while the pause makes its timer: after the pause took the state machine
  // and before it reported back.
  clock_.OnNextSteadyRead([&] { service_->Stop(); });
  service_->PauseFor(600'000);
  EXPECT_EQ(fsm_.State(), State::Inactive);
  const Calls calls = log_.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "notify.NotifyPaused"), 0);
}

TEST_F(ServiceTest, AcknowledgeReachesTheStateMachine) {
  Make();
  service_->Start();
  EXPECT_FALSE(service_->Acknowledge());
  RaiseAlert();
  EXPECT_TRUE(service_->Acknowledge());
  EXPECT_EQ(fsm_.State(), State::Watching);
}

TEST_F(ServiceTest, TestAlertEndsInWhatTheStateShows) {
  const Calls shown = {"overlay.SetAlertMode(true)", "overlay.Show"};
  struct Case {
    const char* name;
    std::function<void()> before;     // before the test alert
    std::function<void()> meanwhile;  // while it is shown
    Calls atEnd;
  };
  const std::vector<Case> cases = {
      {"stopped", [] {}, [] {},
       {"overlay.SetAlertMode(false)", "overlay.Hide"}},
      {"watching", [this] { service_->Start(); }, [] {},
       {"overlay.SetAlertMode(false)", "overlay.Show"}},
      // No veil over a locked machine: the display shows what "auto_paused" shows.
      {"paused by a locked session",
       [this] {
         service_->Start();
         fsm_.OnSystemEvent(EventSessionLock);
       },
       [] {}, {"overlay.SetAlertMode(false)", "overlay.Hide"}},
      {"stopped meanwhile", [this] { service_->Start(); },
       [this] {
         service_->Stop();
         log_.Take();
       },
       {"overlay.SetAlertMode(false)", "overlay.Hide"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fsm_.Stop();
    Make();
    c.before();
    log_.Take();
    service_->TestAlert(5'000);
    EXPECT_EQ(log_.Take(), shown);
    c.meanwhile();
    clock_.WaitForWaiters(1);  // the test's timer
    clock_.Advance(4'999);
    EXPECT_EQ(log_.Calls(), Calls{});
    clock_.Advance(1);
    ASSERT_TRUE(log_.WaitForSize(c.atEnd.size()));
    service_.reset();
    EXPECT_EQ(log_.Take(), c.atEnd);
    EXPECT_EQ(clock_.Waiters(), 0);
  }
}

// A real alert that began during the test stays up. (Doing nothing has no call to wait for,
// so the rule is checked on its own.)
TEST(DisplayAfterTestAlert, ShowsWhatTheStateShows) {
  EXPECT_EQ(DisplayAfterTestAlert(State::Alert), TestAlertEnd::KeepAlert);
  EXPECT_EQ(DisplayAfterTestAlert(State::Watching), TestAlertEnd::ShowVeil);
  EXPECT_EQ(DisplayAfterTestAlert(State::AutoPaused), TestAlertEnd::Hide);
  EXPECT_EQ(DisplayAfterTestAlert(State::Inactive), TestAlertEnd::Hide);
}

TEST_F(ServiceTest, ANewTestAlertReplacesTheOneThatRuns) {
  Make();
  service_->TestAlert(5'000);
  clock_.WaitForWaiters(1);
  clock_.Advance(3'000);
  service_->TestAlert(5'000);
  clock_.WaitForWaiters(1);
  EXPECT_EQ(clock_.Waiters(), 1);  // the first timer is gone
  clock_.Advance(2'000);           // when the first would have ended
  clock_.Advance(3'000);
  ASSERT_TRUE(log_.WaitForSize(6));
  service_.reset();
  EXPECT_EQ(log_.Take(), (Calls{"overlay.SetAlertMode(true)", "overlay.Show",
                                "overlay.SetAlertMode(true)", "overlay.Show",
                                "overlay.SetAlertMode(false)", "overlay.Hide"}));
}

TEST_F(ServiceTest, APendingTestAlertDiesWithTheService) {
  Make();
  service_->TestAlert(5'000);
  clock_.WaitForWaiters(1);
  service_.reset();
  EXPECT_EQ(clock_.Waiters(), 0);
  clock_.Advance(10'000);
  EXPECT_EQ(log_.Take(), (Calls{"overlay.SetAlertMode(true)", "overlay.Show"}));
}

TEST_F(ServiceTest, TheMirrorIsFedTheFaceFarthestFromTheMiddle) {
  struct Case {
    const char* name;
    std::vector<FaceBox> faces;
    int width;
    std::optional<FaceBox> want;
  };
  const std::vector<Case> cases = {
      {"equally far: the first", {{100, 80, 40}, {220, 90, 50}}, 320, FaceBox{100, 80, 40}},
      {"the farther one", {{150, 80, 40}, {10, 90, 50}}, 320, FaceBox{10, 90, 50}},
      {"three faces", {{160, 70, 60}, {40, 80, 30}, {280, 90, 35}}, 320, FaceBox{40, 80, 30}},
      {"odd width rounds the middle down", {{2, 5, 9}, {3, 6, 9}}, 5, FaceBox{3, 6, 9}},
      {"one face: nobody to show", {{10, 10, 30}}, 320, std::nullopt},
      {"no face", {}, 320, std::nullopt},
  };
  Make();
  service_->Start();
  RaiseAlert();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirror_.Drain();
    Frame frame = FrameWithFaces(static_cast<int>(c.faces.size()), c.width, 4);
    frame.Gray[1] = 77;
    service_->StoreDetection(
        DetectionInput{static_cast<int>(c.faces.size()), 8.f, 5, c.faces}, frame);
    const auto pending = mirror_.Pending();
    if (!c.want) {
      EXPECT_TRUE(pending.empty());
      continue;
    }
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ((FaceBox{pending[0].Cx, pending[0].Cy, pending[0].Size}), *c.want);
    EXPECT_EQ(pending[0].W, c.width);
    EXPECT_EQ(pending[0].H, 4);
    ASSERT_TRUE(pending[0].Gray);
    EXPECT_EQ(*pending[0].Gray, frame.Gray);
  }
}

TEST_F(ServiceTest, TheMirrorShowsTheOnlookerNotAFaceIgnoredWhereItStands) {
  const FaceBox user{160, 130, 120}, poster{20, 60, 40}, onlooker{250, 70, 44};
  const std::int64_t delay = config_->Current()->InattentionDelayMs;
  std::int64_t at = 1'000'000;
  const auto judged = [&](std::vector<FaceBox> faces) {
    const DetectionInput input{static_cast<int>(faces.size()), 9.f, at, std::move(faces)};
    fsm_.OnDetectionInput(input);
    at += delay;
    return input;
  };
  Make();
  service_->Start();
  // The poster raises an alert; the mirror would show it (the farthest from the middle).
  (void)judged({user, poster});
  const DetectionInput first = judged({user, poster});
  ASSERT_EQ(fsm_.State(), State::Alert);
  mirror_.Drain();
  service_->StoreDetection(first, FrameWithFaces(2));
  ASSERT_EQ(mirror_.Pending().size(), 1u);
  EXPECT_EQ(mirror_.Pending()[0].Cx, poster.CenterX);
  EXPECT_EQ(service_->LatestDetection().Ignored, 0);

  // Acknowledged: the poster no longer counts where it stands. An onlooker comes.
  ASSERT_TRUE(service_->Acknowledge());
  (void)judged({user, poster, onlooker});
  const DetectionInput second = judged({user, poster, onlooker});
  ASSERT_EQ(fsm_.State(), State::Alert);
  mirror_.Drain();
  service_->StoreDetection(second, FrameWithFaces(3));
  ASSERT_EQ(mirror_.Pending().size(), 1u);
  EXPECT_EQ((FaceBox{mirror_.Pending()[0].Cx, mirror_.Pending()[0].Cy, mirror_.Pending()[0].Size}), onlooker);
  DetectionInput kept = second;
  kept.Ignored = 1;
  EXPECT_EQ(service_->LatestDetection(), kept);

  // With the poster and the user alone, one face counts: nobody to show.
  mirror_.Drain();
  service_->StoreDetection({2, 9.f, at, {user, poster}}, FrameWithFaces(2));
  EXPECT_TRUE(mirror_.Pending().empty());
}

TEST_F(ServiceTest, TheMirrorIsFedOnlyDuringAnAlert) {
  Make();
  service_->Start();  // "watching"
  const DetectionInput two{2, 8.f, 5, {{100, 80, 40}, {220, 90, 50}}};
  service_->StoreDetection(two, FrameWithFaces(2));
  fsm_.OnSystemEvent(EventSessionLock);  // "auto_paused"
  service_->StoreDetection(two, FrameWithFaces(2));
  EXPECT_TRUE(mirror_.Pending().empty());
}

TEST_F(ServiceTest, KeepsTheLatestDetectionForThePreferencesWindow) {
  Make();
  EXPECT_EQ(service_->LatestDetection(), DetectionInput{});
  const DetectionInput first{1, 6.5f, 100, {{50, 60, 70}}};
  const DetectionInput second{0, 0.f, 200, {}};
  service_->StoreDetection(first, FrameWithFaces(1));
  EXPECT_EQ(service_->LatestDetection(), first);
  service_->StoreDetection(second, FrameWithFaces(0));
  EXPECT_EQ(service_->LatestDetection(), second);
}

TEST_F(ServiceTest, StoreDetectionWaitsNeitherForStartNorForAFullMirror) {
  // The camera takes its time to start, on the keeper's thread. (Promises, not std::latch:
  // mingw-w64's libstdc++ 12 can lose a latch's wake-up.)
  std::promise<void> cameraEntered;
  std::promise<void> cameraMayReturn;
  camera_.OnStart([&, mayReturn = cameraMayReturn.get_future().share()] {
    cameraEntered.set_value();
    mayReturn.wait();
  });
  Make();
  RaiseAlert();
  std::jthread tray([this] { service_->Start(); });
  cameraEntered.get_future().wait();

  // Meanwhile the analyzer's frames keep coming, far faster than the mirror draws.
  const DetectionInput two{2, 8.f, 5, {{100, 80, 40}, {300, 90, 50}}};
  for (int i = 0; i < 3 * static_cast<int>(testing::FakeMirror::kPending); ++i) {
    service_->StoreDetection(two, FrameWithFaces(2));
  }
  EXPECT_EQ(service_->LatestDetection(), two);
  EXPECT_EQ(mirror_.Pending().size(), testing::FakeMirror::kPending);
  EXPECT_EQ(mirror_.Dropped(), 2 * testing::FakeMirror::kPending);

  cameraMayReturn.set_value();
  tray.join();
  EXPECT_TRUE(service_->IsRunning());
}

TEST_F(ServiceTest, SettingsChangeTheOverlayAndArePublished) {
  struct Case {
    std::int64_t strength;
    const char* alpha;
  };
  const Case cases[] = {{1, "0.2"}, {2, "0.35"}, {3, "0.5"}, {4, "0.65"},
                        {5, "0.82"}, {0, "0.5"}, {6, "0.5"}, {-1, "0.5"}};
  Make();
  for (const Case& c : cases) {
    Config config;
    config.FilterStrength = c.strength;
    config.MatrixEnabled = c.strength % 2 == 0;
    config.MatrixCoefficient = 1.5;
    config.MatrixColorHex = "#1a2B3c";
    config.MatrixStripeAlpha = 0.25;
    service_->UpdateConfig(config);
    EXPECT_EQ(log_.Take(), (Calls{std::string("overlay.SetAlpha(") + c.alpha + ")",
                                  "overlay.UpdateMatrix"}));
    EXPECT_EQ(overlay_.Matrix(),
              (MatrixConfig{c.strength % 2 == 0, 1.5, {0x1a, 0x2b, 0x3c, 255}, 0.25}));
    EXPECT_EQ(*config_->Current(), config);
  }
  // The next run starts with the settings last given.
  service_->Start();
  EXPECT_EQ(log_.Take().front(), "overlay.SetAlpha(0.5)");
}

TEST_F(ServiceTest, BatteryReportEveryThirtySecondsWhetherRunningOrNot) {
  Make();
  battery_.Set({5, false});
  RunAndSettle();
  clock_.WaitForWaiters(1);  // the battery loop
  clock_.Advance(29'999);
  EXPECT_EQ(battery_.Calls(), 0);
  clock_.Advance(1);
  ASSERT_TRUE(log_.WaitForSize(kQuietActions.size()));
  EXPECT_EQ(log_.Take(), kQuietActions);  // below the threshold on battery: paused
  EXPECT_EQ(fsm_.State(), State::AutoPaused);

  battery_.Set({50, false});
  // The loop is waiting for its next tick again: a tick passed before it is back would count
  // as missed in a sleep and be dropped.
  clock_.WaitForWaiters(1);
  clock_.Advance(30'000);
  ASSERT_TRUE(log_.WaitForSize(kWatchingActions.size()));
  EXPECT_EQ(log_.Take(), kWatchingActions);

  // The threshold is read at every tick: 0 means the battery never pauses.
  Config noThreshold = *config_->Current();
  noThreshold.BatteryThresholdPercent = 0;
  config_->Publish(noThreshold);
  battery_.Set({5, false});
  clock_.WaitForWaiters(1);
  clock_.Advance(30'000);
  ASSERT_TRUE(battery_.WaitForCalls(3));
  clock_.WaitForWaiters(1);  // the report has been made
  EXPECT_EQ(fsm_.State(), State::Watching);

  // After a long sleep the missed ticks are dropped, and the ticker keeps its rhythm.
  clock_.Advance(95'000);
  ASSERT_TRUE(battery_.WaitForCalls(4));
  clock_.WaitForWaiters(1);
  clock_.Advance(24'999);
  EXPECT_EQ(battery_.Calls(), 4);
  clock_.Advance(1);
  ASSERT_TRUE(battery_.WaitForCalls(5));

  // Reports go on while watching is off.
  clock_.WaitForWaiters(1);
  service_->Stop();
  clock_.Advance(30'000);
  ASSERT_TRUE(battery_.WaitForCalls(6));
}

TEST_F(ServiceTest, ShutdownEndsEveryThreadTheServiceStarted) {
  Make();
  RunAndSettle();
  service_->TestAlert(5'000);
  clock_.WaitForWaiters(2);  // the battery loop and the test's timer
  StopRun();                 // Run has returned: its loops have ended
  EXPECT_EQ(clock_.Waiters(), 1);
  service_->Stop();
  analyzer_.Join();
  service_.reset();
  EXPECT_EQ(clock_.Waiters(), 0);
  // A record or a tick after the end reaches nobody.
  log_.Take();
  SendState(State::Alert);
  clock_.Advance(60'000);
  EXPECT_EQ(battery_.Calls(), 0);
}

}  // namespace
}  // namespace parivex
