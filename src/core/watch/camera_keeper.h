// CameraKeeper: the camera open exactly while the filter watches, and waited for when it fails.
//
// The camera is open only in "watching" and "alert": every pause (lock, sleep, low battery, a
// timed pause) and the filter off stop the capture, and the return to "watching" starts it
// again; a camera kept open while the user is away keeps its light on for nothing, and across
// a sleep its device goes away anyway.
//
// A camera that cannot be started, or that is lost while watching (unplugged, gone across a
// sleep, taken by another program, no frame for kStallMs), does not switch the filter off: the
// state machine pauses for the camera (FSM::SetCameraWaiting) and the camera is tried again
// after 2 s, 5 s, 15 s and then every 60 s, each attempt logged (after the first hour of an
// outage, once an hour with the count of attempts held back). A covered lens is waited for
// the same way, without stopping the capture: kDarkMs of frames too dark to hold a face make
// an outage of its own reason (CameraProblem::Masked), and the capture runs on to see the
// picture come back. An outage ends with the first analysed frame, never with a start that
// merely returned: a camera that opens and sends nothing backs off like one that does not
// open. Its end resumes the watch without a word. The user is told once per outage, by the
// camera toast with the reason of the latest failure: at once when the user asked for the
// start (the tray's toggle), only once the outage has lasted kTellAfterMs when the start was
// automatic (launch, wake, unlock, a retry, a covered lens), so that a camera slow to wake
// raises no toast. An outage lasts across pauses (one toast, not one after every unlock); only
// the filter switched off (End) or a frame ends it.
//
// Before the machine sleeps the capture must have stopped, its device released: WaitStopped
// waits for that (a pause also cuts a start in progress short), and the overlay's suspend
// notice waits on it (win32/screen/overlay_window.h).
//
// Lifecycle: one per service. A thread of its own lives from the constructor to the
// destructor; it sleeps until something changes (Begin, End, Follow, OnLost, the first frame
// of a dark run, the frame that ends an outage) or a deadline is due (the next attempt, the
// toast, the stall check, the dark check). Begin and End bracket a run of the filter; the
// destructor ends the capture and the thread.
// Threads: every operation may be called from any thread and returns at once, but WaitStopped,
// which waits; OnLost from the camera's own thread too, OnFrame and OnDarkFrame from the
// analyzer's. Camera starts (which wait for the first frame), the waits for the camera's
// release, the analyzer's starts, CaptureStopped and the toast run on the keeper's thread.
// Once End has returned, no analysis starts. Lock order: the keeper's lock is held while
// starting the analyzer (whose callbacks reach the keeper only through OnFrame and
// OnDarkFrame, which take only the frame signals' lock and the wake lock) and while Follow
// asks the state machine whether it wants the camera (the state machine calls nobody with its
// lock held), never while calling the camera or the notifier, nor for anything else the state
// machine does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/camera/camera_health.h"
#include "core/camera/sources.h"
#include "core/watch/fsm.h"
#include "core/watch/notifier.h"

namespace parivex {

// Who asked for the filter to start: the user is told at once when the camera fails.
enum class StartCause { User, Automatic };

class CameraKeeper {
 public:
  struct Parts {
    FrameSource* Camera = nullptr;
    FrameAnalyzer* Analyzer = nullptr;
    ::parivex::FSM* FSM = nullptr;
    Notifier* Notify = nullptr;
    ::parivex::Clock* Clock = &SystemClock();
    // On the keeper's thread, each time a capture has been told to stop (a pause, the filter
    // off, a loss): what was seen through it is out of date.
    std::function<void()> CaptureStopped;
  };

  // A capture that delivers no frame for this long is lost.
  static constexpr std::int64_t kStallMs = 5'000;
  // An outage the user did not start by hand is told of once it has lasted this long.
  static constexpr std::int64_t kTellAfterMs = 20'000;
  // The waits before the attempts that follow a failure: the first, the second, the third,
  // and every one after.
  static constexpr std::array<std::int64_t, 4> kRetryMs = {2'000, 5'000, 15'000, 60'000};
  // Frames too dark to hold a face for this long: the lens is covered.
  static constexpr std::int64_t kDarkMs = 3'000;
  // Every attempt of an outage's first hour is logged; after it, one attempt an hour, with the
  // count of those held back: a machine without a camera would otherwise add thousands of
  // lines a day.
  static constexpr std::int64_t kEveryAttemptLoggedMs = 3'600'000;
  static constexpr std::int64_t kAttemptLogPeriodMs = 3'600'000;

  explicit CameraKeeper(Parts parts);
  ~CameraKeeper();
  CameraKeeper(const CameraKeeper&) = delete;
  CameraKeeper& operator=(const CameraKeeper&) = delete;

