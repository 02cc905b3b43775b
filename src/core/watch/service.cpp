#include "core/watch/service.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "core/watch/battery_rule.h"
#include "core/watch/test_alert_end.h"

namespace parivex {
namespace {

double filterAlpha(std::int64_t strength) {
  switch (strength) {
    case 1: return 0.20;
    case 2: return 0.35;
    case 4: return 0.65;
    case 5: return 0.82;
    default: return 0.50;
  }
}

// The onlooker is the face farthest from the middle column: the user sits in front of the
// camera. The first of equally distant faces wins.
const FaceBox& chooseOnlooker(const std::vector<FaceBox>& faces, int frameWidth) {
  const std::int64_t centre = frameWidth / 2;
  const FaceBox* chosen = &faces.front();
  std::int64_t best = std::llabs(chosen->CenterX - centre);
  for (const FaceBox& face : faces) {
    const std::int64_t distance = std::llabs(face.CenterX - centre);
    if (distance > best) {
      best = distance;
      chosen = &face;
    }
  }
  return *chosen;
}

}  // namespace

void applyConfig(const Config& config, Overlay& overlay) {
  overlay.SetAlpha(filterAlpha(config.FilterStrength));
  overlay.UpdateMatrix(MatrixConfig{config.MatrixEnabled, config.MatrixCoefficient,
                                    config.MatrixColorRGBA(), config.MatrixStripeAlpha});
}

Service::Service(Options opts)
    : opts_(std::move(opts)),
      broadcastCh_(std::make_shared<Channel<StateData>>(kBroadcastCapacity)),
      keeper_(CameraKeeper::Parts{opts_.Camera, opts_.Analyzer, opts_.FSM, opts_.Notify,
                                  opts_.CameraClock != nullptr ? opts_.CameraClock : opts_.Clock,
                                  [this] { forgetDetection(); }}) {}

Service::~Service() {
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard display(displayMu_);
    timer = std::move(testTimer_);
  }
  // After the unlock: a test alert that has not ended yet is cancelled, one whose time has
  // come finishes first (its callback takes displayMu_ and still finds every member alive).
  timer.reset();
}

void Service::Run(std::stop_token root) {
  Start(StartCause::Automatic);
  // Both loops end when `root` stops. The state loop runs on this thread, which would
  // otherwise only wait: a thread costs its stack for the whole run.
  std::jthread battery([this, root] { batteryLoop(root); });
  fsmLoop(root);
}

void Service::Start(StartCause cause) {
  std::lock_guard lock(mu_);
  if (running_) return;
  running_ = true;
  applyConfig(*opts_.Config->Current(), *opts_.Overlay);
  opts_.Stats->StartWatch();
  opts_.FSM->Start();
  keeper_.Begin(cause);
}

void Service::Stop() {
  std::lock_guard lock(mu_);
  if (!running_) return;
  running_ = false;
  // Camera and analyzer end on their own threads; neither waits for mu_, and the analyzer's
  // next Start joins its old thread.
  keeper_.End();
  opts_.FSM->Stop();
  opts_.Overlay->Hide();
  opts_.Stats->StopWatch();
  (void)opts_.Stats->Save();  // a failed save keeps the old file; the next stop tries again
}

void Service::CameraLost(const CameraError& why) { keeper_.OnLost(why); }

void Service::DarkFrame() { keeper_.OnDarkFrame(); }

std::optional<CameraProblem> Service::CameraWaitingFor() const {
  const ::parivex::CameraHealth health = keeper_.Health();
  if (!health.WaitingForCamera) return std::nullopt;
  return health.WaitingFor;
}

void Service::forgetDetection() {
  // The old record is freed after the unlock, as in StoreDetection.
  DetectionInput none;
  std::unique_lock lock(lastDetectMu_);
  std::swap(lastDetect_, none);
}

bool Service::WaitCaptureStopped(std::int64_t timeoutMs) {
  // Not left to the state loop's record: the state queue may be full, and the loop may be
  // held up by a toast.
  keeper_.Follow();
  return keeper_.WaitStopped(timeoutMs);
}

bool Service::IsRunning() const {
  std::lock_guard lock(mu_);
  return running_;
}

void Service::PauseFor(std::int64_t durationMs) {
  if (opts_.FSM->PauseFor(durationMs)) opts_.Notify->NotifyPaused();
}

bool Service::Acknowledge() { return opts_.FSM->Acknowledge(); }

void Service::TestAlert(std::int64_t durationMs) {
  std::unique_ptr<Timer> replaced;
  {
    std::lock_guard display(displayMu_);
    const std::uint64_t generation = ++testGeneration_;
    opts_.Overlay->SetAlertMode(true);
    (void)opts_.Overlay->Show();
    // Armed after the picture is up and under the same lock, so that even a zero duration
    // ends this test after it began, never before.
    replaced = std::exchange(testTimer_, std::make_unique<Timer>(*opts_.Clock, durationMs,
                                                                 [this, generation] {
                                                                   endTestAlert(generation);
                                                                 }));
  }
  replaced.reset();  // after the unlock: a callback of the old timer may wait for displayMu_
}

void Service::endTestAlert(std::uint64_t generation) noexcept {
  try {
    std::lock_guard display(displayMu_);
    if (generation != testGeneration_) return;  // a newer test owns the display
    switch (DisplayAfterTestAlert(opts_.FSM->State())) {
      case TestAlertEnd::KeepAlert:
        return;
      case TestAlertEnd::ShowVeil:
        opts_.Overlay->SetAlertMode(false);
        (void)opts_.Overlay->Show();
        return;
      case TestAlertEnd::Hide:
        opts_.Overlay->SetAlertMode(false);
        opts_.Overlay->Hide();
        return;
    }
  } catch (const std::exception& e) {
    Log(std::string("service: test alert: ") + e.what());
  }
}

