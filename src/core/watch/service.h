// Service: the one object that start-up, the tray and the preferences window talk to about
// watching. It switches the filter on and off (watch time, state machine, and the camera, which
// its CameraKeeper opens exactly while the state machine watches and waits for when it fails),
// turns every state change into overlay, mirror, sound, toast and statistics actions, relays
// each change to the tray, keeps the latest detection for the preferences window, feeds the
// mirror with the onlooker's face during an alert, reports the battery to the state machine
// every 30 seconds and applies the display settings to the overlay.
//
// Lifecycle: start-up makes exactly one service, stopped, and calls Run on a task of its own;
// Run starts watching at once and keeps the state loop and the battery loop alive until the
// root stop token stops. A run lasts from a successful Start to the next Stop; the tray may
// toggle runs any number of times. To end: stop the root token, call Stop, let Run return,
// then destroy the service before its collaborators. The destructor ends a pending test alert
// timer; nothing the service started outlives it.
//
// Threads: every public operation may be called from any thread. Start and Stop hold the
// service lock `mu_` throughout, including the statistics save, and call the state machine,
// the keeper and the statistics store with it held: the lock order is always service, then
// state machine, keeper or store. Nothing they wait for takes `mu_`; neither waits for the
// camera, which the keeper starts on its own thread. The analyzer's path (StoreDetection), the
// state loop, the battery loop and the test alert's timer never take `mu_` while calling a
// window, the notifier or the state machine. The toasts hold up whoever calls them: the state
// loop during the alert toast (records wait in the state queue meanwhile), the tray during the
// pause toast, the keeper's thread during the camera toast.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>

#include "core/base/channel.h"
#include "core/base/clock.h"
#include "core/base/timer.h"
#include "core/base/types.h"
#include "core/camera/sources.h"
#include "core/settings/shared_config.h"
#include "core/stats/stats.h"
#include "core/watch/battery_probe.h"
#include "core/watch/camera_keeper.h"
#include "core/watch/fsm.h"
#include "core/watch/mirror.h"
#include "core/watch/notifier.h"
#include "core/watch/overlay.h"
#include "core/watch/window_source.h"

namespace parivex {

// The collaborators, handed over at creation. The service does not own them; each must outlive
// it. Every one is required except Mirror: without a mirror every mirror step is skipped.
struct Options {
  std::shared_ptr<SharedConfig> Config;
  ::parivex::Stats* Stats = nullptr;
  ::parivex::FSM* FSM = nullptr;
  FrameSource* Camera = nullptr;
  FrameAnalyzer* Analyzer = nullptr;
  ::parivex::Overlay* Overlay = nullptr;
  ::parivex::Mirror* Mirror = nullptr;
  Notifier* Notify = nullptr;
  BatteryProbe* Battery = nullptr;
  // Drives the battery ticker and the test alert's timer.
  ::parivex::Clock* Clock = &SystemClock();
  // Drives the camera's schedule (attempts, the toast's delay, the stall check); Clock when
  // null. Tests move it apart from the battery's.
  ::parivex::Clock* CameraClock = nullptr;
};

class Service final : public WindowSource {
 public:
  static constexpr std::size_t kBroadcastCapacity = 8;
  static constexpr std::int64_t kBatteryPeriodMs = 30'000;

  explicit Service(Options opts);
  ~Service() override;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Starts watching (an automatic start), then runs the state loop (on the calling thread) and
  // the battery loop until `root` stops (the first battery report comes one period after they
  // start). Returns once both loops have ended; does not stop watching (the exit paths call
  // Stop).
  void Run(std::stop_token root);

