// The handheld's WebSocket over loopback, against a real sync server's
// broadcast channel: the handshake's token and refusals, the welcome, which
// messages each waiter is sent, the session asked again, revocation, the
// idle limit, a sync server that starts late or goes, and a handheld that
// stops reading.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "captain_testing.hpp"
#include "handheld.hpp"
#include "sync/sync_server.hpp"
#include "sync/sync_testing.hpp"
#include "sync/transport_testing.hpp"
#include "web_server/captain_socket.hpp"

namespace tavolyn::testing {
namespace {

using namespace std::chrono_literals;
using sync::testing::eventually;
using sync::testing::LogCapture;

// Runs the captain WebSocket route end to end: a handheld connects over loopback, a payload handed
// to the sync manager travels through the sync server's broadcast channel, and the test reads what
// reaches the socket. The fixture shares one timings object with the server state, so a test
// changes intervals there before it opens a socket. The usual order is to read the welcome, wait
// for the subscription to be logged, and only then send. Captured log lines thus serve both to
// synchronise and to show endings the client can't see.
constexpr const char* kLog = "tavolyn_lib::web_server::captain_routes";

// The "type" of a forwarded message's payload, or of the object itself.
std::string type_of(const std::string& text) {
  // The payload is looked at first, so a forwarded message gives its event's type while the
  // welcome, which has no payload, gives "connected". Text that isn't JSON comes back wrapped, so
  // a failed comparison shows what arrived instead, as in "<not json: dropped>".
  auto v = json::parse(text);
  if (!v.ok()) return "<not json: " + text + ">";
  if (const json::Value* payload = v->find("payload")) return payload->find("type")->as_string();
  const json::Value* type = v->find("type");
  return type != nullptr ? type->as_string() : "<none>";
}

// With no captain given, the table is the only tie to a waiter, through whoever holds its lock.
sync::KotStatusChangedEvent kot_status(std::string kot, std::string status, std::optional<std::string> captain,
                                       std::optional<std::string> table) {
  return sync::KotStatusChangedEvent{std::move(kot), "o1", "K-T1-001", "preparing", std::move(status), "kitchen",
                                     std::move(captain), std::nullopt, std::move(table)};
}
// Role and change are independent, so a deactivation can still carry the role "captain", and a
// role change can carry any spelling of it.
sync::UserChangedEvent user_changed(std::string user, std::string role, std::string change) {
  return sync::UserChangedEvent{std::move(user), "name", "Name", std::move(role), std::move(change), true,
                                "2025-03-01T12:00:00Z"};
}
// The customer name doubles as padding where a test needs large messages.
sync::OrderCreatedEvent order_created(std::string id, std::string customer = "Guest") {
  return sync::OrderCreatedEvent{std::move(id), "T1-001", "dine_in", "active", std::nullopt, std::move(customer),
                                 std::nullopt, 100.0, "2025-03-01T12:00:00Z"};
}

class CaptainSocketTest : public CaptainTest {
 protected:
  void SetUp() override {
    CaptainTest::SetUp();
    timings_ = std::make_shared<web::CaptainSocketTimings>();
    // A socket that finds no sync server asks again at this interval, which the test that starts
    // the server late depends on.
    timings_->subscribe_retry = 100ms;
    // The state gets the same object, not a copy, so values a test writes later through timings_
    // are the ones in force for sockets it then opens.
    state_->captain_socket_timings = timings_;
    waiter_ = captain_session(kWaiterId, "hh-1");
    // Gives the routes a sync manager, but one without a sync server until run_sync_server is
    // called.
    run_sync_manager();
  }
  void TearDown() override {
    // Letting the server go closes the broadcast channel, which ends subscribed forwarders before
    // the base class takes the rest down.
    manager_->set_sync_server(nullptr);
    CaptainTest::TearDown();
  }

