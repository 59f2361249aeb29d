#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "sync/sync_client.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_server.hpp"
#include "sync/websocket_link.hpp"
#include "sync_testing.hpp"
#include "transport_testing.hpp"
#include "testing/db_fixture.hpp"
#include "testing/ports.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing::eventually;
using testing::hello;
using testing::LogCapture;
using testing::RawTerminal;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

SyncServer::Options loopback(std::chrono::milliseconds handshake = 5000ms) {
  SyncServer::Options o;
  o.bind_address = "127.0.0.1";
  o.handshake_timeout = handshake;
  return o;
}

SyncClient::Options quick() {
  SyncClient::Options o;
  o.initial_backoff = 50ms;
  o.max_backoff = 400ms;
  return o;
}

OrderCreatedEvent order(std::string id) {
  return OrderCreatedEvent{std::move(id), "ORD-1", "takeaway", "active", std::nullopt, std::nullopt, std::nullopt,
                           100.0, "2025-03-01 18:45:07"};
}

// Reads what a raw terminal receives until `type` arrives.
std::optional<SyncMessage> next_of(RawTerminal& t, std::string_view type, std::chrono::milliseconds timeout = 3000ms) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    auto text = t.read(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
    if (!text) return std::nullopt;
    auto m = deserialize_sync_message(*text);
    if (m && message_type_name(*m) == type) return std::move(*m);
  }
  return std::nullopt;
}

// It accepts the terminal, then never says a word again; it reads until the
// link ends.
boost::asio::awaitable<void> silent_primary(link::WebSocket& ws) {
  if (co_await ws.accept()) co_return;
  if ((co_await ws.read()).error) co_return;
  const std::string accepted = serialize_sync_message(
      new_sync_message("T2", ClientConnectedEvent{"T2", "Till", db::TerminalRole::Client, "127.0.0.1"}));
  if (co_await ws.write(accepted)) co_return;
  while (!(co_await ws.read()).error) {
  }
}

class TransportTest : public ::testing::Test {
 protected:
  void start(SyncServer::Options options = loopback()) {
    server_ = std::make_unique<SyncServer>(0, kToken, "T1", std::move(options));
    ASSERT_TRUE(server_->start().ok());
  }
  std::uint16_t port() const { return server_->port(); }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port()); }
  std::unique_ptr<SyncClient> client(std::string id, std::optional<std::string> token = kToken) {
    auto c = std::make_unique<SyncClient>(id, "Till " + id, db::TerminalRole::Client, std::move(token), quick());
    c->set_sync_server_url(url());
    EXPECT_TRUE(c->start().ok());
    return c;
  }
  // An admitted raw terminal.
  std::unique_ptr<RawTerminal> admitted(const std::string& id) {
    auto before = server_->connected_client_count();
    auto t = std::make_unique<RawTerminal>(port());
    t->send(hello(id, kToken));
    EXPECT_TRUE(eventually([&] { return server_->connected_client_count() > before || registered(id); }));
    return t;
  }
  bool registered(const std::string& id) {
    for (const auto& c : server_->clients())
      if (c.terminal_id == id) return true;
    return false;
  }

  std::unique_ptr<SyncServer> server_;
};

TEST_F(TransportTest, AdmissionRefusalsCloseWithPolicyCodeAndReason) {
  start(loopback(300ms));
  LogCapture log({"tavolyn_lib::sync::server"});
  {
    RawTerminal silent(port());
    EXPECT_EQ(silent.close_reason(), "1008 Authentication timeout");
  }
  {
    RawTerminal wrong_first(port());
    wrong_first.send(new_sync_message("T2", HeartbeatEvent{"T2", db::TerminalRole::Client, 0, 0, 0}));
    EXPECT_EQ(wrong_first.close_reason(), "1008 First message must be ClientConnect");
  }
  {
    RawTerminal tokenless(port());
    tokenless.send(hello("T2", std::nullopt));
    EXPECT_EQ(tokenless.close_reason(), "1008 Auth token required");
  }
  EXPECT_EQ(server_->connected_client_count(), 0u);
  for (const auto& line : log.lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr(kToken)));
}

