#include "core/watch/camera_keeper.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "core/base/log.h"

namespace parivex {
namespace {

std::string seconds(std::int64_t ms) { return std::to_string((ms + 500) / 1000); }

constexpr const char* kMaskedLine = "image noire depuis 3 s (caméra masquée ?)";

}  // namespace

CameraKeeper::CameraKeeper(Parts parts)
    : parts_(std::move(parts)), thread_([this](std::stop_token stop) { loop(stop); }) {}

CameraKeeper::~CameraKeeper() {
  {
    // A start in progress is cut short, so that the thread can end.
    std::lock_guard lock(mu_);
    active_ = false;
    if (run_) run_->request_stop();
  }
  thread_ = {};
}

void CameraKeeper::Begin(StartCause cause) {
  std::lock_guard lock(mu_);
  active_ = true;
  cause_ = cause;
  wake();
}

void CameraKeeper::End() {
  std::lock_guard lock(mu_);
  active_ = false;
  if (run_) {
    run_->request_stop();
    cutBecause_ = "filtre désactivé";
  }
  wake();
}

void CameraKeeper::Follow() {
  std::lock_guard lock(mu_);
  // Only a start: a running capture is stopped by the keeper's thread, which knows it runs.
  // Asked under the lock, so that a late Follow (the state loop's, for a pause already undone)
  // cannot cut the start that the undoing began.
  if (run_ && !capturingShown_ && !parts_.FSM->WantsCamera()) {
    run_->request_stop();
    cutBecause_ = "pause";
  }
  wake();
}

bool CameraKeeper::WaitStopped(std::int64_t timeoutMs) {
  std::stop_source stopped;
  {
    std::lock_guard lock(mu_);
    if (!run_) return true;
    stoppedWaiters_.push_back(stopped);
  }
  parts_.Clock->WaitUntil(parts_.Clock->SteadyMs() + std::max<std::int64_t>(0, timeoutMs), stopped.get_token());
  std::lock_guard lock(mu_);
  std::erase(stoppedWaiters_, stopped);
  return !run_;
}

void CameraKeeper::OnFrame() {
  const std::int64_t now = parts_.Clock->SteadyMs();
  lastFrame_.store(now);
  const std::int64_t second = now / 1000;
  bool wakeNow = false;
  {
    std::lock_guard lock(framesMu_);
    FrameSecond& slot = frameSeconds_[static_cast<std::size_t>(second) % kHealthSeconds];
    if (slot.second != second) slot = FrameSecond{second, 0};
    ++slot.frames;
    ++analysed_;
    darkSince_.reset();
    wakeNow = std::exchange(wakeOnPicture_, false);
  }
  // Only the frame that ends an outage wakes the keeper: the others cost no wake-up.
  if (wakeNow) wake();
}

void CameraKeeper::OnDarkFrame() {
  const std::int64_t now = parts_.Clock->SteadyMs();
  lastFrame_.store(now);
  bool first = false;
  {
    std::lock_guard lock(framesMu_);
    if (!darkSince_) {
      darkSince_ = now;
      first = true;
    }
  }
  // The first of a dark run: the keeper sets its dark check's deadline.
  if (first) wake();
}

CameraHealth CameraKeeper::Health() const {
  const std::int64_t now = parts_.Clock->SteadyMs();
  CameraHealth health;
  {
    std::lock_guard lock(framesMu_);
    const std::int64_t second = now / 1000;
    for (const FrameSecond& slot : frameSeconds_) {
      if (slot.second > second - static_cast<std::int64_t>(kHealthSeconds) && slot.second <= second) {
        health.FramesLastMinute += slot.frames;
      }
    }
  }
  std::lock_guard lock(mu_);
  health.Capturing = capturingShown_;
  health.WaitingForCamera = waitingShown_;
  health.WaitingFor = waitingFor_;
  health.LastError = lastError_;
  if (!lastError_.empty()) health.LastErrorAgoMs = std::max<std::int64_t>(0, now - lastErrorAt_);
  return health;
}

void CameraKeeper::OnLost(const CameraError& why) {
  std::lock_guard lock(mu_);
  lost_ = why;
  wake();
}

void CameraKeeper::wake() {
  std::lock_guard lock(wakeMu_);
  if (wake_) wake_->request_stop();
}

void CameraKeeper::loop(std::stop_token stop) noexcept {
  while (!stop.stop_requested()) {
    try {
      // Installed before the step reads anything: a change made during the step stops this
      // wait before it begins, so none is missed.
      std::stop_source wake;
      {
        std::lock_guard lock(wakeMu_);
        wake_ = wake;
      }
      std::stop_callback onStop(stop, [wake]() mutable { wake.request_stop(); });
      const std::int64_t next = step();
      parts_.Clock->WaitUntil(next, wake.get_token());
    } catch (const std::exception& e) {
      Log(std::string("camera: keeper: ") + e.what());
    }
  }
  if (capturing_) stopCapture(nullptr);
}

std::int64_t CameraKeeper::step() {
  bool active = false;
  std::optional<CameraError> lost;
  const char* cut = nullptr;
  {
    std::lock_guard lock(mu_);
    active = active_;
    lost.swap(lost_);
    if (capturing_ && run_ && run_->stop_requested()) cut = cutBecause_ != nullptr ? cutBecause_ : "pause";
  }
  // A capture whose run End (or a pause) stopped has ended, even when the filter was switched
  // on again before this step saw it: released first, then started again below if wanted.
  if (cut != nullptr) stopCapture(cut);
  const bool want = active && parts_.FSM->WantsCamera();
  const std::int64_t now = parts_.Clock->SteadyMs();
  if (!want) {
    if (capturing_) stopCapture(active ? "pause" : "filtre désactivé");
    if (!active) {
      // Only the filter switched off ends an outage; a pause keeps it, told or not.
      outage_.reset();
    } else if (outage_) {
      outage_->paused = true;
    }
    showWaiting(false);
    return Clock::kNever;
  }
  if (outage_ && outage_->paused) {
    // Back from a pause in the middle of an outage: the camera may be back (a wake, a dock),
    // so it is tried at once; the back-off and the toast already shown stay. A user not told
    // yet is told only if the outage lasts its full delay again after this return.
    outage_->paused = false;
    outage_->nextAttempt = now;
    if (!outage_->told) outage_->tellAt = now + kTellAfterMs;
    showWaiting(true);
  }
  if (capturing_) return watchCapture(now, std::move(lost));
  // Wanted and not capturing: the camera is tried when its time comes.
  if (outage_ && now < outage_->nextAttempt) return std::min(outage_->nextAttempt, tell(now));
  return attempt(now);
}

std::int64_t CameraKeeper::watchCapture(std::int64_t now, std::optional<CameraError> lost) {
  if (!lost && now - lastFrame_.load() >= kStallMs) {
    lost = CameraError(Error("aucune image depuis " + seconds(kStallMs) + " s"), CameraProblem::Stalled);
  }
  if (lost) {
    stopCapture(nullptr);
    return failed(*lost, now, StartCause::Automatic);
  }
  Signals seen = signals(outage_.has_value());
  if (outage_ && seen.analysed > outage_->framesBefore) {
    back(now);
    seen = signals(false);
  }
  std::int64_t next = lastFrame_.load() + kStallMs;
  if (seen.darkSince) {
    if (now - *seen.darkSince >= kDarkMs) {
      masked(now, seen.analysed);
      // Woken by the frame that brings the picture back.
      seen = signals(true);
    } else {
      next = std::min(next, *seen.darkSince + kDarkMs);
    }
  }
  if (outage_) next = std::min(next, tell(now));
  return next;
}

CameraKeeper::Signals CameraKeeper::signals(bool wakeOnPicture) {
  std::lock_guard lock(framesMu_);
  wakeOnPicture_ = wakeOnPicture;
  return Signals{analysed_, darkSince_};
}

std::int64_t CameraKeeper::attempt(std::int64_t now) {
  std::stop_source run;
  StartCause cause = StartCause::Automatic;
  {
    std::lock_guard lock(mu_);
    // Something changed since this step read the state machine (a suspend, End): looked at
    // again first. A waiter of WaitStopped, which saw no capture, must not see one start now.
    bool changed = false;
    {
      std::lock_guard wakeLock(wakeMu_);
      changed = wake_ && wake_->stop_requested();
    }
    if (!active_ || changed) return now;
    run_ = run;
    cause = cause_;
    cause_ = StartCause::Automatic;
  }
  // Frames an earlier capture left on the queue are stale by now, and so is its darkness.
  while (parts_.Camera->Frames()->TryReceive()) {
  }
  {
    std::lock_guard lock(framesMu_);
    darkSince_.reset();
    wakeOnPicture_ = false;
  }
  const CameraError err = parts_.Camera->Start(run.get_token());
  const std::int64_t after = parts_.Clock->SteadyMs();
  if (run.stop_requested() || err) {
    const bool cut = run.stop_requested();
    run.request_stop();  // whatever the start left running ends with it
    parts_.Camera->WaitReleased();
    markStopped();
    // Cut short by End or a pause: looked at again at once, as things now stand.
    if (cut) return after;
    return failed(err, after, cause, "service: camera start: " + err.Message());
  }
  bool ended = false;
  {
    // A loss reported before the start returned belongs to an earlier capture; one of this
    // capture's first moments shows as a stall instead.
    std::lock_guard lock(mu_);
    lost_.reset();
    // Under the lock, so that once End has returned no analysis starts: the program ends
    // the analyzer after the filter is off.
    ended = run.stop_requested();
    if (!ended) {
      parts_.Analyzer->Start(run.get_token(), parts_.Camera->Frames());
      capturingShown_ = true;
    }
  }
  if (ended) {
    parts_.Camera->WaitReleased();
    markStopped();
    return after;
  }
  capturing_ = true;
  lastFrame_.store(after);
  if (outage_) {
    // Started is not back: the outage ends with the first analysed frame of this capture.
    // Counted once the analyzer's Start has returned, which waits for the previous run's
    // last frame: none of that run can end the outage.
    outage_->framesBefore = signals(true).analysed;
  } else {
    Log("camera: capture démarrée");
    parts_.FSM->SetCameraWaiting(false);
  }
  return after;  // looked at again at once, with the capture running
}

std::int64_t CameraKeeper::failed(const CameraError& why, std::int64_t now, StartCause cause,
                                  const std::string& startLine) {
  if (!outage_) {
    outage_ = Outage{};
    outage_->since = now;
    outage_->tellAt = cause == StartCause::User ? now : now + kTellAfterMs;
    outage_->loggedAt = now;
  }
  Outage& outage = *outage_;
  outage.last = why;
  {
    std::lock_guard lock(mu_);
    lastError_ = why.Message();
    lastErrorAt_ = now;
  }
  showWaiting(true);
  const std::int64_t wait = kRetryMs[static_cast<std::size_t>(std::min<int>(outage.failures, kRetryMs.size() - 1))];
  ++outage.failures;
  outage.nextAttempt = now + wait;
  ++outage.heldAttempts;
  const bool firstHour = now - outage.since < kEveryAttemptLoggedMs;
  const std::int64_t previous = outage.loggedAt;
  if (firstHour || now - previous >= kAttemptLogPeriodMs) {
    if (!startLine.empty()) Log(startLine);
    std::string line = "camera: nouvel essai dans " + seconds(wait) + " s : " + why.Message();
    if (!firstHour) {
      // The attempts this line stands for, and the whole hours since the last line (more
      // than one when the machine was locked or asleep meanwhile).
      const std::int64_t hours = std::max<std::int64_t>(1, (now - previous) / kAttemptLogPeriodMs);
      line += " (" + std::to_string(outage.heldAttempts) + (outage.heldAttempts > 1 ? " essais" : " essai") +
              " en " + std::to_string(hours) + " h)";
    }
    Log(line);
    outage.heldAttempts = 0;
    outage.loggedAt = now;
  }
  parts_.FSM->SetCameraWaiting(true);
  return std::min(outage.nextAttempt, tell(now));
}

void CameraKeeper::masked(std::int64_t now, std::uint64_t analysed) {
  if (outage_ && outage_->last.Problem() == CameraProblem::Masked) return;  // told in the log already
  if (!outage_) {
    outage_ = Outage{};
    outage_->since = now;
    outage_->tellAt = now + kTellAfterMs;
    outage_->loggedAt = now;
  }
  outage_->last = CameraError(Error(kMaskedLine), CameraProblem::Masked);
  outage_->framesBefore = analysed;
  {
    std::lock_guard lock(mu_);
    lastError_ = kMaskedLine;
    lastErrorAt_ = now;
  }
  showWaiting(true);
  Log(std::string("camera: ") + kMaskedLine);
  // The capture runs on: the analyzer's next picture ends the wait.
  parts_.FSM->SetCameraWaiting(true);
}

void CameraKeeper::back(std::int64_t now) {
  Log("camera: de nouveau disponible après " + seconds(now - outage_->since) + " s");
  outage_.reset();
  showWaiting(false);
  parts_.FSM->SetCameraWaiting(false);
}

std::int64_t CameraKeeper::tell(std::int64_t now) {
  Outage& outage = *outage_;
  if (!outage.told && now >= outage.tellAt) {
    outage.told = true;
    // Holds this thread until the toast is handed over; nothing else waits for it.
    parts_.Notify->NotifyCameraUnavailable(outage.last.Problem());
  }
  return outage.told ? Clock::kNever : outage.tellAt;
}

void CameraKeeper::showWaiting(bool waiting) {
  std::lock_guard lock(mu_);
  waitingShown_ = waiting;
  if (waiting && outage_) waitingFor_ = outage_->last.Problem();
}

void CameraKeeper::stopCapture(const char* why) {
  {
    std::lock_guard lock(mu_);
    if (run_) run_->request_stop();
    capturingShown_ = false;
  }
  capturing_ = false;
  (void)signals(false);
  // Logged before the waiters of WaitStopped go on: the line is in the log when a suspend
  // notice returns.
  parts_.Camera->WaitReleased();
  if (why != nullptr) Log(std::string("camera: capture arrêtée (") + why + ")");
  if (parts_.CaptureStopped) parts_.CaptureStopped();
  markStopped();
}

void CameraKeeper::markStopped() {
  std::lock_guard lock(mu_);
  run_.reset();
  cutBecause_ = nullptr;
  for (std::stop_source& waiter : stoppedWaiters_) waiter.request_stop();
  stoppedWaiters_.clear();
}

}  // namespace parivex
