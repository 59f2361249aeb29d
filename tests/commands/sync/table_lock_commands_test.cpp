// The table-lock commands over this terminal's own lock map: what each
// answers, in the JSON the front end reads, as locks age past their expiry
// and their grace.
#include <gtest/gtest.h>

#include <map>

#include "commands/sync/commands.hpp"
#include "commands/tables/commands.hpp"
#include "crypto/credentials.hpp"
#include "json/json.hpp"
#include "setup/setup_fixture.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::sync_commands {
namespace {

using namespace std::chrono_literals;

class TableLockCommandsTest : public testing::SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    owner_ = session_for(testing::kOwnerId);
    auto queue = sync::new_offline_queue(test_db_->dir.path() / "queue.db");
    ASSERT_TRUE(queue.ok()) << queue.error();
    db::TerminalConfig config;
    config.terminal_id = "T1";
    config.terminal_name = "Till";
    config.role = db::TerminalRole::Client;  // a client away from the primary
    queue_ = *queue;
    locks_ = std::make_shared<sync::TableLockManager>([this] { return lock_clock_; });
    be(config);
    ctx_.services.sync_slot = &slot_;
  }
  void be(const db::TerminalConfig& config) {
    manager_ = std::make_shared<sync::SyncManager>(config, queue_, locks_);
    slot_.fill(manager_);
  }
  void be(db::TerminalRole role) {
    db::TerminalConfig config = manager_->get_sync_config();
    config.role = role;
    be(config);
  }

  // A lock held elsewhere, as a received announcement or a handheld leaves it.
  void held_by(const std::string& table, const std::string& terminal, std::optional<std::string> captain = {}) {
    sync::TableLock lock = locks_->new_table_lock(table, terminal);
    lock.captain_user_id = std::move(captain);
    locks_->put_table_lock(lock);
  }

  std::string acquire(const std::string& table) {
    return json::to_json(*acquire_table_lock_command(ctx_, {owner_, table}));
  }
  bool release(const std::string& table) { return *release_table_lock_command(ctx_, {owner_, table}); }
  std::string lock_of(const std::string& table) {
    return json::to_json(*get_table_lock_command(ctx_, {owner_, table}));
  }

  std::string owner_;
  sync::UtcTime lock_clock_{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 12h};
  std::shared_ptr<sync::OfflineQueue> queue_;
  std::shared_ptr<sync::TableLockManager> locks_;
  std::shared_ptr<sync::SyncManager> manager_;
  sync::SyncManagerSlot slot_;
};

TEST_F(TableLockCommandsTest, AFreeTableIsTakenForTwoHoursAndTakingItAgainChangesNothing) {
  EXPECT_EQ(json::to_json(*get_all_table_locks_command(ctx_, {owner_})), "[]");
  EXPECT_EQ(lock_of("T-5"), "null");

  std::string first = acquire("T-5");
  const std::string id = locks_->lookup_table_lock("T-5")->id;
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(first, R"({"success":true,"lock":{"id":")" + id +
                       R"(","tableId":"T-5","terminalId":"T1","orderId":null,)"
                       R"("lockedAt":"2025-03-01T12:00:00Z","expiresAt":"2025-03-01T12:01:00Z"},)"
                       R"("heldBy":null,"reason":null})");

  lock_clock_.instant += 10min;
  EXPECT_EQ(acquire("T-5"), first) << "the same lock, not extended";
  EXPECT_EQ(json::to_json(*get_all_table_locks_command(ctx_, {owner_})),
            R"([{"id":")" + id +
                R"(","tableId":"T-5","terminalId":"T1","orderId":null,"holderName":"Till",)"
                R"("lockedAt":"2025-03-01T12:00:00Z","expiresAt":"2025-03-01T12:01:00Z"}])");

  // Any text is a table id, an empty one included, and each is a lock of its own.
  for (const std::string table : {"", "no-such-table"}) {
    auto taken = acquire_table_lock_command(ctx_, {owner_, table});
    ASSERT_TRUE(taken.ok() && taken->success && taken->lock);
    EXPECT_EQ(taken->lock->table_id, table);
  }
  EXPECT_EQ(get_all_table_locks_command(ctx_, {owner_})->size(), 3u);
}

