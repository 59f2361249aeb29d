// The start-up's sync state with the real hooks: the queue beside pos.db, the
// manager in its slot, and what a send leaves in queue.db before set-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "db/init.hpp"
#include "lib/sync_wiring.hpp"
#include "queue_testing.hpp"
#include "startup_testing.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync_testing.hpp"
#include "testing/db_fixture.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"
#include "transport_testing.hpp"

namespace tavolyn::app {
namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using sync::testing::LogCapture;

class StartupSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = dir_ / "data";
    std::filesystem::create_directories(data_dir_);
    std::filesystem::copy_file(testing::make_fresh_database_file(dir_.path()), data_dir_ / "pos.db");
  }

  Result<StartedApp> start(std::shared_ptr<sync::SyncManagerSlot>& slot) {
    return sync::testing::start_program(data_dir_, keys_, slot);
  }

  testing::TempDir dir_;
  std::filesystem::path data_dir_;
  sync::testing::NoCredentialStore store_;
  crypto::KeyCustody keys_{store_};
};

TEST_F(StartupSyncTest, BeforeSetUpEveryDataChangeWaitsInQueueDbAcrossRestarts) {
  std::shared_ptr<sync::SyncManagerSlot> slot;
  {
    LogCapture log({"tavolyn_lib"});
    auto started = start(slot);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_THAT(log.lines(), Contains("info Persistent offline queue opened at " + (data_dir_ / "queue.db").string()));
  }
  auto manager = slot->manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->current_terminal_id(), "UNCONFIGURED");
  EXPECT_EQ(manager->get_sync_auth_token(), std::nullopt);  // the set-up or the join brings it
  EXPECT_EQ(manager->offline_queue().path(), data_dir_ / "queue.db");

  // A table's live status as a terminal of an earlier release sent it (this
  // release's travel as change log entries).
  manager->send_sync_message(sync::TableStatusChangedEvent{"tbl-1", "T1", "available", "occupied", std::string("o1")});
  sync::broadcast_kot_printed(slot.get(), "k1", "o1", "2025-03-01T18:45:07.120+05:30");  // in the change log
  manager->send_sync_message(sync::TableStatusChangedEvent{"tbl-1", "T1", "occupied", "available", std::nullopt});
  manager->send_sync_message(sync::HeartbeatEvent{});  // control: dropped
  manager->offline_queue().flush();
  auto rows = sync::testing::queue_rows(data_dir_ / "queue.db");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_THAT(row.queued_at, EndsWith("+00:00"));
    auto envelope = sync::deserialize_sync_message(row.payload);
    ASSERT_TRUE(envelope.ok()) << envelope.error();
    EXPECT_EQ(envelope->terminal_id, "UNCONFIGURED");
    EXPECT_EQ(envelope->message_id, row.message_id);
  }
  // A table's live status is kept; the ticket's rows wait in the change log,
  // numbered there, and its announcement is not kept.
  EXPECT_THAT(rows[0].payload,
              EndsWith(R"("payload":{"type":"table_status_changed","tableId":"tbl-1","tableNumber":"T1",)"
                       R"("oldStatus":"available","newStatus":"occupied","orderId":"o1"}})"));

  manager.reset();
  std::shared_ptr<sync::SyncManagerSlot> after_restart;
  ASSERT_TRUE(start(after_restart).ok());
  EXPECT_EQ(after_restart->manager()->offline_queue().count(), 2u);
  after_restart->manager()->send_sync_message(
      sync::TableStatusChangedEvent{"tbl-2", "T2", "available", "occupied", std::nullopt});
  after_restart->manager()->offline_queue().flush();
  EXPECT_EQ(sync::testing::queue_rows(data_dir_ / "queue.db").size(), 3u);
}

TEST_F(StartupSyncTest, AQueueFileThatIsNoDatabaseIsRecreatedInPlace) {
  std::ofstream(data_dir_ / "queue.db") << std::string(2048, 'q');
  std::shared_ptr<sync::SyncManagerSlot> slot;
  LogCapture log({"tavolyn_lib", "tavolyn_lib::sync::queue"});
  ASSERT_TRUE(start(slot).ok());
  auto lines = log.lines();
  EXPECT_THAT(lines, Contains("warning queue.db open failed (Failed to initialize queue schema: file is not a "
                              "database), deleting and recreating"));
  EXPECT_THAT(lines, Contains("info Persistent offline queue opened at " + (data_dir_ / "queue.db").string()));
  EXPECT_EQ(slot->manager()->offline_queue().path(), data_dir_ / "queue.db");
}

