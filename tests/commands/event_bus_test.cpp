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


// The start-up's report goes out before any front end listens; it is kept and
// handed to the first listener of its event, once, and not kept when someone
// already listens.
TEST(EventBus, HeldEventReachesTheFirstLateListenerOnce) {
  EventBus bus;
  std::vector<std::string> seen;
  auto sub = bus.subscribe([&](const EventBus::Message& m) { seen.push_back(*m); });
  bus.emit_held("audit:integrity-failure", R"({"n":1})");
  ASSERT_EQ(seen.size(), 1u);  // emitted at once as well

  bus.listener_added("sync:order-created");  // another event's listener takes nothing
  EXPECT_EQ(seen.size(), 1u);
  bus.listener_added("audit:integrity-failure");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], R"({"event":"audit:integrity-failure","id":2,"payload":{"n":1}})");
  bus.listener_added("audit:integrity-failure");  // a second listener: already handed out
  EXPECT_EQ(seen.size(), 2u);

  // Heard at once while a listener is registered: nothing kept.
  bus.emit_held("audit:integrity-failure", R"({"n":2})");
  bus.listener_removed("audit:integrity-failure");
  bus.listener_removed("audit:integrity-failure");
  bus.listener_added("audit:integrity-failure");
  EXPECT_EQ(seen.size(), 3u);

  // With every listener gone the next one is kept again; a later payload replaces it.
  bus.listener_removed("audit:integrity-failure");
  bus.emit_held("audit:integrity-failure", R"({"n":3})");
  bus.emit_held("audit:integrity-failure", R"({"n":4})");
  bus.listener_added("audit:integrity-failure");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[5], R"({"event":"audit:integrity-failure","id":6,"payload":{"n":4}})");
}

}  // namespace
}  // namespace tavolyn::commands