  // The primary's sync server, on a loopback port of its own.
  void run_sync_server() {
    // A failed assertion returns from this helper alone: the manager is then left without a
    // server, and the calling test fails at its own wait for a subscription.
    sync::SyncServer::Options options;
    options.bind_address = "127.0.0.1";
    auto server = std::make_shared<sync::SyncServer>(0, std::string("sync-token"), "T1", options);
    ASSERT_TRUE(server->start().ok());
    manager_->set_sync_server(server);
  }
  std::string target(const std::string& device = "hh-1") { return "/api/captain/ws?device_id=" + device; }
  std::unique_ptr<Handheld> open(const std::string& token, const std::string& device = "hh-1") {
    auto h = std::make_unique<Handheld>(port(), target(device), "bearer." + token);
    // A non-void function can't use a fatal assertion, so a refused handshake is recorded here and
    // the handheld is still returned. Callers therefore assert on the welcome next.
    EXPECT_FALSE(h->handshake_error()) << h->handshake_error().message();
    return h;
  }
  // Subscribed: the forwarders have their receivers once the lines are logged.
  bool subscribed(std::size_t sockets = 1) {
    // Lines are counted over the whole test, so the argument is the number of sockets opened so
    // far, dropped ones included. The "(retry)" form of the line counts too.
    return eventually([&] { return times_logged("fwd] Subscribed to broadcast channel") >= sockets; });
  }
  std::size_t times_logged(const std::string& text) {
    std::size_t n = 0;
    for (const auto& l : log_.lines())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  bool logged(const std::string& text) { return times_logged(text) > 0; }

  // Made before the server and dropped after it, since its threads log
  // until the server has gone.
  LogCapture log_{{kLog}};
  std::shared_ptr<web::CaptainSocketTimings> timings_;
  std::string waiter_;
};

TEST_F(CaptainSocketTest, TheHandshakeTakesTheTokenFromTheBearerSubprotocolAndRefusesWithTheSessionTexts) {
  // Non-empty and made of hex digits, so it gets past the check for an empty token and fails for
  // want of a session.
  const std::string unknown = std::string(64, 'a');
  // An absent or unusable bearer entry answers MISSING_TOKEN, while one that is present but wrong
  // answers INVALID_TOKEN. One byte above 0x7E makes the whole header count as absent, even though
  // it starts with a valid token.
  struct Case {
    const char* what;
    std::string target;
    std::optional<std::string> protocol;
    int status;
    std::string body;
  } cases[] = {
      {"no subprotocol", target(), std::nullopt, 401,
       R"({"error":"Missing authentication token in Sec-WebSocket-Protocol header","code":"MISSING_TOKEN"})"},
      {"a capital B", target(), "Bearer." + waiter_, 401,
       R"({"error":"Missing authentication token in Sec-WebSocket-Protocol header","code":"MISSING_TOKEN"})"},
      {"a byte above 0x7E", target(), "bearer." + waiter_ + "\xC3\xA9", 401,
       R"({"error":"Missing authentication token in Sec-WebSocket-Protocol header","code":"MISSING_TOKEN"})"},
      {"an empty token", target(), "bearer.", 401, R"({"error":"Token is required","code":"INVALID_TOKEN"})"},
      {"an empty device id", "/api/captain/ws?device_id=", "bearer." + waiter_, 401,
       R"({"error":"Device ID is required","code":"INVALID_TOKEN"})"},
      {"another device's id", target("hh-2"), "bearer." + waiter_, 401,
       R"({"error":"Device ID mismatch","code":"INVALID_TOKEN"})"},
      {"a token of no session", target(), "bearer." + unknown, 401,
       R"({"error":"Invalid or expired token","code":"INVALID_TOKEN"})"},
  };
  // A complete set of upgrade headers, so that a refusal comes from the token or device and not
  // from the upgrade. Plain requests are used because they let the status and body be read.
  std::vector<std::pair<std::string, std::string>> upgrade{{"Connection", "Upgrade"},
                                                           {"Upgrade", "websocket"},
                                                           {"Sec-WebSocket-Version", "13"},
                                                           {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied for each case, so that one case's subprotocol doesn't carry over to the next.
    auto headers = upgrade;
    if (c.protocol) headers.emplace_back("Sec-WebSocket-Protocol", *c.protocol);
    auto answer = request("GET", c.target, "", headers);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
  // Leaving the parameter out fails as a malformed query with 400, whereas an empty value, above,
  // gets as far as the session check and its 401.
  auto no_device = request("GET", "/api/captain/ws", "", upgrade);
  EXPECT_EQ(no_device.status, 400);
  EXPECT_THAT(no_device.body, ::testing::StartsWith("Failed to deserialize query string: "));
  EXPECT_EQ(request("GET", target(), "", {{"Sec-WebSocket-Protocol", "bearer." + waiter_}}).status, 400)
      << "not an upgrade";

  // The bearer entry need not come first; the answer names it alone.
  Handheld handheld(port(), target(), "chat.v2, bearer." + waiter_);
  ASSERT_FALSE(handheld.handshake_error()) << handheld.handshake_error().message();
  EXPECT_EQ(handheld.echoed(), "bearer." + waiter_);
  EXPECT_EQ(handheld.next(), R"({"deviceId":"hh-1","message":"Captain WebSocket connected",)"
                             R"("minClientVersion":"1.0.0","protocolVersion":1,"type":"connected"})");
  // captain_session writes both columns from the same instant, so a row is counted only if
  // something has since stored a different activity time.
  EXPECT_EQ(count("SELECT COUNT(*) FROM captain_sessions WHERE last_activity_at != created_at"), 0)
      << "the socket leaves the session's activity alone";
}

// Two waiters and a handheld signed in without a user, each sent what it follows.
TEST_F(CaptainSocketTest, EachHandheldIsSentWhatItsWaiterFollowsWhole) {
  run_sync_server();
  const std::string other = captain_session(kWaiter2Id, "hh-2");
  // An empty user id is stored as NULL, which makes a session with no waiter to follow.
  const std::string nobody = captain_session("", "hh-3");
  auto mine = open(waiter_);
  auto theirs = open(other, "hh-2");
  auto anonymous = open(nobody, "hh-3");
  for (auto* h : {mine.get(), theirs.get(), anonymous.get()}) ASSERT_EQ(type_of(h->next()), "connected");
  ASSERT_TRUE(subscribed(3));
  // The locks must be in place before anything is sent, since they tie T5 and T6 to their waiters.
  // T7 stays unlocked, so its KOT reaches nobody.
  ASSERT_TRUE(locks_->lock_table("T5", "T1", std::string(kWaiterId)).success);
  ASSERT_TRUE(locks_->lock_table("T6", "T1", std::string(kWaiter2Id)).success);

  // `what` must equal the id its message carries, because it is compared with what was received.
  // The last row goes to all three sockets as an end marker: a message wrongly forwarded would
  // arrive ahead of it and shift the list. The first waiter, for example, should read exactly
  // five: k-cancelled, k-mine, k-my-table, the user change and o-marker.
  struct Case {
    const char* what;
    sync::SyncPayload payload;
    bool to_mine, to_theirs, to_anonymous;
  } cases[] = {
      {"k-cancelled", kot_status("k-cancelled", "cancelled", kWaiter2Id, std::nullopt), true, true, true},
      {"k-mine", kot_status("k-mine", "ready", kWaiterId, std::nullopt), true, false, false},
      {"k-my-table", kot_status("k-my-table", "ready", std::nullopt, "T5"), true, false, false},
      {"k-their-table", kot_status("k-their-table", "ready", std::nullopt, "T6"), false, true, false},
      {"k-free-table", kot_status("k-free-table", "ready", std::nullopt, "T7"), false, false, false},
      {"kot-printed", sync::KotPrintedEvent{"kot-printed", "o1", "2025-03-01T12:00:00Z"}, false, false, false},
      {kWaiterId, user_changed(kWaiterId, "captain", "updated"), true, false, false},
      {kWaiter2Id, user_changed(kWaiter2Id, "waiter", "updated"), false, true, false},
      {"o-marker", order_created("o-marker"), true, true, true},
  };
  for (const auto& c : cases) manager_->send_sync_message(c.payload);

  // The member pointer picks which handheld's column to read, keeping the order of sending.
  auto expected = [&](bool Case::*to) {
    std::vector<std::string> out;
    for (const auto& c : cases)
      if (c.*to) out.push_back(c.what);
    return out;
  };
  // Each message by the id it carries: its KOT's, else its order's, else its user's.
  auto received = [&](Handheld& h, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) {
      std::string text = h.next();
      auto v = json::parse(text);
      const json::Value* payload = v.ok() ? v->find("payload") : nullptr;
      // Text without a payload, such as "dropped", goes into the list as it is, so the comparison
      // fails and shows it.
      if (payload == nullptr) {
        out.push_back(text);
        continue;
      }
      EXPECT_EQ(v->find("terminalId")->as_string(), "T1") << "the sync message whole, envelope and all";
      // kotId has to be tried first: the KOT events name their order too, and would otherwise all
      // read as "o1".
      for (const char* key : {"kotId", "orderId", "userId"}) {
        if (const json::Value* id = payload->find(key)) {
          out.push_back(id->as_string());
          break;
        }
      }
    }
    return out;
  };
  EXPECT_EQ(received(*mine, expected(&Case::to_mine).size()), expected(&Case::to_mine));
  EXPECT_EQ(received(*theirs, expected(&Case::to_theirs).size()), expected(&Case::to_theirs));
  EXPECT_EQ(received(*anonymous, expected(&Case::to_anonymous).size()), expected(&Case::to_anonymous));
  EXPECT_TRUE(logged("info [Captain WS hh-1 fwd] Forwarding event: kot_status_changed"));
}

TEST_F(CaptainSocketTest, ASessionThatHasEndedIsToldAtTheNextCheckAndClosedWith4001) {
  timings_->session_check = 200ms;
  auto handheld = open(waiter_);
  ASSERT_EQ(type_of(handheld->next()), "connected");
  // Leaves time for checks at about 200 and 400 ms to find the session still valid before it is
  // ended.
  std::this_thread::sleep_for(500ms);
  exec("UPDATE captain_sessions SET is_active = 0");
  EXPECT_EQ(handheld->next(), R"({"message":"Session expired","type":"auth_expired"})");
  EXPECT_EQ(handheld->next(), "closed:4001:token_expired");
  // The client can see the close before the server's thread has logged it, hence the wait.
  EXPECT_TRUE(eventually([&] { return logged("info [Captain WS hh-1] Token no longer valid, closing connection"); }));
  EXPECT_TRUE(eventually([&] { return logged("info [Captain WS hh-1] Connection closed"); }));
}

TEST_F(CaptainSocketTest, AWaiterWhoLosesAccessGetsTheChangeThenTheRevocationAndIsDropped) {
  run_sync_server();
  // Either ground is enough: deactivation revokes even with the role "captain", and a role change
  // revokes unless the role matches exactly, so "Captain" counts as lost access.
  struct Case {
    const char* role;
    const char* change;
  } cases[] = {{"kitchen", "role_changed"}, {"captain", "deactivated"}, {"Captain", "role_changed"}};
  // The log isn't cleared between cases, so both the subscriptions and the revocations are
  // compared with this running total, which is 3 in the last case.
  std::size_t opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + c.change);
    auto handheld = open(waiter_);
    ASSERT_EQ(type_of(handheld->next()), "connected");
    ASSERT_TRUE(subscribed(++opened));
    // Sent first, so that if it were forwarded it would be the next message read, and the userId
    // check below would fail.
    manager_->send_sync_message(user_changed(kWaiter2Id, "kitchen", "deactivated"));  // another waiter's
    manager_->send_sync_message(user_changed(kWaiterId, c.role, c.change));
    std::string change = handheld->next();
    EXPECT_EQ(type_of(change), "user_changed");
    EXPECT_NE(change.find(std::string(R"("userId":")") + kWaiterId), std::string::npos) << change;
    EXPECT_EQ(handheld->next(), std::string(R"({"reason":")") + c.change + R"(","type":"auth_revoked"})");
    EXPECT_EQ(handheld->next(), "dropped") << "no close frame";
    EXPECT_EQ(times_logged("info [Captain WS hh-1 fwd] User deactivated/role revoked"), opened);
  }
}

TEST_F(CaptainSocketTest, ASilentHandheldIsDroppedPastTheIdleLimitAndOneThatSendsFramesIsKept) {
  run_sync_server();
  // Both limits are set before either socket opens. The loop below lasts at least 25 × 50 ms =
  // 1250 ms, more than twice the idle limit, while the active handheld sends a ping about every 50
  // ms.
  timings_->ping = 50ms;
  timings_->inactivity = 500ms;
  const std::string other = captain_session(kWaiter2Id, "hh-2");
  auto silent = open(waiter_);
  auto active = open(other, "hh-2");
  ASSERT_EQ(type_of(silent->next()), "connected");
  ASSERT_EQ(type_of(active->next()), "connected");
  ASSERT_TRUE(subscribed(2));
  for (int i = 0; i < 25; ++i) {
    active->ping();
    std::this_thread::sleep_for(50ms);
  }
  // The idle time is printed in hours to one decimal, so half a second shows as 0.0.
  EXPECT_TRUE(logged("info [Captain WS hh-1] Inactivity timeout (0.0 hours idle)"));
  EXPECT_FALSE(logged("[Captain WS hh-2] Inactivity timeout"));
  EXPECT_EQ(silent->next(), "dropped");
  // Shows that the kept socket still forwards, beyond the mere lack of a timeout line.
  manager_->send_sync_message(order_created("o-still-here"));
  EXPECT_EQ(type_of(active->next()), "order_created");
}

TEST_F(CaptainSocketTest, WithoutASyncServerTheSocketWaitsThenSubscribesAndEndsWhenTheChannelCloses) {
  auto handheld = open(waiter_);
  ASSERT_EQ(type_of(handheld->next()), "connected");
  // Waiting for this line before starting the server makes sure the subscription comes from the
  // retry and not from the first attempt.
  ASSERT_TRUE(eventually([&] { return logged("info [Captain WS hh-1 fwd] Sync server not ready, will retry"); }));

  run_sync_server();
  ASSERT_TRUE(eventually([&] { return logged("info [Captain WS hh-1 fwd] Subscribed to broadcast channel (retry)"); }));
  manager_->send_sync_message(order_created("o-1"));
  EXPECT_EQ(type_of(handheld->next()), "order_created");

  manager_->set_sync_server(nullptr);  // the server goes, and its channel with it
  EXPECT_EQ(handheld->next(), "dropped");
  EXPECT_TRUE(logged("warning [Captain WS hh-1 fwd] Broadcast channel closed"));
  // The socket's own task closes after its forwarder has ended, so this line may still be on its
  // way when the client sees the drop.
  EXPECT_TRUE(eventually([&] { return logged("debug [Captain WS hh-1] Forward task ended, closing"); }));
}

// A handheld that stops reading costs lost messages, not memory: once its
// queue is full the rest of a burst is dropped, and it gets what was queued.
TEST_F(CaptainSocketTest, AHandheldThatStopsReadingLosesTheOverflowAndKeepsItsSocket) {
  run_sync_server();
  auto handheld = open(waiter_);
  ASSERT_EQ(type_of(handheld->next()), "connected");
  ASSERT_TRUE(subscribed());
  // More than the socket buffers and the queue together hold.
  const std::string bulky(64 * 1024, 'x');
  // 500 messages of at least 64 KiB each come to more than 31 MiB, sent while the handheld reads
  // nothing.
  constexpr int kBurst = 500;
  for (int i = 0; i < kBurst; ++i) manager_->send_sync_message(order_created("o-" + std::to_string(i), bulky));
  ASSERT_TRUE(eventually([&] { return logged("warning [Captain WS hh-1 fwd] Buffer full, sending catch-up signal"); }));

  // Sent again until it arrives: while the queue is still full (a slow
  // machine drains it late) a copy is dropped like the burst's overflow.
  std::atomic<bool> arrived{false};
  // If an assertion below returns early, `arrived` stays false, and it is the stop request from
  // the jthread's destructor that ends the loop. Without that check the join would never finish.
  std::jthread later([&](const std::stop_token& stop) {
    std::this_thread::sleep_for(1500ms);
    while (!arrived && !stop.stop_requested()) {
      manager_->send_sync_message(order_created("o-after"));
      std::this_thread::sleep_for(500ms);
    }
  });
  int orders = 0;
  std::string text;
  // Messages arrive in order, so what was queued from the burst is read before "o-after". The 20 s
  // allowance is far longer than the pause between two copies.
  while ((text = handheld->next(20s)).find("o-after") == std::string::npos) {
    // Also ends the loop if the socket goes, since "dropped" is neither type. The text is cut
    // short to keep the 64 KiB padding out of the failure output.
    ASSERT_THAT(type_of(text), ::testing::AnyOf("order_created", "catch_up_needed")) << text.substr(0, 200);
    if (type_of(text) == "order_created") ++orders;
  }
  arrived = true;
  // More than a queueful arrives because the socket buffers held messages as well; fewer than the
  // 500 sent shows that the overflow was lost.
  EXPECT_GT(orders, static_cast<int>(web::kCaptainSocketQueue));
  EXPECT_LT(orders, kBurst);
}

}  // namespace
}  // namespace tavolyn::testing
