// The commands that report and control this terminal's sync, over a real
// sync manager and the sync services a run keeps, on loopback only.
#include "commands/sync/commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <spdlog/sinks/base_sink.h>

#include "common/log_tap.hpp"
#include "json/json.hpp"
#include "setup/setup_fixture.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_services.hpp"
#include "sync/sync_testing.hpp"
#include "sync/transport_testing.hpp"
#include "testing/ports.hpp"

namespace tavolyn::sync_commands {
namespace {

using namespace std::chrono_literals;
using sync::testing::eventually;
using sync::testing::LogCapture;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kToken = "feedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedface";

using tavolyn::testing::unused_port;

bool any_line(LogCapture& log, const std::string& text) {
  for (const auto& l : log.lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Runs `at` in the thread that writes the first line of `target` holding
// `text`, before that thread goes on: what that thread has done by then,
// and what others do while `at` runs, is what is seen.
class AtLine {
 public:
  AtLine(const char* target, std::string text, std::function<void()> at)
      : sink_(std::make_shared<Sink>(std::move(text), std::move(at))), tap_(target, sink_) {}
  bool reached() const { return sink_->reached; }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    Sink(std::string t, std::function<void()> a) : text(std::move(t)), at(std::move(a)) {}
    void sink_it_(const spdlog::details::log_msg& msg) override {
      if (reached || std::string_view(msg.payload.data(), msg.payload.size()).find(text) == std::string_view::npos) {
        return;
      }
      reached = true;
      at();
    }
    void flush_() override {}
    std::string text;
    std::function<void()> at;
    std::atomic<bool> reached{false};
  };
  std::shared_ptr<Sink> sink_;
  log::Tap tap_;
};

class FoundTerminals final : public commands::TerminalDiscovery {
 public:
  std::vector<sync::DiscoveredTerminal> discovered() const override { return found; }
  std::vector<sync::DiscoveredTerminal> found;
};

sync::DiscoveredTerminal announcing(std::string id, std::vector<std::pair<std::string, std::string>> properties,
                                    std::vector<std::string> addresses, std::uint16_t port = 8765) {
  sync::DiscoveredTerminal t;
  t.terminal_id = id;
  t.fullname = "POS-Sync-" + id + "._pos-sync._tcp.local.";
  t.addresses = std::move(addresses);
  t.port = port;
  t.properties = std::move(properties);
  return t;
}

// One terminal's sync as a run keeps it: the manager in the slot and the
// services with it, their full sync and web server start standing in.
class SyncControlTest : public testing::SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    owner_ = session_for(testing::kOwnerId);
  }
  void TearDown() override {
    slot_.reset();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }

  // A manager of `role` in a fresh slot that the commands reach.
  sync::SyncManager& terminal(db::TerminalRole role, std::uint16_t port,
                              std::optional<std::string> primary = std::nullopt) {
    auto queue = sync::new_offline_queue(test_db_->dir.path() / ("queue-" + std::to_string(port) + ".db"));
    EXPECT_TRUE(queue.ok());
    db::TerminalConfig config;
    config.terminal_id = role == db::TerminalRole::Primary ? "T1" : "T2";
    config.terminal_name = "Till";
    config.role = role;
    config.websocket_port = port;
    config.primary_address = std::move(primary);
    slot_ = std::make_unique<sync::SyncManagerSlot>();
    auto manager = std::make_shared<sync::SyncManager>(config, *queue);
    manager->set_sync_auth_token(std::string(kToken));
    slot_->fill(manager);
    sync::ServiceTimings timings;
    timings.heartbeat = 100ms;
    timings.replay_pause = 10ms;
    timings.service_retry = 50ms;
    sync::TransportOptions transport = loopback();
    transport.client.initial_backoff = 50ms;
    slot_->set_services(std::make_shared<sync::SyncServices>(
        *slot_, sync::HandlerHost{test_db_->db, {}, {}, {}, {}},
        [this](const sync::FullSyncRun& run) -> Status {
          ++full_syncs_;
          // The run's own connection, never the commands' shared one.
          if (&run.db == test_db_->db.get()) return err("ran on the shared connection");
          if (!full_sync_ok_) return err("primary unreachable");
          return {};
        },
        timings, transport, sync::DiscoveryOptions{},
        [this](std::shared_ptr<db::Database> db, std::optional<std::string> token) -> Status {
          std::lock_guard lock(mutex_);
          web_tokens_.push_back(token.value_or("none"));
          if (db == test_db_->db) return err("served on the shared connection");
          return {};
        }));
    ctx_.services.sync_slot = slot_.get();
    return *manager;
  }
  static sync::TransportOptions loopback() {
    sync::TransportOptions options;
    options.bind_address = "127.0.0.1";
    return options;
  }
  // Another terminal's manager, serving as the primary on `port`; null when it cannot.
  std::shared_ptr<sync::SyncManager> loopback_primary(std::uint16_t port) {
    auto queue = sync::new_offline_queue(test_db_->dir.path() / "primary-queue.db");
    if (!queue) return nullptr;
    db::TerminalConfig config;
    config.terminal_id = "T1";
    config.role = db::TerminalRole::Primary;
    config.websocket_port = port;
    auto primary = std::make_shared<sync::SyncManager>(config, *queue);
    primary->set_sync_auth_token(std::string(kToken));
    if (!sync::start_sync_transport(*primary, loopback())) return nullptr;
    return primary;
  }
  std::size_t web_starts() {
    std::lock_guard lock(mutex_);
    return web_tokens_.size();
  }
  std::string status() { return json::to_json(*get_sync_status_command(ctx_, {owner_})); }

  std::string owner_;
  std::unique_ptr<sync::SyncManagerSlot> slot_;
  std::atomic<int> full_syncs_{0};
  std::atomic<bool> full_sync_ok_{true};
  std::mutex mutex_;
  std::vector<std::string> web_tokens_;  // guarded by mutex_
};

TEST_F(SyncControlTest, ATerminalWithoutTransportReportsNoLinkAndAnEmptySlotOrSessionRefuses) {
  terminal(db::TerminalRole::Primary, unused_port());
  EXPECT_EQ(status(), R"("disconnected")");
  EXPECT_EQ(*get_connected_client_count_command(ctx_, {owner_}), 0u);
  EXPECT_EQ(json::to_json(*get_client_connection_state_command(ctx_, {owner_})), "null");
  EXPECT_FALSE(*is_client_connected_command(ctx_, {owner_}));

  // Each command with an expired session, then with no sync manager.
  auto failures = [&](const std::string& token) {
    std::vector<std::string> out;
    auto add = [&](const auto& r) { out.push_back(r.ok() ? "ok" : r.error()); };
    add(get_sync_status_command(ctx_, {token}));
    add(get_connected_client_count_command(ctx_, {token}));
    add(get_client_connection_state_command(ctx_, {token}));
    add(is_client_connected_command(ctx_, {token}));
    add(start_sync_command(ctx_, {token}));
    add(stop_sync_command(ctx_, {token}));
    return out;
  };
  EXPECT_EQ(failures("expired"), std::vector<std::string>(6, "Invalid or expired session"));
  EXPECT_EQ(status(), R"("disconnected")");  // the refused start changed nothing
  sync::SyncManagerSlot empty;
  ctx_.services.sync_slot = &empty;
  EXPECT_EQ(failures(owner_), std::vector<std::string>(6, "Sync manager not initialized"));
  EXPECT_EQ(start_post_setup_services_command(ctx_, {}).error(), "Sync manager not initialized");
}

TEST_F(SyncControlTest, StartSyncStartsTheBareTransportAndStopSyncEndsIt) {
  terminal(db::TerminalRole::Client, 8765);
  auto refused = start_sync_command(ctx_, {owner_});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Sync error: Primary address not configured");
  EXPECT_EQ(status(), R"("disconnected")");

  // A client goes to the host of the primary's address on its own port.
  std::uint16_t own = unused_port();
  sync::SyncManager& client = terminal(db::TerminalRole::Client, own, "127.0.0.1:9000");
  ASSERT_TRUE(start_sync_command(ctx_, {owner_}).ok());
  // Nothing listens there: the first attempt may already have failed.
  EXPECT_THAT(status(), AnyOf(R"("connecting")", R"("reconnecting")"));
  auto link = std::dynamic_pointer_cast<sync::SyncClient>(client.get_sync_client());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->server_url(), "ws://127.0.0.1:" + std::to_string(own));
  EXPECT_NE(json::to_json(*get_client_connection_state_command(ctx_, {owner_})), "null");
  EXPECT_FALSE(*is_client_connected_command(ctx_, {owner_}));

