// Three tills of one restaurant over loopback, each with its own database
// and sync manager: the primary grants every table's lock, a dine-in order
// opens with it, and every other till is refused that table with the
// lock's own text, also when two ask at the same instant; a till and a
// waiter's handheld never hold one table together, and every till names the
// waiter who holds a table and says what to do; a table paid in full is
// free again; a till away from the primary seats on its own view and is
// given its tables once back; a till that goes away lets its tables go
// within a lease, and one that comes back knows what it holds; a table let
// go keeps its one open order, served from any till.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>

#include "commands/sync/commands.hpp"
#include "commands/tables/commands.hpp"
#include "crypto/credentials.hpp"
#include "relay_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::scalar;
using testing::Till;

// The lock map's clock, moved by hand from now.
struct HandClock {
  std::mutex mutex;
  UtcTime at = UtcTime::now();
  UtcTime now() {
    std::lock_guard lock(mutex);
    return at;
  }
  void advance(std::chrono::seconds s) {
    std::lock_guard lock(mutex);
    at.instant += s;
  }
};

struct Restaurant {
  // The lock maps of the primary and of T3, when a test keeps them on a clock of its own.
  explicit Restaurant(std::shared_ptr<TableLockManager> primary_locks = nullptr,
                      std::shared_ptr<TableLockManager> t3_locks = nullptr) {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    const std::uint16_t port = testing::unused_port();
    tills.push_back(
        std::make_unique<Till>("T1", db::TerminalRole::Primary, port, testing::kRelayToken, std::move(primary_locks)));
    tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, port));
    tills.push_back(
        std::make_unique<Till>("T3", db::TerminalRole::Client, port, testing::kRelayToken, std::move(t3_locks)));
    // The answers of an idle primary come in milliseconds; a loaded test
    // machine is no reason for a till to go on on its own view here.
    for (auto& till : tills) till->manager().set_lock_answer_timeout(10s);
    for (auto& till : tills) till->start();
  }
  ~Restaurant() {
    tills.clear();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }
  Till& primary() { return *tills[0]; }
  Till& t2() { return *tills[1]; }
  Till& t3() { return *tills[2]; }
  bool linked() {
    return eventually([&] {
      return primary().manager().connected_client_count() == 2 && t2().manager().has_live_link() &&
             t3().manager().has_live_link();
    });
  }
  std::vector<std::unique_ptr<Till>> tills;
};

std::string holder_on(Till& till, const std::string& table) {
  auto lock = till.manager().lookup_table_lock(table);
  return lock ? lock->terminal_id : std::string("none");
}

bool held_everywhere_by(Restaurant& r, const std::string& table, const std::string& holder) {
  return eventually([&] {
    for (auto& t : r.tills) {
      if (holder_on(*t, table) != holder) return false;
    }
    return true;
  });
}

std::string error_of(const Result<models::Order>& r) { return r ? std::string("opened") : r.error(); }

// What `asker` is told of `table`, which the till of `holder` holds: that
// till by the name `asker` knows it by (its own name, and on the primary the
// names of the tills that joined it; a client knows another only by its
// terminal id), and what to do.
std::string held_at_till(Till& asker, const std::string& table, const std::string& holder) {
  const bool named = asker.id() == holder || asker.id() == "T1";
  return table + " is open on " + (named ? "Till " : "terminal ") + holder +
         ": ask its cashier to close it, or take it over with the manager PIN";
}

// `table` taken over for the till of `till` with the manager PIN, which it
// is given first ("2468").
Result<TableLock> take_over(Till& till, const std::string& table) {
  auto pin = crypto::hash_pin("2468");
  if (!pin) return err(pin.error());
  auto set = till.db().run([&](db::LockedConnection& conn) -> Status {
    auto done = conn->execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", *pin);
    if (!done) return err(done.error().text());
    return {};
  });
  if (!set) return err(set.error());
  return tables::take_over_table_command(till.ctx(), commands::TakeOverTableArgs{till.token(), table, "2468"});
}

