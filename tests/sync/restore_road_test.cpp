// A primary restores its own backup, as a manager does from Settings (the
// restore, then the program started again), over real loopback sockets with
// its two clients behind links the test can cut. While the clients go on
// selling, every till ends holding the same rows within seconds, no order
// loses its figures, and every client's change the primary applied is in
// its log. With the clients away through the restore and the primary's
// first sales, it numbers at once, never a number an order it lost holds,
// and takes back every lost order once they are back. And a change of its
// own that a client hands back altered or unsealed is refused, while the
// real one is still taken back; one that carries its seal yet rows its
// tills never write is refused by the one screen, and its stand-in takes
// its place.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "commands/backups/backup_files.hpp"
#include "commands/backups/restore.hpp"
#include "crypto/credentials.hpp"
#include "cut_link.hpp"
#include "selling_thread.hpp"
#include "sync/entry_seal.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::bill_of;
using testing::EveryClientCuttable;
using testing::eventually;
using testing::scalar;
using testing::Till;
std::string sell(Till& till, int n) { return testing::sell_takeaway(till, n); }

constexpr const char* kPin = "2468";

std::string number_of(Till& till, const std::string& order_id) {
  return scalar<std::string>(till.db(), "SELECT order_number FROM orders WHERE id = '" + order_id + "'");
}

std::vector<std::string> all_order_rows(Till& till) {
  std::vector<std::string> rows;
  auto ids = till.db().run([&](db::LockedConnection& c) -> Result<std::vector<std::string>> {
    auto got = c->query_column<std::string>("SELECT id FROM orders ORDER BY id");
    if (!got) return err(got.error().text());
    return std::move(*got);
  });
  for (const auto& id : ids.value_or(std::vector<std::string>{})) {
    for (auto& row : till.order_rows(id)) rows.push_back(std::move(row));
  }
  return rows;
}

bool all_alike(EveryClientCuttable& r) {
  const auto held = all_order_rows(r.primary());
  return all_order_rows(r.t2()) == held && all_order_rows(r.t3()) == held;
}

std::string rows_count_text(EveryClientCuttable& r) {
  std::string out;
  for (auto& t : r.tills) out += t->id() + " " + std::to_string(all_order_rows(*t).size()) + " rows; ";
  return out;
}

// A manager PIN, a backup folder and the ids the primary handed its clients
// when they joined, as a primary set up and joined has them. The folder.
std::string ready_for_restore(Till& primary) {
  const std::string folder = (primary.db().path().parent_path() / "backups").string();
  EXPECT_TRUE(primary.db().run([&](db::LockedConnection& c) -> Status {
    auto pin = crypto::hash_pin(kPin);
    if (!pin) return err(pin.error());
    auto w = c->execute("UPDATE settings SET manager_pin = ?1, backup_folder_path = ?2 WHERE id = 1", *pin, folder);
    if (!w) return err(w.error().text());
    w = c->execute("INSERT OR IGNORE INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) "
                   "VALUES ('T2', 'Till T2', '2026-01-01'), ('T3', 'Till T3', '2026-01-01')");
    if (!w) return err(w.error().text());
    return {};
  }).ok());
  return folder;
}

backups::BackupInfo back_up(Till& primary, const std::string& folder) {
  auto backup = backups::create_backup_file(primary.db(), folder, backups::kManualSuffix,
                                            std::chrono::system_clock::now());
  EXPECT_TRUE(backup.ok()) << (backup ? "" : backup.error());
  return backup ? *backup : backups::BackupInfo{};
}

void restore(Till& primary, const backups::BackupInfo& backup) {
  auto restored = backups::restore_database_backup_command(primary.ctx(), {primary.token(), kPin, backup.filename});
  ASSERT_TRUE(restored.ok()) << restored.error();
}

// Refused changes a till holds, of any origin.
std::int64_t refusals_on(Till& till) { return scalar<std::int64_t>(till.db(), "SELECT COUNT(*) FROM change_refusals"); }

// Orders whose lines do not add up to the subtotal it holds: their figures
// were made from rows it did not hold at the time.
std::int64_t orders_with_lost_figures(Till& till) {
  return scalar<std::int64_t>(
      till.db(),
      "SELECT COUNT(*) FROM orders o WHERE EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id) AND "
      "ABS(o.subtotal - (SELECT SUM(total_price) FROM order_items i WHERE i.order_id = o.id)) > 0.005",
      -1);
}