TEST_F(TransportTest, ThreeFailuresFromOneAddressThrottleItUntilASuccessClearsThem) {
  start();
  auto attempt = [&](std::optional<std::string> token) {
    RawTerminal t(port());
    t.send(hello("T2", std::move(token)));
    return t.close_reason(500ms);
  };
  EXPECT_EQ(attempt("wrong"), "1008 Invalid auth token");
  EXPECT_EQ(attempt("wrong"), "1008 Invalid auth token");
  EXPECT_EQ(attempt(kToken), "");  // admitted: nothing closes it
  EXPECT_EQ(attempt("wrong"), "1008 Invalid auth token");
  EXPECT_EQ(attempt("wrong"), "1008 Invalid auth token");
  EXPECT_EQ(attempt(std::nullopt), "1008 Auth token required");  // the third failure
  RawTerminal throttled(port());
  EXPECT_EQ(throttled.close_reason(), "1008 Too many auth attempts");  // before any frame is read
}

TEST_F(TransportTest, TheCoolDownIsFiveSecondsFromTheThirdFailureAndThirtyFromTheSixth) {
  // A frozen monotonic clock that only the steps move: the cool-downs are
  // checked at their exact edges without waiting for them.
  const auto origin = std::chrono::steady_clock::now();
  std::atomic<int> at_s{0};
  auto options = loopback();
  options.monotonic_clock = [&] { return origin + std::chrono::seconds(at_s.load()); };
  start(options);

  constexpr const char* kThrottled = "1008 Too many auth attempts";
  constexpr const char* kWrong = "1008 Invalid auth token";
  struct Step {
    int at_s;
    std::optional<std::string> token;  // sent unless the step expects the throttle
    const char* closed_with;           // "" when admitted
  };
  const Step steps[] = {
      {0, "wrong", kWrong},          {0, "wrong", kWrong},
      {0, "wrong", kWrong},          {0, {}, kThrottled},  // the third failure
      {4, {}, kThrottled},           {5, "wrong", kWrong},  // 5 s on: read again, the fourth failure
      {9, {}, kThrottled},           {10, "wrong", kWrong},
      {15, std::nullopt, "1008 Auth token required"},       // the sixth failure
      {20, {}, kThrottled},          {44, {}, kThrottled},  // 30 s now, not 5
      {45, "wrong", kWrong},         {74, {}, kThrottled},  // and 30 s after each failure from then on
      {75, kToken, ""},                                     // a success clears the record
      {75, "wrong", kWrong},         {75, "wrong", kWrong},
      {75, "wrong", kWrong},         {75, {}, kThrottled},
      {80, "wrong", kWrong},                                // back to 5 s after the third
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    at_s = step.at_s;
    RawTerminal t(port());
    bool expect_throttle = std::string_view(step.closed_with) == kThrottled;
    if (!expect_throttle) t.send(hello("T2", step.token));
    EXPECT_EQ(t.close_reason(500ms), step.closed_with) << "step " << i << " at " << step.at_s << " s";
  }
}

TEST_F(TransportTest, RelayedMessagesReachEveryTerminalWrittenAnewAndOnlyOnce) {
  start();
  auto local = server_->subscribe_sync_broadcast();
  auto a = admitted("T2");
  auto b = admitted("T3");
  // Keys out of order, an unknown key and an offset: what travels on is the canonical text.
  std::string sent =
      R"({"payload":{"grandTotal":100,"type":"kot_printed","kotId":"k1","orderId":"o1","printedAt":"x","extra":1},)"
      R"("timestamp":"2025-03-01T18:45:07+05:30","terminalId":"T2","messageId":"m-1","version":1})";
  a->send(sent);
  auto got = next_of(*b, "kot_printed");
  ASSERT_TRUE(got);
  std::string canonical = R"({"version":1,"messageId":"m-1","terminalId":"T2","timestamp":"2025-03-01T13:15:07Z",)"
                          R"("payload":{"type":"kot_printed","kotId":"k1","orderId":"o1","printedAt":"x"}})";
  EXPECT_EQ(serialize_sync_message(*got), canonical);
  EXPECT_TRUE(next_of(*a, "kot_printed"));  // the sender hears its own, and drops it itself

  a->send(sent);  // the same id again
  a->send(new_sync_message("T3", order("spoofed")));
  auto heard = [&] {
    std::vector<std::string> ids;
    while (auto item = local->receive_for(300ms)) {
      if (item->value && !std::holds_alternative<ClientConnectedEvent>(item->value->payload)) {
        ids.push_back(item->value->message_id);
      }
    }
    return ids;
  }();
  EXPECT_EQ(heard, std::vector<std::string>{"m-1"});
}