std::string locks_json(Till& till) {
  commands::TokenArgs args;
  args.token = till.token();
  auto locks = sync_commands::get_all_table_locks_command(till.ctx(), args);
  return locks ? json::to_json(*locks) : locks.error();
}

TEST(TableLockRoad, ADineInOrderHoldsItsTableOnEveryTillAndTheOthersAreRefusedItWithTheLocksText) {
  Restaurant r;
  ASSERT_TRUE(r.linked());

  // On a client: the primary grants it and every till holds it for T2.
  auto seated = r.t2().seat("T1");
  ASSERT_TRUE(seated.ok()) << seated.error();
  ASSERT_TRUE(held_everywhere_by(r, "T1", "T2")) << holder_on(r.primary(), "T1") << holder_on(r.t3(), "T1");
  EXPECT_NE(locks_json(r.primary()).find(R"("tableId":"T1","terminalId":"T2")"), std::string::npos)
      << locks_json(r.primary());
  EXPECT_EQ(r.t2().manager().lookup_table_lock("T1")->order_id, seated->id);
  // Its own till goes on with it.
  ASSERT_TRUE(r.t2().add_line(seated->id, "item-1", 1).ok());

  // The others: no second order there, no edit of that one.
  EXPECT_EQ(error_of(r.t3().seat("T1")), held_at_till(r.t3(), "T1", "T2"));
  EXPECT_EQ(error_of(r.primary().seat("T1")), held_at_till(r.primary(), "T1", "T2"));
  ASSERT_TRUE(eventually([&] {
    return !r.t3().order_rows(seated->id).empty() && !r.primary().order_rows(seated->id).empty();
  }));
  auto edit = r.t3().add_line(seated->id, "item-4", 1);
  EXPECT_EQ(edit ? std::string("edited") : edit.error(), held_at_till(r.t3(), "T1", "T2"));
  auto kot = r.primary().send_kot(seated->id);
  EXPECT_EQ(kot ? std::string("sent") : kot.error(), held_at_till(r.primary(), "T1", "T2"));

  // On the primary, for its own till; a lock the table-lock command takes by
  // the table's id holds the table its number names.
  ASSERT_TRUE(r.primary().seat("T2").ok());
  ASSERT_TRUE(held_everywhere_by(r, "T2", "T1"));
  commands::TableLockArgs by_id;
  by_id.token = r.t3().token();
  by_id.table_id = "tbl-4";
  auto taken = sync_commands::acquire_table_lock_command(r.t3().ctx(), by_id);
  ASSERT_TRUE(taken.ok() && taken->success) << (taken ? taken->reason.value_or("-") : taken.error());
  EXPECT_EQ(taken->lock->table_id, "T4");
  ASSERT_TRUE(held_everywhere_by(r, "T4", "T3"));
  EXPECT_EQ(error_of(r.t2().seat("T4")), held_at_till(r.t2(), "T4", "T3"));
  EXPECT_EQ(error_of(r.primary().seat("T4")), held_at_till(r.primary(), "T4", "T3"));
  // Takeaway orders take no table.
  EXPECT_TRUE(r.t2().open_order(R"({"orderType":"takeaway","tableNumber":"T4"})").ok());
}