// Another terminal's lock, at points of its life, on the primary that
// judges leases: refused while live and through the grace, taken over after
// it; released only once expired.
TEST_F(TableLockCommandsTest, AnotherTerminalsLockStandsUntilItExpiresAndIsTakenOverOnlyAfterTheGrace) {
  be(db::TerminalRole::Primary);
  struct Case {
    const char* what;
    std::chrono::seconds age;  // since the lock was made
    bool releases;
    bool acquires;
    const char* reason;
  } cases[] = {
      {"live", 30s, false, false, "Table is locked by terminal T2"},
      {"at its expiry", 60s, false, false, "Table is locked by terminal T2"},
      {"expired 20 s ago", 80s, true, false, "Table is locked by terminal T2"},
      {"exactly at the end of the grace", 90s, true, false, "Table is locked by terminal T2"},
      {"past the grace", 91s, true, true, "Previous lock expired"},
  };
  const sync::UtcTime start = lock_clock_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lock_clock_ = start;
    held_by("T-9", "T2");
    const std::string old_id = locks_->lookup_table_lock("T-9")->id;
    lock_clock_.instant += c.age;

    auto result = *acquire_table_lock_command(ctx_, {owner_, "T-9"});
    EXPECT_EQ(result.success, c.acquires);
    EXPECT_EQ(result.reason, c.reason);
    if (c.acquires) {
      ASSERT_TRUE(result.lock);
      EXPECT_NE(result.lock->id, old_id);
      EXPECT_EQ(result.lock->terminal_id, "T1");
      EXPECT_EQ(result.lock->locked_at, lock_clock_);
      EXPECT_FALSE(result.held_by);
      continue;
    }
    EXPECT_FALSE(result.lock);
    EXPECT_EQ(result.held_by, "T2");
    EXPECT_EQ(locks_->lookup_table_lock("T-9")->id, old_id) << "a refusal changes nothing";

    EXPECT_EQ(release("T-9"), c.releases);
    EXPECT_EQ(locks_->lookup_table_lock("T-9").has_value(), !c.releases);
  }
}

// A client away from the primary: however old its copy of another
// terminal's lock, the table is not its to take or let go.
TEST_F(TableLockCommandsTest, AClientAwayFromThePrimaryNeverTakesOrReleasesAnotherTerminalsLockByItsAge) {
  held_by("T-9", "T2");
  const std::string old_id = locks_->lookup_table_lock("T-9")->id;
  lock_clock_.instant += 8h;
  EXPECT_EQ(acquire("T-9"), R"({"success":false,"lock":null,"heldBy":"T2","reason":"Table is locked by terminal T2"})");
  EXPECT_FALSE(release("T-9"));
  EXPECT_EQ(locks_->lookup_table_lock("T-9")->id, old_id);
}

TEST_F(TableLockCommandsTest, AWaitersLockOnThisTerminalIsNeitherTakenNorReleasedBeforeItExpires) {
  held_by("T-3", "T1", "waiter-a");
  std::string refused = acquire("T-3");
  EXPECT_EQ(refused, R"({"success":false,"lock":null,"heldBy":"T1","reason":"Table is locked by another captain"})");
  EXPECT_NE(lock_of("T-3").find(R"("captainUserId":"waiter-a")"), std::string::npos);
  EXPECT_FALSE(release("T-3"));
  lock_clock_.instant += sync::kTableLockLease;
  EXPECT_FALSE(release("T-3")) << "not before its expiry has passed";
  lock_clock_.instant += 1s;
  EXPECT_EQ(acquire("T-3"), refused) << "acquiring never replaces this terminal's waiter";
  EXPECT_TRUE(release("T-3"));
  EXPECT_EQ(lock_of("T-3"), "null");
}

TEST_F(TableLockCommandsTest, ReleasingThisTerminalsOwnLockWorksOnce) {
  ASSERT_NE(acquire("T-5"), "");
  EXPECT_TRUE(release("T-5"));
  EXPECT_FALSE(release("T-5"));
  EXPECT_FALSE(release("never-locked"));
}

TEST_F(TableLockCommandsTest, AnOrderIsAttachedToWhateverLockTheTableHasAndNoneIsMade) {
  EXPECT_FALSE(*set_table_lock_order_command(ctx_, {owner_, "T-1", "order-1"}));
  EXPECT_EQ(lock_of("T-1"), "null");

  held_by("T-2", "T2");
  EXPECT_TRUE(*set_table_lock_order_command(ctx_, {owner_, "T-2", "order-1"}));
  lock_clock_.instant += 8h;  // long expired and not yet removed
  EXPECT_TRUE(*set_table_lock_order_command(ctx_, {owner_, "T-2", "order-2"}));
  auto lock = *get_table_lock_command(ctx_, {owner_, "T-2"});
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->order_id, "order-2");
  EXPECT_EQ(lock->terminal_id, "T2");
  EXPECT_EQ(get_all_table_locks_command(ctx_, {owner_})->size(), 1u) << "expired locks are still listed";

  // The attached order stays with a lock that its terminal takes again.
  ASSERT_NE(acquire("T-7"), "");
  ASSERT_TRUE(*set_table_lock_order_command(ctx_, {owner_, "T-7", "order-3"}));
  EXPECT_NE(acquire("T-7").find(R"("orderId":"order-3")"), std::string::npos);
}

