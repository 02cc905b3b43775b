#include "core/base/channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace parivex {
namespace {

TEST(Channel, TrySendDropsTheNewestWhenFull) {
  Channel<int> ch(2);
  EXPECT_TRUE(ch.TrySend(1));
  EXPECT_TRUE(ch.TrySend(2));
  EXPECT_FALSE(ch.TrySend(3));
  EXPECT_EQ(ch.TryReceive(), 1);
  EXPECT_EQ(ch.TryReceive(), 2);
  EXPECT_EQ(ch.TryReceive(), std::nullopt);
}

TEST(Channel, ReceiveEndsWithNulloptWhenStopped) {
  Channel<int> ch(1);
  std::stop_source stop;
  std::optional<int> got = 42;
  std::jthread reader([&] { got = ch.Receive(stop.get_token()); });
  stop.request_stop();
  reader.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(Channel, StoppedReceiveLeavesQueuedValuesAlone) {
  Channel<int> ch(4);
  ch.TrySend(1);
  ch.TrySend(2);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(ch.Receive(stop.get_token()), std::nullopt);
  // They stay for a reader whose token still runs.
  EXPECT_EQ(ch.Size(), 2u);
  EXPECT_EQ(ch.Receive(), 1);
}

TEST(Channel, CloseLetsQueuedValuesThroughThenEnds) {
  Channel<int> ch(4);
  ch.TrySend(7);
  ch.Close();
  EXPECT_FALSE(ch.TrySend(8));
  EXPECT_FALSE(ch.Send(8));
  EXPECT_EQ(ch.Receive(), 7);
  EXPECT_EQ(ch.Receive(), std::nullopt);
}

TEST(Channel, SendWaitsForRoomAndKeepsOrder) {
  Channel<int> ch(1);
  std::jthread writer([&] {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(ch.Send(i));
  });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ch.Receive(), i);
}

TEST(Channel, SendGivesUpWhenStoppedWhileFull) {
  Channel<int> ch(1);
  ch.TrySend(1);
  std::stop_source stop;
  bool sent = true;
  std::jthread writer([&] { sent = ch.Send(2, stop.get_token()); });
  stop.request_stop();
  writer.join();
  EXPECT_FALSE(sent);
  EXPECT_EQ(ch.Size(), 1u);
}

}  // namespace
}  // namespace parivex