TEST(TableLockRoad, ATillAndAWaitersHandheldNeverHoldOneTableTogether) {
  Restaurant r;
  ASSERT_TRUE(r.linked());
  // The handheld's lock route, on the primary that serves the handhelds.
  auto handheld = [&](const std::string& table, const std::string& waiter) {
    return r.primary().manager().lock_table_for_this_terminal(table, waiter);
  };
  auto refusal = [](const TableLockResult& t) { return t.success ? std::string("locked") : t.reason.value_or("-"); };

  // A waiter first: no till opens an order there, the primary's own neither.
  ASSERT_TRUE(handheld("T2", "user-waiter-1").success);
  ASSERT_TRUE(held_everywhere_by(r, "T2", "T1"));
  for (Till* till : {&r.t2(), &r.primary()}) {
    EXPECT_EQ(error_of(till->seat("T2")),
              "T2 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN")
        << till->id();
  }
  EXPECT_EQ(refusal(handheld("T2", "user-waiter-2")), "Table is locked by another captain");
  EXPECT_TRUE(handheld("T2", "user-waiter-1").success);

  // A till first, a client's or the primary's: no waiter takes the table.
  struct Case {
    Till* till;
    std::string table;
  };
  for (const Case& c : {Case{&r.t2(), "T3"}, Case{&r.primary(), "T4"}}) {
    ASSERT_TRUE(c.till->seat(c.table).ok()) << c.table;
    ASSERT_TRUE(held_everywhere_by(r, c.table, c.till->id())) << c.table;
    auto taken = handheld(c.table, "user-waiter-1");
    EXPECT_EQ(refusal(taken), "Table is locked by terminal " + c.till->id()) << c.table;
    EXPECT_EQ(taken.held_by.value_or("-"), c.till->id()) << c.table;
    EXPECT_FALSE(r.primary().manager().lookup_table_lock(c.table)->captain_user_id.has_value()) << c.table;
  }
}

// The waiter who holds a table on a handheld served by the primary: every
// till's floor names the waiter rather than the primary's terminal, a write
// refused on any till says who holds the table and what to do and stores
// nothing, a handover names the new waiter everywhere, and the manager PIN
// on a client takes the table over for that client's till.
TEST(TableLockRoad, AWaitersTableIsNamedOnEveryTillAndARefusalThereSaysWhoHoldsItAndWhatToDo) {
  Restaurant r;
  ASSERT_TRUE(r.linked());
  const auto held_text = [](const std::string& waiter) {
    return "T3 is open on " + waiter + "'s handheld: ask them to close it, or take it over with the manager PIN";
  };
  const auto waiter_on = [](Till& till) {
    auto lock = till.manager().lookup_table_lock("T3");
    return lock ? lock->captain_user_id.value_or("the till") : std::string("none");
  };
  const auto waiter_everywhere = [&](const std::string& waiter) {
    return eventually([&] {
      return std::all_of(r.tills.begin(), r.tills.end(), [&](auto& till) { return waiter_on(*till) == waiter; });
    });
  };

  // The guests' order, opened at the primary's till, then taken up on the waiter's handheld.
  auto served = r.primary().seat("T3");
  ASSERT_TRUE(served.ok()) << error_of(served);
  ASSERT_TRUE(r.primary().add_line(served->id, "item-1", 1).ok());
  ASSERT_TRUE(r.primary().manager().unlock_table_for_this_terminal("T3", std::nullopt, false));
  ASSERT_TRUE(held_everywhere_by(r, "T3", "none"));
  ASSERT_TRUE(r.primary().manager().lock_table_for_this_terminal("T3", std::string("user-waiter-1")).success);
  ASSERT_TRUE(waiter_everywhere("user-waiter-1")) << waiter_on(r.t2()) << " " << waiter_on(r.t3());
  ASSERT_TRUE(eventually([&] {
    return r.t2().order_rows(served->id) == r.primary().order_rows(served->id) &&
           r.t3().order_rows(served->id) == r.primary().order_rows(served->id);
  }));

  for (Till* till : {&r.t2(), &r.t3()}) {
    SCOPED_TRACE(till->id());
    const std::string floor = locks_json(*till);
    EXPECT_NE(floor.find(R"("tableId":"T3","terminalId":"T1",)"), std::string::npos) << floor;
    EXPECT_NE(floor.find(R"("captainUserId":"user-waiter-1","captainName":"Waiter 1",)"), std::string::npos) << floor;
    const auto before = till->order_rows(served->id);
    EXPECT_EQ(error_of(till->seat("T3")), held_text("Waiter 1"));
    auto added = till->add_line(served->id, "item-4", 1);
    EXPECT_EQ(added ? std::string("added") : added.error(), held_text("Waiter 1"));
    auto kot = till->send_kot(served->id);
    EXPECT_EQ(kot ? std::string("sent") : kot.error(), held_text("Waiter 1"));
    EXPECT_EQ(till->order_rows(served->id), before);
  }

  // Handed to another waiter at the primary: the others name the new holder.
  auto handed = r.primary().manager().hand_table_over("T3", "user-waiter-1", "user-waiter-2");
  ASSERT_TRUE(handed.ok()) << handed.error().message;
  ASSERT_TRUE(waiter_everywhere("user-waiter-2")) << waiter_on(r.t2()) << " " << waiter_on(r.t3());
  EXPECT_EQ(error_of(r.t2().seat("T3")), held_text("Waiter 2"));

  // The manager PIN at a client takes it over for that till, on every till.
  auto taken = take_over(r.t2(), "T3");
  ASSERT_TRUE(taken.ok()) << taken.error();
  ASSERT_TRUE(held_everywhere_by(r, "T3", "T2")) << holder_on(r.primary(), "T3") << " " << holder_on(r.t3(), "T3");
  ASSERT_TRUE(waiter_everywhere("the till")) << waiter_on(r.primary()) << " " << waiter_on(r.t3());
  auto added = r.t2().add_line(served->id, "item-4", 1);
  EXPECT_TRUE(added.ok()) << (added ? std::string() : added.error());
  auto refused = r.primary().manager().lock_table_for_this_terminal("T3", std::string("user-waiter-2"));
  EXPECT_EQ(refused.success ? std::string("locked") : refused.reason.value_or("-"), "Table is locked by terminal T2");
}

