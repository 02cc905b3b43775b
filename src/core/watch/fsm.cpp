#include "core/watch/fsm.h"

#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "core/base/log.h"

namespace parivex {
namespace {

constexpr int kThreatFaces = 2;

// Frame time elapsed since the start of a run. Saturates instead of overflowing, so that a
// wildly wrong timestamp from the analyzer is judged like any other instead of being undefined.
std::int64_t elapsedMs(std::int64_t since, std::int64_t now) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(now, since, &out)) {
    return now > since ? std::numeric_limits<std::int64_t>::max()
                       : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

// Advances a run with one frame that belongs to it. Returns true when the run has lasted the
// delay; the first frame only opens it, whatever the delay.
bool runCompletes(std::optional<std::int64_t>& since, std::int64_t frameMs, std::int64_t delayMs) {
  if (!since) {
    since = frameMs;
    return false;
  }
  if (elapsedMs(*since, frameMs) < delayMs) return false;
  since.reset();
  return true;
}

}  // namespace

FSM::FSM(std::shared_ptr<SharedConfig> config, std::shared_ptr<Channel<StateData>> states,
         Clock& clock)
    : config_(std::move(config)), states_(std::move(states)), clock_(clock) {}

FSM::~FSM() {
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mu_);
    ++pauseGeneration_;
    timer = takeTimer();
  }
  // Joined here, after the unlock: a callback waiting for mu_ gets it, finds its pause over
  // and returns.
  timer.reset();
}

void FSM::Start() {
  std::lock_guard lock(mu_);
  if (state_ != ::parivex::State::Inactive) return;
  manuallyPaused_ = false;
  transition(::parivex::State::Watching);
}

void FSM::Stop() {
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mu_);
    manuallyPaused_ = true;
    threatSince_.reset();
    clearSince_.reset();
    acknowledged_ = false;
    cameraWaiting_ = false;
    timedPause_ = false;
    ++pauseGeneration_;
    timer = takeTimer();
    transition(::parivex::State::Inactive);
  }
  timer.reset();
}

bool FSM::PauseFor(std::int64_t durationMs) {
  std::uint64_t generation = 0;
  std::unique_ptr<Timer> replaced;
  {
    std::lock_guard lock(mu_);
    if (state_ == ::parivex::State::Inactive) return false;
    generation = ++pauseGeneration_;
    replaced = takeTimer();
    timedPause_ = true;
    pauseEndsWallMs_ = clock_.WallMs() + durationMs;
    transition(::parivex::State::AutoPaused);
  }
  replaced.reset();
  // Until the timer is stored, the pause already stands; the generation tells whether a Stop
  // or a newer pause came in between, in which case this call armed nothing: the caller's
  // "paused" toast would tell of a pause that a Stop has already ended (or that the newer call
  // reports itself).
  return armPauseTimer(generation, durationMs);
}

bool FSM::armPauseTimer(std::uint64_t generation, std::int64_t durationMs) {
  // Made outside the lock, so that this machine never waits on a thread start with mu_ held.
  auto timer = std::make_unique<Timer>(clock_, durationMs, [this, generation] { onPauseTimer(generation); });
  {
    std::lock_guard lock(mu_);
    if (generation == pauseGeneration_) {
      pauseTimer_ = std::move(timer);
      return true;
    }
  }
  timer.reset();  // after the unlock: its callback may be waiting for mu_
  return false;
}

void FSM::SetCameraWaiting(bool waiting) {
  std::lock_guard lock(mu_);
  if (state_ == ::parivex::State::Inactive) return;
  cameraWaiting_ = waiting;
  if (waiting && (state_ == ::parivex::State::Watching || state_ == ::parivex::State::Alert)) {
    transition(::parivex::State::AutoPaused);
  } else {
    maybeResume();
  }
}

bool FSM::WantsCamera() const {
  std::lock_guard lock(mu_);
  return state_ == ::parivex::State::Watching || state_ == ::parivex::State::Alert || waitingForCamera();
}

bool FSM::Acknowledge() {
  std::lock_guard lock(mu_);
  if (state_ != ::parivex::State::Alert) return false;
  acknowledged_ = true;
  threatSince_.reset();
  // clearSince_ stays: a clearing run that began in "alert" measures the same absence.
  transition(::parivex::State::Watching);
  return true;
}

std::optional<StateData> FSM::TakeLost() {
  std::lock_guard lock(mu_);
  if (!lost_) return std::nullopt;
  lost_ = false;
  return published_;
}

::parivex::State FSM::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

void FSM::OnDetectionInput(const DetectionInput& input) {
  std::lock_guard lock(mu_);
  if (state_ != ::parivex::State::Watching && state_ != ::parivex::State::Alert) return;
  // Afresh at every frame: a delay changed in the preferences applies to a run already open.
  const std::int64_t delay = config_->Current()->InattentionDelayMs;
  const bool threat = input.FaceCount >= kThreatFaces;

  if (state_ == ::parivex::State::Watching && acknowledged_) {
    // The acknowledged onlookers must be gone for a whole run before a new alert can start.
    if (threat) {
      clearSince_.reset();
    } else if (runCompletes(clearSince_, input.Timestamp, delay)) {
      acknowledged_ = false;
    }
    return;
  }

  if (state_ == ::parivex::State::Watching) {
    if (!threat) {
      threatSince_.reset();
    } else if (runCompletes(threatSince_, input.Timestamp, delay)) {
      transition(::parivex::State::Alert);
    }
    return;
  }

  if (threat) {
    clearSince_.reset();
  } else if (runCompletes(clearSince_, input.Timestamp, delay)) {
    transition(::parivex::State::Watching);
  }
}