// A client's logged change goes to the primary's own listener alone; the
// other links hear it only once the primary relays it, as it applied it.
TEST_F(TransportTest, AClientsChangeReachesTheOtherLinksOnlyOnceThePrimaryRelaysIt) {
  start();
  auto local = server_->subscribe_sync_broadcast();
  auto a = admitted("T2");
  auto b = admitted("T3");
  SyncMessage change = new_sync_message("T2", RecordsChangedEvent{{"cash_entries/ce-1"}, ""});
  change.seq = 1;
  a->send(serialize_sync_message(change));
  std::optional<SyncMessage> handed;
  ASSERT_TRUE(eventually([&] {
    while (auto item = local->receive_for(50ms)) {
      if (item->value && item->value->seq) handed = item->value;
    }
    return handed.has_value();
  }));
  EXPECT_EQ(handed->message_id, change.message_id);
  EXPECT_FALSE(next_of(*b, "records_changed", 500ms));
  server_->relay_applied(*handed);
  auto relayed = next_of(*b, "records_changed");
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->seq, std::optional<std::uint64_t>(1));
}

// The primary's handler subscribes once its server is up: a change a client
// hands over before that still reaches it, in its place among the others.
TEST_F(TransportTest, AChangeHandedOverBeforeThePrimarysHandlerSubscribesStillReachesIt) {
  start();
  auto local = server_->subscribe_sync_broadcast();
  auto a = admitted("T2");
  SyncMessage change = new_sync_message("T2", RecordsChangedEvent{{"cash_entries/ce-1"}, ""});
  change.seq = 1;
  a->send(serialize_sync_message(change));
  // The other listener holds it: the server has handed it over.
  ASSERT_TRUE(eventually([&] {
    while (auto item = local->receive_for(50ms)) {
      if (item->value && item->value->seq) return true;
    }
    return false;
  }));
  auto handler = server_->subscribe_own_handler();
  std::optional<SyncMessage> heard;
  while (auto item = handler->receive_for(2000ms)) {
    if (item->value && item->value->seq) {
      heard = item->value;
      break;
    }
  }
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->message_id, change.message_id);
}

// A terminal with kMaxUnappliedPerLink messages waiting for the primary's
// handler is read no further, and stays registered meanwhile; another's
// messages pass; once the handler has room, what waited is read, in order.
TEST_F(TransportTest, ATerminalFarAheadOfWhatThePrimaryAppliedIsReadNoFurtherUntilThereIsRoom) {
  start();
  std::atomic<std::size_t> waiting_of_t2{kMaxUnappliedPerLink};
  server_->set_unapplied([&](const std::string& terminal) { return terminal == "T2" ? waiting_of_t2.load() : 0; });
  auto local = server_->subscribe_sync_broadcast();
  auto a = admitted("T2");
  auto b = admitted("T3");
  std::vector<std::uint64_t> heard;
  auto hear = [&](std::chrono::milliseconds wait) {
    while (auto item = local->receive_for(wait)) {
      if (item->value && item->value->seq) heard.push_back(*item->value->seq * 10 + (item->value->terminal_id == "T3"));
    }
  };
  for (std::uint64_t seq : {1, 2}) {
    SyncMessage change = new_sync_message("T2", RecordsChangedEvent{{"cash_entries/ce-" + std::to_string(seq)}, ""});
    change.seq = seq;
    a->send(serialize_sync_message(change));
  }
  SyncMessage other = new_sync_message("T3", RecordsChangedEvent{{"cash_entries/ce-9"}, ""});
  other.seq = 1;
  b->send(serialize_sync_message(other));
  ASSERT_TRUE(eventually([&] {
    hear(50ms);
    return !heard.empty();
  }));
  hear(300ms);
  EXPECT_EQ(heard, std::vector<std::uint64_t>{11});
  // Not read, yet heard from: the sweep of silent terminals takes the
  // terrace, silent since its change, and leaves the bar.
  server_->remove_stale_clients(200ms);
  EXPECT_TRUE(registered("T2"));
  EXPECT_FALSE(registered("T3"));

  waiting_of_t2 = kMaxUnappliedPerLink - 1;
  ASSERT_TRUE(eventually([&] {
    hear(50ms);
    return heard.size() == 3;
  }));
  EXPECT_EQ(heard, (std::vector<std::uint64_t>{11, 10, 20}));
}

// A terminal admitted again ends its older link (a pulled cable not noticed
// yet, where what is meant for the terminal would go unheard), and what the
// primary sends it goes on the newer one.
TEST_F(TransportTest, ATerminalAdmittedAgainEndsItsOlderLink) {
  start();
  auto older = admitted("T2");
  ASSERT_TRUE(next_of(*older, "log_position"));
  RawTerminal newer(port());
  newer.send(hello("T2", kToken));
  ASSERT_TRUE(next_of(newer, "log_position"));
  EXPECT_TRUE(eventually([&] {
    while (older->read(50ms)) {
    }
    return older->ended();
  }));
  server_->send_to("T2", new_sync_message("T1", LogRequestEvent{"T1", {LogCursor{"T2", 0}}, true}));
  EXPECT_TRUE(next_of(newer, "log_request"));
  EXPECT_TRUE(registered("T2"));
}