TEST(TableLockRoad, ATablePaidInFullIsFreeForTheNextGuestsOnEveryTill) {
  Restaurant r;
  ASSERT_TRUE(r.linked());
  auto bill_of = [](Till& till, const std::string& id) {
    return scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + id + "'");
  };
  // Paid where it was opened, and paid at the primary's cash desk once it
  // took the table over: a bill is paid only where its table is held.
  auto first = r.t2().seat("T2");
  ASSERT_TRUE(first.ok()) << error_of(first);
  ASSERT_TRUE(r.t2().add_line(first->id, "item-1", 2).ok());
  ASSERT_TRUE(r.t2().pay(first->id, bill_of(r.t2(), first->id), "pay-first").ok());
  ASSERT_TRUE(held_everywhere_by(r, "T2", "none")) << holder_on(r.primary(), "T2") << holder_on(r.t3(), "T2");

  auto next = r.t3().seat("T2");
  ASSERT_TRUE(next.ok()) << error_of(next);
  ASSERT_TRUE(r.t3().add_line(next->id, "item-4", 1).ok());
  ASSERT_TRUE(held_everywhere_by(r, "T2", "T3"));
  ASSERT_TRUE(eventually([&] { return r.primary().order_rows(next->id) == r.t3().order_rows(next->id); }));
  const auto unpaid = r.primary().order_rows(next->id);
  auto refused = r.primary().pay(next->id, bill_of(r.primary(), next->id), "pay-next");
  EXPECT_EQ(refused ? std::string("paid") : refused.error(), held_at_till(r.primary(), "T2", "T3"));
  EXPECT_EQ(r.primary().order_rows(next->id), unpaid);
  auto taken = take_over(r.primary(), "T2");
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(taken->order_id, std::optional<std::string>(next->id)) << "the till goes on with the table's order";
  ASSERT_TRUE(held_everywhere_by(r, "T2", "T1"));
  ASSERT_TRUE(r.primary().pay(next->id, bill_of(r.primary(), next->id), "pay-next").ok());
  ASSERT_TRUE(held_everywhere_by(r, "T2", "none")) << holder_on(r.primary(), "T2") << holder_on(r.t3(), "T2");
  auto again = r.t2().seat("T2");
  EXPECT_TRUE(again.ok()) << error_of(again);
}