  // Switches the filter on: applies the display settings, starts the watch time and the state
  // machine, and has the keeper start the camera; a camera that fails is waited for, the
  // filter stays on (camera_keeper.h). `cause` says whether the user asked, who is then told
  // at once of a camera that fails. Returns without waiting for the camera. Nothing when the
  // filter is on.
  void Start(StartCause cause = StartCause::User);
  // Switches the filter off: the camera and the analyzer stop (any waiting for the camera
  // ends), the state machine goes "inactive", the overlay hides, the watch time is counted and
  // the statistics are saved (the only time they are). Nothing when the filter is off.
  void Stop();
  // The running capture was lost (unplugged, taken by another program): the keeper waits for
  // the camera, the filter stays on. From any thread, the camera's own included.
  void CameraLost(const CameraError& why);
  // The analyzer's other callback: a frame too dark to hold a face, not analysed. Enough of
  // them in a row are a covered lens, which the keeper waits out.
  void DarkFrame();

  // After the state machine heard that the machine goes to sleep: has the keeper act on it at
  // once, and returns true once no capture runs or starts and the camera is released, false
  // when `timeoutMs` passed first. From any thread but the keeper's and the state loop's; it
  // waits for neither lock of the service.
  bool WaitCaptureStopped(std::int64_t timeoutMs);
  bool IsRunning() const override;
  // Why the filter waits for its camera now; none when it does not.
  std::optional<CameraProblem> CameraWaitingFor() const override;
  // How the watch's camera is doing, for the diagnostic report; never waits for the camera
  // nor for the service lock.
  ::parivex::CameraHealth CameraHealth() const { return keeper_.Health(); }

  // Pauses the state machine for `durationMs` and shows the pause toast. A filter that is off
  // has nothing to pause: in "inactive" nothing happens and no toast is shown.
  void PauseFor(std::int64_t durationMs);
  // Shows the alert picture alone (no mirror, sound, toast or statistics) for `durationMs`,
  // then returns the display to what the current state shows. A newer test replaces the one
  // that runs.
  void TestAlert(std::int64_t durationMs);
  // Ctrl+Shift+C during an alert: the state machine goes back to "watching". Returns whether
  // there was an alert to acknowledge.
  bool Acknowledge();

  // The analyzer's callback, after the state machine has seen the same frame. Keeps the
  // result (with the number of faces ignored where they stand) and, during an alert with two
  // or more faces that count, hands the onlooker's face, among those, to the mirror. Never
  // waits for the service lock nor for a window. The kept result is forgotten each time the
  // capture stops, so that nobody reads a face seen before a pause or an outage as seen now (a
  // frame whose analysis was under way as the capture stopped may still land).
  void StoreDetection(const DetectionInput& input, const Frame& frame);
  DetectionInput LatestDetection() const override;

  ::parivex::Stats& Stats() const override { return *opts_.Stats; }
  // Every state record, for the tray; a reader that lags loses records beyond 8.
  std::shared_ptr<Channel<StateData>> StateChanges() const { return broadcastCh_; }

  // After the preferences window saved `config`: publishes it (if the window has not already)
  // and applies the display settings to the overlay. The state loop and the battery loop read
  // the published settings at each use; camera and detector settings wait for the next start.
  void UpdateConfig(const Config& config);

 private:
  void fsmLoop(std::stop_token root) noexcept;
  void batteryLoop(std::stop_token root) noexcept;
  void onState(State state, bool& alerted);
  void endTestAlert(std::uint64_t generation) noexcept;
  void forgetDetection();

  mutable std::mutex mu_;  // guards running_
  Options opts_;
  bool running_ = false;

  DetectionInput lastDetect_;
  mutable std::shared_mutex lastDetectMu_;  // held only while a record is swapped or copied

  const std::shared_ptr<Channel<StateData>> broadcastCh_;

  // Orders the overlay commands of the state loop and of the test alert, so that a test
  // ending while a real alert begins cannot put the veil over it. Also guards the test timer.
  // Never held while calling the notifier.
  std::mutex displayMu_;
  std::uint64_t testGeneration_ = 0;
  std::unique_ptr<Timer> testTimer_;

  CameraKeeper keeper_;  // last: its thread ends first, before anything it reaches
};

// Overlay opacity and stripes from the settings: strength 1 → 0.20, 2 → 0.35, 4 → 0.65,
// 5 → 0.82, anything else (3 is the default) → 0.50.
void applyConfig(const Config& config, Overlay& overlay);

}  // namespace parivex