// A file that went back numbers its changes again (an earlier release's
// restore on a new machine): a change of the primary's made after a
// terminal's link came up and before its resume still reaches it, from that
// resume's backlog, though the terminal says it holds that number already.
// Let pass as it came live, it reached the terminal no other way, and the
// changes after it named an order the terminal never got.
TEST_F(TransportTest, AChangeMadeBeforeATerminalsResumeReachesItThoughItSaysItHoldsThatNumber) {
  auto file = tavolyn::testing::open_fresh_database();
  auto log = std::make_shared<SyncLog>(file->db);
  server_ = std::make_unique<SyncServer>(0, kToken, "T1", loopback());
  server_->set_sync_log(log);
  ASSERT_TRUE(server_->start().ok());
  auto t2 = admitted("T2");
  ASSERT_TRUE(next_of(*t2, "log_position"));

  SyncMessage again = new_sync_message("T1", order("numbered-again"));
  again.seq = 5;
  ASSERT_TRUE(file->db->run([&](db::LockedConnection& c) -> Status {
    if (auto kept = log->keep_copy(*c, again); !kept) return err(kept.error().text());
    return {};
  }).ok());
  server_->broadcast_sync_message(again);
  // Behind it on the link: once this one is here, the change went by.
  server_->broadcast_sync_message(new_sync_message("T1", order("behind-it")));
  std::vector<std::string> heard;
  auto hear_until = [&](const std::string& order_id) {
    while (auto text = t2->read(3000ms)) {
      auto m = deserialize_sync_message(*text);
      if (!m) continue;
      if (const auto* created = std::get_if<OrderCreatedEvent>(&m->payload)) {
        heard.push_back(created->order_id + (m->seq ? " #" + std::to_string(*m->seq) : ""));
        if (created->order_id == order_id) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(hear_until("behind-it")) << ::testing::PrintToString(heard);

  t2->send(new_sync_message("T2", LogRequestEvent{"T2", {LogCursor{"T1", 9}}, false}));
  EXPECT_TRUE(hear_until("numbered-again")) << ::testing::PrintToString(heard);
  EXPECT_THAT(heard, Contains("numbered-again #5"));
}

// What a terminal was granted ends with its last link, not with an older one.
TEST_F(TransportTest, TheEndOfATerminalsLastLinkIsToldOnce) {
  std::mutex m;
  std::vector<std::string> ended;
  server_ = std::make_unique<SyncServer>(0, kToken, "T1", loopback());
  server_->set_link_ended([&](const std::string& terminal) {
    std::lock_guard lock(m);
    ended.push_back(terminal);
  });
  ASSERT_TRUE(server_->start().ok());
  auto first = admitted("T2");
  auto second = std::make_unique<RawTerminal>(port());
  second->send(hello("T2", kToken));
  ASSERT_TRUE(eventually([&] { return server_->clients().size() == 1 && server_->clients()[0].connection == 2; }));
  first->close();
  first.reset();
  std::this_thread::sleep_for(200ms);
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(ended.empty());
  }
  second->close();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(m);
    return !ended.empty();
  }));
  std::lock_guard lock(m);
  EXPECT_EQ(ended, std::vector<std::string>{"T2"});
}

