#include "core/base/types.h"

namespace parivex {

std::string_view StateName(State state) {
  switch (state) {
    case State::Inactive: return "inactive";
    case State::Watching: return "watching";
    case State::Alert: return "alert";
    case State::AutoPaused: return "auto_paused";
  }
  return "inactive";
}

}  // namespace parivex
