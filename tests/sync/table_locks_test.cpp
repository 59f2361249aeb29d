#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "sync/table_locks.hpp"
#include "sync_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;

// A clock the test moves by hand.
struct ManualClock {
  UtcTime at{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 12h};
  void advance(std::chrono::seconds s) { at.instant += s; }
};

class TableLocksTest : public ::testing::Test {
 protected:
  ManualClock clock_;
  TableLockManager locks_{[this] { return clock_.at; }};
  const std::optional<std::string> none_;
  const std::optional<std::string> waiter_a_{"waiter-a"};
  const std::optional<std::string> waiter_b_{"waiter-b"};
};

TEST_F(TableLocksTest, AFreeTableIsLockedForALeaseAndItsOwnerGetsTheSameLockBack) {
  auto first = locks_.lock_table("T-5", "T1", none_);
  ASSERT_TRUE(first.success);
  ASSERT_TRUE(first.lock);
  EXPECT_EQ(first.lock->expires_at.instant - first.lock->locked_at.instant, kTableLockLease);
  EXPECT_EQ(first.lock->id.size(), 36u);
  EXPECT_FALSE(first.reason);
  clock_.advance(20s);
  auto again = locks_.lock_table("T-5", "T1", none_);
  ASSERT_TRUE(again.success && again.lock);
  EXPECT_EQ(again.lock->id, first.lock->id);
  EXPECT_EQ(again.lock->expires_at, first.lock->expires_at);  // re-locking does not renew
  // The till's lock is the till's: a waiter of the same terminal is refused it.
  auto by_waiter = locks_.lock_table("T-5", "T1", waiter_a_);
  EXPECT_FALSE(by_waiter.success);
  EXPECT_EQ(by_waiter.reason, "Table is locked by terminal T1");
  EXPECT_EQ(by_waiter.held_by, "T1");
  EXPECT_FALSE(locks_.lookup_table_lock("T-5")->captain_user_id);
}

TEST_F(TableLocksTest, AForeignLockRefusesThroughItsGraceAndIsTakenOverAfterIt) {
  ASSERT_TRUE(locks_.lock_table("T-5", "T2", none_).success);
  clock_.advance(kTableLockLease + kTableLockGrace);  // expired a grace ago
  auto refused = locks_.lock_table("T-5", "T1", none_);
  EXPECT_FALSE(refused.success);
  EXPECT_FALSE(refused.lock);
  EXPECT_EQ(refused.held_by, "T2");
  EXPECT_EQ(refused.reason, "Table is locked by terminal T2");
  std::string old_id = locks_.lookup_table_lock("T-5")->id;
  clock_.advance(1s);  // past the grace
  auto taken = locks_.lock_table("T-5", "T1", none_);
  ASSERT_TRUE(taken.success && taken.lock);
  EXPECT_EQ(taken.reason, "Previous lock expired");
  EXPECT_NE(taken.lock->id, old_id);
  EXPECT_EQ(taken.lock->terminal_id, "T1");
  EXPECT_EQ(taken.lock->locked_at, clock_.at);
}

TEST_F(TableLocksTest, AWaitersLockRefusesOtherWaitersAndTheBareTerminalEvenAfterExpiry) {
  ASSERT_TRUE(locks_.lock_table("T-5", "T1", waiter_a_).success);
  for (std::chrono::seconds when : {0s, kTableLockLease + kTableLockGrace + 1s}) {
    clock_.advance(when);
    for (const auto& caller : {waiter_b_, none_}) {
      auto r = locks_.lock_table("T-5", "T1", caller);
      EXPECT_FALSE(r.success);
      EXPECT_EQ(r.reason, "Table is locked by another captain");
      EXPECT_EQ(r.held_by, "T1");
    }
  }
  EXPECT_TRUE(locks_.lock_table("T-5", "T1", waiter_a_).success);
}