// On the primary, every client's change that it applied is in its log, one
// after the other: it can hand any terminal what that one lacks.
void expect_logged_as_applied(Till& primary, const std::string& client) {
  const auto cursor = scalar<std::int64_t>(
      primary.db(), "SELECT COALESCE((SELECT seq FROM change_cursors WHERE origin = '" + client + "'), 0)");
  EXPECT_GT(cursor, 0) << client;
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM change_log WHERE origin = '" + client +
                                                   "' AND seq <= " + std::to_string(cursor)),
            cursor)
      << client;
  EXPECT_EQ(SyncLog(primary.shared_db()).head(client), static_cast<std::uint64_t>(cursor)) << client;
}

// The client's cable out, or back, whatever the other client's is.
void cable_out(EveryClientCuttable& r, Till& client) {
  r.link_of(client).cut();
  ASSERT_TRUE(eventually([&] { return !client.manager().has_live_link(); }));
}
void cable_in(EveryClientCuttable& r, Till& client) {
  r.link_of(client).heal();
  ASSERT_TRUE(eventually([&] { return client.manager().has_live_link(); }));
}

// Sells on one till from its own thread until told to stop, every second
// sale paid, counting what it sold.
class Selling : public testing::SellingThread {
 public:
  Selling(Till& till, int from)
      : SellingThread([&till, from](int n) {
          const std::string id = sell(till, from + n);
          if (!id.empty() && (from + n) % 2 == 0) {
            (void)till.pay(id, bill_of(till, id), till.id() + "-selling-" + id);
          }
          return id;
        }) {}
};

// The primary's file restored from its own backup while its clients went on
// selling: it takes back from them the changes of its own that the file
// lost, numbers on past them, and every till ends holding the same rows.
TEST(RestoreRoad, APrimaryRestoredFromItsBackupTakesBackWhatItsClientsHoldAndNumbersOnPastIt) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  const std::string folder = ready_for_restore(primary);
  for (int n = 0; n < 3; ++n) sell(primary, n);
  const auto backup = back_up(primary, folder);
  // After the backup: the primary's own sales, payments and set-up, and its clients' sales.
  std::vector<std::string> lost;
  for (int n = 0; n < 3; ++n) lost.push_back(sell(primary, n));
  ASSERT_TRUE(primary.pay(lost[0], bill_of(primary, lost[0]), "after-backup").ok());
  ASSERT_TRUE(primary.db().run([](db::LockedConnection& c) -> Status {
    auto tx = c->transaction();
    if (!tx) return err(tx.error().text());
    auto w = c->execute("UPDATE settings SET bill_footer_text = 'Thank you, come again' WHERE id = 1");
    if (!w) return err(w.error().text());
    if (auto done = tx->commit(); !done) return err(done.error().text());
    return {};
  }).ok());
  sell(r.t2(), 1);
  sell(r.t3(), 2);
  ASSERT_TRUE(eventually([&] { return all_alike(r); }));
  const auto footer = [](Till& t) { return scalar<std::string>(t.db(), "SELECT bill_footer_text FROM settings"); };
  ASSERT_TRUE(eventually([&] { return footer(r.t3()) == "Thank you, come again"; }));

  restore(primary, backup);
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM orders WHERE id = '" + lost[2] + "'"), 0);
  // The program starts again on the restored file.
  primary.restart();
  const auto restarted = std::chrono::steady_clock::now();
  ASSERT_TRUE(r.linked());
  EXPECT_LT(std::chrono::steady_clock::now() - restarted, 5s);
  ASSERT_TRUE(eventually([&] { return all_alike(r); }, 30s)) << rows_count_text(r);
  EXPECT_TRUE(eventually([&] { return footer(primary) == "Thank you, come again"; })) << footer(primary);
  EXPECT_TRUE(r.primary().manager().sync_state().refused_changes.empty());

  // Numbered past every order it took back, and on every till.
  auto next = primary.open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(next.ok()) << next.error();
  for (const auto& id : lost) EXPECT_NE(number_of(primary, id), next->order_number);
  for (auto* client : {&r.t2(), &r.t3()}) {
    EXPECT_TRUE(eventually([&] { return client->order_rows(next->id) == primary.order_rows(next->id); }))
        << client->id();
    EXPECT_TRUE(client->manager().sync_state().refused_changes.empty()) << client->id();
  }
}

