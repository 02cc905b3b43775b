#include "core/watch/camera_keeper.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/base/log.h"

namespace parivex {
namespace {

std::string seconds(std::int64_t ms) { return std::to_string((ms + 500) / 1000); }

}  // namespace

CameraKeeper::CameraKeeper(Parts parts)
    : parts_(parts), thread_([this](std::stop_token stop) { loop(stop); }) {}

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
  if (run_) run_->request_stop();
  wake();
}

void CameraKeeper::Follow() {
  std::lock_guard lock(mu_);
  // Only a start: a running capture is stopped by the keeper's thread, which knows it runs.
  // Asked under the lock, so that a late Follow (the state loop's, for a pause already undone)
  // cannot cut the start that the undoing began.
  if (run_ && !capturingShown_ && !parts_.FSM->WantsCamera()) run_->request_stop();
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
  std::lock_guard lock(framesMu_);
  FrameSecond& slot = frameSeconds_[static_cast<std::size_t>(second) % kHealthSeconds];
  if (slot.second != second) slot = FrameSecond{second, 0};
  ++slot.frames;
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
  if (wake_) wake_->request_stop();
}

void CameraKeeper::loop(std::stop_token stop) noexcept {
  while (!stop.stop_requested()) {
    try {
      // Installed before the step reads anything: a change made during the step stops this
      // wait before it begins, so none is missed.
      std::stop_source wake;
      {
        std::lock_guard lock(mu_);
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
  {
    std::lock_guard lock(mu_);
    active = active_;
    lost.swap(lost_);
  }
  const bool want = active && parts_.FSM->WantsCamera();
  const std::int64_t now = parts_.Clock->SteadyMs();
  if (!want) {
    if (capturing_) stopCapture(active ? "pause" : "filtre désactivé");
    // Nothing is waited for while the camera is not wanted; a later start is a new outage.
    outage_.reset();
    std::lock_guard lock(mu_);
    waitingShown_ = false;
    return Clock::kNever;
  }
  if (capturing_) {
    if (!lost && now - lastFrame_.load() >= kStallMs) {
      lost = CameraError(Error("aucune image depuis " + seconds(kStallMs) + " s"), CameraProblem::Missing);
    }
    if (!lost) return lastFrame_.load() + kStallMs;
    stopCapture(nullptr);
    return failed(*lost, now, StartCause::Automatic);
  }
  // Wanted and not capturing: the camera is tried when its time comes.
  if (outage_ && now < outage_->nextAttempt) return waitOrTell(now);
  return attempt(now);
}

std::int64_t CameraKeeper::attempt(std::int64_t now) {
  std::stop_source run;
  StartCause cause = StartCause::Automatic;
  {
    std::lock_guard lock(mu_);
    // Something changed since this step read the state machine (a suspend, End): looked at
    // again first. A waiter of WaitStopped, which saw no capture, must not see one start now.
    if (!active_ || (wake_ && wake_->stop_requested())) return now;
    run_ = run;
    cause = cause_;
    cause_ = StartCause::Automatic;
  }
  // Frames an earlier capture left on the queue are stale by now.
  while (parts_.Camera->Frames()->TryReceive()) {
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
    return failed(err, after, cause);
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
      waitingShown_ = false;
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
    Log("camera: de nouveau disponible après " + seconds(after - outage_->since) + " s");
    outage_.reset();
  } else {
    Log("camera: capture démarrée");
  }
  parts_.FSM->SetCameraWaiting(false);
  return after + kStallMs;
}

std::int64_t CameraKeeper::failed(const CameraError& why, std::int64_t now, StartCause cause) {
  if (!outage_) outage_ = Outage{now, 0, 0, cause == StartCause::User, false, why};
  Outage& outage = *outage_;
  outage.last = why;
  {
    std::lock_guard lock(mu_);
    lastError_ = why.Message();
    lastErrorAt_ = now;
    waitingShown_ = true;
  }
  const std::int64_t wait = kRetryMs[static_cast<std::size_t>(std::min<int>(outage.failures, kRetryMs.size() - 1))];
  ++outage.failures;
  outage.nextAttempt = now + wait;
  Log("camera: nouvel essai dans " + seconds(wait) + " s : " + why.Message());
  parts_.FSM->SetCameraWaiting(true);
  return waitOrTell(now);
}

std::int64_t CameraKeeper::waitOrTell(std::int64_t now) {
  Outage& outage = *outage_;
  const std::int64_t tellAt = outage.since + kTellAfterMs;
  if (!outage.told && (outage.userAsked || now >= tellAt)) {
    outage.told = true;
    // Holds this thread until the toast is handed over; nothing else waits for it.
    parts_.Notify->NotifyCameraUnavailable(outage.last.Problem());
  }
  return outage.told ? outage.nextAttempt : std::min(outage.nextAttempt, tellAt);
}

void CameraKeeper::stopCapture(const char* why) {
  {
    std::lock_guard lock(mu_);
    if (run_) run_->request_stop();
    capturingShown_ = false;
  }
  capturing_ = false;
  // Logged before the waiters of WaitStopped go on: the line is in the log when a suspend
  // notice returns.
  parts_.Camera->WaitReleased();
  if (why != nullptr) Log(std::string("camera: capture arrêtée (") + why + ")");
  markStopped();
}

void CameraKeeper::markStopped() {
  std::lock_guard lock(mu_);
  run_.reset();
  for (std::stop_source& waiter : stoppedWaiters_) waiter.request_stop();
  stoppedWaiters_.clear();
}

}  // namespace parivex
