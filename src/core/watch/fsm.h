// FSM: the watch state machine. It decides, frame by frame, whether somebody besides the user
// is looking at the screen, and reports every change of state on the state queue.
//
// The alert rule: two or more faces seen in an unbroken run of analysed frames lasting at least
// InattentionDelayMs (read afresh at every frame) raise "alert"; fewer than two faces seen for
// as long end it. The frame's own Timestamp is the time base; equality counts as elapsed.
// No frame is judged while paused, so entering "auto_paused" clears both runs.
//
// "auto_paused" has reasons, any of which holds it: the session locked, the session
// disconnected from its screen (console or remote), the machine asleep, the screen dark, a low
// battery, a timed pause, and a camera that cannot be had. Each is a flag of its own: waking
// with the lock screen up must not watch behind it, and a session that connects again while
// still locked must not either. Sleep and a dark screen are two flags as well: a wake with the
// user at the machine (EventResume) ends the sleep but not a dark screen, which the screen
// lighting ends; and a screen that lights ends both, since a Modern Standby laptop may report
// its wake in no other way. A pause held by the camera alone is published as waiting for the
// camera: the camera is then tried again, and its first frame resumes the watch. Under any
// other reason the camera is not wanted at all.
//
// Lifecycle: one machine per process, made "inactive" at start-up, living until the end.
// Threads: every public operation may be called from any thread. One lock guards all fields;
// no operation waits on anything but that lock (the queue send never waits), so the analyzer
// is never held up. The service calls Start and Stop with its own lock held: the lock order is
// service lock, then this machine's lock. Pause timers run on threads of their own and are
// ended (cancelled and joined) by Stop, by a newer pause and by the destructor, never while
// this machine's lock is held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/channel.h"
#include "core/base/clock.h"
#include "core/base/timer.h"
#include "core/base/types.h"
#include "core/settings/shared_config.h"

namespace parivex {

class FSM {
 public:
  static constexpr std::size_t kQueueCapacity = 8;

  // `states` is the state queue (capacity 8); this machine is its only writer. The clock gives
  // the wall time of each record and drives the pause timers.
  FSM(std::shared_ptr<SharedConfig> config, std::shared_ptr<Channel<StateData>> states,
      Clock& clock = SystemClock());
  ~FSM();
  FSM(const FSM&) = delete;
  FSM& operator=(const FSM&) = delete;

  // "inactive" → "watching"; clears the manual pause. Nothing in any other state.
  void Start();
  // Any state → "inactive"; sets the manual pause, clears both runs, ends a pause timer and
  // forgets an acknowledged alert.
  void Stop();
  // From "watching" or "alert": "auto_paused" until the timer of `durationMs` fires; while it
  // runs, battery, resume and unlock events only update their flags. From "auto_paused" a
  // timed pause is armed on top of the event pause. A newer pause replaces a running one. When
  // the timer fires the machine watches again only if no other reason holds it; otherwise it
  // stays "auto_paused" until the resume rule ends it (logged either way). The pause lasts its
  // length on the wall clock: a sleep does not stretch it (the machine's waits do not count
  // sleep), so a resume from sleep ends a pause whose time has passed, and re-arms the timer
  // for what is left of one whose time has not.
  // In "inactive" nothing happens: a filter that is off has nothing to pause.
  // Returns whether this call's pause still stands when it returns: false in "inactive", and
  // false when a Stop or a newer pause overtook it while its timer was being made.
  bool PauseFor(std::int64_t durationMs);
  // While "alert" (Ctrl+Shift+C): back to "watching", and no new alert until the onlookers have
  // gone, that is until a run of frames with fewer than two faces has lasted the delay. A
  // clearing run already open in "alert" goes on counting: the onlookers left when it began.
  // Until that run completes, two-face frames only break it and open no alert run. A pause in
  // between does not forget the acknowledgement (it only clears the run); Stop does.
  // Returns whether there was an alert to acknowledge.
  bool Acknowledge();

  // The camera could not be started or was lost (true): "watching" and "alert" pause for it.
  // It is back (false): the resume rule applies. Kept across other pauses; Stop clears it, and
  // in "inactive" nothing happens: a filter that is off waits for nothing.
  void SetCameraWaiting(bool waiting);
  // Whether the camera should be capturing now: while "watching" or "alert", and while the
  // pause waits for the camera alone (to try it again).
  bool WantsCamera() const;

  // The type is spelled in full: inside this class `State` names this operation.
  ::parivex::State State() const;
  std::shared_ptr<Channel<StateData>> StateChanges() const { return states_; }
  // The latest record made, when a record was lost since the last call because the state
  // queue was full (its reader lagged); nothing otherwise. The reader asks once it has drained
  // the queue, so that a lost last change is still acted on.
  std::optional<StateData> TakeLost();

  void OnDetectionInput(const DetectionInput& input);
  // Sets or clears the flag the event names and applies the resume rule; codes outside Event
  // are ignored. A wake (EventResume, EventDisplayOn) also measures a timed pause again on the
  // wall clock.
  void OnSystemEvent(int code);

 private:
  void transition(::parivex::State next);  // mu_ held
  void publish();               // mu_ held: a record when the state or the camera wait changed
  void maybeResume();           // mu_ held
  bool onlyCameraHolds() const;  // mu_ held
  // mu_ held: a reason other than a timed pause or the camera holds the pause.
  bool anotherReasonHolds() const;
  bool waitingForCamera() const;  // mu_ held
  std::string endTimedPause();  // mu_ held; returns the log line
  // mu_ not held: stores the timer, or drops it when a newer pause or Stop came meanwhile.
  bool armPauseTimer(std::uint64_t generation, std::int64_t durationMs);
  void onPauseTimer(std::uint64_t generation) noexcept;
  std::unique_ptr<Timer> takeTimer();  // mu_ held; the caller destroys it after unlocking

  mutable std::mutex mu_;
  ::parivex::State state_ = ::parivex::State::Inactive;
  const std::shared_ptr<SharedConfig> config_;
  const std::shared_ptr<Channel<StateData>> states_;
  Clock& clock_;
  // Frame time of the first frame of the open run; empty when no run is open (a frame stamped
  // 0 still opens a run).
  std::optional<std::int64_t> threatSince_;
  std::optional<std::int64_t> clearSince_;
  bool locked_ = false;
  bool disconnected_ = false;
  bool asleep_ = false;
  bool displayOff_ = false;
  bool batteryOk_ = true;
  bool manuallyPaused_ = false;
  bool cameraWaiting_ = false;
  bool timedPause_ = false;        // the current "auto_paused" belongs to a pause timer
  std::int64_t pauseEndsWallMs_ = 0;  // when the timed pause ends, on the wall clock
  StateData published_;            // the last record made (state and camera wait)
  bool lost_ = false;              // a record was lost since the last TakeLost
  bool acknowledged_ = false;      // an acknowledged alert waits for the onlookers to leave
  std::uint64_t pauseGeneration_ = 0;  // bumped by every PauseFor that arms and by Stop
  std::unique_ptr<Timer> pauseTimer_;  // may have fired already; reaped by the next owner
};

}  // namespace parivex