TEST_F(TableLocksTest, UnlockRemovesForTheOwnerTheForcedOrAfterExpiryWithoutGrace) {
  ASSERT_TRUE(locks_.lock_table("T-5", "T1", waiter_a_).success);
  EXPECT_FALSE(locks_.unlock_table("T-5", "T1", waiter_b_, false));
  EXPECT_FALSE(locks_.unlock_table("T-5", "T1", none_, false));
  clock_.advance(kTableLockLease + 1s);
  EXPECT_TRUE(locks_.unlock_table("T-5", "T1", waiter_b_, false));
  EXPECT_FALSE(locks_.unlock_table("T-5", "T1", waiter_a_, false));  // nothing left

  ASSERT_TRUE(locks_.lock_table("T-6", "T2", none_).success);
  EXPECT_FALSE(locks_.unlock_table("T-6", "T1", none_, false));
  EXPECT_TRUE(locks_.unlock_table("T-6", "T1", none_, true));

  // The till's lock goes at its till's unlock, never at a waiter's.
  ASSERT_TRUE(locks_.lock_table("T-7", "T1", none_).success);
  EXPECT_FALSE(locks_.unlock_table("T-7", "T1", waiter_b_, false));
  EXPECT_TRUE(locks_.unlock_table("T-7", "T1", none_, false));
}

TEST_F(TableLocksTest, TransferHandsAWaitersLockOnAndRenewsItsLease) {
  auto free = locks_.transfer_table_lock("T-5", "waiter-a", "waiter-b");
  ASSERT_FALSE(free.ok());
  EXPECT_EQ(free.error().kind, TableLockManager::HandoverRefusal::Kind::not_locked);
  EXPECT_EQ(free.error().message, "Table is not locked");
  ASSERT_TRUE(locks_.lock_table("T-6", "T1", none_).success);
  auto bare = locks_.transfer_table_lock("T-6", "waiter-a", "waiter-b");
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error().kind, TableLockManager::HandoverRefusal::Kind::not_owned);
  EXPECT_EQ(bare.error().message, "Lock not owned by caller");

  auto made = *locks_.lock_table("T-5", "T1", waiter_a_).lock;
  EXPECT_FALSE(locks_.transfer_table_lock("T-5", "waiter-b", "waiter-c").ok());
  clock_.advance(30s);
  auto moved = locks_.transfer_table_lock("T-5", "waiter-a", "waiter-b");
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(moved->id, made.id);
  EXPECT_EQ(moved->locked_at, made.locked_at);
  EXPECT_EQ(moved->captain_user_id, "waiter-b");
  EXPECT_EQ(moved->expires_at.instant, clock_.at.instant + kTableLockLease);
  EXPECT_TRUE(locks_.attach_order_to_table_lock("T-5", "order-1"));
  EXPECT_FALSE(locks_.attach_order_to_table_lock("T-9", "order-1"));
  EXPECT_EQ(locks_.lookup_table_lock("T-5")->order_id, "order-1");
}

TEST_F(TableLocksTest, CleanupKeepsALockThroughItsGracePastExpiryAndRemovesItAfter) {
  ASSERT_TRUE(locks_.lock_table("T-5", "T1", none_).success);
  clock_.advance(1s);
  ASSERT_TRUE(locks_.lock_table("T-6", "T2", none_).success);
  clock_.advance(kTableLockLease + kTableLockGrace - 1s);  // T-5 is exactly a grace past expiry
  LogCapture log({"tavolyn_lib"});
  EXPECT_EQ(locks_.cleanup_expired_table_locks(), 0u);
  clock_.advance(1s);
  EXPECT_EQ(locks_.cleanup_expired_table_locks(), 1u);
  EXPECT_FALSE(locks_.lookup_table_lock("T-5"));
  EXPECT_TRUE(locks_.lookup_table_lock("T-6"));
  EXPECT_THAT(log.lines(), ::testing::ElementsAre("info Cleaned up 1 expired table locks"));
}

