// FSM: the watch state machine. It decides, frame by frame, whether somebody besides the user
// is looking at the screen, and reports every change of state on the state queue.
//
// The alert rule: two or more faces that count seen in an unbroken run of analysed frames
// lasting at least InattentionDelayMs (read afresh at every frame) raise "alert"; fewer than two
// seen for as long end it. The frame's own Timestamp is the time base; equality counts as
// elapsed. No frame is judged while paused, so entering "auto_paused" clears both runs.
//
// Every face counts but those standing at a remembered place (ignored_places.h): the places of
// the onlookers of an acknowledged alert, and those of faces that never move (photographs,
// posters: still_faces.h), which become places once still for 8 s unless the setting
// ignore_still_faces is off. The largest face in view (the user's, closest to the camera) is
// never taken for a photograph, and a face at a still place that shows life counts again: a
// still face is ignored on evidence only, and only until it moves.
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
// Threads: every public operation may be called from any thread. One lock guards all fields
// but the still-face rule's, which the frames' path keeps under a lock of its own, taken
// before the first and by nothing else (Stop reaches the rule through an atomic generation);
// no operation waits on anything but those locks (the queue send never waits), so the
// analyzer is never held up. The service calls Start and Stop with its own lock held: the lock order is
// service lock, then this machine's lock. Pause timers run on threads of their own and are
// ended (cancelled and joined) by Stop, by a newer pause and by the destructor, never while
// this machine's lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/channel.h"
#include "core/base/clock.h"
#include "core/base/timer.h"
#include "core/base/types.h"
#include "core/detect/still_faces.h"
#include "core/settings/shared_config.h"
#include "core/watch/ignored_places.h"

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
  // forgets every remembered place and every face followed for stillness.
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
  // While "alert" (Ctrl+Shift+C): back to "watching", the places of every face of the last
  // judged frame but the user's (the largest) remembered. Those faces no longer count where
  // they stand; a face anywhere else does, so a new onlooker raises the alert after the delay
  // as usual. (An acknowledgement that waited for the onlookers to leave never ended with a
  // poster in view, and reported no later onlooker.) Logged with the number of places.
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

  // One analysed frame. With its pixels, the faces that never move are found too (when the
  // settings ask for it); without them, only the remembered places are applied. Frames come
  // from one thread at a time (the analysis task); several at once are serialised.
  void OnDetectionInput(const DetectionInput& input);
  void OnDetectionInput(const DetectionInput& input, const Frame& frame);
  // The faces of `input` that count: the judgement of that frame when it was the last one
  // judged, else the faces that stand at no remembered place. For the mirror (it shows an
  // onlooker, not a poster) and the calibration tab.
  std::vector<FaceBox> FacesThatCount(const DetectionInput& input) const;
  // Sets or clears the flag the event names and applies the resume rule; codes outside Event
  // are ignored. A wake (EventResume, EventDisplayOn) also measures a timed pause again on the
  // wall clock.
  void OnSystemEvent(int code);

 private:
  void onFrame(const DetectionInput& input, const Frame* frame);
  // stillMu_ and mu_ held: the frame's faces against the places, then the alert rule.
  void judge(const DetectionInput& input, const std::vector<FaceStillness>* verdicts, bool stillOn,
             std::int64_t delayMs);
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
  IgnoredPlaces places_;
  // The last frame judged, for Acknowledge and FacesThatCount; the buffers are reused.
  std::vector<FaceBox> lastFaces_;
  std::vector<bool> lastCounts_;
  std::int64_t lastFrameMs_ = 0;
  bool hasLastFrame_ = false;
  std::vector<int> placeOf_;        // per face of the frame judged: its place, or -1
  std::vector<int> forget_;         // places whose face showed life in the frame judged
  std::uint64_t pauseGeneration_ = 0;  // bumped by every PauseFor that arms and by Stop
  std::unique_ptr<Timer> pauseTimer_;  // may have fired already; reaped by the next owner

  // The frames' path: the stillness rule, which carries pixels from frame to frame. Taken
  // before mu_ and only by that path, so that the rule's work never holds mu_; Stop asks it to
  // start afresh through the generation instead of waiting for it.
  std::mutex stillMu_;
  StillFaces still_;
  std::vector<FaceStillness> verdicts_;
  std::vector<FaceBox> becameStill_;  // the faces of the frame judged that became places
  std::atomic<std::uint64_t> stillGeneration_{0};
  std::uint64_t stillSeenGeneration_ = 0;
};

}  // namespace parivex