// A terminal that never meets a peer runs no reconnection cycle: the start-up
// drops what is older than a week and what lies beyond the size cap.
TEST_F(StartupSyncTest, TheStartUpPrunesTheQueueAndBringsItUnderTheCap) {
  const auto queue_path = data_dir_ / "queue.db";
  ASSERT_TRUE(sync::new_offline_queue(queue_path).ok());
  const std::string week_ago = sync::format_utc_time_offset(
      sync::UtcTime::from(std::chrono::system_clock::now() - std::chrono::hours(24 * 8)));
  const std::string recent = sync::format_utc_time_offset(sync::UtcTime::now());
  sync::testing::exec_on(queue_path,
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5003) "
                         "INSERT INTO offline_queue (message_id, payload, queued_at) "
                         "SELECT 'm' || i, 'x', CASE WHEN i = 1 THEN '" + week_ago + "' ELSE '" + recent +
                             "' END FROM n");
  std::shared_ptr<sync::SyncManagerSlot> slot;
  LogCapture log({"tavolyn_lib::sync::queue"});
  ASSERT_TRUE(start(slot).ok());
  EXPECT_THAT(log.lines(), ::testing::ElementsAre(
                               "info Pruned 1 expired messages (older than 7 days) from offline queue",
                               "info Enforced size cap: removed 2 oldest messages (cap=5000, was=5002)"));
  auto rows = sync::testing::queue_rows(queue_path);
  ASSERT_EQ(rows.size(), 5000u);
  EXPECT_EQ(rows.front().message_id, "m4");
}

TEST_F(StartupSyncTest, ALockedQueueFileIsKeptAndATemporaryQueueUsed) {
  const auto queue_path = data_dir_ / "queue.db";
  sync::testing::write_rollback_journal_queue(queue_path);
  auto holder = db::Connection::open(queue_path);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder->execute_batch("BEGIN EXCLUSIVE").ok());

  std::shared_ptr<sync::SyncManagerSlot> slot;
  LogCapture log({"tavolyn_lib", "tavolyn_lib::sync::queue"});
  ASSERT_TRUE(start(slot).ok());
  ASSERT_TRUE(holder->execute_batch("ROLLBACK").ok());
  EXPECT_THAT(log.lines(), Contains(::testing::AllOf(StartsWith("error Failed to create persistent queue at " + queue_path.string()),
                                          HasSubstr("database is locked"),
                                          EndsWith(". Falling back to temp location."))));
  EXPECT_THAT(log.lines(), ::testing::Not(Contains(HasSubstr("deleting and recreating"))));
  auto fallback = slot->manager()->offline_queue().path();
  EXPECT_THAT(fallback.filename().string(), StartsWith("pos_queue_"));
  EXPECT_EQ(sync::testing::queue_rows(queue_path).size(), 1u);
  std::error_code ec;
  std::filesystem::remove(fallback, ec);
}

// A configured terminal's launch starts its road: the primary's server at
// once, and a client without a primary address (discovery off) logs why it
// has none.
TEST_F(StartupSyncTest, TheLaunchStartsThePrimarysServerAndTellsWhyAClientHasNoLink) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  const std::uint16_t port = tavolyn::testing::unused_port();
  auto configure = [&](const char* role) {
    sync::testing::exec_on(data_dir_ / "pos.db",
                           "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role, "
                           "websocket_port) VALUES (1, 'T1', 'Main', '" + std::string(role) + "', " +
                               std::to_string(port) + "); UPDATE settings SET setup_completed = 1 WHERE id = 1");
  };
  configure("primary");
  {
    std::shared_ptr<sync::SyncManagerSlot> slot;
    LogCapture log({"tavolyn_lib"});
    ASSERT_TRUE(start(slot).ok());
    ASSERT_TRUE(sync::testing::eventually([&] { return slot->manager()->has_sync_server(); }));
    EXPECT_EQ(slot->manager()->get_connection_state(), sync::ConnectionState::Connected);
    EXPECT_TRUE(sync::testing::eventually([&] {
      auto lines = log.lines();
      return std::find(lines.begin(), lines.end(), "info Lock cleanup task started for primary terminal") != lines.end();
    }));
  }
  configure("client");
  {
    std::shared_ptr<sync::SyncManagerSlot> slot;
    LogCapture log({"tavolyn_lib"});
    ASSERT_TRUE(start(slot).ok());
    EXPECT_TRUE(sync::testing::eventually([&] {
      auto lines = log.lines();
      return std::find(lines.begin(), lines.end(),
                       "error Failed to auto-start sync client: Sync error: Primary address not configured") !=
             lines.end();
    }, std::chrono::seconds(10)));
    EXPECT_FALSE(slot->manager()->get_sync_client());
  }
  ::unsetenv("TAVOLYN_DISCOVERY");
}