// The table a paying till lets go reaches every other till after the rows
// that settle its order there (its change log entries leave before the
// release), so a till that sees the table free seats the next guests at
// once. Paid at the primary and at a client.
TEST(TableLockRoad, ATableLetGoOnPaymentReachesTheOtherTillsAfterItsSettledOrder) {
  Restaurant r;
  ASSERT_TRUE(r.linked());
  for (Till* payer : {&r.primary(), &r.t3()}) {
    const std::string table = payer == &r.primary() ? "T1" : "T3";
    auto served = payer->seat(table);
    ASSERT_TRUE(served.ok()) << error_of(served);
    ASSERT_TRUE(payer->add_line(served->id, "item-1", 1).ok());
    ASSERT_TRUE(eventually([&] { return r.t2().order_rows(served->id) == payer->order_rows(served->id); }));
    const auto bill = scalar<double>(payer->db(), "SELECT grand_total FROM orders WHERE id = '" + served->id + "'");
    ASSERT_TRUE(payer->pay(served->id, bill, "pay-" + table).ok()) << table;
    ASSERT_TRUE(held_everywhere_by(r, table, "none")) << table;
    auto next = r.t2().seat(table);
    EXPECT_TRUE(next.ok()) << table << ": " << error_of(next);
  }
}

TEST(TableLockRoad, ATillAwayFromThePrimarySeatsOnItsOwnViewAndIsGivenTheTableOnceBack) {
  auto clock = std::make_shared<HandClock>();
  Restaurant r(nullptr, std::make_shared<TableLockManager>([clock] { return clock->now(); }));
  ASSERT_TRUE(r.linked());
  auto served = r.t2().seat("T1");
  ASSERT_TRUE(served.ok()) << error_of(served);
  ASSERT_TRUE(held_everywhere_by(r, "T1", "T2"));
  ASSERT_TRUE(eventually([&] { return !r.t3().order_rows(served->id).empty(); }));

  // The primary goes; a sale there and then, as the staff would make it.
  r.t3().manager().set_lock_answer_timeout(kLockAnswerTimeout);
  r.primary().vanish();
  const auto asked = std::chrono::steady_clock::now();
  auto away = r.t3().seat("T3");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  ::testing::Test::RecordProperty("seat_without_primary_ms", static_cast<int>(took.count()));
  ASSERT_TRUE(away.ok()) << error_of(away);
  EXPECT_EQ(holder_on(r.t3(), "T3"), "T3");
  // What it heard before the primary went still holds on its view, long
  // after the lease it was told: T2 may well be serving that table.
  clock->advance(kTableLockLease + kTableLockGrace + 600s);
  EXPECT_EQ(error_of(r.t3().seat("T1")), held_at_till(r.t3(), "T1", "T2"));
  auto edit = r.t3().add_line(served->id, "item-4", 1);
  EXPECT_EQ(edit ? std::string("edited") : edit.error(), held_at_till(r.t3(), "T1", "T2"));

  // Back: the primary, which kept nothing, holds each table for its till again.
  r.primary().restart();
  ASSERT_TRUE(r.linked());
  ASSERT_TRUE(held_everywhere_by(r, "T3", "T3")) << holder_on(r.primary(), "T3") << holder_on(r.t2(), "T3");
  ASSERT_TRUE(held_everywhere_by(r, "T1", "T2")) << holder_on(r.primary(), "T1") << holder_on(r.t3(), "T1");
  EXPECT_EQ(error_of(r.t2().seat("T3")), held_at_till(r.t2(), "T3", "T3"));
  EXPECT_EQ(error_of(r.primary().seat("T3")), held_at_till(r.primary(), "T3", "T3"));
}