// As Settings restores: the restore, and the program started again a moment
// later, while both clients sell without a break before, during and after.
TEST(RestoreRoad, APrimaryRestoredWhileBothClientsSellEndsEqualRowForRowWithNoOrderThatLostItsFigures) {
  testing::LogCapture db_log({"tavolyn_lib::db"}, spdlog::level::info);
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  const std::string folder = ready_for_restore(primary);
  for (int n = 0; n < 2; ++n) {
    for (auto& t : r.tills) sell(*t, n);
  }
  ASSERT_TRUE(eventually([&] { return all_alike(r); }));
  const auto backup = back_up(primary, folder);
  std::vector<std::string> lost;
  for (int n = 0; n < 3; ++n) lost.push_back(sell(primary, n));
  ASSERT_TRUE(primary.pay(lost[1], bill_of(primary, lost[1]), "lost-payment").ok());

  Selling t2(r.t2(), 100);
  Selling t3(r.t3(), 200);
  // Orders of all three on their way, some of them half built, at the swap.
  ASSERT_TRUE(eventually([&] { return t2.count() >= 3 && t3.count() >= 3; }, 30s));
  restore(primary, backup);
  const std::size_t at_swap = t2.count() + t3.count();
  // It goes on in the restored file until the program starts again.
  ASSERT_TRUE(eventually([&] { return t2.count() + t3.count() >= at_swap + 4; }, 30s));
  primary.restart();
  ASSERT_TRUE(eventually([&] { return r.all_connected(); }));
  const std::size_t at_restart = t2.count() + t3.count();
  ASSERT_TRUE(eventually([&] { return t2.count() + t3.count() >= at_restart + 4; }, 30s));
  std::vector<std::string> after;
  for (int n = 0; n < 2; ++n) after.push_back(sell(primary, n));
  t2.stop();
  t3.stop();

  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return all_alike(r); }, 30s)) << rows_count_text(r);
  ::testing::Test::RecordProperty(
      "alike_after_selling_stopped_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped)
                           .count()));
  std::set<std::string> sold(lost.begin(), lost.end());
  for (auto* selling : {&t2, &t3}) {
    for (const auto& id : selling->sold()) sold.insert(id);
  }
  sold.insert(after.begin(), after.end());
  for (const auto& id : sold) {
    EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM orders WHERE id = '" + id + "'"), 1) << id;
  }
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    EXPECT_EQ(orders_with_lost_figures(*t), 0);
    EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0);
    EXPECT_EQ(refusals_on(*t), 0);
  }
  for (const auto& id : lost) {
    for (const auto& other : after) EXPECT_NE(number_of(primary, id), number_of(primary, other));
  }
  expect_logged_as_applied(primary, "T2");
  expect_logged_as_applied(primary, "T3");
  EXPECT_FALSE(db_log.contains("Failed to set up the replaced database connection")) << db_log.text();
}

// The cable of both clients out through the restore and the primary's first
// sales: those are numbered at once and past every lost order, and once the
// clients are back every till holds every order, each under its own number.
TEST(RestoreRoad, APrimaryRestoredWithItsClientsAwayNumbersNoOrderTwiceAndTakesEveryLostOrderBack) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  const std::string folder = ready_for_restore(primary);
  for (int n = 0; n < 2; ++n) sell(primary, n);
  sell(r.t2(), 0);
  const auto backup = back_up(primary, folder);
  std::vector<std::string> lost;
  for (int n = 0; n < 3; ++n) lost.push_back(sell(primary, n));
  ASSERT_TRUE(primary.pay(lost[2], bill_of(primary, lost[2]), "lost-payment").ok());
  const std::string t3_after = sell(r.t3(), 1);
  ASSERT_TRUE(eventually([&] { return all_alike(r); }));

  cable_out(r, r.t2());
  cable_out(r, r.t3());
  restore(primary, backup);
  primary.restart();
  std::vector<std::string> first;
  for (int n = 0; n < 2; ++n) {
    auto order = primary.open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << "alone after the restore: " << order.error();
    ASSERT_TRUE(primary.add_line(order->id, "item-1", 1).ok());
    first.push_back(order->id);
  }
  std::set<std::string> lost_numbers;
  {
    // What the clients hold of the orders the primary lost.
    for (const auto& id : lost) lost_numbers.insert(number_of(r.t2(), id));
  }
  for (const auto& id : first) EXPECT_FALSE(lost_numbers.contains(number_of(primary, id))) << number_of(primary, id);

  cable_in(r, r.t2());
  cable_in(r, r.t3());
  ASSERT_TRUE(eventually([&] { return all_alike(r); }, 30s)) << rows_count_text(r);
  for (const auto& id : lost) EXPECT_EQ(number_of(primary, id), number_of(r.t2(), id)) << id;
  for (const auto& id : {lost[0], lost[1], lost[2], t3_after, first[0], first[1]}) {
    for (auto& t : r.tills) EXPECT_FALSE(number_of(*t, id).empty()) << t->id() << " lacks " << id;
  }
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    EXPECT_EQ(refusals_on(*t), 0);
    EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0);
  }
}