// A client's requests to the primary: an answer that comes after its waiter
// gave up is either dropped or, when it grants the table, handed on to be
// let go, so that the primary holds nothing for a till that holds nothing.
TEST_F(TableLocksTest, AGrantAfterItsWaiterGaveUpIsLetGoUnlessANewerRequestForTheTableWaits) {
  std::vector<TableLockManager::LateGrant> let_go;
  auto ask = [&](const std::string& id, const std::string& table, bool went_out = true) {
    return locks_.send_lock_request(LockRequestEvent{id, table, "T2"}, [&] { return went_out; });
  };
  auto answer = [&](const std::string& id, bool granted = true) {
    LockResponseEvent a;
    a.request_id = id;
    a.success = granted;
    if (granted) a.lock_id = "lock-" + id;
    locks_.deliver_lock_answer(a, [&](const TableLockManager::LateGrant& late) { let_go.push_back(late); });
  };

  // In time: the waiter has it.
  ASSERT_TRUE(ask("r1", "T-5"));
  answer("r1");
  auto in_time = locks_.wait_lock_answer("r1", 0ms);
  ASSERT_TRUE(in_time);
  EXPECT_EQ(in_time->lock_id, "lock-r1");
  EXPECT_TRUE(let_go.empty());

  // Given up, then granted: let go, once however often the answer comes.
  ASSERT_TRUE(ask("r2", "T-5"));
  EXPECT_FALSE(locks_.wait_lock_answer("r2", 0ms));
  answer("r2");
  answer("r2");
  ASSERT_EQ(let_go.size(), 1u);
  EXPECT_EQ(let_go[0].lock_id, "lock-r2");
  EXPECT_EQ(let_go[0].table_id, "T-5");
  EXPECT_EQ(let_go[0].terminal_id, "T2");

  // Given up, then refused: nothing is held to let go.
  ASSERT_TRUE(ask("r3", "T-5"));
  EXPECT_FALSE(locks_.wait_lock_answer("r3", 0ms));
  answer("r3", false);
  EXPECT_EQ(let_go.size(), 1u);

  // Given up while a newer request for the same table waits: the newer
  // answer stands for both (the primary gives one terminal one lock).
  ASSERT_TRUE(ask("r4", "T-6"));
  EXPECT_FALSE(locks_.wait_lock_answer("r4", 0ms));
  ASSERT_TRUE(ask("r5", "T-6"));
  answer("r4");
  answer("r5");
  EXPECT_TRUE(locks_.wait_lock_answer("r5", 0ms));
  EXPECT_EQ(let_go.size(), 1u);

  // A request that never went out waits for nothing.
  EXPECT_FALSE(ask("r6", "T-7", false));
  answer("r6");
  EXPECT_FALSE(locks_.wait_lock_answer("r6", 0ms));
  EXPECT_EQ(let_go.size(), 1u);
}

TEST_F(TableLocksTest, RenewalsKeepALiveHoldersLockUpToItsTwoHoursAndPassOverTheOthers) {
  ASSERT_TRUE(locks_.lock_table("T-5", "T2", none_).success);
  ASSERT_TRUE(locks_.lock_table("T-6", "T3", none_).success);
  auto alive = [](const std::string& terminal) { return terminal == "T2"; };
  // A renewal a third of a lease in, as the primary makes them.
  for (auto at = kTableLockRenewPeriod; at < kTableLockDuration; at += kTableLockRenewPeriod) {
    clock_.advance(kTableLockRenewPeriod);
    locks_.renew_table_locks(alive);
    locks_.cleanup_expired_table_locks();
    ASSERT_TRUE(locks_.lookup_table_lock("T-5")) << at.count();
  }
  EXPECT_FALSE(locks_.lookup_table_lock("T-6"));  // its holder never renewed it
  const auto made = locks_.lookup_table_lock("T-5")->locked_at.instant;
  EXPECT_EQ(locks_.lookup_table_lock("T-5")->expires_at.instant, made + kTableLockDuration);
  clock_.advance(kTableLockRenewPeriod);
  EXPECT_TRUE(locks_.renew_table_locks(alive).empty());
  EXPECT_EQ(locks_.lookup_table_lock("T-5")->expires_at.instant, made + kTableLockDuration);
}

