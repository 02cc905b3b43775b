// The camera through a working day, through the service as the program wires it: opened only
// while watching, tried again on its schedule when it fails, the user told once per outage.
// The keeper runs on a clock of its own (cameraClock_), which the tests move.
#include "core/watch/camera_keeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "service_fixture.h"
#include "support/latch.h"
#include "support/log_capture.h"

namespace parivex {
namespace {

using testing::Calls;
using testing::Concat;
using testing::FrameWithFaces;
using testing::kCaptureCalls;
using testing::kQuietActions;
using testing::kWatchingActions;

// The log lines of the camera keeper ("camera: …", and a failed start's "service: camera
// start: …"), without their date and time.
class CameraLines : public testing::LogCapture {
 public:
  CameraLines()
      : LogCapture([](std::string_view message) {
          return message.starts_with("camera:") || message.starts_with("service: camera start:");
        }) {}
};

}  // namespace

void PrintTo(const CameraHealth& h, std::ostream* out) {
  *out << "{capturing " << h.Capturing << ", waiting " << h.WaitingForCamera << ", " << h.FramesLastMinute
       << " frames, \"" << h.LastError << "\" " << h.LastErrorAgoMs << " ms ago}";
}

namespace {

class CameraKeeperTest : public testing::ServiceFixture {
 protected:
  std::size_t starts(const Calls& calls) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "camera.Start"));
  }
  // Waits for the camera's n-th start, and for the keeper to be done with it (back waiting
  // on its clock).
  void waitForStart(std::size_t n) {
    ASSERT_TRUE(cameraLog_.WaitFor([&](const Calls&) { return camera_.Starts() >= n; })) << n;
    cameraClock_.WaitForWaiters(1);
  }
  bool waitForToast() {
    return log_.WaitFor([](const Calls& calls) {
      return std::any_of(calls.begin(), calls.end(), [](const std::string& c) {
        return c.rfind("notify.NotifyCameraUnavailable", 0) == 0;
      });
    });
  }
  // Moves the keeper's clock on once the keeper waits on it, and lets it act.
  void advance(std::int64_t ms) {
    cameraClock_.WaitForWaiters(1);
    cameraClock_.Advance(ms);
  }
  std::size_t toasts() {
    const Calls calls = log_.Calls();
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
      return c.rfind("notify.NotifyCameraUnavailable", 0) == 0;
    }));
  }
  // Waits until the capture's run is told to end.
  static bool waitForStop(std::stop_token run) {
    std::promise<void> stopped;
    std::stop_callback onStop(run, [&] { stopped.set_value(); });
    return stopped.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  }
  // An analysed frame of the capture that runs, as the camera and the analyzer deliver it.
  void deliverFrame(int faces = 1) { ASSERT_TRUE(camera_.Frames()->TrySend(FrameWithFaces(faces))); }
  // Moves the keeper's clock to `ms` after the moment `origin_` was taken.
  void at(std::int64_t ms) { advance(origin_ + ms - cameraClock_.SteadyMs()); }
  std::size_t count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  }
  std::int64_t origin_ = 0;
  // The tray's latest record.
  StateData lastBroadcast() {
    StateData last;
    while (auto r = service_->StateChanges()->TryReceive()) last = *r;
    return last;
  }
};