void Service::StoreDetection(const DetectionInput& input, const Frame& frame) {
  keeper_.OnFrame();
  // The faces that count: a photograph or an acknowledged onlooker where they stand are no
  // onlookers to show, and the preferences window names them apart.
  const std::vector<FaceBox> counting = opts_.FSM->FacesThatCount(input);
  {
    // Copied outside the lock and swapped in, so that the preferences window is never kept
    // waiting on an allocation; the old record is freed after the unlock.
    DetectionInput record = input;
    record.Ignored = static_cast<int>(input.Faces.size() - counting.size());
    std::unique_lock lock(lastDetectMu_);
    std::swap(lastDetect_, record);
  }
  if (opts_.Mirror == nullptr) return;
  if (counting.size() < 2 || opts_.FSM->State() != State::Alert) return;
  const FaceBox& face = chooseOnlooker(counting, frame.Width);
  // The analyzer lends the frame for the length of this call only, and the window draws later
  // on its own thread: it gets a copy of its own, made only during an alert.
  auto gray = std::make_shared<const std::vector<std::uint8_t>>(frame.Gray);
  opts_.Mirror->Update(std::move(gray), frame.Width, frame.Height, face.CenterX, face.CenterY,
                       face.Size);
}

DetectionInput Service::LatestDetection() const {
  std::shared_lock lock(lastDetectMu_);
  return lastDetect_;
}

void Service::UpdateConfig(const Config& config) {
  {
    // Taken so that a Start in progress, which applies the settings it read, finishes first
    // and these settings are the last ones applied.
    std::lock_guard lock(mu_);
    if (*opts_.Config->Current() != config) opts_.Config->Publish(config);
  }
  applyConfig(config, *opts_.Overlay);
}

void Service::fsmLoop(std::stop_token root) noexcept {
  const std::shared_ptr<Channel<StateData>> states = opts_.FSM->StateChanges();
  // The alert actions happen once per alert even when two "alert" records come in a row,
  // which they do when the state queue dropped the record in between.
  bool alerted = false;
  const auto act = [&](const StateData& record) {
    // One line per change: the log then tells when the user was watched over and alerted.
    Log("service: state " + std::string(StateName(record.State)) +
        (record.WaitingForCamera ? " (en attente de la caméra)" : ""));
    // Never waits: a tray that lags loses this record, the actions below still happen.
    broadcastCh_->TrySend(record);
    onState(record.State, alerted);
    // The camera follows: open while watching, stopped in every pause and when off.
    keeper_.Follow();
  };
  for (;;) {
    try {
      std::optional<StateData> record = states->Receive(root);
      if (!record) return;
      act(*record);
      // The state machine never waits for this loop: while a window or a toast held it up,
      // records may have been lost. Once the queue is drained, the latest change is acted on,
      // or the screen and the tray would go on showing a state the machine has left (a burst
      // of notices at a wake, a sleep cancelled at once).
      if (states->Size() == 0) {
        if (std::optional<StateData> lost = opts_.FSM->TakeLost()) act(*lost);
      }
    } catch (const std::exception& e) {
      Log(std::string("service: state loop: ") + e.what());
    }
  }
}

void Service::onState(State state, bool& alerted) {
  Overlay& overlay = *opts_.Overlay;
  Mirror* mirror = opts_.Mirror;
  switch (state) {
    case State::Watching: {
      std::lock_guard display(displayMu_);
      overlay.SetAlertMode(false);
      (void)overlay.Show();
      if (mirror) mirror->Hide();
      alerted = false;
      return;
    }
    case State::Alert: {
      if (alerted) return;
      alerted = true;
      opts_.Stats->IncrAlert();
      {
        std::lock_guard display(displayMu_);
        overlay.SetAlertMode(true);
        (void)overlay.Show();
        if (mirror) mirror->Show();
      }
      if (opts_.Config->Current()->SoundOnAlert) opts_.Notify->PlayAlertSound();
      opts_.Notify->NotifyAlert();  // last: it holds this loop up until the toast is handed over
      return;
    }
    case State::Inactive:
    case State::AutoPaused: {
      std::lock_guard display(displayMu_);
      overlay.SetAlertMode(false);
      overlay.Hide();
      if (mirror) mirror->Hide();
      alerted = false;
      return;
    }
  }
}

void Service::batteryLoop(std::stop_token root) noexcept {
  Clock& clock = *opts_.Clock;
  std::int64_t deadline = clock.SteadyMs() + kBatteryPeriodMs;
  while (clock.WaitUntil(deadline, root)) {
    try {
      const BatteryLevel level = opts_.Battery->Level();
      const std::int64_t threshold = opts_.Config->Current()->BatteryThresholdPercent;
      // Sent at every tick, changed or not, and also while watching is off.
      opts_.FSM->OnSystemEvent(BatteryEvent(level, threshold));
    } catch (const std::exception& e) {
      Log(std::string("service: battery: ") + e.what());
    }
    // Ticks missed while the machine slept are dropped, not made up for in a burst.
    const std::int64_t now = clock.SteadyMs();
    deadline += kBatteryPeriodMs;
    if (deadline <= now) deadline += ((now - deadline) / kBatteryPeriodMs + 1) * kBatteryPeriodMs;
  }
}

}  // namespace parivex
