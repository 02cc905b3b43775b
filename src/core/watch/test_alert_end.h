// What the display returns to when a test alert ends: what the current state shows. A veil over
// a paused or locked machine would be wrong, and a real alert that began meanwhile stays.
#pragma once

#include "core/base/types.h"

namespace parivex {

enum class TestAlertEnd {
  KeepAlert,  // "alert": leave the alert picture up
  ShowVeil,   // "watching": the watching picture, shown
  Hide,       // "inactive", "auto_paused": nothing on screen
};

constexpr TestAlertEnd DisplayAfterTestAlert(State state) {
  switch (state) {
    case State::Alert: return TestAlertEnd::KeepAlert;
    case State::Watching: return TestAlertEnd::ShowVeil;
    case State::Inactive:
    case State::AutoPaused: return TestAlertEnd::Hide;
  }
  return TestAlertEnd::Hide;
}

}  // namespace parivex