// A primary whose log went back below what its clients hold of it, without
// its numbering (an earlier release's restore on a new machine), started
// again: its next
// changes come under numbers the clients applied to other changes. Each
// client tells them apart from the copies it keeps and takes them beside
// its log, so the new sale, its lines, ticket and payment are on every
// till, and the changes after them apply in their turn; nothing is
// refused.
TEST(RestoreRoad, AClientTakesThePrimarysChangesUnderNumbersItUsedAgainAndDropsNoneUnread) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  for (int n = 0; n < 3; ++n) sell(primary, n);
  ASSERT_TRUE(eventually([&] { return all_alike(r); }));
  const std::uint64_t held = SyncLog(r.t2().shared_db()).applied("T1");
  ASSERT_GE(held, 6u);
  const std::string went_back_to = std::to_string(held - 5);
  ASSERT_TRUE(primary.db().run([&](db::LockedConnection& c) -> Status {
    auto w = c->execute_batch("DELETE FROM change_log WHERE origin = 'T1' AND seq > " + went_back_to +
                              "; UPDATE change_heads SET seq = " + went_back_to + " WHERE origin = 'T1'");
    if (!w) return err(w.error().text());
    return {};
  }).ok());
  primary.restart();
  ASSERT_TRUE(eventually([&] { return r.all_connected(); }));

  std::vector<std::string> again;
  for (int n = 0; n < 3; ++n) {
    const std::string id = sell(primary, n);
    ASSERT_TRUE(primary.pay(id, bill_of(primary, id), "went-back-" + id).ok());
    again.push_back(id);
  }
  ASSERT_GT(SyncLog(primary.shared_db()).head("T1"), held) << "the sales run past the clients' cursors";
  for (auto* client : {&r.t2(), &r.t3()}) {
    SCOPED_TRACE(client->id());
    for (const auto& id : again) {
      EXPECT_TRUE(eventually([&] { return client->order_rows(id) == primary.order_rows(id); })) << id;
    }
    EXPECT_EQ(refusals_on(*client), 0);
  }
}

