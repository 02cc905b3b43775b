#include "core/base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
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

// The channel keeps the stop's wake-up of its reader registered from one Receive to the next;
// readers with tokens of their own, one run after another or at the same time, must each still
// end on their own stop, and only on it.
TEST(Channel, ReadersEachEndOnTheirOwnStop) {
  Channel<int> ch(4);
  for (int run = 0; run < 3; ++run) {  // a reader per run, each with a new token
    std::stop_source stop;
    std::latch took(1);
    ch.TrySend(run);
    std::jthread reader([&] {
      EXPECT_EQ(ch.Receive(stop.get_token()), run);
      took.count_down();
      EXPECT_EQ(ch.Receive(stop.get_token()), std::nullopt);  // waits for the stop
    });
    took.wait();
    stop.request_stop();
  }
  std::stop_source first, second;
  std::atomic<bool> secondEnded = false;
  std::optional<int> secondGot;
  std::jthread a([&] { EXPECT_EQ(ch.Receive(first.get_token()), std::nullopt); });
  std::jthread b([&] {
    secondGot = ch.Receive(second.get_token());
    secondEnded = true;
  });
  first.request_stop();
  a.join();
  EXPECT_FALSE(secondEnded);
  ch.TrySend(5);
  b.join();
  EXPECT_EQ(secondGot, 5);
}

}  // namespace
}  // namespace parivex
