#include "commands/kit/event_bus.hpp"

#include <gtest/gtest.h>

namespace tavolyn::commands {
namespace {

TEST(EventBus, MessagesCarryNameIdAndPayload) {
  EventBus bus;
  std::vector<std::string> seen;
  auto sub = bus.subscribe([&](const EventBus::Message& m) { seen.push_back(*m); });
  EXPECT_EQ(bus.emit("kot:created", R"({"id":17})"), 1u);
  EXPECT_EQ(bus.emit("a\"b\n", ""), 2u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], R"({"event":"kot:created","id":1,"payload":{"id":17}})");
  EXPECT_EQ(seen[1], R"({"event":"a\"b\n","id":2,"payload":null})");
}

TEST(EventBus, SubscriptionsEndWithTheirHandle) {
  EventBus bus;
  int a = 0, b = 0;
  auto sa = bus.subscribe([&](const EventBus::Message&) { ++a; });
  {
    auto sb = bus.subscribe([&](const EventBus::Message&) { ++b; });
    bus.emit("x", "1");
    EventBus::Subscription moved = std::move(sb);
    bus.emit("x", "2");
  }
  bus.emit("x", "3");
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(bus.subscriber_count(), 1u);
}

TEST(EventBus, SinkMayUnsubscribeItselfAndHandleMayOutliveBus) {
  EventBus::Subscription survivor;
  {
    EventBus bus;
    EventBus::Subscription self;
    int calls = 0;
    self = bus.subscribe([&](const EventBus::Message&) {
      ++calls;
      self = {};  // no deadlock: sinks run outside the lock
    });
    bus.emit("x", "1");
    bus.emit("x", "2");
    EXPECT_EQ(calls, 1);
    survivor = bus.subscribe([](const EventBus::Message&) {});
  }
  // Destroying a subscription of a bus that is gone does nothing.
}

}  // namespace
}  // namespace tavolyn::commands