  LogCapture log({"tavolyn_lib::sync"});
  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  EXPECT_EQ(client.get_sync_client(), nullptr);
  EXPECT_EQ(json::to_json(*get_client_connection_state_command(ctx_, {owner_})), "null");
  EXPECT_THAT(log.lines(), Contains("info Sync system stopped"));

  // A primary binds its port; a stop frees it; a second stop changes nothing.
  std::uint16_t port = unused_port();
  sync::SyncManager& primary = terminal(db::TerminalRole::Primary, port);
  ASSERT_TRUE(start_sync_command(ctx_, {owner_}).ok());
  EXPECT_EQ(status(), R"("connected")");
  EXPECT_EQ(*get_connected_client_count_command(ctx_, {owner_}), 0u);
  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  EXPECT_FALSE(primary.has_sync_server());
  EXPECT_EQ(status(), R"("disconnected")");
  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  ASSERT_TRUE(start_sync_command(ctx_, {owner_}).ok()) << "the port is free again";
}

TEST_F(SyncControlTest, PostSetupStartOnAPrimaryStartsOnceUntilSyncIsStopped) {
  LogCapture log({"tavolyn_lib::commands::sync"});
  sync::SyncManager& primary = terminal(db::TerminalRole::Primary, unused_port());
  auto heartbeats = [&] {
    auto server = std::dynamic_pointer_cast<sync::SyncServer>(primary.get_sync_server());
    return server ? server->subscribe_sync_broadcast() : nullptr;
  };
  ASSERT_TRUE(start_post_setup_services_command(ctx_, {}).ok());
  EXPECT_EQ(status(), R"("connected")");
  ASSERT_TRUE(eventually([&] { return web_starts() == 1; }));
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(web_tokens_[0], kToken);
  }
  auto beats = heartbeats();
  ASSERT_NE(beats, nullptr);
  EXPECT_TRUE(eventually([&] {
    while (auto item = beats->try_receive())
      if (item->value && std::holds_alternative<sync::HeartbeatEvent>(item->value->payload)) return true;
    return false;
  }));
  EXPECT_TRUE(any_line(log, "info Starting deferred sync services for T1 (role=primary)"));
  EXPECT_TRUE(any_line(log, "info Primary sync services started (post-setup)"));

  ASSERT_TRUE(start_post_setup_services_command(ctx_, {}).ok());
  EXPECT_TRUE(any_line(log, "info Sync services already running (status=Connected), skipping post-setup start"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(web_starts(), 1u);

  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  ASSERT_TRUE(start_post_setup_services_command(ctx_, {}).ok());
  EXPECT_EQ(status(), R"("connected")");
  EXPECT_TRUE(eventually([&] { return web_starts() == 2; }));
}

// Another program holds the primary's port: the web server starts all the
// same, the failure is on the board with its cause and what to do, and the
// server is tried again until the port is free; a stop by hand ends the tries.
TEST_F(SyncControlTest, APrimaryWhosePortIsHeldServesTheWebAndIsTriedUntilThePortIsFree) {
  const std::uint16_t port = unused_port();
  auto other = std::make_unique<boost::asio::io_context>();
  auto held = std::make_unique<boost::asio::ip::tcp::acceptor>(
      *other, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  sync::SyncManager& primary = terminal(db::TerminalRole::Primary, port);
  LogCapture log({"tavolyn_lib::commands::sync"});
  auto refused = start_post_setup_services_command(ctx_, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), HasSubstr("Failed to start sync: Sync error: Failed to bind to 127.0.0.1:" +
                                         std::to_string(port) + ": "));
  ASSERT_TRUE(eventually([&] { return web_starts() == 1; })) << "the web server waits on no sync port";
  auto board = [&] { return *get_service_status_command(ctx_, {}); };
  ASSERT_TRUE(eventually([&] {
    auto all = board();
    return all.size() == 1 && all[0].failed_tries >= 2;
  })) << "tried again while the port is held";
  const auto failed = board()[0];
  EXPECT_EQ(failed.service, "sync_server");
  EXPECT_EQ(failed.state, sync::ServiceState::Failed);
  EXPECT_EQ(failed.port, port);
  EXPECT_THAT(failed.cause.value_or(""), HasSubstr("in use"));
  EXPECT_THAT(failed.advice.value_or(""), HasSubstr("Another program on this computer holds port " +
                                                    std::to_string(port)));
  EXPECT_EQ(failed.retry_seconds, 0u);  // 50 ms here, below a whole second
  EXPECT_EQ(status(), R"("disconnected")");

  // What the board and the state say at the instant the manager holds the
  // server: the moment the log says it started.
  std::optional<sync::ServiceStatus> when_held;
  sync::ConnectionState state_when_held = sync::ConnectionState::Disconnected;
  AtLine started("tavolyn_lib::sync", "Sync server started on port", [&] {
    if (!primary.has_sync_server()) return;
    when_held = slot_->service_board().status(sync::kSyncServerService);
    state_when_held = primary.get_connection_state();
  });
  held.reset();
  ASSERT_TRUE(eventually([&] { return primary.has_sync_server(); })) << "started once the port is free";
  ASSERT_TRUE(eventually([&] { return started.reached(); }));
  ASSERT_TRUE(when_held.has_value());
  EXPECT_EQ(when_held->state, sync::ServiceState::Running) << "the board reads what runs from the moment it runs";
  EXPECT_FALSE(when_held->cause.has_value());
  EXPECT_EQ(state_when_held, sync::ConnectionState::Connected);
  EXPECT_EQ(status(), R"("connected")");
  EXPECT_EQ(board()[0].state, sync::ServiceState::Running);
  EXPECT_FALSE(board()[0].cause.has_value());
  ASSERT_TRUE(eventually([&] { return slot_->services()->live_loops() >= 4; }));  // heartbeat, handler, sweeps

  // Held again and stopped by hand: no longer tried, no longer on the board.
  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  held = std::make_unique<boost::asio::ip::tcp::acceptor>(
      *other, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  EXPECT_FALSE(start_sync_command(ctx_, {owner_}).ok());
  ASSERT_TRUE(eventually([&] { return board()[0].failed_tries >= 2; }));
  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  EXPECT_TRUE(board().empty());
  held.reset();
  // A try would take the free port within a few periods; none comes.
  EXPECT_FALSE(eventually([&] { return primary.has_sync_server(); }, 500ms));
}

// The tries' loop binds the freed port and is held there, the server not
// yet handed to the manager: a start asked for meanwhile tries nothing and
// finds it running; a stop asked for meanwhile leaves nothing running.
TEST_F(SyncControlTest, AStartOrAStopAskedWhileATryBindsWaitsForThatTry) {
  const std::uint16_t port = unused_port();
  boost::asio::io_context other;
  const boost::asio::ip::tcp::endpoint where(boost::asio::ip::make_address("127.0.0.1"), port);
  auto held = std::make_unique<boost::asio::ip::tcp::acceptor>(other, where);
  sync::SyncManager& primary = terminal(db::TerminalRole::Primary, port);
  LogCapture log({"tavolyn_lib::commands::sync", "tavolyn_lib::sync"});
  auto board = [&] { return slot_->service_board().status(sync::kSyncServerService); };
  auto count = [&](std::string_view text) {
    std::size_t n = 0;
    for (const auto& l : log.lines()) n += l.find(text) != std::string::npos;
    return n;
  };
  auto failures = [&] { return count("Failed to start sync"); };
  // Holds the try that bound until `released` or a second has passed: the
  // bound is for a build that waits, where nothing releases it.
  auto hold_bound_try = [&](std::function<bool()> released) {
    return std::make_unique<AtLine>("tavolyn_lib::sync::server", "WebSocket server listening on",
                                    [released = std::move(released)] { (void)eventually(released, 1s); });
  };
  ASSERT_FALSE(start_post_setup_services_command(ctx_, {}).ok());
  ASSERT_TRUE(eventually([&] { return board() && board()->failed_tries >= 2; }));

  std::size_t failed = failures();
  auto hold = hold_bound_try([&] { return failures() > failed; });
  held.reset();
  ASSERT_TRUE(eventually([&] { return hold->reached(); })) << "the loop binds the freed port";
  failed = failures();
  EXPECT_TRUE(start_sync_command(ctx_, {owner_}).ok()) << "it runs: nothing to start";
  ASSERT_TRUE(primary.has_sync_server());
  EXPECT_EQ(failures(), failed) << "tried to bind what the running server holds";
  EXPECT_EQ(board()->state, sync::ServiceState::Running);
  EXPECT_EQ(board()->failed_tries, 0u);
  EXPECT_EQ(status(), R"("connected")");
  hold.reset();

  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  held = std::make_unique<boost::asio::ip::tcp::acceptor>(other, where);
  ASSERT_FALSE(start_sync_command(ctx_, {owner_}).ok());
  ASSERT_TRUE(eventually([&] { return board() && board()->failed_tries >= 2; }));
  const std::size_t stops = count("Sync system stopped");
  hold = hold_bound_try([&] { return count("Sync system stopped") > stops; });
  held.reset();
  ASSERT_TRUE(eventually([&] { return hold->reached(); }));
  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  EXPECT_FALSE(primary.has_sync_server()) << "the try under way started the server after the stop";
  EXPECT_FALSE(board().has_value());
  EXPECT_EQ(status(), R"("disconnected")");
  EXPECT_FALSE(eventually([&] { return primary.has_sync_server() || board().has_value(); }, 300ms));
}

TEST_F(SyncControlTest, PostSetupStartOfAClientWithoutPrimaryStartsNothing) {
  LogCapture log({"tavolyn_lib::commands::sync"});
  sync::SyncManager& client = terminal(db::TerminalRole::Backup, unused_port());
  auto refused = start_post_setup_services_command(ctx_, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to start sync: Sync error: Primary address not configured");
  EXPECT_EQ(client.get_sync_client(), nullptr);
  EXPECT_EQ(status(), R"("disconnected")");
  EXPECT_TRUE(any_line(log, "error Failed to start sync: Sync error: Primary address not configured"));
  EXPECT_FALSE(any_line(log, "Client sync services started"));
}

// A primary on loopback, and a client whose catch-up follows every connection.
TEST_F(SyncControlTest, AClientCatchesUpAfterEachConnectionAndReplaysOnlyAfterAFullSync) {
  std::uint16_t port = unused_port();
  auto primary = loopback_primary(port);
  ASSERT_NE(primary, nullptr);

  LogCapture log({"tavolyn_lib::commands::sync"});
  full_sync_ok_ = false;
  sync::SyncManager& client = terminal(db::TerminalRole::Client, port, "127.0.0.1");
  client.send_sync_message(sync::TableStatusChangedEvent{"tbl-9", "T9", "available", "occupied", std::nullopt});
  client.offline_queue().flush();
  ASSERT_EQ(client.offline_queue().count(), 1u);

  ASSERT_TRUE(start_post_setup_services_command(ctx_, {}).ok());
  ASSERT_TRUE(eventually([&] { return any_line(log, "warning Full sync failed (non-fatal): primary unreachable"); }));
  EXPECT_EQ(full_syncs_, 1);
  EXPECT_EQ(status(), R"("connected")");
  EXPECT_EQ(client.offline_queue().count(), 1u);  // nothing replayed over a stale copy
  EXPECT_TRUE(any_line(log, "info Client sync services started (post-setup) with message handler + full sync"));

  // The primary goes and comes back: the next cycle's full sync succeeds and the queue goes out.
  full_sync_ok_ = true;
  primary->set_sync_server(nullptr);
  ASSERT_TRUE(eventually([&] { return !client.get_sync_client()->is_connected(); }));
  ASSERT_TRUE(sync::start_sync_transport(*primary, loopback()).ok());
  ASSERT_TRUE(eventually([&] { return client.offline_queue().count() == 0; }));
  EXPECT_EQ(full_syncs_, 2);
  EXPECT_TRUE(eventually([&] { return any_line(log, "info Replayed 1 queued messages after reconnection"); }));
  EXPECT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  primary->set_sync_server(nullptr);
}

// The client links up before any catch-up task exists: its cycle still runs.
TEST_F(SyncControlTest, ALinkMadeBeforeTheCatchUpStartsStillGetsItsCycle) {
  std::uint16_t port = unused_port();
  auto primary = loopback_primary(port);
  ASSERT_NE(primary, nullptr);

  sync::SyncManager& client = terminal(db::TerminalRole::Client, port, "127.0.0.1");
  ASSERT_TRUE(sync::start_sync_transport(client, loopback()).ok());  // the bare transport, no catch-up yet
  auto link = std::dynamic_pointer_cast<sync::SyncClient>(client.get_sync_client());
  ASSERT_TRUE(eventually([&] { return link->is_connected(); }));
  EXPECT_TRUE(*is_client_connected_command(ctx_, {owner_}));
  EXPECT_EQ(json::to_json(*get_client_connection_state_command(ctx_, {owner_})), R"("connected")");
  EXPECT_EQ(full_syncs_, 0);

  slot_->services()->start_catch_up(link, sync::CatchUp::AfterSetup);
  EXPECT_TRUE(eventually([&] { return full_syncs_ == 1; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(full_syncs_, 1) << "one connection, one cycle";
  EXPECT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  primary->set_sync_server(nullptr);
}

// A restart of sync by hand ends as a fresh start does: connected, caught up,
// and what the primary relays is applied through the new link.
TEST_F(SyncControlTest, StartSyncAfterStopSyncOnAClientReconnectsAndCatchesUpAgain) {
  std::uint16_t port = unused_port();
  auto primary = loopback_primary(port);
  ASSERT_NE(primary, nullptr);
  sync::SyncManager& client = terminal(db::TerminalRole::Client, port, "127.0.0.1");
  ASSERT_TRUE(start_post_setup_services_command(ctx_, {}).ok());
  ASSERT_TRUE(eventually([&] { return full_syncs_ == 1; }));

  for (int restart = 1; restart <= 2; ++restart) {
    ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
    EXPECT_EQ(status(), R"("disconnected")");
    ASSERT_TRUE(start_sync_command(ctx_, {owner_}).ok());
    EXPECT_TRUE(eventually([&] { return full_syncs_ == 1 + restart; })) << "restart " << restart;
    EXPECT_TRUE(eventually([&] { return status() == R"("connected")"; })) << "restart " << restart;
    auto link = std::dynamic_pointer_cast<sync::SyncClient>(client.get_sync_client());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(eventually([&] { return link->is_connected(); }));
  }
  // The client's loops are those of the last link only: its catch-up,
  // rediscovery and handler.
  EXPECT_TRUE(eventually([&] { return slot_->services()->live_loops() == 3; })) << slot_->services()->live_loops();
  EXPECT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  primary->set_sync_server(nullptr);
}

// However often sync is stopped and started again, one heartbeat beats.
TEST_F(SyncControlTest, EachServiceRunsOnceHoweverOftenSyncIsRestarted) {
  sync::SyncManager& primary = terminal(db::TerminalRole::Primary, unused_port());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(start_post_setup_services_command(ctx_, {}).ok());
    ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
  }
  ASSERT_TRUE(start_post_setup_services_command(ctx_, {}).ok());
  auto server = std::dynamic_pointer_cast<sync::SyncServer>(primary.get_sync_server());
  ASSERT_NE(server, nullptr);
  // The heartbeat, the server's handler, the sweep of silent clients and the
  // clean-up of table locks, as a launch starts them; the loops ended by each
  // restart are gone.
  EXPECT_TRUE(eventually([&] { return slot_->services()->live_loops() == 4; })) << slot_->services()->live_loops();

  // One loop of 100 ms beats at most 11 times in a second; four would beat
  // about forty. A loaded machine only beats fewer.
  auto beats = server->subscribe_sync_broadcast();
  auto until = std::chrono::steady_clock::now() + 1s;
  int count = 0;
  while (std::chrono::steady_clock::now() < until) {
    auto item = beats->receive_for(20ms);
    if (item && item->value && std::holds_alternative<sync::HeartbeatEvent>(item->value->payload)) ++count;
  }
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 12);
  ASSERT_TRUE(stop_sync_command(ctx_, {owner_}).ok());
}

TEST_F(SyncControlTest, DiscoveryCommandsReadWhatDiscoveryFound) {
  EXPECT_EQ(json::to_json(*get_discovered_services_command(ctx_, {owner_})), "[]");
  EXPECT_EQ(json::to_json(*find_primary_server_command(ctx_, {owner_})), "null");

  FoundTerminals found;
  ctx_.services.discovery = &found;
  found.found = {announcing("T2", {{"terminal_id", "T2"}, {"role", "client"}}, {"10.0.0.9"}, 8765)};
  EXPECT_EQ(json::to_json(*get_discovered_services_command(ctx_, {owner_})),
            R"([{"terminalId":"T2","fullname":"POS-Sync-T2._pos-sync._tcp.local.","addresses":["10.0.0.9"],)"
            R"("port":8765,"properties":{"role":"client","terminal_id":"T2"}}])");

  struct Case {
    const char* what;
    std::vector<sync::DiscoveredTerminal> found;
    const char* answer;
  } cases[] = {
      {"the first address of a primary",
       {announcing("T1", {{"role", "primary"}}, {"192.168.1.20", "10.0.0.5"})}, R"("192.168.1.20:8765")"},
      {"roles compared as written",
       {announcing("T1", {{"role", "Primary"}}, {"192.168.1.20"}), announcing("T3", {{"role", "PRIMARY"}}, {"192.168.1.21"}),
        announcing("T4", {}, {"192.168.1.22"})},
       "null"},
      {"a primary without addresses", {announcing("T1", {{"role", "primary"}}, {})}, "null"},
      {"only backups and clients",
       {announcing("T2", {{"role", "backup"}}, {"10.0.0.2"}), announcing("T3", {{"role", "client"}}, {"10.0.0.3"})},
       "null"},
      {"the first that qualifies",
       {announcing("T1", {{"role", "primary"}}, {}), announcing("T5", {{"role", "primary"}}, {"10.0.0.5"}, 9001)},
       R"("10.0.0.5:9001")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    found.found = c.found;
    EXPECT_EQ(json::to_json(*find_primary_server_command(ctx_, {owner_})), c.answer);
    EXPECT_EQ(get_discovered_services_command(ctx_, {owner_})->size(), c.found.size());
  }
  EXPECT_EQ(find_primary_server_command(ctx_, {"expired"}).error(), "Invalid or expired session");
  EXPECT_EQ(get_discovered_services_command(ctx_, {"expired"}).error(), "Invalid or expired session");
}

}  // namespace
}  // namespace tavolyn::sync_commands
