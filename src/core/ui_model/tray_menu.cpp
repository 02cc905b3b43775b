#include "core/ui_model/tray_menu.h"

#include <exception>
#include <string>
#include <utility>

#include "core/base/log.h"

namespace parivex {

TrayMenu::TrayMenu(TrayView& view, TrayActions actions, std::shared_ptr<Channel<StateData>> states)
    : view_(view), actions_(std::move(actions)), states_(std::move(states)) {
  listener_ = std::jthread([this](std::stop_token stop) { listen(stop); });
}

TrayMenu::~TrayMenu() {
  closing_ = true;
  listener_.request_stop();
  listener_ = {};
  std::vector<Task> tasks;
  {
    std::lock_guard lock(tasksMu_);
    tasks.swap(tasks_);
  }
  // Joined outside the lock: a task still running may take it to start another (a toggle's
  // start), which the member's own destruction then joins.
  tasks.clear();
}

bool TrayMenu::Choose(TrayCommand command) {
  if (command == TrayCommand::None || closing_.load() || quitAsked_.load()) return false;
  if (busy_.exchange(true)) return false;
  // Acted on by a task of its own, so that the tray's thread never waits (a Stop waits for
  // the camera); the menu keeps no thread of its own between clicks.
  spawn([this, command] {
    try {
      act(command);
    } catch (const std::exception& e) {
      Log(std::string("tray: menu: ") + e.what());
    }
    busy_ = false;
  });
  return true;
}

void TrayMenu::listen(std::stop_token stop) noexcept {
  try {
    while (std::optional<StateData> record = states_->Receive(stop)) {
      view_.Show(TrayLookFor(StateName(record->State), record->WaitingForCamera));
    }
  } catch (const std::exception& e) {
    Log(std::string("tray: state listener: ") + e.what());
  }
}

void TrayMenu::act(TrayCommand command) {
  switch (command) {
    case TrayCommand::Toggle:
      if (actions_.IsRunning()) {
        actions_.Stop();
        view_.SetToggleTitle(kToggleOn);
      } else {
        view_.SetToggleTitle(kToggleOff);
        spawn([this] {
          actions_.Start();
          // The filter is on even when its camera fails (it waits for it); whatever happened
          // meanwhile, the title says what is.
          view_.SetToggleTitle(actions_.IsRunning() ? kToggleOff : kToggleOn);
        });
      }
      break;
    case TrayCommand::Pause10Min: actions_.PauseFor(kShortPauseMs); break;
    case TrayCommand::Pause1Hour: actions_.PauseFor(kLongPauseMs); break;
    case TrayCommand::Statistics:
    case TrayCommand::Preferences:
    case TrayCommand::Calibration:
    case TrayCommand::About:
      spawn([this] { actions_.ShowPreferences(); });
      break;
    case TrayCommand::Quit:
      if (!quitAsked_.exchange(true)) actions_.Quit();
      break;
    case TrayCommand::None: break;
  }
}

void TrayMenu::spawn(std::function<void()> task) {
  std::vector<Task> finished;
  std::lock_guard lock(tasksMu_);
  // A finished thread keeps its resources until joined: reap those done, so that a tray left
  // running for weeks does not gather one per click.
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done->load()) {
      finished.push_back(std::move(*it));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back({std::jthread([task = std::move(task), done]() noexcept {
                      try {
                        task();
                      } catch (const std::exception& e) {
                        Log(std::string("tray: task: ") + e.what());
                      }
                      done->store(true);
                    }),
                    done});
  // `finished` joins here, at once: their threads have returned.
}

}  // namespace parivex