// A message id longer than a UUID's text is dropped before the duplicate
// filter keeps it, and a frame over the stated size ends the link.
TEST_F(TransportTest, OverlongIdsAreDroppedAndOversizedFramesEndTheLink) {
  start();
  auto local = server_->subscribe_sync_broadcast();
  auto a = admitted("T2");
  auto b = admitted("T3");
  auto with_id = [](std::string id) {
    auto m = new_sync_message("T2", order("o-" + id.substr(0, 4)));
    m.message_id = std::move(id);
    return m;
  };
  const std::string uuid = "3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7";
  a->send(with_id(uuid + "x"));
  a->send(with_id(std::string(500'000, 'm')));
  a->send(with_id(uuid));
  auto got = next_of(*b, "order_created");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->message_id, uuid);  // the two long ones never went on

  a->send(std::string(link::kMaxMessageBytes + 1, ' '));
  EXPECT_TRUE(a->close_reason(5000ms).starts_with("1009")) << "the oversized frame left the link open";
  EXPECT_TRUE(eventually([&] { return !registered("T2"); }));
  EXPECT_TRUE(registered("T3"));
}

TEST_F(TransportTest, AnOtherVersionIsAnsweredOnTheOffendersLinkAloneByThePrimary) {
  start();
  auto a = admitted("T2");
  auto b = admitted("T3");
  auto old = new_sync_message("T2", order("o1"));
  old.version = 2;
  a->send(old);
  auto answer = next_of(*a, "version_mismatch");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->terminal_id, "T1");
  EXPECT_EQ(serialize_sync_payload(answer->payload),
            R"({"type":"version_mismatch","expectedVersion":1,"receivedVersion":2,)"
            R"("message":"Protocol version 1 required, but this terminal sent version 2. Please update the app."})");
  EXPECT_FALSE(next_of(*b, "version_mismatch", 300ms));
  EXPECT_FALSE(next_of(*b, "order_created", 100ms));
}

TEST_F(TransportTest, ANewcomerIsAnnouncedToTheOthersWithItsAddressWithoutPortAndNotToItself) {
  start();
  auto a = admitted("T2");
  auto b = admitted("T3");
  // Each first hears the primary's position: how a newcomer learns that it was accepted.
  auto position = next_of(*a, "log_position");
  ASSERT_TRUE(position);
  EXPECT_EQ(position->terminal_id, "T1");
  ASSERT_TRUE(next_of(*b, "log_position"));
  auto announced = next_of(*a, "client_connected");
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->terminal_id, "T3");
  EXPECT_EQ(serialize_sync_payload(announced->payload),
            R"({"type":"client_connected","terminalId":"T3","terminalName":"Till T3","role":"client",)"
            R"("ipAddress":"127.0.0.1"})");
  EXPECT_FALSE(next_of(*b, "client_connected", 200ms));
  b->send(hello("T3", kToken));  // a second hello changes nothing
  EXPECT_FALSE(next_of(*a, "client_connected", 300ms));
}

TEST_F(TransportTest, AnsweredHeartbeatsKeepATerminalRegisteredAndSilentOnesAreSwept) {
  std::atomic<std::int64_t> offset_s{0};
  auto options = loopback();
  options.clock = [&] { return std::chrono::system_clock::now() + std::chrono::seconds(offset_s.load()); };
  start(options);
  auto answering = client("T2");
  auto silent = admitted("T3");
  ASSERT_TRUE(eventually([&] { return registered("T2") && registered("T3"); }));
  offset_s = 31;
  // The server's clock reads at least this from here on.
  const auto shifted = std::chrono::system_clock::now() + 31s;
  // A heartbeat every half second until one is answered: this primary sends none of its own,
  // so on a loaded machine the client may have given its link up as silent and linked again,
  // and a single heartbeat could fall between the two links.
  auto last_beat = std::chrono::steady_clock::time_point{};
  ASSERT_TRUE(eventually([&] {
    if (std::chrono::steady_clock::now() - last_beat >= 500ms) {
      last_beat = std::chrono::steady_clock::now();
      server_->broadcast_sync_message(new_sync_message("T1", HeartbeatEvent{"T1", db::TerminalRole::Primary, 0, 2, 0}));
    }
    for (const auto& c : server_->clients())
      if (c.terminal_id == "T2" && c.last_seen >= shifted && c.last_seen > c.connected_at) return true;
    return false;
  }));
  LogCapture log({"tavolyn_lib::sync::server"});
  EXPECT_EQ(server_->remove_stale_clients(), 1u);
  EXPECT_TRUE(registered("T2"));
  EXPECT_FALSE(registered("T3"));
  EXPECT_THAT(log.lines(), Contains("warning Removing stale client: T3"));
  // The swept terminal's link still works, and a word on it counts the terminal again.
  auto heard = answering->subscribe();
  silent->send(new_sync_message("T3", order("after-sweep")));
  bool relayed = false;
  while (auto item = heard->receive_for(2000ms)) {
    if (item->value && std::holds_alternative<OrderCreatedEvent>(item->value->payload)) {
      relayed = true;
      break;
    }
  }
  EXPECT_TRUE(relayed);
  EXPECT_TRUE(eventually([&] { return registered("T3"); }));
}

TEST_F(TransportTest, ATerminalIsSweptOnceSilentForMoreThanFourSecondsMeasuredInFull) {
  std::atomic<std::int64_t> offset_ms{0};
  auto options = loopback();
  options.clock = [&] { return std::chrono::system_clock::now() + std::chrono::milliseconds(offset_ms.load()); };
  start(options);
  auto silent = admitted("T3");
  // The clock is the server's own: a real second passing on a loaded machine only adds to each step.
  struct Step {
    std::int64_t silent_ms;
    std::size_t swept;
  };
  for (const Step step : {Step{3000, 0}, Step{4300, 1}}) {
    offset_ms = step.silent_ms;
    EXPECT_EQ(server_->remove_stale_clients(), step.swept) << "after " << step.silent_ms << " ms";
  }
  EXPECT_FALSE(registered("T3"));
}