  // The filter was switched on: the camera is started whenever the state machine wants it.
  void Begin(StartCause cause);
  // The filter was switched off: the capture ends (a start in progress is cut short) and any
  // waiting with it.
  void End();
  // The state machine changed: the capture follows what it wants. A start in progress that the
  // state machine no longer wants is cut short (a camera slow to open would otherwise open
  // while the machine goes to sleep).
  void Follow();
  // Returns true once no capture runs or starts and the camera has released its device, at
  // once when none ran; false when `timeoutMs` of the keeper's clock passed first. Call Follow
  // after the state machine changed and before this, so that the keeper acts on the change.
  bool WaitStopped(std::int64_t timeoutMs);
  // An analysed frame: the camera is alive, and shows a picture.
  void OnFrame();
  // A frame too dark to hold a face, which was not analysed: the camera is alive, but may be
  // covered.
  void OnDarkFrame();
  // The running capture was lost (the camera's report, from any thread).
  void OnLost(const CameraError& why);

  // How the camera is doing, for the diagnostic report. Never waits for the camera: while an
  // attempt is under way it shows the state from before the attempt.
  CameraHealth Health() const;

 private:
  struct Outage {
    std::int64_t since = 0;        // steady ms of the first failure
    int failures = 0;
    std::int64_t nextAttempt = 0;  // steady ms
    std::int64_t tellAt = 0;       // steady ms at which the user is told, unless told already
    bool told = false;
    bool paused = false;           // the camera stopped being wanted meanwhile
    CameraError last;
    // The analysed frames counted when the running capture started or showed black: any
    // later one ends the outage.
    std::uint64_t framesBefore = 0;
    // The attempt lines held back since the last one logged, and when that was.
    int heldAttempts = 0;
    std::int64_t loggedAt = 0;
  };
  // What the analyzer's thread reports, read at once.
  struct Signals {
    std::uint64_t analysed = 0;
    std::optional<std::int64_t> darkSince;
  };

  void loop(std::stop_token stop) noexcept;
  // Does what is due now; returns when to look again (Clock::kNever: only when woken).
  std::int64_t step();
  std::int64_t watchCapture(std::int64_t now, std::optional<CameraError> lost);
  std::int64_t attempt(std::int64_t now);
  // `startLine` is the failed start's own line, logged before the retry line.
  std::int64_t failed(const CameraError& why, std::int64_t now, StartCause cause, const std::string& startLine = {});
  void masked(std::int64_t now, std::uint64_t analysed);
  void back(std::int64_t now);
  // Raises the toast when its time has come; returns when to look again for it.
  std::int64_t tell(std::int64_t now);
  void stopCapture(const char* why);
  // Reads the analyzer's reports; with `wakeOnPicture`, the next analysed frame wakes the
  // keeper.
  Signals signals(bool wakeOnPicture);
  void showWaiting(bool waiting);  // for Health
  // Once the run told to end (cut short, failed or stopped) has released the camera: no
  // capture runs, for WaitStopped.
  void markStopped();
  void wake();

  const Parts parts_;

  mutable std::mutex mu_;  // guards what follows, up to the keeper thread's own state
  bool active_ = false;
  StartCause cause_ = StartCause::Automatic;  // of the next attempt
  std::optional<CameraError> lost_;
  std::optional<std::stop_source> run_;  // the capture running or starting, until released
  const char* cutBecause_ = nullptr;      // why run_ was stopped by End or Follow, for the log
  std::vector<std::stop_source> stoppedWaiters_;  // WaitStopped's, stopped once run_ is empty
  // What Health reports: the keeper thread's own state, copied as it changes and before the
  // state machine hears of the change.
  bool capturingShown_ = false;
  bool waitingShown_ = false;
  CameraProblem waitingFor_ = CameraProblem::Missing;
  std::string lastError_;
  std::int64_t lastErrorAt_ = 0;  // steady ms

  // Taken after mu_ when both are (never the other way): the analyzer's thread wakes the
  // keeper through it without mu_, which is held while the analyzer is started.
  std::mutex wakeMu_;
  std::optional<std::stop_source> wake_;

  // The keeper thread's own.
  bool capturing_ = false;
  std::optional<Outage> outage_;

  std::atomic<std::int64_t> lastFrame_{0};  // steady ms of the latest frame, dark or not

  // Analysed frames per second of the keeper's clock over the last minute, one slot per
  // second, reused a minute later: counting costs no allocation per frame.
  struct FrameSecond {
    std::int64_t second = -1;
    int frames = 0;
  };
  static constexpr std::size_t kHealthSeconds = 60;
  // Guards what the analyzer's thread reports, from here to the thread; never held with mu_.
  mutable std::mutex framesMu_;
  std::array<FrameSecond, kHealthSeconds> frameSeconds_{};
  std::uint64_t analysed_ = 0;             // analysed frames since the keeper began
  std::optional<std::int64_t> darkSince_;  // the current run of dark frames began; none after a picture
  bool wakeOnPicture_ = false;             // the next analysed frame wakes the keeper

  std::jthread thread_;  // last: it starts once everything above exists, and ends first
};

}  // namespace parivex