TEST_F(TableLockCommandsTest, TheSessionIsCheckedBeforeTheSyncManager) {
  auto failures = [&](const std::string& token) {
    std::vector<std::string> out;
    auto add = [&](const auto& r) { out.push_back(r.ok() ? "ok" : r.error()); };
    add(get_all_table_locks_command(ctx_, {token}));
    add(get_table_lock_command(ctx_, {token, "T-1"}));
    add(acquire_table_lock_command(ctx_, {token, "T-1"}));
    add(release_table_lock_command(ctx_, {token, "T-1"}));
    add(set_table_lock_order_command(ctx_, {token, "T-1", "order-1"}));
    return out;
  };
  sync::SyncManagerSlot empty;
  ctx_.services.sync_slot = &empty;
  EXPECT_EQ(failures("expired"), std::vector<std::string>(5, "Invalid or expired session"));
  EXPECT_EQ(failures(owner_), std::vector<std::string>(5, "Sync manager not initialized"));
  ctx_.services.sync_slot = &slot_;
  EXPECT_EQ(failures("expired"), std::vector<std::string>(5, "Invalid or expired session"));
  EXPECT_TRUE(locks_->all_table_locks().empty()) << "no refused call touched the map";
}

// A till names who holds a table as a refusal names them: a waiter's lock
// carries the waiter's name, read from the users the terminal knows ("a
// waiter" where the user is gone); another till's its terminal's name, as
// its joining or heartbeats left it here ("terminal T2" where none did).
TEST_F(TableLockCommandsTest, EveryLockIsListedWithWhoHoldsIt) {
  exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T3', 'Bar Counter', 'now')");
  held_by("T-3", "T1", "user-waiter-1");
  held_by("T-4", "T1", "user-gone");
  held_by("T-5", "T2");
  held_by("T-6", "T3");
  held_by("T-7", "T3");
  std::map<std::string, std::string> listed;
  auto locks = get_all_table_locks_command(ctx_, {owner_});
  ASSERT_TRUE(locks.ok()) << locks.error();
  for (const auto& lock : *locks) listed[lock.table_id] = json::to_json(lock);
  EXPECT_NE(listed["T-3"].find(R"("captainUserId":"user-waiter-1","captainName":"Waiter 1","holderName":"Waiter 1",)"),
            std::string::npos)
      << listed["T-3"];
  EXPECT_NE(listed["T-4"].find(R"("captainUserId":"user-gone","holderName":"a waiter","lockedAt")"), std::string::npos)
      << listed["T-4"];
  EXPECT_EQ(listed["T-5"].find("captain"), std::string::npos) << listed["T-5"];
  EXPECT_NE(listed["T-5"].find(R"("holderName":"terminal T2")"), std::string::npos) << listed["T-5"];
  for (const char* table : {"T-6", "T-7"}) {
    EXPECT_NE(listed[table].find(R"("holderName":"Bar Counter")"), std::string::npos) << listed[table];
  }
}

// The till is told who holds a table and what to do; a manager's PIN takes
// the table over for the till, and the table operations log keeps who had it.
TEST_F(TableLockCommandsTest, TheManagerPinTakesAWaitersTableOverForTheTill) {
  be(db::TerminalRole::Primary);
  exec("INSERT INTO tables (id, table_number, section, capacity, status) VALUES ('tbl-9', 'T9', 'main', 4, 'available')");
  held_by("T9", "T1", "user-waiter-1");
  EXPECT_EQ(commands::refuse_if_table_held(*ctx_.db, ctx_.services, "T9").error(),
            "T9 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN");
  EXPECT_EQ(commands::refuse_if_table_held(*ctx_.db, ctx_.services, "T9", std::string("user-waiter-2")).error(),
            "T9 is open on Waiter 1's handheld: ask them to hand it over to you");
  auto pin = crypto::hash_pin("2468");
  ASSERT_TRUE(pin.ok());
  exec("UPDATE settings SET manager_pin = '" + *pin + "' WHERE id = 1");

  commands::TakeOverTableArgs wrong{owner_, "tbl-9", "1111"};
  auto refused = tables::take_over_table_command(ctx_, wrong);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid manager PIN");
  EXPECT_EQ(locks_->lookup_table_lock("T9")->captain_user_id, std::optional<std::string>("user-waiter-1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_operations_audit"), 0);

  commands::TakeOverTableArgs right{owner_, "tbl-9", "2468"};
  auto taken = tables::take_over_table_command(ctx_, right);
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(taken->table_id, "T9");
  auto now_held = locks_->lookup_table_lock("T9");
  ASSERT_TRUE(now_held.has_value());
  EXPECT_EQ(now_held->terminal_id, "T1");
  EXPECT_FALSE(now_held->captain_user_id.has_value()) << "the till's own lock";
  EXPECT_TRUE(commands::refuse_if_table_held(*ctx_.db, ctx_.services, "T9").ok());
  auto logged = with_conn([](db::Connection& c) {
    return c.query_one<std::string>("SELECT operation_type || ' ' || details FROM table_operations_audit");
  });
  ASSERT_TRUE(logged.ok());
  EXPECT_EQ(*logged, R"(take_over {"heldByTerminal":"T1","heldByUserId":"user-waiter-1","tableNumber":"T9"})");
  // The waiter is now the one refused, told who is signed in at the till.
  EXPECT_EQ(commands::refuse_if_table_held(*ctx_.db, ctx_.services, "T9", std::string("user-waiter-1")).error(),
            "T9 is open on Till, where Owner is signed in: ask them to close it");
}

}  // namespace
}  // namespace tavolyn::sync_commands