TEST(TableLockRoad, ThreeTillsOpeningOneFreeTableAtTheSameInstantOpenOneOrder) {
  Restaurant r;
  ASSERT_TRUE(r.linked());
  // The bar's table, added on the primary's floor and so on every till's.
  auto added = r.primary().db().run([](db::LockedConnection& c) -> Status {
    if (auto w = c->execute("INSERT INTO tables (id, table_number, section, capacity, status) VALUES "
                            "('tbl-b7', 'B7', 'bar', 2, 'available')");
        !w) {
      return err(w.error().text());
    }
    return {};
  });
  ASSERT_TRUE(added.ok()) << added.error();
  ASSERT_TRUE(eventually([&] {
    for (auto& till : r.tills) {
      auto on_floor = till->db().read([](db::Connection& c) -> Result<bool> {
        auto n = c.query_one<std::int64_t>("SELECT COUNT(*) FROM tables WHERE table_number = 'B7'");
        if (!n) return err(n.error().text());
        return *n == 1;
      });
      if (!on_floor || !*on_floor) return false;
    }
    return true;
  }));
  for (std::string table : {"T1", "T2", "T3", "T4", "B7"}) {
    std::array<Result<models::Order>, 3> opened{err(std::string("-")), err(std::string("-")), err(std::string("-"))};
    std::vector<std::thread> at_once;
    for (std::size_t i = 0; i < 3; ++i) at_once.emplace_back([&, i] { opened[i] = r.tills[i]->seat(table); });
    for (auto& t : at_once) t.join();
    std::size_t winners = 0;
    std::string winner;
    for (std::size_t i = 0; i < 3; ++i) {
      if (opened[i]) {
        ++winners;
        winner = r.tills[i]->id();
      }
    }
    ASSERT_EQ(winners, 1u) << table << ": " << error_of(opened[0]) << " / " << error_of(opened[1]) << " / "
                           << error_of(opened[2]);
    for (std::size_t i = 0; i < 3; ++i) {
      if (!opened[i]) {
        EXPECT_EQ(opened[i].error(), held_at_till(*r.tills[i], table, winner)) << table;
      }
    }
    EXPECT_TRUE(held_everywhere_by(r, table, winner)) << table;
    const std::string open_there =
        "SELECT COUNT(*) FROM orders WHERE order_type = 'dine_in' AND table_number = '" + table + "'";
    for (auto& t : r.tills) {
      EXPECT_TRUE(eventually([&] { return scalar<std::int64_t>(t->db(), open_there) == 1; })) << table << t->id();
    }
  }
}

