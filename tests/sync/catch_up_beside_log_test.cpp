// A till takes another till's order two ways at once: the pull of its
// catch-up, imported in slices with its other work between them, and the
// change log's entries of the order, applied in their turn. Whichever slice
// an entry comes between, the till ends with the order as the till that
// rang it up holds it, and counts nothing paid beyond its bill. And a
// table's status, which travels live, may come before the entry of the order
// it names: the table points at the order once it comes. And a line that
// another till changed while this one was away comes with the bill it made.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/discounts/commands.hpp"
#include "records/orders/totals.hpp"
#include "relay_testing.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/handlers.hpp"
#include "sync/sync_log.hpp"
#include "sync/table_locks.hpp"
#include "testing/log_capture.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::scalar;
using testing::Till;

// An order rung up on T3 while T2 was away: three lines, its ticket, paid in
// full; with the entries T3 logged for it and the copy of it that the
// primary's pull would carry.
struct RungUp {
  std::string order_id;
  std::vector<std::string> rows;  // as T3 holds them
  std::vector<SyncMessage> entries;
  full_sync::FullSyncBundle pulled;
};

// `id` as the primary's pull would carry it, read off `till`.
full_sync::FullSyncBundle pulled_copy(Till& till, const std::string& id) {
  auto pulled = till.db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
    return full_sync::export_order_records(*c, "T1", id);
  });
  EXPECT_TRUE(pulled.ok()) << (pulled ? "" : pulled.error());
  full_sync::FullSyncBundle bundle = pulled ? std::move(pulled).value() : full_sync::FullSyncBundle{};
  bundle.terminal_id = "T1";
  return bundle;
}