// The first change of its own that the restored file lost is in no till's
// copy any more (pruned, or passed by a full sync), while every sale after
// it is, and one till stands within them: once the wait after the restore
// is over, the primary passes over that one place, logged by its number,
// takes back every later change in turn, and every till ends holding every
// sale.
TEST(RestoreRoad, AChangeOfThePrimarysThatNoTillHoldsIsPassedOverOnceTheWaitIsOverAndEverySaleAfterItTakenBack) {
  testing::LogCapture follower_log("tavolyn_lib::sync::log", spdlog::level::warn);
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  const std::string folder = ready_for_restore(primary);
  sell(primary, 0);
  ASSERT_TRUE(eventually([&] { return all_alike(r); }));
  const auto backup = back_up(primary, folder);
  const std::uint64_t held = SyncLog(primary.shared_db()).head("T1");
  const auto on = [](Till& till, const std::string& sql) {
    ASSERT_TRUE(till.db().run([&](db::LockedConnection& c) -> Status {
      auto w = c->execute_batch(sql);
      if (!w) return err(w.error().text());
      return {};
    }).ok()) << till.id() << ": " << sql;
  };
  on(primary, "UPDATE settings SET bill_footer_text = 'Thank you, come again' WHERE id = 1");
  ASSERT_EQ(SyncLog(primary.shared_db()).head("T1"), held + 1);
  std::vector<std::string> lost{sell(primary, 1)};
  ASSERT_TRUE(eventually([&] { return r.t3().order_rows(lost[0]) == primary.order_rows(lost[0]); }));
  r.cut(r.t3());
  lost.push_back(sell(primary, 2));
  ASSERT_TRUE(primary.pay(lost[1], bill_of(primary, lost[1]), "after-the-cut").ok());
  const std::uint64_t head = SyncLog(primary.shared_db()).head("T1");
  ASSERT_TRUE(eventually([&] { return SyncLog(r.t2().shared_db()).applied("T1") == head; }));
  ASSERT_LT(SyncLog(r.t3().shared_db()).applied("T1"), head);
  for (auto* client : {&r.t2(), &r.t3()}) {
    on(*client, "DELETE FROM change_log WHERE origin = 'T1' AND seq = " + std::to_string(held + 1));
  }

  restore(primary, backup);
  primary.restart();
  r.heal(r.t3());
  // The minute after it began serving them goes by.
  on(primary, "UPDATE change_gaps SET noted_at = noted_at - 61 WHERE origin = 'T1'");
  ASSERT_TRUE(eventually([&] { return all_alike(r); }, 60s)) << rows_count_text(r);
  for (const auto& id : lost) EXPECT_EQ(primary.order_rows(id), r.t2().order_rows(id)) << id;
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM change_gaps"), 0);
  const std::string range = std::to_string(held + 1) + " to " + std::to_string(held + 1);
  EXPECT_TRUE(follower_log.has("This terminal's changes " + range + ", which its file lost, were handed back by no "
                               "terminal"))
      << follower_log.text().substr(0, 3000);
  for (auto& t : r.tills) EXPECT_EQ(refusals_on(*t), 0) << t->id();
}

// The primary took T3's bill after its backup while T2 was away, so that
// only T3 keeps that change of the primary's; restored and started again,
// it has T2 back and T3 still away. T2 then speaks for the test.
class HandedBackRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(r.linked());
    const std::string folder = ready_for_restore(primary);
    theirs = sell(r.t3(), 1);
    ASSERT_TRUE(eventually([&] { return all_alike(r); }));
    const auto backup = back_up(primary, folder);
    held = SyncLog(primary.shared_db()).head("T1");
    cable_out(r, r.t2());
    ASSERT_TRUE(primary.pay(theirs, bill_of(primary, theirs), "T1-pays-T3s-order").ok());
    ASSERT_TRUE(eventually([&] { return all_order_rows(r.t3()) == all_order_rows(primary); }));
    cable_out(r, r.t3());
    restore(primary, backup);
    primary.restart();
    cable_in(r, r.t2());
    ASSERT_TRUE(eventually([&] { return primary.manager().connected_client_count() == 1; }));
    // The real change, as T3 keeps it.
    auto kept = deserialize_sync_message(scalar<std::string>(
        r.t3().db(), "SELECT message FROM change_log WHERE origin = 'T1' AND seq = " + std::to_string(held + 1)));
    ASSERT_TRUE(kept.ok()) << kept.error();
    real = *kept;
    ASSERT_TRUE(real.seal.has_value());
    ASSERT_FALSE(std::get<OrderRecordsEvent>(real.payload).payments.empty());
    client = std::dynamic_pointer_cast<SyncClient>(r.t2().manager().get_sync_client());
    ASSERT_TRUE(client);
  }

  EveryClientCuttable r;
  Till& primary = r.primary();
  std::string theirs;      // T3's sale, paid by the primary's till after the backup
  std::uint64_t held = 0;  // the last change of the primary's that its backup holds
  SyncMessage real;        // the one after it: that payment
  std::shared_ptr<SyncClient> client;  // T2's link
};