TEST(TableLockRoad, ALiveHoldersLockIsRenewedAndAVanishedOnesLapsesAfterItsLease) {
  auto clock = std::make_shared<HandClock>();
  auto primary_locks = std::make_shared<TableLockManager>([clock] { return clock->now(); });
  Restaurant r(primary_locks);
  ASSERT_TRUE(r.linked());
  auto seated = r.t2().seat("T3");
  ASSERT_TRUE(seated.ok()) << error_of(seated);
  ASSERT_TRUE(r.t2().add_line(seated->id, "item-1", 1).ok());
  ASSERT_TRUE(held_everywhere_by(r, "T3", "T2"));
  auto lease_end = [&] { return primary_locks->lookup_table_lock("T3")->expires_at.instant; };

  // Alive: renewed beyond the lease it was granted, again and again.
  for (int lease = 0; lease < 3; ++lease) {
    const auto before = lease_end();
    clock->advance(kTableLockLease - 10s);
    ASSERT_TRUE(eventually([&] { return lease_end() > before; })) << lease;
    EXPECT_EQ(error_of(r.t3().seat("T3")), held_at_till(r.t3(), "T3", "T2")) << lease;
  }

  // Gone without a word: refused still within the lease, and nobody's once
  // a lease and its grace have passed since the primary last saw it.
  r.t2().vanish();
  ASSERT_TRUE(eventually([&] { return r.primary().manager().connected_client_count() == 1; }));
  EXPECT_EQ(error_of(r.t3().seat("T3")), held_at_till(r.t3(), "T3", "T2"));
  clock->advance(kTableLockLease + kTableLockGrace + 1s);
  // Held alike on the two tills still running.
  auto held_on_both_by = [&](const std::string& holder) {
    return eventually([&] { return holder_on(r.primary(), "T3") == holder && holder_on(r.t3(), "T3") == holder; });
  };
  ASSERT_TRUE(held_on_both_by("none")) << holder_on(r.primary(), "T3") << " " << holder_on(r.t3(), "T3");

  // The guests' order goes on from another till; no second order opens
  // there, from a client or from the primary.
  ASSERT_TRUE(eventually([&] {
    auto rows = r.t3().order_rows(seated->id);
    return !rows.empty() && rows == r.primary().order_rows(seated->id);
  }));
  auto added = r.t3().add_line(seated->id, "item-4", 1);
  EXPECT_TRUE(added.ok()) << (added ? std::string() : added.error());
  for (Till* till : {&r.t3(), &r.primary()}) {
    // Named as each till knows T2: the primary hears its name, a client does not.
    const std::string t2 = till == &r.primary() ? "Till T2" : "terminal T2";
    EXPECT_EQ(error_of(till->seat("T3")), "Table T3 already has an open order, " + seated->order_number +
                                              ", opened on " + t2 +
                                              " by Owner: open that order from the floor to go on with it")
        << till->id();
    EXPECT_TRUE(held_on_both_by("none")) << till->id() << holder_on(r.primary(), "T3");
  }
  commands::TableLockArgs take;
  take.token = r.t3().token();
  take.table_id = "T3";
  auto taken = sync_commands::acquire_table_lock_command(r.t3().ctx(), take);
  ASSERT_TRUE(taken.ok() && taken->success) << (taken ? taken->reason.value_or("-") : taken.error());
  ASSERT_TRUE(held_on_both_by("T3"));
  auto edit = r.primary().add_line(seated->id, "item-1", 1);
  EXPECT_EQ(edit ? std::string("edited") : edit.error(), held_at_till(r.primary(), "T3", "T3"));
}

TEST(TableLockRoad, ATillStartedAgainKnowsTheTableItHoldsAndLetsItGo) {
  Restaurant r;
  ASSERT_TRUE(r.linked());
  auto seated = r.t2().seat("T2");
  ASSERT_TRUE(seated.ok()) << error_of(seated);
  ASSERT_TRUE(held_everywhere_by(r, "T2", "T2"));

  r.t2().restart();
  ASSERT_TRUE(r.linked());
  ASSERT_TRUE(eventually([&] { return holder_on(r.t2(), "T2") == "T2"; }));
  EXPECT_EQ(error_of(r.t3().seat("T2")), held_at_till(r.t3(), "T2", "T2"));

  commands::TableLockArgs release;
  release.token = r.t2().token();
  release.table_id = "T2";
  auto released = sync_commands::release_table_lock_command(r.t2().ctx(), release);
  ASSERT_TRUE(released.ok() && *released);
  ASSERT_TRUE(held_everywhere_by(r, "T2", "none"));
  // Let go, the table is served from any till, with the order it has.
  ASSERT_TRUE(eventually([&] { return !r.t3().order_rows(seated->id).empty(); }));
  auto added = r.t3().add_line(seated->id, "item-4", 1);
  EXPECT_TRUE(added.ok()) << (added ? std::string() : added.error());
  EXPECT_EQ(error_of(r.t3().seat("T2")), "Table T2 already has an open order, " + seated->order_number +
                                            ", opened on terminal T2 by Owner: open that order from the floor to go "
                                            "on with it");
}

}  // namespace
}  // namespace tavolyn::sync
