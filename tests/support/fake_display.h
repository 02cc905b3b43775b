// Recording fakes of the overlay, the mirror and the notifier: each call is written to a
// shared CallLog, so a test sees the service's actions across all three in the order made.
//
// Names in the log: "overlay.Show", "overlay.SetAlertMode(true)", "overlay.SetAlpha(0.5)",
// "mirror.Update(100,60,40)" (cx, cy, size), "notify.NotifyAlert", ...
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/watch/mirror.h"
#include "core/watch/notifier.h"
#include "core/watch/overlay.h"
#include "support/call_log.h"

namespace parivex::testing {

class FakeOverlay final : public Overlay {
 public:
  explicit FakeOverlay(CallLog& log) : log_(log) {}

  void Close() override { log_.Add("overlay.Close"); }
  void Hide() override {
    set(showing_, false);
    log_.Add("overlay.Hide");
  }
  bool IsShowing() override {
    std::lock_guard lock(mu_);
    return showing_;
  }
  void SetAlertMode(bool alert) override {
    set(alert_, alert);
    log_.Add(std::string("overlay.SetAlertMode(") + (alert ? "true" : "false") + ")");
  }
  void SetAlpha(double alpha) override {
    std::ostringstream text;
    text << "overlay.SetAlpha(" << alpha << ")";
    {
      std::lock_guard lock(mu_);
      alpha_ = alpha;
    }
    log_.Add(text.str());
  }
  Error Show() override {
    set(showing_, true);
    log_.Add("overlay.Show");
    return {};
  }
  void UpdateMatrix(const MatrixConfig& matrix) override {
    {
      std::lock_guard lock(mu_);
      matrix_ = matrix;
    }
    log_.Add("overlay.UpdateMatrix");
  }

  bool AlertMode() const {
    std::lock_guard lock(mu_);
    return alert_;
  }
  double Alpha() const {
    std::lock_guard lock(mu_);
    return alpha_;
  }
  MatrixConfig Matrix() const {
    std::lock_guard lock(mu_);
    return matrix_;
  }

 private:
  void set(bool& field, bool value) {
    std::lock_guard lock(mu_);
    field = value;
  }

  CallLog& log_;
  mutable std::mutex mu_;
  bool showing_ = false;
  bool alert_ = false;
  double alpha_ = -1;
  MatrixConfig matrix_;
};

// Keeps every Update it accepts, up to the real window's limit of 8 pending commands: a test
// that never drains it sees the surplus dropped, as the window drops it.
class FakeMirror final : public Mirror {
 public:
  static constexpr std::size_t kPending = 8;

  struct Received {
    GrayBuffer Gray;
    int W, H, Cx, Cy, Size;
  };

  explicit FakeMirror(CallLog& log) : log_(log) {}

  void Close() override { log_.Add("mirror.Close"); }
  void Hide() override { log_.Add("mirror.Hide"); }
  void Show() override { log_.Add("mirror.Show"); }
  void Update(GrayBuffer gray, int w, int h, int cx, int cy, int size) override {
    {
      std::lock_guard lock(mu_);
      if (pending_.size() >= kPending) {
        ++dropped_;
        return;
      }
      pending_.push_back({std::move(gray), w, h, cx, cy, size});
    }
    log_.Add("mirror.Update(" + std::to_string(cx) + "," + std::to_string(cy) + "," +
             std::to_string(size) + ")");
  }

  std::vector<Received> Pending() const {
    std::lock_guard lock(mu_);
    return pending_;
  }
  std::size_t Dropped() const {
    std::lock_guard lock(mu_);
    return dropped_;
  }
  void Drain() {
    std::lock_guard lock(mu_);
    pending_.clear();
  }

 private:
  CallLog& log_;
  mutable std::mutex mu_;
  std::vector<Received> pending_;
  std::size_t dropped_ = 0;
};

class FakeNotifier final : public Notifier {
 public:
  explicit FakeNotifier(CallLog& log) : log_(log) {}

  void NotifyAlert() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mu_);
      hook = onAlert_;
    }
    log_.Add("notify.NotifyAlert");
    if (hook) hook();  // e.g. a toast slow to be handed over, holding the state loop
  }
  void OnAlert(std::function<void()> hook) {
    std::lock_guard lock(mu_);
    onAlert_ = std::move(hook);
  }
  void NotifyCameraUnavailable(CameraProblem problem) override {
    log_.Add(problem == CameraProblem::InUse     ? "notify.NotifyCameraUnavailable(in use)"
             : problem == CameraProblem::Blocked ? "notify.NotifyCameraUnavailable(blocked)"
             : problem == CameraProblem::Stalled ? "notify.NotifyCameraUnavailable(stalled)"
             : problem == CameraProblem::Masked  ? "notify.NotifyCameraUnavailable(masked)"
                                                 : "notify.NotifyCameraUnavailable");
  }
  void NotifyPaused() override { log_.Add("notify.NotifyPaused"); }
  void PlayAlertSound() override { log_.Add("notify.PlayAlertSound"); }

 private:
  CallLog& log_;
  std::mutex mu_;
  std::function<void()> onAlert_;
};

}  // namespace parivex::testing