// What the primary tells a terminal that (re)connects replaces what it held
// of the others; its own locks that the primary lacks are to be asked again.
TEST_F(TableLocksTest, APrimarysSnapshotReplacesTheOthersLocksAndNamesOwnOnesItLacks) {
  ASSERT_TRUE(locks_.lock_table("T-1", "T2", waiter_a_).success);  // kept by the primary
  ASSERT_TRUE(locks_.lock_table("T-2", "T2", none_).success);      // unknown there
  ASSERT_TRUE(locks_.lock_table("T-3", "T2", none_).success);      // given to T3 meanwhile
  ASSERT_TRUE(locks_.lock_table("T-4", "T3", none_).success);      // let go there
  auto kept = TableLockManager::announcement(*locks_.lookup_table_lock("T-1"));
  kept.captain_user_id.reset();  // the primary knows no waiter of T2's
  auto given = kept;
  given.lock_id = "lock-t3";
  given.table_id = given.table_number = "T-3";
  given.terminal_id = "T3";
  auto elsewhere = given;
  elsewhere.lock_id = "lock-t5";
  elsewhere.table_id = elsewhere.table_number = "T-5";
  EXPECT_EQ(locks_.apply_lock_snapshot({kept, given, elsewhere}, "T2"), std::vector<std::string>{"T-2"});
  EXPECT_EQ(locks_.lookup_table_lock("T-1")->captain_user_id, waiter_a_);
  EXPECT_EQ(locks_.lookup_table_lock("T-2")->terminal_id, "T2");
  EXPECT_EQ(locks_.lookup_table_lock("T-3")->terminal_id, "T3");
  EXPECT_FALSE(locks_.lookup_table_lock("T-4"));
  EXPECT_EQ(locks_.lookup_table_lock("T-5")->id, "lock-t5");
}

// A received lock is the announcement's, waiter and all, except that the
// primary, which knows no waiter of another terminal, names none for a lock
// it granted to this one: the waiter who asked for it here stays its owner.
TEST_F(TableLocksTest, AnAnnouncedLockNamesItsWaiterAndKeepsOnlyThisTerminalsOwnWaiter) {
  struct Case {
    const char* name;
    std::optional<std::string> held_by;  // the terminal whose lock this terminal held, if any
    std::optional<std::string> held_waiter;
    std::string announced_by;
    std::optional<std::string> announced_waiter;
    std::optional<std::string> waiter;  // the owner here afterwards
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"a waiter's table at the primary", none, none, "T1", waiter_a_, waiter_a_},
      {"handed to another waiter there", "T1", waiter_a_, "T1", waiter_b_, waiter_b_},
      {"taken over there by the primary's till", "T1", waiter_a_, "T1", none, none},
      {"granted to a waiter of this terminal", "T2", waiter_a_, "T2", none, waiter_a_},
      {"granted to this terminal's till", "T2", none, "T2", none, none},
      {"this terminal's waiter's table given to another till", "T2", waiter_a_, "T3", none, none},
      {"another terminal's lock of a waiter", none, none, "T3", waiter_b_, waiter_b_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableLockManager here([this] { return clock_.at; });
    if (c.held_by) {
      ASSERT_TRUE(here.lock_table("T-7", *c.held_by, c.held_waiter).success);
    }
    const auto held = here.lookup_table_lock("T-7");
    TableLockedEvent announced{held ? held->id : "lock-new", "T-7", "T-7", c.announced_by, std::nullopt,
                               UtcTime{clock_.at.instant + kTableLockLease}, c.announced_waiter};
    here.put_announced_lock(announced, "T2");
    auto now_held = here.lookup_table_lock("T-7");
    ASSERT_TRUE(now_held.has_value());
    EXPECT_EQ(now_held->terminal_id, c.announced_by);
    EXPECT_EQ(now_held->captain_user_id, c.waiter);
  }
}

TEST_F(TableLocksTest, TheJsonOfALockLeavesOutAMissingCaptainAndWritesANullOrder) {
  auto lock = *locks_.lock_table("T-5", "T1", none_).lock;
  lock.id = "3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7";
  EXPECT_EQ(json::to_json(lock),
            "{\"id\":\"3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7\",\"tableId\":\"T-5\",\"terminalId\":\"T1\","
            "\"orderId\":null,\"lockedAt\":\"2025-03-01T12:00:00Z\",\"expiresAt\":\"2025-03-01T12:01:00Z\"}");
  lock.captain_user_id = "waiter-a";
  EXPECT_THAT(json::to_json(lock), ::testing::HasSubstr("\"orderId\":null,\"captainUserId\":\"waiter-a\","));
}

}  // namespace
}  // namespace tavolyn::sync