RungUp ring_up(Till& t3, const std::string& opening = R"({"orderType":"takeaway"})", bool paid = true) {
  RungUp out;
  auto order = t3.open_order(opening);
  if (!order) {
    ADD_FAILURE() << order.error();
    return out;
  }
  out.order_id = order->id;
  EXPECT_TRUE(t3.add_line(order->id, "item-1", 2).ok());
  EXPECT_TRUE(t3.add_line(order->id, "item-4", 2).ok());
  EXPECT_TRUE(t3.add_line(order->id, "item-7", 1).ok());
  EXPECT_TRUE(t3.send_kot(order->id).ok());
  if (paid) {
    const double bill = scalar<double>(t3.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
    auto taken = t3.pay(order->id, bill, "T3-pay-" + order->id);
    EXPECT_TRUE(taken.ok()) << (taken ? "" : taken.error());
  }
  out.rows = t3.order_rows(order->id);

  auto log = t3.slot().change_log();
  for (const auto& text : log->texts_after("T3", 0, 1000)) {
    auto entry = deserialize_sync_message(text);
    EXPECT_TRUE(entry.ok()) << (entry ? "" : entry.error());
    if (entry) out.entries.push_back(std::move(entry).value());
  }
  out.pulled = pulled_copy(t3, order->id);
  return out;
}

// T2, a client whose own changes are logged, as its follower applies
// another terminal's entries: in their turn, an entry that may pass waiting
// with those behind it until it is tried again.
struct Receiver {
  Receiver() : data(tavolyn::testing::open_fresh_database()) {
    auto& db = *data->db;
    auto named = db.run([](db::LockedConnection& c) -> Status {
      auto w = c->execute("UPDATE terminal_config SET terminal_id = 'T2', role = 'client' WHERE id = 1");
      if (!w) return err(w.error().text());
      return {};
    });
    EXPECT_TRUE(named.ok()) << (named ? "" : named.error());
    auto captured = capture_changes(db, std::make_shared<SyncLog>(data->db), [](std::vector<SyncMessage>) {});
    EXPECT_TRUE(captured.ok()) << (captured ? "" : captured.error());
    host.db = data->db;
  }
  // The entries up to `upto` not applied yet, in their turn, as far as they go.
  void apply(const std::vector<SyncMessage>& entries, std::size_t upto) {
    for (; applied < upto; ++applied) {
      EntryOutcome out = handler.apply_entry(entries[applied], {});
      if (out.kind == EntryOutcome::Kind::Retry) return;
      EXPECT_EQ(out.kind, EntryOutcome::Kind::Applied)
          << "change " << entries[applied].seq.value_or(0) << ": " << out.reason;
    }
  }
  // The same with each entry's cursor moved in its transaction, as the
  // follower lands it.
  void apply_in_turn(const std::vector<SyncMessage>& entries, std::size_t upto) {
    SyncLog cursors(data->db);
    for (; applied < upto; ++applied) {
      const SyncMessage& entry = entries[applied];
      EntryOutcome out = handler.apply_entry(entry, [&](db::Connection& conn) {
        return cursors.set_applied(conn, entry.terminal_id, entry.seq.value_or(0));
      });
      if (out.kind == EntryOutcome::Kind::Retry) return;
      EXPECT_EQ(out.kind, EntryOutcome::Kind::Applied) << "change " << entry.seq.value_or(0) << ": " << out.reason;
    }
  }
  // A message that is no change log entry, as the handler takes it.
  void hear(SyncPayload payload) { handler.handle(new_sync_message("T1", std::move(payload))); }
  std::string table(const std::string& number) {
    return scalar<std::string>(db(), "SELECT status || '/' || COALESCE(current_order_id, '-') FROM tables "
                                     "WHERE table_number = '" + number + "'");
  }
  db::Database& db() { return *data->db; }
  std::unique_ptr<tavolyn::testing::TestDatabase> data;
  HandlerHost host;
  MessageHandler handler{std::make_shared<TableLockManager>(), "T2", &host};
  std::size_t applied = 0;
};

TEST(CatchUpBesideTheLog, AnOrderPulledInSlicesWithItsEntriesBetweenAnyTwoEndsAsItsTillHoldsIt) {
  Till t3("T3", db::TerminalRole::Client, tavolyn::testing::unused_port());
  const RungUp sale = ring_up(t3);
  ASSERT_FALSE(sale.order_id.empty());
  ASSERT_GE(sale.entries.size(), 5u);
  ASSERT_FALSE(::testing::Test::HasFailure());

  // Every way the two can meet: the first `taken` entries come before the
  // pull (`at` 0) or after its slice `at` (each slice one step of it), the
  // rest after the pull.
  std::size_t slices = 0;
  for (std::size_t at = 0;; ++at) {
    for (std::size_t taken = 1; taken <= sale.entries.size(); ++taken) {
      SCOPED_TRACE("entries 1.." + std::to_string(taken) + " after slice " + std::to_string(at));
      Receiver t2;
      std::size_t slice = 0;
      full_sync::SlicedImport sliced;
      sliced.slice = 0ms;
      sliced.after_slice = [&] {
        if (++slice == at) t2.apply(sale.entries, taken);
      };
      if (at == 0) t2.apply(sale.entries, taken);
      auto imported = full_sync::import_bundle_in_slices(t2.db(), sale.pulled, sliced);
      ASSERT_TRUE(imported.ok()) << imported.error();
      t2.apply(sale.entries, sale.entries.size());
      EXPECT_EQ(t2.applied, sale.entries.size());
      EXPECT_EQ(testing::order_rows(t2.db(), sale.order_id), sale.rows);
      EXPECT_EQ(testing::orders_paid_beyond_their_bill(t2.db()), 0);
      slices = slice;
      if (::testing::Test::HasFailure()) return;
    }
    if (at >= slices) break;
  }
  EXPECT_GT(slices, 2u);  // the order's row, its lines and the rest came apart
}

// The same order paid before its entries come: its guests are done with
// the table, which the order's close frees once it comes.
TEST(CatchUpBesideTheLog, ATableSeatedForAnOrderStillOnItsWayPointsAtItOnceItComesUnlessFreedFirst) {
  Till t3("T3", db::TerminalRole::Client, tavolyn::testing::unused_port());
  const RungUp open = ring_up(t3, R"({"orderType":"dine_in","tableNumber":"T4"})", false);
  Till t3_paying("T3", db::TerminalRole::Client, tavolyn::testing::unused_port());
  const RungUp paid = ring_up(t3_paying, R"({"orderType":"dine_in","tableNumber":"T4"})");
  ASSERT_FALSE(open.order_id.empty());
  ASSERT_FALSE(paid.order_id.empty());
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto seated = [](const RungUp& sale) {
    return TableStatusChangedEvent{"tbl-4", "T4", "available", "occupied", sale.order_id};
  };
  const TableStatusChangedEvent freed{"tbl-4", "T4", "occupied", "available", std::nullopt};

  struct Case {
    const char* what;
    const RungUp* sale;
    std::vector<TableStatusChangedEvent> before_the_order;
    std::string table_after;
  };
  const Case cases[] = {
      {"seated", &open, {seated(open)}, "occupied/" + open.order_id},
      {"seated, then freed", &open, {seated(open), freed}, "available/-"},
      // The table found by its number where its id is another terminal's.
      {"seated as named by number", &open, {{"tbl-elsewhere", "T4", "available", "occupied", open.order_id}},
       "occupied/" + open.order_id},
      {"seated, its order paid since", &paid, {{"tbl-4", "T4", "available", "occupied", paid.order_id}},
       "available/-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver t2;
    for (const auto& status : c.before_the_order) t2.hear(status);
    EXPECT_EQ(t2.table("T4"), c.before_the_order.back().new_status + "/-");
    t2.apply(c.sale->entries, c.sale->entries.size());
    EXPECT_EQ(t2.applied, c.sale->entries.size());
    EXPECT_EQ(t2.table("T4"), c.table_after);
  }
}

// T3 gives a line a discount and takes the bill at its new figure while T2
// is away; T2 held the line at its full price and catches up by the pull
// alone. The pulled order is newer than T2's, so the lines that came with it
// are the lines of its bill: a later change on T2 bills the order from them
// to what T3 holds, and nothing counts as paid beyond it.
TEST(CatchUpBesideTheLog, ALineDiscountedWhileTheTillWasAwayComesWithItsBill) {
  Till t3("T3", db::TerminalRole::Client, tavolyn::testing::unused_port());
  t3.set_manager_pin("1234");
  auto order = t3.open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  const std::string id = order->id;
  auto line = t3.add_line(id, "item-1", 2);
  ASSERT_TRUE(line.ok()) << line.error();
  ASSERT_TRUE(t3.add_line(id, "item-4", 2).ok());
  const auto pull = [&] { return pulled_copy(t3, id); };
  Receiver t2;
  const auto first_pull = pull();
  const auto first_pull_rows = t3.order_rows(id);
  ASSERT_TRUE(full_sync::import_bundle_in_slices(t2.db(), first_pull).ok());
  ASSERT_EQ(testing::order_rows(t2.db(), id), t3.order_rows(id));

  commands::ApplyItemDiscountArgs discount;
  discount.token = t3.token();
  discount.order_item_id = line->id;
  discount.input.discount_type = "percentage";
  discount.input.discount_value = 25;
  discount.input.reason_id = "other";
  discount.input.manager_pin = "1234";
  auto discounted = discounts::apply_item_discount_command(t3.ctx(), std::move(discount));
  ASSERT_TRUE(discounted.ok()) << discounted.error();
  const double bill = scalar<double>(t3.db(), "SELECT grand_total FROM orders WHERE id = '" + id + "'");
  auto paid = t3.pay(id, bill, "T3-pay-" + id);
  ASSERT_TRUE(paid.ok()) << paid.error();
  const auto rows = t3.order_rows(id);
  ASSERT_NE(rows, testing::order_rows(t2.db(), id));

  // Each slice one step, so that the order's row and its lines come apart.
  full_sync::SlicedImport sliced;
  sliced.slice = 0ms;
  auto caught_up = full_sync::import_bundle_in_slices(t2.db(), pull(), sliced);
  ASSERT_TRUE(caught_up.ok()) << caught_up.error();
  EXPECT_EQ(testing::order_rows(t2.db(), id), rows);
  auto rebilled = t2.db().run([&](db::LockedConnection& c) -> Status {
    auto tx = c->immediate_transaction();
    if (!tx) return err(tx.error().text());
    TRY(orders::recalculate_order_totals_in_tx(*c, id, std::chrono::system_clock::now()));
    if (auto done = tx->commit(); !done) return err(done.error().text());
    return {};
  });
  ASSERT_TRUE(rebilled.ok()) << rebilled.error();
  EXPECT_EQ(testing::order_rows(t2.db(), id), rows);
  EXPECT_EQ(testing::orders_paid_beyond_their_bill(t2.db()), 0);

  // The first pull again, read before the discount, moves neither the order
  // nor its lines nor its tax back: the reports read the tax rows of another
  // till's order as they stand.
  const auto bill_and_lines = [](std::vector<std::string> of) {
    std::erase_if(of, [](const std::string& row) {
      return !row.starts_with("order|") && !row.starts_with("line|") && !row.starts_with("tax|");
    });
    return of;
  };
  ASSERT_NE(bill_and_lines(first_pull_rows), bill_and_lines(rows));
  ASSERT_TRUE(full_sync::import_bundle_in_slices(t2.db(), first_pull).ok());
  EXPECT_EQ(bill_and_lines(testing::order_rows(t2.db(), id)), bill_and_lines(rows));
}

// After a long cut most of what the other tills did comes twice: whole in
// the pull, then change by change. A change the pull's copy held, of an
// order the pull brought new here, is passed over; one the copy was read
// before, every change of an order held here before the pull (a copy
// carries no deletion, only its change does), and every change after a
// pull from a primary that says nothing of its log, is merged as ever.
// Every way, the till ends with the order as the till that rang it up holds it.
TEST(CatchUpBesideTheLog, ChangesThePullHeldOfAnOrderItBroughtNewArePassedOverAndTheRestMerged) {
  const auto entries_of = [](Till& till) {
    std::vector<SyncMessage> out;
    for (const auto& text : till.slot().change_log()->texts_after("T3", 0, 1000)) {
      auto entry = deserialize_sync_message(text);
      EXPECT_TRUE(entry.ok()) << (entry ? "" : entry.error());
      if (entry) out.push_back(std::move(entry).value());
    }
    return out;
  };
  struct Case {
    const char* what;
    bool held_before;       // T2 held the order, unpaid, before the cut
    bool copy_before_paid;  // the pull's copy was read before T3 took the bill
    bool primary_says;      // the pull's answer says how far its copy holds T3's changes
  };
  const Case cases[] = {
      {"new with the pull, the copy read after every change", false, false, true},
      {"new with the pull, the copy read before the bill was taken", false, true, true},
      {"held before the pull, a line cancelled while away", true, false, true},
      {"new with the pull from a primary that says nothing of its log", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Till t3("T3", db::TerminalRole::Client, tavolyn::testing::unused_port());
    Receiver t2;
    auto order = t3.open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << order.error();
    const std::string id = order->id;
    ASSERT_TRUE(t3.add_line(id, "item-1", 2).ok());
    auto bread = t3.add_line(id, "item-4", 2);
    ASSERT_TRUE(bread.ok()) << bread.error();
    ASSERT_TRUE(t3.send_kot(id).ok());
    if (c.held_before) {
      t2.apply_in_turn(entries_of(t3), entries_of(t3).size());
      ASSERT_EQ(testing::order_rows(t2.db(), id), t3.order_rows(id));
      ASSERT_TRUE(t3.cancel_line(id, bread->id).ok());
    }
    const auto pay = [&] {
      const double bill = scalar<double>(t3.db(), "SELECT grand_total FROM orders WHERE id = '" + id + "'");
      auto paid = t3.pay(id, bill, "T3-pay-" + id);
      ASSERT_TRUE(paid.ok()) << (paid ? "" : paid.error());
    };
    if (!c.copy_before_paid) pay();
    const full_sync::FullSyncBundle pulled = pulled_copy(t3, id);
    const std::uint64_t through = entries_of(t3).back().seq.value_or(0);
    if (c.copy_before_paid) pay();
    const std::vector<SyncMessage> entries = entries_of(t3);
    ASSERT_FALSE(::testing::Test::HasFailure());

    full_sync::SlicedImport sliced;
    if (c.primary_says) sliced.pulled_through.emplace().emplace("T3", through);
    ASSERT_TRUE(full_sync::import_bundle_in_slices(t2.db(), pulled, sliced).ok());
    tavolyn::testing::LogCapture handled({"tavolyn_lib::sync::handlers"});
    t2.apply_in_turn(entries, entries.size());
    EXPECT_EQ(t2.applied, entries.size());
    EXPECT_EQ(testing::order_rows(t2.db(), id), t3.order_rows(id));
    EXPECT_EQ(testing::orders_paid_beyond_their_bill(t2.db()), 0);

    std::size_t passed = 0;
    for (const auto& line : handled.lines()) passed += line.find("came whole with the pull") != std::string::npos;
    std::size_t held_by_the_copy = 0;
    for (const auto& entry : entries) held_by_the_copy += entry.seq.value_or(0) <= through;
    const bool passes = !c.held_before && c.primary_says;
    EXPECT_EQ(passed, passes ? held_by_the_copy : 0u);
    if (passes && c.copy_before_paid) {
      EXPECT_LT(held_by_the_copy, entries.size());
    }
  }
}

}  // namespace
}  // namespace tavolyn::sync
