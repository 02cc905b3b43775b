#include "core/watch/fsm.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace parivex {
namespace {

TEST(FSM, StartsWatching) {
  testing::FakeClock clock;
  auto states = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  FSM fsm(std::make_shared<SharedConfig>(), states, clock);
  fsm.Start();
  EXPECT_EQ(fsm.State(), State::Watching);
}

}  // namespace
}  // namespace parivex