TEST_F(TransportTest, AnOldLinkEndingLeavesTheTerminalsNewerEntry) {
  start();
  auto first = admitted("T2");
  auto second = std::make_unique<RawTerminal>(port());
  second->send(hello("T2", kToken));
  ASSERT_TRUE(eventually([&] {
    auto c = server_->clients();
    return c.size() == 1 && c[0].connection == 2;
  }));
  first->close();
  first.reset();
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(registered("T2"));
  second->close();
  EXPECT_TRUE(eventually([&] { return server_->connected_client_count() == 0; }));
}

TEST_F(TransportTest, StopFreesThePortAtOnceAndABoundPortIsRefused) {
  start();
  std::uint16_t taken = port();
  SyncServer rival(taken, kToken, "T9", loopback());
  auto refused = rival.start();
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), ::testing::StartsWith("Failed to bind to 127.0.0.1:" + std::to_string(taken) + ": "));
  server_->stop();
  SyncServer again(taken, kToken, "T1", loopback());
  EXPECT_TRUE(again.start().ok());
}

TEST_F(TransportTest, AClientHandshakesFirstThenSendsWhatWaitedAndHearsThePrimary) {
  start();
  auto local = server_->subscribe_sync_broadcast();
  SyncClient c("T2", "Till T2", db::TerminalRole::Client, kToken, quick());
  auto before = new_sync_message("T2", order("queued-before-start"));
  ASSERT_TRUE(c.send(before).ok());  // waits in the outgoing channel
  auto heard = c.subscribe();
  c.set_sync_server_url(url());
  ASSERT_TRUE(c.start().ok());
  EXPECT_EQ(c.start().error(), "Client already running");
  ASSERT_TRUE(eventually([&] { return c.is_connected(); }));
  std::optional<SyncMessage> relayed;
  while (auto item = local->receive_for(2000ms)) {
    if (item->value && message_type_name(*item->value) == "order_created") {
      relayed = item->value;
      break;
    }
  }
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->message_id, before.message_id);
  server_->broadcast_sync_message(new_sync_message("T1", TableStatusChangedEvent{"t", "4", "a", "b", std::nullopt}));
  bool got = false;
  while (auto item = heard->receive_for(2000ms)) {
    if (item->value && message_type_name(*item->value) == "table_status_changed") {
      got = true;
      break;
    }
  }
  EXPECT_TRUE(got);
}

// A payment's answer is handed on as it arrives, on the link's own thread,
// however much waits for the client's handler ahead of it: after a long cut
// the primary sends thousands of changes, and the cashier waits a bounded
// while only.
TEST_F(TransportTest, APaymentsAnswerIsHandedOnAsItArrivesAheadOfWhatWaitsForTheHandler) {
  start();
  SyncClient c("T2", "Till T2", db::TerminalRole::Client, kToken, quick());
  std::mutex heard_mutex;
  std::vector<std::string> answered;
  c.set_answer_heard([&](const PaymentResponseEvent& answer) {
    std::lock_guard lock(heard_mutex);
    answered.push_back(answer.request_id);
  });
  // The handler, which reads nothing while the changes come.
  auto handler = c.subscribe();
  c.set_sync_server_url(url());
  ASSERT_TRUE(c.start().ok());
  ASSERT_TRUE(eventually([&] { return registered("T2"); }));
  for (int i = 0; i < 500; ++i) {
    server_->send_to("T2", new_sync_message("T1", TableStatusChangedEvent{"t", std::to_string(i), "a", "b", std::nullopt}));
  }
  server_->send_to("T2", new_sync_message("T1", PaymentResponseEvent{"pay-1", true, 0}));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(heard_mutex);
    return answered == std::vector<std::string>{"pay-1"};
  }));
  // The answer still takes its turn behind the others for the handler.
  std::size_t before_it = 0;
  while (auto item = handler->receive_for(3000ms)) {
    if (!item->value) continue;
    if (std::holds_alternative<PaymentResponseEvent>(item->value->payload)) break;
    before_it += std::holds_alternative<TableStatusChangedEvent>(item->value->payload);
  }
  EXPECT_EQ(before_it, 500u);
}

