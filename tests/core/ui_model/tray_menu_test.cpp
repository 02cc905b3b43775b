#include "core/ui_model/tray_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/call_log.h"
#include "support/latch.h"

namespace parivex {
namespace {

using testing::CallLog;
using Calls = std::vector<std::string>;

class RecordingView final : public TrayView {
 public:
  explicit RecordingView(CallLog& log) : log_(log) {}
  void Show(const TrayLook& look) override {
    log_.Add("show " + look.Tooltip + (look.Toggle ? " / " + std::string(*look.Toggle) : ""));
  }
  void SetToggleTitle(std::string_view title) override { log_.Add("toggle " + std::string(title)); }

 private:
  CallLog& log_;
};

// A gate an action waits at until the test opens it: the moment "the action is still running".
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

class TrayMenuTest : public ::testing::Test {
 protected:
  TrayActions actions() {
    TrayActions a;
    a.IsRunning = [this] { return running_.load(); };
    a.Start = [this] {
      log_.Add("Start");
      if (startGate_) startGate_->Wait();
      running_ = startWorks_;
    };
    a.Stop = [this] {
      log_.Add("Stop");
      if (stopGate_) stopGate_->Wait();
      running_ = false;
    };
    a.PauseFor = [this](std::int64_t ms) { log_.Add("PauseFor " + std::to_string(ms)); };
    a.ShowPreferences = [this] {
      log_.Add("ShowPreferences");
      if (windowGate_) windowGate_->Wait();
    };
    a.Quit = [this] { log_.Add("Quit"); };
    return a;
  }
  void Make() { menu_ = std::make_unique<TrayMenu>(view_, actions(), states_); }
  // Chooses an entry once the menu task is free to take it (it is busy for the short moment
  // after its previous action, which nothing signals: the choice is retried until taken).
  void Choose(TrayCommand command) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!menu_->Choose(command)) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the menu never took the choice";
      std::this_thread::yield();
    }
  }

  CallLog log_;
  RecordingView view_{log_};
  std::shared_ptr<Channel<StateData>> states_ = std::make_shared<Channel<StateData>>(8);
  std::atomic<bool> running_{true};
  bool startWorks_ = true;
  Gate* startGate_ = nullptr;
  Gate* stopGate_ = nullptr;
  Gate* windowGate_ = nullptr;
  std::unique_ptr<TrayMenu> menu_;
};

TEST_F(TrayMenuTest, EveryBroadcastStateSetsTheLook) {
  Make();
  for (State s : {State::Watching, State::Alert, State::AutoPaused, State::Inactive}) {
    states_->TrySend({s, 0});
  }
  ASSERT_TRUE(log_.WaitForSize(4));
  EXPECT_EQ(log_.Take(), (Calls{"show Parivex \u2014 Actif (watching) / D\u00e9sactiver",
                                "show Parivex \u2014 Regard indiscret d\u00e9tect\u00e9 !",
                                "show Parivex \u2014 En pause",
                                "show Parivex \u2014 Filtre inactif / Activer"}));
}

TEST_F(TrayMenuTest, ToggleStopsARunningFilterAndWaitsForIt) {
  Make();
  Choose(TrayCommand::Toggle);
  ASSERT_TRUE(log_.WaitForSize(2));
  EXPECT_EQ(log_.Take(), (Calls{"Stop", "toggle Activer"}));
}

TEST_F(TrayMenuTest, ToggleStartsOnATaskAndTheTitleFollowsWhetherItStarted) {
  for (bool works : {true, false}) {
    SCOPED_TRACE(works);
    running_ = false;
    startWorks_ = works;
    Gate gate;
    startGate_ = &gate;
    Make();
    Choose(TrayCommand::Toggle);
    ASSERT_TRUE(log_.WaitForSize(2));
    // The title changes at once, while the start (a camera that takes its time) still runs,
    // and the menu is free meanwhile.
    Choose(TrayCommand::Pause10Min);
    ASSERT_TRUE(log_.WaitForSize(3));
    gate.Open();
    ASSERT_TRUE(log_.WaitForSize(4));
    const Calls calls = log_.Take();
    EXPECT_EQ(calls[3], works ? "toggle D\u00e9sactiver" : "toggle Activer");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "toggle D\u00e9sactiver"), works ? 2 : 1);
    menu_.reset();
  }
}

TEST_F(TrayMenuTest, PausesAndWindowEntries) {
  Gate window;
  windowGate_ = &window;
  Make();
  Choose(TrayCommand::Pause10Min);
  Choose(TrayCommand::Pause1Hour);
  // A window stays open on a task of its own: the menu goes on meanwhile.
  Choose(TrayCommand::Preferences);
  ASSERT_TRUE(log_.WaitForCall("ShowPreferences"));
  for (TrayCommand c : {TrayCommand::Statistics, TrayCommand::Calibration, TrayCommand::About}) {
    Choose(c);
  }
  ASSERT_TRUE(log_.WaitForSize(6));
  window.Open();
  menu_.reset();  // joins the window tasks
  EXPECT_EQ(log_.Take(), (Calls{"PauseFor 600000", "PauseFor 3600000", "ShowPreferences",
                                "ShowPreferences", "ShowPreferences", "ShowPreferences"}));
}

TEST_F(TrayMenuTest, AChoiceWhileTheMenuIsBusyIsDropped) {
  Gate gate;
  stopGate_ = &gate;
  Make();
  Choose(TrayCommand::Toggle);
  ASSERT_TRUE(log_.WaitForCall("Stop"));
  EXPECT_FALSE(menu_->Choose(TrayCommand::Pause10Min));
  gate.Open();
  ASSERT_TRUE(log_.WaitForSize(2));
  EXPECT_EQ(log_.Take(), (Calls{"Stop", "toggle Activer"}));
}

TEST_F(TrayMenuTest, QuitIsAskedOnceAndEndsTheMenu) {
  Make();
  Choose(TrayCommand::Quit);
  ASSERT_TRUE(log_.WaitForCall("Quit"));
  EXPECT_FALSE(menu_->Choose(TrayCommand::Quit));
  EXPECT_FALSE(menu_->Choose(TrayCommand::Pause10Min));
  menu_.reset();
  EXPECT_EQ(log_.Take(), Calls{"Quit"});
}

}  // namespace
}  // namespace parivex