// A program started with a window that hears every event it emits, and
// writes made to its database as the commands and the web server make them.
class WindowsHearTest : public StartupSyncTest {
 protected:
  void SetUp() override {
    StartupSyncTest::SetUp();
    StartupEnv env;
    env.data_dir = data_dir_;
    env.keys = &keys_;
    env.spawn = [](std::function<void()> task) { task(); };
    install_sync_hooks(env.hooks, slot_, [&](std::string_view event, std::string payload) -> Status {
      std::lock_guard held(mutex_);
      heard_.emplace_back(std::string(event), std::move(payload));
      return {};
    });
    auto started = setup_application(env);
    ASSERT_TRUE(started.ok()) << started.error();
    started_.emplace(std::move(started).value());
    told("");
  }

  // The payloads of `event` heard since the last call, in the order heard.
  std::vector<std::string> told(std::string_view event) {
    std::lock_guard held(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, payload] : heard_) {
      if (name == event) out.push_back(payload);
    }
    heard_.clear();
    return out;
  }

  static void write(db::Database& db, std::string_view sql, bool commit) {
    auto done = db.run([&](db::LockedConnection& c) -> Status {
      auto tx = c->immediate_transaction();
      if (!tx) return err(tx.error().text());
      if (auto w = c->execute_batch(sql); !w) return err(w.error().text());
      if (!commit) return {};
      if (auto r = tx->commit(); !r) return err(r.error().text());
      return {};
    });
    ASSERT_TRUE(done.ok()) << done.error();
  }

  // The web server's own connection, captured as the run captures it.
  db::Database& routes() {
    if (!routes_) {
      auto own = db::open_connection(data_dir_ / "pos.db");
      EXPECT_TRUE(own.ok()) << db::error_text(own.error());
      routes_.emplace(data_dir_ / "pos.db", std::move(*own));
      EXPECT_TRUE(slot_->capture_writes_of(*routes_).ok());
    }
    return *routes_;
  }

  db::Database& commands() { return *started_->db; }

  // What the window heard outlives whatever may still tell it.
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> heard_;
  std::shared_ptr<sync::SyncManagerSlot> slot_ = std::make_shared<sync::SyncManagerSlot>();
  std::optional<StartedApp> started_;
  std::optional<db::Database> routes_;
};

// What this terminal writes of an order tells its windows which order
// changed, once it is committed, from the commands' connection and from a
// second one the slot captures (the web server's, where handhelds write):
// once per order and commit, the orders a move left named too, and nothing
// for a write that rolled back or that no order holds.
TEST_F(WindowsHearTest, EveryOrderThisTerminalCommitsTellsItsWindowsWhichOrderChanged) {
  write(commands(),
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, terminal_id) "
        "VALUES ('o1', 'T1-001', 'dine_in', 'active', 250, 12.5, 263, 'T1');"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
        "VALUES ('l1', 'o1', 'item-1', 'Dal Makhani', 1, 250, 5, 250);"
        "UPDATE orders SET subtotal = 250 WHERE id = 'o1'",
        true);
  EXPECT_THAT(told("order:changed"), ::testing::ElementsAre(R"({"orderId":"o1"})"));

  write(commands(), "UPDATE orders SET grand_total = 1 WHERE id = 'o1'", false);
  EXPECT_THAT(told("order:changed"), ::testing::IsEmpty());

  write(routes(),
        "INSERT INTO orders (id, order_number, order_type, status, terminal_id) "
        "VALUES ('o2', 'T1-002', 'dine_in', 'active', 'T1');"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
        "VALUES ('l2', 'o2', 'item-2', 'Veg Spring Roll', 2, 180, 5, 360);"
        "UPDATE order_items SET order_id = 'o2' WHERE id = 'l1';"
        "UPDATE orders SET subtotal = 0, tax_amount = 0, grand_total = 0 WHERE id = 'o1'",
        true);
  auto second = told("order:changed");
  std::sort(second.begin(), second.end());
  EXPECT_THAT(second, ::testing::ElementsAre(R"({"orderId":"o1"})", R"({"orderId":"o2"})"));

  // A drawer's cash entry is no order's.
  write(commands(),
        "INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name) "
        "VALUES ('c1', 'cash_in', 100, 'float', 'user-1', 'Manager')",
        true);
  EXPECT_THAT(told("order:changed"), ::testing::IsEmpty());
}