// After a restore, a client hands the primary, unasked, changes of the
// primary's own numbered at the start of what the file lost: one made up
// (no seal) and one altered (the real one's seal kept), each paying 7,777.00
// on another terminal's order. Both are refused and kept as such, neither
// reaches the other client, and the real one is still taken back from the
// client that holds it.
TEST_F(HandedBackRoad, AChangeOfThePrimarysOwnUnsealedOrAlteredIsRefusedAndTheRealOneStillTakenBack) {
  struct Forgery {
    const char* what;
    bool keep_seal;
  };
  for (const Forgery& f : {Forgery{"made up", false}, Forgery{"altered", true}}) {
    SCOPED_TRACE(f.what);
    SyncMessage forged = real;
    forged.message_id = std::string("forged-") + f.what;
    if (!f.keep_seal) forged.seal.reset();
    std::get<OrderRecordsEvent>(forged.payload).payments.front().amount = 7777;
    ASSERT_TRUE(client->send(forged).ok());
  }
  ASSERT_TRUE(eventually([&] {
    return scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM change_refusals WHERE origin = 'T1' AND seq = " +
                                                  std::to_string(held + 1) + " AND reason LIKE '%seal%'") == 1;
  }));

  cable_in(r, r.t3());
  ASSERT_TRUE(eventually([&] { return all_alike(r); }, 30s)) << rows_count_text(r);
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM payments WHERE amount > 7000"), 0);
    EXPECT_DOUBLE_EQ(scalar<double>(t->db(), "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = '" +
                                                 theirs + "' AND status = 'completed'"),
                     bill_of(primary, theirs));
  }
  // The refusal is shown on the primary; nothing of it went to the clients.
  EXPECT_FALSE(primary.manager().sync_state().refused_changes.empty());
  for (auto* c : {&r.t2(), &r.t3()}) EXPECT_EQ(refusals_on(*c), 0) << c->id();
}

// A change handed back that carries the primary's own seal yet rows no till
// of the primary's writes (its payment of another terminal's bill, put in
// that terminal's drawer) meets the one screen of every change the primary
// is handed, and is refused by it: kept as refused, its place in the log
// taken by its stand-in, which is all a client that lacked it ever gets.
TEST_F(HandedBackRoad, AChangeOfThePrimarysOwnSealedYetBeyondWhatItsTillsWriteIsRefusedByTheOneScreen) {
  SyncMessage forged = real;
  forged.message_id = "sealed-and-bent";
  auto& rows = std::get<OrderRecordsEvent>(forged.payload);
  ASSERT_FALSE(rows.payments.empty());
  ASSERT_EQ(rows.payments.front().terminal_id, std::optional<std::string>("T1"));
  const std::string payment_id = rows.payments.front().id;
  rows.payments.front().terminal_id = "T3";
  const auto key = primary.manager().sync_log()->seal_key();
  ASSERT_TRUE(key.has_value());
  forged.seal = entry_seal(*key, forged);
  ASSERT_TRUE(primary.manager().sync_log()->seal_holds(forged));
  ASSERT_TRUE(client->send(forged).ok());

  const std::string refusal_sql =
      "SELECT COALESCE((SELECT reason FROM change_refusals WHERE origin = 'T1' AND seq = " + std::to_string(held + 1) +
      "), '')";
  ASSERT_TRUE(eventually([&] { return !scalar<std::string>(primary.db(), refusal_sql).empty(); }));
  EXPECT_EQ(scalar<std::string>(primary.db(), refusal_sql),
            "Refused payment " + payment_id + ": a new one terminalId T3 is not the sender's");
  auto in_place = deserialize_sync_message(scalar<std::string>(
      primary.db(), "SELECT message FROM change_log WHERE origin = 'T1' AND seq = " + std::to_string(held + 1)));
  ASSERT_TRUE(in_place.ok()) << in_place.error();
  const auto* stand_in = std::get_if<RecordsChangedEvent>(&in_place->payload);
  EXPECT_TRUE(stand_in != nullptr && stand_in->bundle.empty()) << serialize_sync_message(*in_place).substr(0, 300);
  // Sealed as the primary's own entries are, so that a file restored again
  // would take it back from a client's copy like any other.
  EXPECT_TRUE(primary.manager().sync_log()->seal_holds(*in_place));
  // T2, which lacked the change, moves past it on the stand-in alone, and
  // keeps it with its seal.
  ASSERT_TRUE(eventually([&] { return SyncLog(r.t2().shared_db()).applied("T1") >= held + 1; }));
  auto copy = deserialize_sync_message(scalar<std::string>(
      r.t2().db(), "SELECT message FROM change_log WHERE origin = 'T1' AND seq = " + std::to_string(held + 1)));
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_TRUE(std::holds_alternative<RecordsChangedEvent>(copy->payload));
  EXPECT_TRUE(primary.manager().sync_log()->seal_holds(*copy));
  for (auto* till : {&primary, &r.t2()}) {
    EXPECT_EQ(scalar<std::int64_t>(till->db(), "SELECT COUNT(*) FROM payments WHERE id = '" + payment_id + "'"), 0)
        << till->id();
  }
}

}  // namespace
}  // namespace tavolyn::sync
