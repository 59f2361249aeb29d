/*
 * Runs a primary and a client terminal against each other over loopback, inside one process, and
 * checks how they start, beat, relay and replay. Each terminal owns a fresh database, a queue file
 * and a manager placed in a slot; the services under test work through that slot and a host whose
 * raised events are recorded. Broadcasts are read from a subscription on the primary's server, so
 * the server has to be started before a test subscribes. Discovery is switched by an environment
 * variable that the fixture sets to off, and the tests of discovery itself lift it first. What
 * happens in the background is polled for with a time limit instead of being read once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "sync/sync_services.hpp"
#include "sync_testing.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"
#include "transport_testing.hpp"
#include "testing/ports.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing::eventually;
using testing::LogCapture;

constexpr const char* kToken = "feedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedface";

using tavolyn::testing::unused_port;

// One terminal: its database, queue, manager in its slot, and the events it raised.
struct Terminal {
  // Builds the terminal without starting any transport. A client needs `primary`; left empty, it
  // makes start_sync_transport refuse the terminal. Both ends of a test receive the same token
  // here, which lets them join.
  Terminal(std::string id, db::TerminalRole role, std::uint16_t port, std::optional<std::string> primary = {}) {
    db = tavolyn::testing::open_fresh_database();
    auto q = new_offline_queue(dir / "queue.db");
    EXPECT_TRUE(q.ok());
    db::TerminalConfig c;
    c.terminal_id = std::move(id);
    // Reads the id back from the config, because the parameter `id` was moved from on the line
    // before.
    c.terminal_name = "Till " + c.terminal_id;
    c.role = role;
    c.websocket_port = port;
    c.primary_address = std::move(primary);
    manager = std::make_shared<SyncManager>(c, *q);
    manager->set_sync_auth_token(std::string(kToken));
    slot.fill(manager);
    host.db = db->db;
    // Captures `this`, so a Terminal must stay where it was built; the mutex member already rules
    // out copying and moving.
    host.emit = [this](std::string_view event, std::string payload) -> Status {
      std::lock_guard lock(mutex);
      events.push_back(std::string(event) + " " + payload);
      return {};
    };
  }
  // Matches against the event name, one space and the payload text, so a prefix can reach into the
  // JSON, as in `sync:order-created {"orderId":"live"`.
  bool raised(std::string_view prefix) {
    std::lock_guard lock(mutex);
    for (const auto& e : events)
      if (e.starts_with(prefix)) return true;
    return false;
  }

  // Declared first and so destroyed last: the directory of queue.db outlives the manager member
  // that works on that file.
  tavolyn::testing::TempDir dir;
  std::unique_ptr<tavolyn::testing::TestDatabase> db;
  std::shared_ptr<SyncManager> manager;
  SyncManagerSlot slot;
  HandlerHost host;
  std::mutex mutex;
  std::vector<std::string> events;
};

// Waits short enough that several beats and a replay fit within one polled expectation.
ServiceTimings quick() {
  ServiceTimings t;
  t.heartbeat = 100ms;
  t.mdns_wait = 10ms;
  t.udp_wait = 10ms;
  t.replay_pause = 10ms;
  return t;
}

TransportOptions loopback() {
  TransportOptions o;
  o.bind_address = "127.0.0.1";
  // The client retries soon after losing its link, which the replay test needs when it takes the
  // server away and brings it back.
  o.client.initial_backoff = 50ms;
  return o;
}

class SyncServicesTest : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so TearDown removes it again; removing it twice,
  // after a test has already done so, is harmless.
  void SetUp() override { ::setenv("TAVOLYN_DISCOVERY", "off", 1); }
  void TearDown() override { ::unsetenv("TAVOLYN_DISCOVERY"); }
};

TEST_F(SyncServicesTest, TheClientsUrlTakesTheHostOfThePrimaryAddressAndItsOwnPort) {
  struct Case {
    const char* address;
    const char* url;
  };
  for (const Case& c : {Case{"10.0.0.5:9999", "ws://10.0.0.5:8765"}, Case{"10.0.0.5", "ws://10.0.0.5:8765"},
                        Case{"till-1.local", "ws://till-1.local:8765"}, Case{"[fe80::1]:9999", "ws://[fe80::1]:8765"}}) {
    EXPECT_EQ(client_url(c.address, 8765), c.url) << c.address;
  }
}

TEST_F(SyncServicesTest, StartingTheTransportRefusesAClientWithoutPrimaryAndASecondPrimary) {
  Terminal client("T2", db::TerminalRole::Client, 8765);
  auto refused = start_sync_transport(*client.manager, loopback());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Primary address not configured");

  std::uint16_t port = unused_port();
  Terminal primary("T1", db::TerminalRole::Primary, port);
  ASSERT_TRUE(start_sync_transport(*primary.manager, loopback()).ok());
  EXPECT_EQ(primary.manager->get_connection_state(), ConnectionState::Connected);
  // The first server still holds the port, so the second bind fails. That failure must leave the
  // running server in place, which the last expectation checks.
  auto second = start_sync_transport(*primary.manager, loopback());
  ASSERT_FALSE(second.ok());
  EXPECT_THAT(second.error(), ::testing::StartsWith("Failed to bind to 127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(primary.manager->has_sync_server());
}

TEST_F(SyncServicesTest, APrimaryAndAClientBeatRelayApplyAndReplayOnlyAfterAFullSync) {
  std::uint16_t port = unused_port();
  Terminal primary("T1", db::TerminalRole::Primary, port);
  // Port 9 in the address is a decoy: the client dials the host with its own websocket port, which
  // equals the primary's, and the link below comes up only because of that.
  Terminal client("T2", db::TerminalRole::Client, port, "127.0.0.1:9");
  // A table seated while no link is up: waits in the queue.
  client.manager->send_sync_message(TableStatusChangedEvent{"queued", "T9", "available", "occupied", std::nullopt});
  // Flushed before counting, so that the message just sent is in the count.
  client.manager->offline_queue().flush();
  ASSERT_EQ(client.manager->offline_queue().count(), 1u);

  LogCapture log({"tavolyn_lib"});
  SyncServices on_primary(primary.slot, primary.host, lan_full_sync_not_built, quick(), loopback());
  on_primary.run_primary_services();
  auto beats = std::dynamic_pointer_cast<SyncServer>(primary.manager->get_sync_server())->subscribe_sync_broadcast();
  // Declared before the client's services, whose callback reads it from the background, so it
  // outlives them; atomic because the test thread changes it while they run.
  std::atomic<bool> full_sync_ok{false};
  SyncServices on_client(client.slot, client.host,
                         [&](const FullSyncRun&) -> Status {
                           if (full_sync_ok) return {};
                           return err("primary has no full sync");
                         },
                         quick(), loopback());
  on_client.run_discover_primary();

  ASSERT_TRUE(eventually([&] { return primary.manager->connected_client_count() == 1; }));
  // Waits until a full sync has been tried and has failed. Without this, a count of 1 below could
  // merely mean that the client had not got that far yet.
  ASSERT_TRUE(eventually([&] {
    for (const auto& l : log.lines())
      if (l.find("Full sync failed") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(client.manager->offline_queue().count(), 1u);  // no replay over a stale copy

  // Heartbeats from sequence 0, counting the registry.
  std::vector<HeartbeatEvent> seen;
  // Drains whatever has arrived on each poll and keeps it in `seen`, so the two beats may come in
  // different polls.
  ASSERT_TRUE(eventually([&] {
    while (auto item = beats->try_receive())
      if (item->value)
        if (const auto* h = std::get_if<HeartbeatEvent>(&item->value->payload)) seen.push_back(*h);
    return seen.size() >= 2;
  }));
  EXPECT_EQ(seen[1].sequence, seen[0].sequence + 1);
  // Takes the latest beat, since an earlier one may have left before the client had joined.
  EXPECT_EQ(seen.back().connected_clients, 1u);

  // A live announcement reaches the primary's screens (its rows travel as
  // the client's change log entries, which these terminals do not keep).
  client.manager->send_sync_message(OrderCreatedEvent{"live", "ORD-3", "takeaway", "active", std::nullopt,
                                                      std::nullopt, std::nullopt, 75.0, "2025-03-01 10:05:00"});
  EXPECT_TRUE(eventually([&] { return primary.raised("sync:order-created {\"orderId\":\"live\""); }));

  // The next connection after a successful full sync replays the queue.
  full_sync_ok = true;
  primary.manager->set_sync_server(nullptr);  // the server goes, and the link with it
  // The old link must be seen to fall first; only a new connection runs the full sync again, now
  // with success.
  ASSERT_TRUE(eventually([&] { return !client.manager->get_sync_client()->is_connected(); }));
  ASSERT_TRUE(start_sync_transport(*primary.manager, loopback()).ok());
  // A new subscription, because `beats` belongs to the server that was dropped.
  auto relayed = std::dynamic_pointer_cast<SyncServer>(primary.manager->get_sync_server())->subscribe_sync_broadcast();
  bool replayed = false;
  ASSERT_TRUE(eventually([&] {
    while (auto item = relayed->try_receive())
      if (item->value)
        if (const auto* t = std::get_if<TableStatusChangedEvent>(&item->value->payload)) replayed |= t->table_id == "queued";
    return replayed;
  }));
  // Polled, since the queue may be emptied a moment after the message has reached the broadcast.
  EXPECT_TRUE(eventually([&] { return client.manager->offline_queue().count() == 0; }));
}

TEST_F(SyncServicesTest, TheUdpResponderAnswersAProbeWithItsCompactReply) {
  ::unsetenv("TAVOLYN_DISCOVERY");
  DiscoveryOptions options;
  options.udp_listen = "127.0.0.1";
  options.udp_port = unused_port();
  UdpDiscoveryListener listener("T1", "Main Till", 8765, options);
  auto lan = detect_local_ip();
  std::string addresses = lan ? "[\"" + *lan + "\"]" : "[]";
  EXPECT_EQ(listener.reply(), R"({"type":"pos_discovery_response","terminal_id":"T1","terminal_name":"Main Till",)"
                              R"("role":"primary","ws_port":8765,"version":1,"addresses":)" + addresses + "}");
  UdpProbe probe;
  probe.target = "127.0.0.1";
  probe.port = options.udp_port;
  probe.timeout = 2000ms;
  std::optional<UdpDiscoveredPrimary> found;
  // UDP promises no delivery, so an unanswered probe is repeated; the assignment inside the
  // condition keeps the successful answer for the checks below.
  ASSERT_TRUE(eventually([&] { return (found = udp_discover_primary(probe)).has_value(); }, 5000ms));
  EXPECT_EQ(found->terminal_id, "T1");
  EXPECT_EQ(found->ws_port, 8765);
  EXPECT_EQ(found->address, lan.value_or("127.0.0.1"));
}

TEST_F(SyncServicesTest, TheAdvertisementIsFoundByABrowseAndThePrimaryPrefersIpv4) {
  ::unsetenv("TAVOLYN_DISCOVERY");
  DiscoveryOptions options;
  options.mdns_listen = "127.0.0.1";
  options.mdns_port = unused_port();
  options.join_group = false;
  ServiceDiscovery advertiser(options);
  ASSERT_TRUE(advertiser.advertise_sync_service("T1", "Main Till", 8765).ok());
  MdnsBrowse browse;
  browse.group = "127.0.0.1";
  browse.port = options.mdns_port;
  browse.duration = 1500ms;
  auto found = browse_services(browse);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 1u);
  const DiscoveredTerminal& t = (*found)[0];
  EXPECT_EQ(t.terminal_id, "T1");
  EXPECT_EQ(t.fullname, "POS-Sync-T1._pos-sync._tcp.local.");
  EXPECT_EQ(t.port, 8765);
  ASSERT_NE(t.property("role"), nullptr);
  EXPECT_EQ(*t.property("role"), "primary");
  EXPECT_EQ(*t.property("web_port"), "3001");

  // A second handle that advertises nothing; its list of found terminals is set by hand.
  ServiceDiscovery handle(options);
  DiscoveredTerminal twin = t;
  twin.addresses = {"fe80::1", "192.168.1.20"};
  DiscoveredTerminal other = t;
  other.properties = {{"terminal_id", "T3"}, {"role", "Primary"}};
  other.addresses = {"192.168.1.30"};
  handle.replace_discovered({other, twin});
  EXPECT_EQ(handle.find_discovered_primary(), "192.168.1.20:8765");
  EXPECT_EQ(handle.list_discovered_services().size(), 2u);
}

// SetUp has set the variable to off, hence the first expectation. The second shows that the value
// is read at each call and not remembered.
TEST_F(SyncServicesTest, DiscoveryOffIsReadFromTheEnvironment) {
  EXPECT_FALSE(discovery_enabled());
  ::setenv("TAVOLYN_DISCOVERY", "on", 1);
  EXPECT_TRUE(discovery_enabled());
}

}  // namespace
}  // namespace tavolyn::sync