// A handler whose thread is slow to subscribe, the link already up, still
// hears the primary's first word, once: without it, it never asks for the
// log, and the primary sends it none of the log's changes.
TEST_F(TransportTest, ASubscriberAfterTheLinkIsUpHearsThePrimarysPositionOnce) {
  start();
  SyncClient c("T2", "Till T2", db::TerminalRole::Client, kToken, quick());
  auto early = c.subscribe();
  c.set_sync_server_url(url());
  ASSERT_TRUE(c.start().ok());
  auto next_type = [](FanOutReceiver<SyncMessage>& r) -> std::string {
    auto item = r.receive_for(3000ms);
    return item && item->value ? std::string(message_type_name(*item->value)) : std::string("nothing");
  };
  // Once the early receiver holds it, the position has been handed out.
  ASSERT_EQ(next_type(*early), "log_position");
  auto late = c.subscribe();
  auto first = late->receive_for(3000ms);
  ASSERT_TRUE(first && first->value);
  EXPECT_EQ(message_type_name(*first->value), "log_position");
  EXPECT_EQ(first->value->terminal_id, "T1");
  server_->broadcast_sync_message(new_sync_message("T1", TableStatusChangedEvent{"t", "4", "a", "b", std::nullopt}));
  EXPECT_EQ(next_type(*late), "table_status_changed");
  EXPECT_EQ(next_type(*early), "table_status_changed");
}

// A refused client keeps the primary's reason (the throttle that follows
// does not hide it) and goes on trying, sending nothing of its own: once the
// primary takes its token, it is linked again and the reason is gone.
TEST_F(TransportTest, ARefusedClientKeepsThePrimarysReasonUntilItsTokenIsTaken) {
  struct Case {
    std::optional<std::string> token;
    const char* reason;
    bool taken_back;  // a primary that comes back holding the client's token
  };
  for (const Case& k : {Case{"wrong", "Invalid auth token", true}, Case{std::nullopt, "Auth token required", false}}) {
    SCOPED_TRACE(k.reason);
    start();
    const std::uint16_t at = port();
    LogCapture log({"tavolyn_lib::sync::client"});
    auto c = client("T2", k.token);
    ASSERT_TRUE(c->send(new_sync_message("T2", order("kept-while-refused"))).ok());
    ASSERT_TRUE(eventually([&] { return c->refusal().has_value(); }));
    EXPECT_EQ(c->refusal(), k.reason);
    ASSERT_TRUE(eventually([&] {
      auto lines = log.lines();
      return std::count(lines.begin(), lines.end(), "warning Server closed connection: Too many auth attempts") >= 2;
    }, 10s));
    EXPECT_EQ(c->refusal(), k.reason);
    EXPECT_FALSE(c->is_connected());
    EXPECT_EQ(server_->connected_client_count(), 0u);
    if (!k.taken_back) {
      c.reset();
      server_.reset();
      continue;
    }

    server_.reset();
    server_ = std::make_unique<SyncServer>(at, k.token, "T1", loopback());
    auto local = server_->subscribe_sync_broadcast();
    ASSERT_TRUE(server_->start().ok());
    ASSERT_TRUE(eventually([&] { return c->is_connected(); }, 10s));
    EXPECT_EQ(c->refusal(), std::nullopt);
    bool delivered = false;
    while (auto item = local->receive_for(3000ms)) {
      if (item->value && message_type_name(*item->value) == "order_created") {
        delivered = true;
        break;
      }
    }
    EXPECT_TRUE(delivered) << "what waited while refused goes once the token is taken";
    c.reset();
    server_.reset();
  }
}

TEST_F(TransportTest, ClientStartRefusalsAndASendAfterTheLoopEnded) {
  SyncClient no_url("T2", "Till", db::TerminalRole::Client, kToken, quick());
  EXPECT_EQ(no_url.start().error(), "Server URL not set");
  start();
  auto c = client("T2");
  ASSERT_TRUE(eventually([&] { return c->is_connected(); }));
  c->stop();
  server_.reset();  // the link ends, and the stopped loop with it
  ASSERT_TRUE(eventually([&] { return c->state() == ClientConnectionState::Disconnected; }));
  std::this_thread::sleep_for(100ms);
  auto refused = c->send(new_sync_message("T2", order("late")));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to send message: channel closed");
}

