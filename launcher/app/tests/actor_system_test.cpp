#include "launcher/actor_system.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ActorSystem, ActorsStartedBeforeRunStartInOrderOnTheRunningThread) {
  launcher::ActorSystem actors("zorvik-win-svc");
  std::vector<int> order;
  std::thread::id hookThread;
  actors.start([&] {
    order.push_back(1);
    hookThread = std::this_thread::get_id();
  });
  actors.start([&] {
    order.push_back(2);
    actors.stop(7);
  });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(actors.run(), 7);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(hookThread, std::this_thread::get_id());
}

TEST(ActorSystem, StopFromAnotherThreadEndsAnIdleSystem) {
  launcher::ActorSystem actors("idle");
  bool hookRan = false;
  std::thread stopper;
  actors.start([&] {
    hookRan = true;
    stopper = std::thread([&] { actors.stop(0); });  // reaches a system that is idle or about to be
  });
  EXPECT_EQ(actors.run(), 0);
  stopper.join();
  EXPECT_TRUE(hookRan);
  EXPECT_EQ(actors.name(), "idle");
}

TEST(ActorSystem, FirstStopWins) {
  launcher::ActorSystem actors("twice");
  actors.stop(3);
  actors.stop(4);
  EXPECT_EQ(actors.run(), 3);
}

}  // namespace