// A table's live state written on this terminal, by the till's commands or a
// handheld's route of the web server, tells the windows the table's state
// once committed, so that a floor shown in any of them reads it again; a
// write that rolled back, or one of a table's layout only, tells nothing.
TEST_F(WindowsHearTest, EveryTableStateThisTerminalCommitsTellsItsWindowsTheTable) {
  write(commands(),
        "INSERT INTO tables (id, table_number, capacity, status) VALUES ('tbl-9', 'T9', 4, 'available')", true);
  told("table:changed");

  write(routes(),
        "INSERT INTO orders (id, order_number, order_type, status, table_number, terminal_id) "
        "VALUES ('o9', 'T1-009', 'dine_in', 'active', 'T9', 'T1');"
        "UPDATE tables SET status = 'occupied', current_order_id = 'o9' WHERE id = 'tbl-9'",
        true);
  auto seated = told("table:changed");
  ASSERT_EQ(seated.size(), 1u);
  EXPECT_THAT(seated[0], HasSubstr(R"("tableId":"tbl-9","tableNumber":"T9","oldStatus":"available",)"
                                   R"("newStatus":"occupied","orderId":"o9")"));

  write(commands(), "UPDATE tables SET status = 'available', current_order_id = NULL WHERE id = 'tbl-9'", false);
  EXPECT_THAT(told("table:changed"), ::testing::IsEmpty());
  write(commands(), "UPDATE tables SET capacity = 6 WHERE id = 'tbl-9'", true);
  EXPECT_THAT(told("table:changed"), ::testing::IsEmpty());

  write(commands(), "UPDATE tables SET status = 'available', current_order_id = NULL WHERE id = 'tbl-9'", true);
  auto freed = told("table:changed");
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_THAT(freed[0], HasSubstr(R"("oldStatus":"occupied","newStatus":"available","orderId":null)"));
}

// A customer's row or ledger written on this terminal (a sale on her account,
// a refund to it, points), from the commands or a handheld's route, tells the
// windows once per commit that a customer changed, so that every screen
// showing one reads it again; a write that rolled back, or one that touches
// no customer, tells nothing.
TEST_F(WindowsHearTest, EveryCustomerRowOrLedgerThisTerminalCommitsTellsItsWindows) {
  write(commands(), "INSERT INTO customers (id, phone, name) VALUES ('cust-1', '9812345678', 'Priya Shah')", true);
  EXPECT_THAT(told("customer:changed"), ::testing::ElementsAre("{}"));

  write(routes(),
        "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after) "
        "VALUES ('ct-1', 'cust-1', 'charge', 339, 339);"
        "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) "
        "VALUES ('lt-1', 'cust-1', 'earn', 33, 33);"
        "UPDATE customers SET credit_balance = 339, loyalty_points = 33 WHERE id = 'cust-1'",
        true);
  EXPECT_THAT(told("customer:changed"), ::testing::ElementsAre("{}"));

  write(commands(),
        "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after) "
        "VALUES ('ct-2', 'cust-1', 'reversal', -44.8, 294.2)",
        false);
  EXPECT_THAT(told("customer:changed"), ::testing::IsEmpty());
  write(commands(),
        "INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name) "
        "VALUES ('c2', 'cash_in', 100, 'float', 'user-1', 'Manager')",
        true);
  EXPECT_THAT(told("customer:changed"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tavolyn::app
