// TrayMenu: what the tray's menu does, and how the tray follows the watch state. The Windows
// tray only shows the icon and the menu (a TrayView) and hands each chosen entry here.
//
// What a choice does: the toggle stops the filter when it runs (waited for, then the title
// "Activer") and otherwise starts it on a task of its own (the title "Désactiver" at once,
// then, once the start has ended, the title that IsRunning gives: a start that failed for want
// of a camera shows "Activer" again). The two pauses pause. The four window entries open the
// preferences on a task of their own. "Quitter" asks to quit, once in the program's life;
// after it no choice is acted on. The state listener turns every broadcast state into the
// look of TrayLookFor.
//
// Lifecycle: made once the tray exists; it starts the state listener at once. Each choice is
// acted on by a task of its own (the menu task), so that no thread waits for clicks. The
// destructor stops the listener and joins every task it started (choices, starts and windows:
// the owner first makes any open window close), so no thread outlives it.
// Threads: Choose may be called from any thread and never waits: a choice made while the menu
// task is still busy with the previous one (a Stop in progress) is dropped, as a click on a
// busy menu. The view is called from the listener, the menu tasks and start tasks; the last
// write of the toggle's title wins.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/channel.h"
#include "core/base/types.h"
#include "core/ui_model/tray_look.h"

namespace parivex {

class TrayView {
 public:
  virtual ~TrayView() = default;
  // Icon and tooltip of `look`, and the toggle's title when it names one.
  virtual void Show(const TrayLook& look) = 0;
  virtual void SetToggleTitle(std::string_view title) = 0;
};

// What the menu acts on: the watch service's operations and the program's own.
struct TrayActions {
  std::function<bool()> IsRunning;
  std::function<void()> Start;
  std::function<void()> Stop;
  std::function<void(std::int64_t durationMs)> PauseFor;
  std::function<void()> ShowPreferences;  // returns when the window closes
  std::function<void()> Quit;             // asks the tray's loop to end
};

class TrayMenu {
 public:
  static constexpr std::int64_t kShortPauseMs = 10 * 60 * 1000;
  static constexpr std::int64_t kLongPauseMs = 60 * 60 * 1000;

  TrayMenu(TrayView& view, TrayActions actions, std::shared_ptr<Channel<StateData>> states);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // A menu entry was chosen. Returns whether a menu task took it.
  bool Choose(TrayCommand command);

 private:
  void listen(std::stop_token stop) noexcept;
  void act(TrayCommand command);
  void spawn(std::function<void()> task);

  TrayView& view_;
  const TrayActions actions_;
  const std::shared_ptr<Channel<StateData>> states_;
  std::atomic<bool> busy_{false};     // a menu task is acting on a choice
  std::atomic<bool> closing_{false};  // the destructor runs: no new choice is taken
  std::atomic<bool> quitAsked_{false};

  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex tasksMu_;
  std::vector<Task> tasks_;  // choices, starts and windows; finished ones are joined as new ones come

  std::jthread listener_;
};

}  // namespace parivex