void FSM::OnSystemEvent(int code) {
  std::unique_ptr<Timer> replaced;
  std::optional<std::int64_t> rearmMs;
  std::uint64_t generation = 0;
  std::string line;
  {
    std::lock_guard lock(mu_);
    const bool running = state_ == ::parivex::State::Watching || state_ == ::parivex::State::Alert;
    switch (code) {
      case EventBatteryLow:
        batteryOk_ = false;
        break;
      case EventBatteryOk:
        batteryOk_ = true;
        break;
      case EventSuspend:
        asleep_ = true;
        break;
      case EventResume:
        asleep_ = false;
        break;
      case EventDisplayOff:
        displayOff_ = true;
        break;
      case EventDisplayOn:
        // A lit screen is a machine awake: Modern Standby may send no resume at all.
        displayOff_ = false;
        asleep_ = false;
        break;
      case EventSessionLock:
        locked_ = true;
        break;
      case EventSessionUnlock:
        locked_ = false;
        break;
      case EventSessionDisconnect:
        disconnected_ = true;
        break;
      case EventSessionConnect:
        disconnected_ = false;
        break;
      default:
        return;  // unknown codes are accepted and ignored
    }
    const bool wake = code == EventResume || code == EventDisplayOn;
    if (wake && timedPause_) {
      // The pause timer counted waking time only: the wall clock says how much is left.
      generation = ++pauseGeneration_;
      replaced = takeTimer();
      const std::int64_t left = pauseEndsWallMs_ - clock_.WallMs();
      if (left <= 0) {
        line = endTimedPause();
      } else {
        rearmMs = left;
      }
    }
    const bool pauses = code == EventBatteryLow || code == EventSuspend || code == EventSessionLock ||
                        code == EventDisplayOff || code == EventSessionDisconnect;
    if (pauses && running) {
      transition(::parivex::State::AutoPaused);
    } else {
      maybeResume();
    }
  }
  // After the unlock: a callback of the old timer may be waiting for mu_, and this machine
  // never waits on the log file or a thread start with its lock held.
  replaced.reset();
  if (!line.empty()) Log(line);
  if (rearmMs) armPauseTimer(generation, *rearmMs);
}

void FSM::transition(::parivex::State next) {
  if (next != state_) {
    state_ = next;
    if (next == ::parivex::State::AutoPaused) {
      // No frame is analysed during a pause, so no run can stay unbroken across one: a kept
      // threat run would raise the alert at the first two-face frame after an unlock.
      threatSince_.reset();
      clearSince_.reset();
    }
  }
  publish();
}

void FSM::publish() {
  const bool waiting = waitingForCamera();
  if (state_ == published_.State && waiting == published_.WaitingForCamera) return;
  published_ = StateData{state_, clock_.WallMs(), waiting};
  // Never waits: when the reader lags, the record is lost but the change stands (TakeLost).
  if (!states_->TrySend(published_)) lost_ = true;
}

bool FSM::anotherReasonHolds() const {
  return locked_ || disconnected_ || asleep_ || displayOff_ || !batteryOk_ || manuallyPaused_;
}

bool FSM::onlyCameraHolds() const { return cameraWaiting_ && !timedPause_ && !anotherReasonHolds(); }

bool FSM::waitingForCamera() const { return state_ == ::parivex::State::AutoPaused && onlyCameraHolds(); }

void FSM::maybeResume() {
  // A timed pause belongs to its timer; events only update the flags meanwhile.
  if (state_ == ::parivex::State::AutoPaused && !timedPause_ && !anotherReasonHolds() && !cameraWaiting_) {
    transition(::parivex::State::Watching);
    return;
  }
  publish();  // a reason came or went: the camera wait may have changed
}

std::string FSM::endTimedPause() {
  timedPause_ = false;
  maybeResume();
  std::string line = "fsm: pause over";
  if (state_ == ::parivex::State::AutoPaused) {
    // Another reason holds: an ordinary pause now, ended by the resume rule.
    std::string reasons;
    const auto add = [&](bool holds, const char* why) {
      if (holds) reasons.append(reasons.empty() ? "" : ", ").append(why);
    };
    add(locked_, "session locked");
    add(disconnected_, "session disconnected");
    add(asleep_, "asleep");
    add(displayOff_, "display off");
    add(!batteryOk_, "battery low");
    add(cameraWaiting_, "waiting for the camera");
    line += ", still paused: " + reasons;
  }
  return line;
}

void FSM::onPauseTimer(std::uint64_t generation) noexcept {
  try {
    std::string line;
    {
      std::lock_guard lock(mu_);
      // A timer only ends the pause that armed it; Stop, newer pauses and a resume from sleep
      // bump the generation.
      if (generation != pauseGeneration_ || !timedPause_) return;
      // The timer's own object stays in pauseTimer_: destroying it here would join this very
      // thread. The next PauseFor, Stop, resume or the destructor reaps it.
      line = endTimedPause();
    }
    // Logged after the unlock: this machine never waits on the log file with its lock held.
    Log(line);
  } catch (const std::exception& e) {
    Log(std::string("fsm: pause timer: ") + e.what());
  }
}

std::unique_ptr<Timer> FSM::takeTimer() {
  if (pauseTimer_) pauseTimer_->Cancel();
  return std::move(pauseTimer_);
}

}  // namespace parivex