// A camera that does not come at launch: the filter stays on and waits, tries again after 2,
// 5 and 15 s and then every minute, each attempt logged, and tells the user once, after 20 s.
TEST_F(CameraKeeperTest, ACameraMissingAtLaunchIsTriedAgainOnTheSchedule) {
  CameraLines lines;
  camera_.FailWith(CameraError(Error("camera 0: Media Foundation liste 0 caméras (caméra non disponible)")));
  Make();
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  waitForStart(1);
  ASSERT_TRUE(log_.WaitFor([](const Calls& c) { return c.size() >= 3 + 3 + 3; }));  // start, watching, pause
  EXPECT_TRUE(service_->IsRunning());
  EXPECT_EQ(fsm_.State(), State::AutoPaused);
  EXPECT_TRUE(lastBroadcast().WaitingForCamera);

  const std::int64_t waits[] = {2'000, 5'000, 15'000, 60'000, 60'000};
  std::int64_t at = 0;
  std::size_t attempt = 1;
  for (const std::int64_t wait : waits) {
    SCOPED_TRACE("the attempt after " + std::to_string(at + wait) + " ms");
    advance(wait - 1);
    if (at + wait - 1 >= CameraKeeper::kTellAfterMs) {
      ASSERT_TRUE(waitForToast()) << "no toast once the outage lasted 20 s";
    } else {
      EXPECT_EQ(toasts(), 0u);
    }
    EXPECT_EQ(camera_.Starts(), attempt);
    advance(1);
    waitForStart(++attempt);
    at += wait;
  }
  EXPECT_EQ(toasts(), 1u);  // once per outage
  EXPECT_EQ(camera_.Starts(), 6u);
  EXPECT_TRUE(waitForStop(camera_.LatestRun()));  // a failed start's run ends with it
  EXPECT_TRUE(service_->IsRunning());

  // Each failed start: the camera's error as the service logs it, then the retry.
  const std::vector<std::string> logged = lines.Take();
  const char* const said[] = {"2", "5", "15", "60", "60", "60"};
  const std::string why = "camera 0: Media Foundation liste 0 caméras (caméra non disponible)";
  ASSERT_EQ(logged.size(), 2 * std::size(said));
  for (std::size_t i = 0; i < std::size(said); ++i) {
    EXPECT_EQ(logged[2 * i], "service: camera start: " + why);
    EXPECT_EQ(logged[2 * i + 1], std::string("camera: nouvel essai dans ") + said[i] + " s : " + why);
  }
}

// A camera slow to wake: back at the third attempt, the watch resumes without a word.
TEST_F(CameraKeeperTest, ACameraBackAtTheThirdAttemptWatchesWithoutAToast) {
  CameraLines lines;
  camera_.FailWith(CameraError(Error("not yet")));
  Make();
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  waitForStart(1);
  advance(2'000);
  waitForStart(2);
  camera_.FailWith(CameraError());
  advance(5'000);
  ASSERT_TRUE(cameraLog_.WaitFor([](const Calls& c) { return c.back() == "analyzer.Start"; }));
  // Started is not back: the filter waits on until a frame is analysed.
  cameraClock_.WaitForWaiters(1);
  EXPECT_EQ(fsm_.State(), State::AutoPaused);
  deliverFrame();
  ASSERT_TRUE(log_.WaitFor([](const Calls& c) { return c.size() >= 3 + 3 + 3 + 3; }));
  EXPECT_EQ(fsm_.State(), State::Watching);
  EXPECT_EQ(log_.Calls().back(), kWatchingActions.back());
  EXPECT_EQ(toasts(), 0u);
  EXPECT_EQ(lines.Take().back(), "camera: de nouveau disponible après 7 s");
  advance(10 * 60'000);  // the outage is over: no toast comes later
  cameraClock_.WaitForWaiters(1);
  EXPECT_EQ(toasts(), 0u);
}

// The user switched the filter on by hand: told at once, with the reason Windows gave.
TEST_F(CameraKeeperTest, AStartTheUserAskedForTellsAtOnceWithTheReason) {
  struct Case {
    CameraProblem problem;
    const char* toast;
  };
  const Case cases[] = {{CameraProblem::Missing, "notify.NotifyCameraUnavailable"},
                        {CameraProblem::InUse, "notify.NotifyCameraUnavailable(in use)"},
                        {CameraProblem::Blocked, "notify.NotifyCameraUnavailable(blocked)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    fsm_.Stop();
    Make();
    log_.Take();
    camera_.FailWith(CameraError(Error("refused"), c.problem));
    service_->Start();
    ASSERT_TRUE(log_.WaitForCall(c.toast));
    EXPECT_EQ(toasts(), 1u);
    EXPECT_TRUE(service_->IsRunning());
    service_->Stop();
    service_.reset();
  }
}

// A capture whose frames stop coming is lost after 5 s; frames keep it alive.
TEST_F(CameraKeeperTest, FiveSecondsWithoutAFrameIsALoss) {
  CameraLines lines;
  Make();
  RunAndSettle();
  advance(4'000);
  service_->StoreDetection(DetectionInput{}, FrameWithFaces(1));  // as the analyzer does, now
  advance(4'999);
  cameraClock_.WaitForWaiters(1);
  EXPECT_FALSE(camera_.LatestRun().stop_requested());
  advance(1);
  ASSERT_TRUE(log_.WaitForSize(kQuietActions.size()));
  EXPECT_EQ(log_.Take(), kQuietActions);
  EXPECT_TRUE(camera_.AllRunsStopped());
  EXPECT_EQ(fsm_.State(), State::AutoPaused);
  EXPECT_EQ(lines.Take().back(), "camera: nouvel essai dans 2 s : aucune image depuis 5 s");
  advance(2'000);
  waitForStart(2);
  deliverFrame();
  ASSERT_TRUE(log_.WaitForSize(kWatchingActions.size()));
  EXPECT_EQ(fsm_.State(), State::Watching);
}

// A camera lost while watching (unplugged, gone across a sleep) is waited for the same way.
TEST_F(CameraKeeperTest, ALostCameraIsWaitedForAndTheFilterStaysOn) {
  Make();
  RunAndSettle();
  service_->CameraLost(CameraError(Error("camera 0: caméra perdue : unplugged")));
  ASSERT_TRUE(log_.WaitForSize(kQuietActions.size()));
  EXPECT_TRUE(camera_.AllRunsStopped());
  EXPECT_TRUE(service_->IsRunning());
  EXPECT_TRUE(lastBroadcast().WaitingForCamera);
  advance(2'000);
  waitForStart(2);
  deliverFrame();
  ASSERT_TRUE(log_.WaitForSize(kQuietActions.size() + kWatchingActions.size()));
  EXPECT_EQ(fsm_.State(), State::Watching);
  EXPECT_EQ(toasts(), 0u);
}

// Only the user's "Désactiver" ends the waiting, at once.
TEST_F(CameraKeeperTest, SwitchingTheFilterOffEndsEveryAttempt) {
  camera_.FailWith(CameraError(Error("none")));
  Make();
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  waitForStart(1);
  advance(2'000);
  waitForStart(2);
  service_->Stop();
  const std::size_t before = camera_.Starts();
  advance(60 * 60'000);
  cameraClock_.WaitForWaiters(1);
  EXPECT_EQ(camera_.Starts(), before);
  EXPECT_EQ(toasts(), 0u);
  EXPECT_EQ(fsm_.State(), State::Inactive);
}

// Every pause stops the capture, and the return to "watching" starts it exactly once.
TEST_F(CameraKeeperTest, EachPauseStopsTheCaptureAndTheWatchStartsItOnce) {
  struct Case {
    const char* name;
    std::function<void()> pause, resume;
  };
  const std::vector<Case> cases = {
      {"lock", [&] { fsm_.OnSystemEvent(EventSessionLock); }, [&] { fsm_.OnSystemEvent(EventSessionUnlock); }},
      {"sleep", [&] { fsm_.OnSystemEvent(EventSuspend); }, [&] { fsm_.OnSystemEvent(EventResume); }},
      {"battery", [&] { fsm_.OnSystemEvent(EventBatteryLow); }, [&] { fsm_.OnSystemEvent(EventBatteryOk); }},
      {"timed pause", [&] { service_->PauseFor(1'000); }, [&] {
         clock_.WaitForWaiters(1);
         clock_.Advance(1'000);
       }},
  };
  Make();
  RunAndSettle();
  std::size_t started = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::stop_token run = camera_.LatestRun();
    c.pause();
    ASSERT_TRUE(waitForStop(run));
    EXPECT_TRUE(camera_.AllRunsStopped());
    EXPECT_EQ(camera_.Starts(), started);
    c.resume();
    ASSERT_TRUE(cameraLog_.WaitForSize(kCaptureCalls.size()));
    ++started;
    EXPECT_EQ(cameraLog_.Take(), kCaptureCalls);
    EXPECT_EQ(camera_.Starts(), started);
    EXPECT_FALSE(camera_.LatestRun().stop_requested());
    log_.Take();
  }
  // Off stops it too.
  const std::stop_token run = camera_.LatestRun();
  service_->Stop();
  EXPECT_TRUE(waitForStop(run));
}

// Before the machine sleeps: the suspend notice waits until the capture has stopped and the
// camera has let its device go, and no longer than it may.
TEST_F(CameraKeeperTest, ASuspendWaitsUntilTheCameraHasLetGo) {
  Make();
  RunAndSettle();
  testing::Latch releasing(1), letGo(1);
  camera_.OnRelease([&] {
    releasing.CountDown();
    letGo.Wait();
  });
  fsm_.OnSystemEvent(EventSuspend);
  auto stopped = std::async(std::launch::async, [&] { return service_->WaitCaptureStopped(1'000); });
  releasing.Wait();
  EXPECT_TRUE(camera_.AllRunsStopped());
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "returned while the camera still held its device";
  letGo.CountDown();
  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(service_->CameraHealth().Capturing, false);

  // Nothing runs: at once.
  camera_.OnRelease({});
  EXPECT_TRUE(service_->WaitCaptureStopped(0));
  fsm_.OnSystemEvent(EventResume);
  ASSERT_TRUE(cameraLog_.WaitForSize(kCaptureCalls.size()));
  EXPECT_EQ(cameraLog_.Take(), kCaptureCalls);

  // A device that does not let go: false once the time is up, on the keeper's clock.
  testing::Latch stuck(1), unstuck(1);
  camera_.OnRelease([&] {
    stuck.CountDown();
    unstuck.Wait();
  });
  fsm_.OnSystemEvent(EventSuspend);
  stopped = std::async(std::launch::async, [&] { return service_->WaitCaptureStopped(1'000); });
  stuck.Wait();
  cameraClock_.WaitForWaiters(1);  // the suspend's wait, the keeper being held by the camera
  cameraClock_.Advance(1'000);
  EXPECT_FALSE(stopped.get());
  unstuck.CountDown();
  EXPECT_TRUE(service_->WaitCaptureStopped(60'000));
  camera_.OnRelease({});
}

// A camera slow to open when the machine goes to sleep: its start is cut short, no analysis
// starts, and the wake opens it again.
TEST_F(CameraKeeperTest, ASuspendCutsAStartInProgressShort) {
  std::atomic<bool> slow{true};
  camera_.OnStart([&] {
    if (slow.exchange(false)) {
      ASSERT_TRUE(waitForStop(camera_.LatestRun()));
    }
  });
  Make();
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  ASSERT_TRUE(cameraLog_.WaitForCall("camera.Start"));
  fsm_.OnSystemEvent(EventSuspend);
  EXPECT_TRUE(service_->WaitCaptureStopped(60'000));
  EXPECT_EQ(cameraLog_.Take(), Calls{"camera.Start"}) << "no analysis for a start cut short";
  EXPECT_TRUE(camera_.AllRunsStopped());
  EXPECT_GE(camera_.Releases(), 1u);
  fsm_.OnSystemEvent(EventResume);
  ASSERT_TRUE(cameraLog_.WaitForSize(kCaptureCalls.size()));
  EXPECT_EQ(cameraLog_.Take(), kCaptureCalls);
  EXPECT_FALSE(camera_.LatestRun().stop_requested());
  EXPECT_EQ(toasts(), 0u) << "a start cut short is no outage";
}

// A sleep cancelled at once, a hundred times over (a lid closed and opened again): after each
// suspend the capture has stopped, and the machine ends where the last notice says.
TEST_F(CameraKeeperTest, SuspendAndResumeInQuickSuccession) {
  Make();
  RunAndSettle();
  for (int i = 0; i < 100; ++i) {
    fsm_.OnSystemEvent(EventSuspend);
    ASSERT_TRUE(service_->WaitCaptureStopped(60'000)) << i;
    ASSERT_TRUE(camera_.AllRunsStopped()) << i;
    fsm_.OnSystemEvent(EventResume);
  }
  fsm_.OnSystemEvent(EventSuspend);
  ASSERT_TRUE(service_->WaitCaptureStopped(60'000));
  EXPECT_EQ(fsm_.State(), State::AutoPaused);
  cameraLog_.Take();
  fsm_.OnSystemEvent(EventResume);
  ASSERT_TRUE(cameraLog_.WaitForSize(kCaptureCalls.size()));
  EXPECT_EQ(cameraLog_.Take(), kCaptureCalls) << "started once";
  EXPECT_EQ(fsm_.State(), State::Watching);
  EXPECT_FALSE(camera_.LatestRun().stop_requested());
}

// What the diagnostic report reads: the frames of the last minute on the keeper's clock, and
// the latest failure with its age, kept once the camera is back.
TEST_F(CameraKeeperTest, HealthCountsTheLastMinutesFramesAndKeepsTheLastFailure) {
  Make();
  RunAndSettle();
  cameraClock_.WaitForWaiters(1);  // the keeper is done with the start
  const auto health = [&] { return service_->CameraHealth(); };
  EXPECT_EQ(health(), (CameraHealth{true, false, 0, "", 0}));

  const auto frame = [&] { service_->StoreDetection(DetectionInput{}, FrameWithFaces(1)); };
  for (int i = 0; i < 3; ++i) frame();
  // A frame every 4 s (the capture stays alive): 3 + 10 frames over 40 s.
  for (int i = 0; i < 10; ++i) {
    advance(4'000);
    frame();
  }
  EXPECT_EQ(health().FramesLastMinute, 13);
  // 64 s after the first ones: the frames of the first 4 s are more than a minute old.
  for (int i = 0; i < 6; ++i) {
    advance(4'000);
    frame();
  }
  EXPECT_EQ(health().FramesLastMinute, 15);

  service_->CameraLost(CameraError(Error("camera 0: caméra perdue : unplugged")));
  ASSERT_TRUE(log_.WaitForSize(kQuietActions.size()));
  EXPECT_EQ(health(), (CameraHealth{false, true, 15, "camera 0: caméra perdue : unplugged", 0}));
  advance(1'500);
  EXPECT_EQ(health().LastErrorAgoMs, 1'500);
  advance(500);
  waitForStart(2);
  // Opened again, and still waited for until a frame comes.
  EXPECT_EQ(health(), (CameraHealth{true, true, 15, "camera 0: caméra perdue : unplugged", 2'000}));
  frame();
  ASSERT_TRUE(log_.WaitForSize(kQuietActions.size() + kWatchingActions.size()));
  EXPECT_EQ(health(), (CameraHealth{true, false, 16, "camera 0: caméra perdue : unplugged", 2'000}));
  advance(60'000);
  EXPECT_EQ(health().FramesLastMinute, 0);
}

// A camera that opens and then sends nothing: each stall is a failure, the attempts back off
// 2, 5, 15 and 60 s as for a camera that does not open, the user is told once, 20 s into the
// outage, that the camera sends no picture, and the filter never watches meanwhile.
TEST_F(CameraKeeperTest, AStartThatNeverDeliversBacksOffAndTellsOnce) {
  CameraLines lines;
  Make();
  RunAndSettle();
  cameraClock_.WaitForWaiters(1);
  origin_ = cameraClock_.SteadyMs();
  // Each capture stalls 5 s after it started; the starts come 2, 5, 15, 60, 60 s after the
  // stalls: at 7, 17, 37, 102 and 167 s.
  const struct {
    std::int64_t stall, start;
  } steps[] = {{5'000, 7'000}, {12'000, 17'000}, {22'000, 37'000}, {42'000, 102'000}, {107'000, 167'000}};
  std::size_t n = 1;
  for (const auto& step : steps) {
    SCOPED_TRACE("the start at " + std::to_string(step.start) + " ms");
    at(step.stall);
    ASSERT_TRUE(waitForStop(camera_.LatestRun()));
    if (step.stall == 22'000) {
      // The outage began with the first stall, at 5 s: told 20 s later.
      at(24'999);
      EXPECT_EQ(toasts(), 0u);
      at(25'000);
      ASSERT_TRUE(waitForToast());
    }
    at(step.start - 1);
    EXPECT_EQ(camera_.Starts(), n);
    at(step.start);
    waitForStart(++n);
    EXPECT_EQ(fsm_.State(), State::AutoPaused);
  }
  at(172'000);
  ASSERT_TRUE(lines.WaitForCount(7));
  EXPECT_EQ(toasts(), 1u);
  EXPECT_TRUE(log_.WaitForCall("notify.NotifyCameraUnavailable(stalled)"));
  EXPECT_EQ(service_->CameraWaitingFor(), CameraProblem::Stalled);
  const std::vector<std::string> logged = lines.Take();
  const std::vector<std::string> want = {
      "camera: capture démarrée",
      "camera: nouvel essai dans 2 s : aucune image depuis 5 s",
      "camera: nouvel essai dans 5 s : aucune image depuis 5 s",
      "camera: nouvel essai dans 15 s : aucune image depuis 5 s",
      "camera: nouvel essai dans 60 s : aucune image depuis 5 s",
      "camera: nouvel essai dans 60 s : aucune image depuis 5 s",
      "camera: nouvel essai dans 60 s : aucune image depuis 5 s",
  };
  EXPECT_EQ(logged, want);
  EXPECT_TRUE(camera_.AllRunsStopped());
}

// A covered lens: black frames for 3 s pause the filter for the camera while the capture runs
// on; the user is told 20 s later, once, that the lens seems covered; the first frame with a
// picture resumes the watch without a word and without opening the camera again.
TEST_F(CameraKeeperTest, ACoveredLensWaitsWithTheCaptureRunningTellsOnceAndReturnsSilently) {
  CameraLines lines;
  Make();
  RunAndSettle();
  cameraClock_.WaitForWaiters(1);
  origin_ = cameraClock_.SteadyMs();
  const std::stop_token run = camera_.LatestRun();

  // Two seconds of black between pictures is no covered lens (a hand passing by). Frames
  // reported here as the analyzer reports them, on the calling thread.
  const auto picture = [&] { service_->StoreDetection(DetectionInput{}, FrameWithFaces(1)); };
  service_->DarkFrame();
  at(2'000);
  service_->DarkFrame();
  picture();
  at(4'000);
  service_->DarkFrame();
  at(6'999);
  service_->DarkFrame();
  cameraClock_.WaitForWaiters(1);
  EXPECT_EQ(fsm_.State(), State::Watching);
  EXPECT_TRUE(log_.Calls().empty());

  at(7'000);  // three seconds of black
  ASSERT_TRUE(log_.WaitForSize(kQuietActions.size()));
  EXPECT_EQ(log_.Take(), kQuietActions);
  EXPECT_EQ(fsm_.State(), State::AutoPaused);
  EXPECT_TRUE(lastBroadcast().WaitingForCamera);
  EXPECT_FALSE(run.stop_requested()) << "the capture must run on to see the picture come back";
  EXPECT_EQ(service_->CameraWaitingFor(), CameraProblem::Masked);
  EXPECT_EQ(service_->CameraHealth().WaitingFor, CameraProblem::Masked);

  // Black goes on (frames keep the capture alive); the toast 20 s after the outage began.
  for (std::int64_t t = 10'000; t < 27'000; t += 4'000) {
    at(t);
    service_->DarkFrame();
  }
  at(26'999);
  EXPECT_EQ(toasts(), 0u);
  service_->DarkFrame();
  at(27'000);
  ASSERT_TRUE(log_.WaitForCall("notify.NotifyCameraUnavailable(masked)"));
  for (std::int64_t t = 30'000; t < 120'000; t += 4'000) {
    at(t);
    service_->DarkFrame();
  }
  cameraClock_.WaitForWaiters(1);
  EXPECT_EQ(toasts(), 1u);
  EXPECT_FALSE(run.stop_requested());

  deliverFrame();  // the shutter opened
  ASSERT_TRUE(log_.WaitFor([](const Calls& c) { return c.size() >= 1 + kWatchingActions.size(); }));
  EXPECT_EQ(fsm_.State(), State::Watching);
  EXPECT_EQ(service_->CameraWaitingFor(), std::nullopt);
  EXPECT_EQ(toasts(), 1u);
  EXPECT_EQ(camera_.Starts(), 1u);
  EXPECT_FALSE(run.stop_requested());
  const std::vector<std::string> logged = lines.Take();
  EXPECT_EQ(logged, (std::vector<std::string>{"camera: capture démarrée",
                                               "camera: image noire depuis 3 s (caméra masquée ?)",
                                               "camera: de nouveau disponible après 111 s"}));
}

// A machine without a camera, locked and unlocked: the outage goes on across the pause and the
// user is told once, not 20 s after every unlock; the attempts go on with the back-off they
// had reached.
TEST_F(CameraKeeperTest, AnOutageAcrossLocksIsToldOnce) {
  CameraLines lines;
  camera_.FailWith(CameraError(Error("none")));
  Make();
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  waitForStart(1);
  origin_ = cameraClock_.SteadyMs();
  at(2'000);
  waitForStart(2);
  at(7'000);
  waitForStart(3);  // next in 15 s
  at(10'000);
  fsm_.OnSystemEvent(EventSessionLock);
  cameraClock_.WaitForDeadline(Clock::kNever);  // the keeper has seen the lock
  // Locked: nothing tried, nobody told, however long.
  at(10'000 + 3'600'000);
  cameraClock_.WaitForWaiters(1);
  EXPECT_EQ(camera_.Starts(), 3u);
  EXPECT_EQ(toasts(), 0u);

  // Unlocked: tried at once, and at the back-off's next step (60 s) after. The outage is past
  // its first hour: the line counts the attempts since the last one logged.
  const std::int64_t unlock = 10'000 + 3'600'000;
  ASSERT_TRUE(lines.WaitForCount(6));
  lines.Take();
  fsm_.OnSystemEvent(EventSessionUnlock);
  waitForStart(4);
  ASSERT_TRUE(lines.WaitForCount(2));
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{"service: camera start: none",
                                                    "camera: nouvel essai dans 60 s : none (1 essai en 1 h)"}));
  // Told once the outage has gone on 20 s since the unlock.
  at(unlock + 19'999);
  EXPECT_EQ(toasts(), 0u);
  at(unlock + 20'000);
  ASSERT_TRUE(waitForToast());

  // Another lock and unlock, an attempt, a minute: no second toast.
  fsm_.OnSystemEvent(EventSessionLock);
  cameraClock_.WaitForDeadline(Clock::kNever);
  at(unlock + 600'000);
  fsm_.OnSystemEvent(EventSessionUnlock);
  waitForStart(5);
  at(unlock + 600'000 + 60'000);
  waitForStart(6);
  cameraClock_.WaitForWaiters(1);
  EXPECT_EQ(toasts(), 1u);
  EXPECT_TRUE(service_->IsRunning());

  // Off ends the outage: on again, a failure is a new outage, told anew.
  service_->Stop();
  log_.Take();
  service_->Start();  // by the user: told at once
  ASSERT_TRUE(waitForToast());
}

// After an outage's first hour, the attempt lines come once an hour with the count of the
// attempts they stand for; the failed start's line comes with each retry line logged.
TEST_F(CameraKeeperTest, AfterTheFirstHourTheAttemptLinesComeHourlyWithTheirCount) {
  CameraLines lines;
  camera_.FailWith(CameraError(Error("camera 0: gone")));
  Make();
  runner_ = std::jthread([this] { service_->Run(root_.get_token()); });
  waitForStart(1);
  origin_ = cameraClock_.SteadyMs();
  // Attempts at 0, 2, 7, 22 s and then every minute: 22 + 60 k seconds.
  std::vector<std::int64_t> attempts = {0, 2'000, 7'000};
  for (std::int64_t t = 22'000; t <= 10'762'000; t += 60'000) attempts.push_back(t);
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    at(attempts[i]);
    waitForStart(i + 1);
  }
  ASSERT_TRUE(lines.WaitForCount(2u * 63 + 2 * 2));
  const std::vector<std::string> logged = lines.Take();
  const std::string start = "service: camera start: camera 0: gone";
  const std::string retry = "camera: nouvel essai dans 60 s : camera 0: gone";
  // The first hour (up to 3,562 s): 63 attempts, two lines each.
  ASSERT_EQ(logged.size(), 2u * 63 + 2 * 2);
  EXPECT_EQ(count(logged, "service: camera start: "), 65u);
  for (std::size_t i = 0; i < 63; ++i) EXPECT_EQ(logged[2 * i], start);
  // Then the attempt at 7,162 s, for the 60 since 3,562 s; and at 10,762 s, the next 60.
  EXPECT_EQ(logged[126], start);
  EXPECT_EQ(logged[127], retry + " (60 essais en 1 h)");
  EXPECT_EQ(logged[128], start);
  EXPECT_EQ(logged[129], retry + " (60 essais en 1 h)");
}

}  // namespace
}  // namespace parivex