// A full channel drains only into a live link: a send that finds it full
// while the primary cannot be reached fails instead of waiting for room, so
// that the thread that sent it can still be stopped.
TEST_F(TransportTest, ASendIntoAFullChannelWhileThePrimaryIsAwayFailsInsteadOfWaiting) {
  auto c = std::make_unique<SyncClient>("T2", "Till", db::TerminalRole::Client, kToken, quick());
  c->set_sync_server_url("ws://127.0.0.1:" + std::to_string(tavolyn::testing::unused_port()));
  ASSERT_TRUE(c->start().ok());
  std::size_t taken = 0;
  while (c->try_send(new_sync_message("T2", order("o" + std::to_string(taken)))).ok()) ++taken;
  EXPECT_EQ(taken, kOutgoingCapacity);
  auto sent = std::async(std::launch::async, [&] { return c->send(new_sync_message("T2", order("one more"))); });
  const bool answered = sent.wait_for(10s) == std::future_status::ready;
  if (!answered) c.reset();  // its channel closes, which lets the waiting send go
  ASSERT_TRUE(answered) << "the send still waits for a link that is down";
  auto refused = sent.get();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to send message: the link is down and the outgoing channel full");
}

TEST_F(TransportTest, ABusyClientStillNoticesASilentPrimary) {
  // A primary that upgrades the link and then never sends a frame.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::uint16_t silent_port = acceptor.local_endpoint().port();
  std::thread primary([&] {
    link::WebSocket ws(acceptor.accept());
    boost::asio::co_spawn(io, silent_primary(ws), boost::asio::detached);
    io.run();
  });
  auto options = quick();
  options.silence = 400ms;
  SyncClient c("T2", "Till", db::TerminalRole::Client, kToken, options);
  c.set_sync_server_url("ws://127.0.0.1:" + std::to_string(silent_port));
  LogCapture log({"tavolyn_lib::sync::client"});
  ASSERT_TRUE(c.start().ok());
  ASSERT_TRUE(eventually([&] { return c.is_connected(); }));
  // Sending every 50 ms does not keep the link.
  auto until = std::chrono::steady_clock::now() + 1500ms;
  bool dropped = false;
  while (std::chrono::steady_clock::now() < until && !dropped) {
    (void)c.send(new_sync_message("T2", order("busy")));
    std::this_thread::sleep_for(50ms);
    dropped = !c.is_connected();
  }
  EXPECT_TRUE(dropped);
  EXPECT_THAT(log.lines(), Contains(HasSubstr("assuming connection dead")));
  c.stop();
  io.stop();
  primary.join();
}

TEST_F(TransportTest, APrimaryThatNeverAnswersTheUpgradeIsLeftAndTriedAgain) {
  // The kernel completes the connection into the listening queue; nothing
  // ever reads it, as with a frozen program.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor frozen(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  auto options = quick();
  options.silence = 300ms;
  LogCapture log({"tavolyn_lib::sync::client"});
  {
    SyncClient c("T2", "Till", db::TerminalRole::Client, kToken, options);
    c.set_sync_server_url("ws://127.0.0.1:" + std::to_string(frozen.local_endpoint().port()));
    ASSERT_TRUE(c.start().ok());
    ASSERT_TRUE(eventually([&] {
      return std::ranges::count_if(log.lines(), [](const std::string& l) {
               return l.find("assuming connection dead") != std::string::npos;
             }) >= 2;
    }));
    EXPECT_FALSE(c.is_connected());
  }  // and a client stopped mid-upgrade lets go of its thread
}

TEST_F(TransportTest, AnUnreachablePrimaryIsRetriedWithADoublingJitteredBackOff) {
  const std::uint16_t closed_port = tavolyn::testing::unused_port();
  LogCapture log({"tavolyn_lib::sync::client"});
  SyncClient c("T2", "Till", db::TerminalRole::Client, kToken, quick());
  c.set_sync_server_url("ws://127.0.0.1:" + std::to_string(closed_port));
  ASSERT_TRUE(c.start().ok());
  std::vector<std::pair<long, long>> waits;  // delay, base
  ASSERT_TRUE(eventually([&] {
    waits.clear();
    for (const auto& line : log.lines()) {
      long delay = 0, base = 0;
      if (std::sscanf(line.c_str(), "info Reconnecting in %ldms (jittered from %ldms)...", &delay, &base) == 2) {
        waits.emplace_back(delay, base);
      }
    }
    return waits.size() >= 5;
  }));
  c.stop();
  const long bases[] = {50, 100, 200, 400, 400};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(waits[i].second, bases[i]);
    EXPECT_GE(waits[i].first, bases[i] - bases[i] / 4);
    EXPECT_LE(waits[i].first, bases[i] + bases[i] / 4);
  }
  EXPECT_THAT(log.lines(), Contains(HasSubstr("error Connection error: Connection failed: ")));
}

}  // namespace
}  // namespace tavolyn::sync
