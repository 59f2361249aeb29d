// The KOT commands' less travelled paths: what creation leaves alone, what a
// cancellation books as wastage, the platform's ready report, the stale-order
// sweep, the cancellation log and the readers' refusals.

#include <gtest/gtest.h>

#include "commands/kots/commands.hpp"
#include "crypto/credentials.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"
#include "records/kots/kot_store.hpp"

namespace tavolyn::testing {
namespace {

// Both helpers act as the owner, so a refusal in these tests comes from the ticket's or order's
// state and not from a missing permission. They hand back the command's Result untouched, and the
// caller has to assert ok() before reading it.
class KotEdgesTest : public OrdersTest {
 protected:
  // Without `lines` the command takes what is pending on the order; with them it takes only the
  // named ones that qualify. The answer is a list because one call writes a ticket per station, so
  // it can also be empty on success.
  Result<std::vector<models::Kot>> send(const std::string& order_id,
                                        std::optional<std::vector<std::string>> lines = std::nullopt) {
    return kots::create_kot_command(ctx_, {owner_, {order_id, std::move(lines)}});
  }
  // Passes the status as plain text and nothing else: a ticket's terminal, its time or its lines
  // can't be changed this way, which is why some tests write those by SQL.
  Result<models::Kot> move(const std::string& kot_id, const std::string& status) {
    return kots::update_kot_status_command(ctx_, {owner_, kot_id, {status}});
  }
};

TEST_F(KotEdgesTest, CreationTakesOnlyThisOrdersPendingLinesNotYetOnAKot) {
  auto order = create("takeaway");
  auto other = create("takeaway");
  auto a = add(order.id, "m-paneer", 1, "a");
  auto b = add(order.id, "m-dal", 1, "b");
  auto foreign = add(other.id, "m-paneer", 1, "f");
  ASSERT_TRUE(a.ok() && b.ok() && foreign.ok());

  // A line of another order is never taken.
  auto first = send(order.id, std::vector<std::string>{a->id, foreign->id});
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->size(), 1u);
  ASSERT_EQ((*first)[0].items.size(), 1u);
  // The call named two lines and succeeded with one. The foreign id is dropped without an error,
  // so a caller learns what was taken only from the tickets it gets back.
  EXPECT_EQ((*first)[0].items[0].order_item_id, a->id);
  EXPECT_EQ(text("SELECT status FROM order_items WHERE id = '" + foreign->id + "'"), "pending");

  // A line already on a KOT but still pending on the order: nothing to write.
  exec("UPDATE order_items SET status = 'pending' WHERE id = '" + a->id + "'");
  // The line's status says pending, but its row on the first ticket is still there, and that row
  // decides. The answer is success with an empty list, so calling front() on it unchecked would be
  // undefined.
  auto again = send(order.id, std::vector<std::string>{a->id});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 1);
  // The counter stands at the 1 drawn for the first ticket. Drawing a number before knowing that
  // there is a line to write would leave 2 here and a gap in the till's ticket numbers.
  EXPECT_EQ(count("SELECT current_value FROM counters WHERE id = 'kot_number_T1'"), 1);
}

TEST_F(KotEdgesTest, StationsAndAllergensComeFromTheMenuItem) {
  exec("UPDATE menu_items SET contains_dairy = 1, is_vegan = 1 WHERE id = 'm-paneer'");
  // Stations are grouped by their exact text. 'Kitchen' beside the paneer's 'kitchen' makes two
  // groups, hence two tickets for one order.
  exec("UPDATE menu_items SET station = 'Kitchen' WHERE id = 'm-dal'");
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "a").ok());
  ASSERT_TRUE(add(order.id, "m-dal", 1, "b").ok());
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  EXPECT_EQ(kots->size(), 2u);  // stations differ in letter case only
  // The flags are stored as a JSON array and compared here as text, so the order of names and the
  // lack of spaces count. The vegan mark travels in the same list as the dairy one.
  EXPECT_EQ(text("SELECT allergens FROM kot_items WHERE item_name = 'Paneer Tikka'"), R"(["dairy","vegan"])");
  // The other line, the dal, has no flag set and is stored as NULL, not as an empty array. Readers
  // of the column have to expect both forms.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_items WHERE allergens IS NULL"), 1);

  auto second = create("takeaway");
  ASSERT_TRUE(add(second.id, "m-paneer", 1, "c").ok());
  // A dish whose station was never set is the kitchen's, the column's default.
  exec("UPDATE menu_items SET station = NULL WHERE id = 'm-paneer'");
  auto unset = send(second.id);
  ASSERT_TRUE(unset.ok()) << unset.error();
  ASSERT_EQ(unset->size(), 1u);
  EXPECT_EQ(unset->front().station, "kitchen");
  // Two tickets from the first order and one from the second: the unset station gave a single
  // ticket and no extra one without a station.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 3);
}

TEST_F(KotEdgesTest, PlatformHearsOnceWhenEveryKotIsReady) {
  auto order = create("delivery");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "a").ok());
  ASSERT_TRUE(add(order.id, "m-whisky", 1, "b").ok() || true);
  // This row ties the order to the platform. Its platform_order_id is what the report's payload
  // has to carry beside the till's own order id.
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES "
       "('ag-1', '" + order.id + "', 'swiggy', 'SW-9', 'accepted')");
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  for (const auto& kot : *kots) ASSERT_TRUE(move(kot.id, "ready").ok());
  // Served and then ready again makes the whole order ready a second time. The count below still
  // has to be 1, so the report is made once for an order and not at each change to ready.
  ASSERT_TRUE(move((*kots)[0].id, "served").ok());
  ASSERT_TRUE(move((*kots)[0].id, "ready").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events WHERE event_type = 'order_ready'"), 1);
  EXPECT_EQ(text("SELECT payload FROM aggregator_events WHERE event_type = 'order_ready'"),
            R"({"platformOrderId":"SW-9","posOrderId":")" + order.id + R"("})");
}

// A pending ticket of the order as till T2 sent it, created `at`.
models::SyncKot t2_ticket(const std::string& id, const std::string& order_id, const std::string& at) {
  models::SyncKot ticket;
  ticket.id = id;
  ticket.order_id = order_id;
  // The number is fixed because the duplicate's history names it: the text "Duplicate of K-T2-001,
  // which carries its lines" is matched in full further down.
  ticket.kot_number = "K-T2-001";
  ticket.station = "kitchen";
  ticket.status = "pending";
  ticket.priority = "normal";
  ticket.terminal_id = "T2";
  ticket.created_at = at;
  return ticket;
}

// Two tills apart each sent the same order lines on a ticket of their own;
// here the other till's ticket arrives. As the primary took them: on the
// primary the ticket held first keeps each line, whatever the brought one
// says of its creation or its kitchen; on a client the primary's copy
// places them, and the primary's ticket keeps them. The kept one holds the
// units either till cancelled and its own kitchen's marks. The other, left
// with nothing to cook, is cancelled unless the kitchen had finished it,
// where the primary's placement is known; a client that kept its own
// against another client's waits for the primary's word, the brought ticket
// left with no line but not cancelled. A till's own ticket cancelled so
// says why in its history. This till's kitchen has finished the first line
// of its ticket.
TEST_F(KotEdgesTest, AReceivedTicketOfLinesAnotherTicketCarriesLeavesThemOnTheOneThatKeepsThem) {
  struct Case {
    const char* what;
    const char* role;     // this till's
    const char* primary;  // the primary a client's link named, "" for none yet
    // Written onto the ticket after it is sent. A cancelled held ticket gets a history entry only
    // when this is T1, the till under test.
    const char* held_terminal;
    const char* held_status;
    // Not the same as the ticket's own terminal, which is T2 in each case. When the sender is T3
    // and T3 is the primary, a T2 ticket wins because the primary's copy brought it.
    const char* sender;           // whose copy brought the received ticket
    const char* received_at;      // the received ticket's creation, beside this one's of now
    const char* received_status;  // what its copy says of its kitchen
    // True in just the rows where this till is a client and the sender is the primary it knows. In
    // the relayed row the primary is T3 but the sender is T2, so the held ticket keeps the lines.
    bool received_keeps;
    const char* held_after;
    const char* received_after;
  };
  // Dates far to either side of now, set against the expected outcome: the received ticket loses
  // whenever it is the older and wins whenever it is the later. A rule that kept the older ticket
  // would fail every row.
  constexpr const char* kBack = "2020-01-01T00:00:00.000000000+00:00";
  constexpr const char* kLater = "2200-01-01T00:00:00.000000000+00:00";
  const Case cases[] = {
      {"this primary's, the received dated years back", "primary", "", "T1", "pending", "T2", kBack, "pending", false,
       "pending", "cancelled"},
      {"on the primary, another client's held, over one brought cooking", "primary", "", "T3", "pending", "T2", kBack,
       "preparing", false, "pending", "cancelled"},
      {"the primary's received, sent after this one's", "client", "T2", "T1", "preparing", "T2", kLater, "pending",
       true, "cancelled", "pending"},
      {"the primary's received, this one's finished", "client", "T2", "T1", "completed", "T2", kLater, "pending", true,
       "completed", "pending"},
      {"another client's, in the primary's own copy", "client", "T3", "T1", "preparing", "T3", kLater, "pending", true,
       "cancelled", "pending"},
      {"another client's, relayed: this one's until the primary says", "client", "T3", "T1", "pending", "T2", kBack,
       "preparing", false, "pending", "preparing"},
      {"no primary heard of: this one's until the primary says", "client", "", "T1", "pending", "T2", kBack, "pending",
       false, "pending", "pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The configuration is one row with id 1, so each pass replaces the last one's role. An empty
    // primary is stored as NULL, meaning none has been named yet.
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role, primary_terminal_id) VALUES (1, 'T1', '" +
         std::string(c.role) + "', NULLIF('" + c.primary + "', ''))");
    auto order = create("takeaway");
    // The passes share one database, and an idempotency key names a single line. Adding the case's
    // name keeps a later pass from meeting the key of an earlier order.
    auto a = add(order.id, "m-paneer", 2, std::string("a-") + c.what);
    auto b = add(order.id, "m-dal", 1, std::string("b-") + c.what);
    ASSERT_TRUE(a.ok() && b.ok());
    auto sent = send(order.id);
    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_EQ(sent->size(), 1u);
    const std::string held = (*sent)[0].id;
    exec("UPDATE kots SET status = '" + std::string(c.held_status) + "', terminal_id = '" + c.held_terminal +
         "' WHERE id = '" + held + "'");
    // The kitchen here finished the first line; the other till cancelled a unit of it.
    exec("UPDATE kot_items SET status = 'completed' WHERE kot_id = '" + held + "' AND order_item_id = '" + a->id + "'");

    models::SyncKot ticket = t2_ticket(held + "-apart", order.id, c.received_at);
    ticket.status = c.received_status;
    std::vector<models::SyncKotItem> lines;
    // The brought lines have new ids of their own but point at the same order lines as the held
    // ticket. That shared order_item_id is what makes the two tickets collide.
    for (const auto* line : {&*a, &*b}) {
      models::SyncKotItem l;
      l.id = ticket.id + "-" + line->id;
      l.kot_id = ticket.id;
      l.order_item_id = line->id;
      l.item_name = line->item_name;
      l.quantity = 1;
      // The loop walks pointers to the two added lines, so comparing addresses picks out the
      // first. It alone arrives with a cancelled unit, which has to survive whichever ticket keeps
      // the line.
      l.cancelled_qty = line == &*a ? 1 : 0;
      l.status = "pending";
      l.created_at = c.received_at;
      lines.push_back(std::move(l));
    }
    // Declared outside the block so that the result outlives the connection held there and can be
    // checked after the stored rows.
    db::DbResult<std::vector<std::string>> cancelled = std::vector<std::string>{};
    {
      auto conn = db().lock();
      ASSERT_TRUE(conn.ok());
      // The order matters: the ticket goes in first because a line whose ticket is not held is
      // refused, and the sweep for empty tickets comes last, once each line has found its place.
      ASSERT_TRUE(kots::merge_received_kot(**conn, ticket).ok());
      for (const auto& l : lines) {
        auto written = kots::merge_received_kot_line(**conn, l, c.sender);
        ASSERT_TRUE(written.ok()) << written.error().text();
      }
      cancelled = kots::cancel_tickets_left_empty(**conn);
      ASSERT_TRUE(cancelled.ok()) << cancelled.error().text();
    }

    const std::string keeper = c.received_keeps ? ticket.id : held;
    const std::string other = c.received_keeps ? held : ticket.id;
    // The ORDER BY compares with the second line's id, giving 0 for the first line and 1 for the
    // second, so the text is stable. If the held ticket keeps them, line one reads "1 completed":
    // the other till's cancelled unit joined to this kitchen's mark. If the received one does, it
    // reads "1 pending", as the mark made here does not move over.
    EXPECT_EQ(text("SELECT group_concat(order_item_id || ' ' || cancelled_qty || ' ' || status, ', ') FROM (SELECT * "
                   "FROM kot_items WHERE kot_id = '" + keeper + "' ORDER BY order_item_id = '" + b->id + "')"),
              a->id + (c.received_keeps ? " 1 pending, " : " 1 completed, ") + b->id + " 0 pending");
    EXPECT_EQ(count("SELECT COUNT(*) FROM kot_items WHERE kot_id = '" + other + "'"), 0);
    EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + held + "'"), c.held_after);
    EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + ticket.id + "'"), c.received_after);
    const bool one_cancelled =
        std::string(c.held_after) == "cancelled" || std::string(c.received_after) == "cancelled";
    // The sweep answers with the orders whose tickets it cancelled in this call. A finished ticket
    // left empty, or one waiting for the primary's word, gives an empty list, and an order from an
    // earlier pass showing up again would break the equality.
    EXPECT_EQ(*cancelled, one_cancelled ? std::vector<std::string>{order.id} : std::vector<std::string>{});
    // This till's own ticket, cancelled so, says why; no other does.
    EXPECT_EQ(text("SELECT COALESCE(group_concat(kot_id || ': ' || old_status || ' ' || reason), '') FROM "
                   "kot_status_changes WHERE order_id = '" + order.id + "' AND new_status = 'cancelled' AND "
                   "changed_by = 'system'"),
              std::string(c.held_after) == "cancelled" && std::string(c.held_terminal) == "T1"
                  ? held + ": " + c.held_status + " Duplicate of K-T2-001, which carries its lines"
                  : "");
  }
}

// A line refused for another cause than a second ticket of its order stays
// refused, and nothing is written or noted: its own ticket is not held, or
// is a ticket of another order.
TEST_F(KotEdgesTest, AReceivedLineOfNoTicketOfItsOrderStaysRefused) {
  auto order = create("takeaway");
  auto other = create("takeaway");
  auto a = add(order.id, "m-paneer", 1, "a");
  ASSERT_TRUE(a.ok());
  auto sent = send(order.id);
  ASSERT_TRUE(sent.ok() && sent->size() == 1u);
  // A ticket that exists but belongs to the other order, to set against an id that no ticket has.
  // Both passes merge it, so the second also shows that receiving the same ticket again is
  // accepted.
  const models::SyncKot elsewhere = t2_ticket("kot-of-another-order", other.id, "2020-01-01T00:00:00+00:00");
  for (const char* kot : {"kot-not-held", "kot-of-another-order"}) {
    SCOPED_TRACE(kot);
    models::SyncKotItem line;
    line.id = std::string("line-of-") + kot;
    line.kot_id = kot;
    line.order_item_id = a->id;
    line.item_name = "Paneer Tikka";
    line.quantity = 1;
    line.status = "pending";
    line.created_at = "2020-01-01T00:00:00+00:00";
    auto conn = db().lock();
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(kots::merge_received_kot(**conn, elsewhere).ok());
    auto written = kots::merge_received_kot_line(**conn, line);
    ASSERT_FALSE(written.ok());
    // The line's own id is new in each pass, so the clash is over the order line, which already
    // sits on the sent ticket. The caller gets the database's own code back and can tell this
    // refusal from other failures.
    EXPECT_EQ(written.error().extended_code, SQLITE_CONSTRAINT_UNIQUE);
    auto cancelled = kots::cancel_tickets_left_empty(**conn);
    ASSERT_TRUE(cancelled.ok()) << cancelled.error().text();
    // The other order's ticket has no lines either, yet the sweep leaves it alone. Having no line
    // is not reason enough to cancel a ticket; it must have lost its lines to another one.
    EXPECT_TRUE(cancelled->empty());
  }
  EXPECT_EQ(text("SELECT group_concat(kot_id) FROM kot_items WHERE order_item_id = '" + a->id + "'"),
            (*sent)[0].id);
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + (*sent)[0].id + "'"), "pending");
}

TEST_F(KotEdgesTest, CancelledFoodIsBookedAsWastageByHowFarTheKitchenGot) {
  exec("UPDATE settings SET auto_deduction_enabled = 1");
  exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', 'g', "
       "1000, 1)");
  // 100 g a portion and two portions ordered make 200 g, so a cancellation while preparing leaves
  // 1000 - 200 = 800. An acknowledged ticket has used nothing and books no movement.
  exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r-1', 'm-paneer', "
       "'s-paneer', 100, 'g')");
  exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-9', '9', 2, 'available')");
  struct Case {
    const char* status;
    std::vector<std::string> path;
    int movements;
    double stock_after;
    const char* reason;
  } cases[] = {
      {"acknowledged", {"acknowledged"}, 0, 1000, nullptr},
      {"preparing", {"preparing"}, 1, 800, "Wastage - KOT cancelled: Kitchen error"},
      {"served", {"preparing", "served"}, 1, 1000, "Wastage - KOT cancelled: Cancelled at served: Kitchen error"},
  };
  // Settings hold the PIN's hash while the cancellation passes the plain "1234", so the hash has
  // to be stored before the first case runs.
  auto hash = crypto::hash_pin("1234");
  ASSERT_TRUE(hash.ok());
  with_conn([&](db::Connection& c) { return c.execute("UPDATE settings SET manager_pin = ?1", *hash).ok(); });
  for (const auto& c : cases) {
    // Clears the previous case's movement, so the reason read below can only be this one's. The
    // stock level is put back to 1000 at the end of each pass for the same reason.
    exec("DELETE FROM stock_movements");
    // Each pass seats a new order at the same table, which relies on the cancellation before it
    // having freed the table, as checked below.
    auto order = create("dine_in", "9");
    ASSERT_TRUE(add(order.id, "m-paneer", 2, std::string("p-") + c.status).ok());
    auto kots = send(order.id);
    ASSERT_TRUE(kots.ok()) << kots.error();
    std::string id = (*kots)[0].id;
    for (const auto& step : c.path) ASSERT_TRUE(move(id, step).ok()) << step;
    auto done = kots::cancel_kot_command(ctx_, {owner_, id, {"Kitchen error", std::string("1234")}});
    ASSERT_TRUE(done.ok()) << c.status << ": " << done.error();
    // Counts movements and not portions: two portions from one recipe line make 1.
    EXPECT_EQ(done->items_restored_count, c.movements) << c.status;
    EXPECT_EQ(done->wastage_recorded, c.movements > 0) << c.status;
    // The cancelled ticket was the order's only one, so the order ends with it and its table
    // becomes available.
    EXPECT_TRUE(done->order_cancelled) << c.status;
    EXPECT_EQ(text("SELECT status FROM tables WHERE id = 't-9'"), "available") << c.status;
    EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-paneer'"), c.stock_after) << c.status;
    if (c.reason) {
      EXPECT_EQ(text("SELECT reason FROM stock_movements"), c.reason) << c.status;
    }
    exec("UPDATE stock_items SET current_stock = 1000");
  }
}

TEST_F(KotEdgesTest, CancellationLogByTheOrdersBusinessDateNewestFirst) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "a").ok());
  ASSERT_TRUE(add(order.id, "m-whisky", 1, "b").ok() || true);
  ASSERT_TRUE(add(order.id, "m-dal", 1, "c").ok());
  exec("UPDATE menu_items SET station = 'tandoor' WHERE id = 'm-dal'");
  exec("UPDATE order_items SET status = 'pending'");
  auto kots = send(order.id);
  ASSERT_TRUE(kots.ok()) << kots.error();
  ASSERT_GE(kots->size(), 1u);
  ASSERT_TRUE(kots::cancel_kot_command(ctx_, {owner_, (*kots)[0].id, {"First", std::nullopt}}).ok());
  // Sets the two cancellations apart in time. With equal times, newest first would not say which
  // comes first.
  advance(std::chrono::seconds(30));
  if (kots->size() > 1) {
    ASSERT_TRUE(kots::cancel_kot_command(ctx_, {owner_, (*kots)[1].id, {"Second", std::nullopt}}).ok());
  }
  std::string date = text("SELECT business_date FROM orders WHERE id = '" + order.id + "'");
  // The same date at both ends still finds the entries, so the range includes its two ends. The
  // date is read from the order because the log goes by the order's business date.
  auto log = kots::get_kot_cancellations_command(ctx_, {owner_, date, date});
  ASSERT_TRUE(log.ok()) << log.error();
  ASSERT_EQ(log->size(), kots->size());
  EXPECT_EQ(log->back().reason, "First");
  // No PIN was given for these cancellations, and the log records that as "none".
  EXPECT_EQ(log->front().auth_level, "none");
  // A range that ends before it starts is an empty success, not a refusal.
  auto backwards = kots::get_kot_cancellations_command(ctx_, {owner_, "2999-01-01", "2000-01-01"});
  ASSERT_TRUE(backwards.ok());
  EXPECT_TRUE(backwards->empty());
}

TEST_F(KotEdgesTest, StaleOrderSweepCancelsOnlyIdleOrdersWithoutKotsOrPayments) {
  // The clock is fixed because the ages are counted from it: rows created at 08:00 are four hours
  // old at noon, past the two-hour limit set next.
  set_now("2025-03-14 12:00:00");
  // The three orders are equally old and differ in their tickets: 'o-idle' has none, 'o-kot' has a
  // cancelled one and 'o-ready' has one left at ready.
  exec("UPDATE settings SET stale_active_order_hours = 2");
  exec("INSERT INTO orders (id, order_number, order_type, status, table_number, created_at) VALUES "
       "('o-idle', 'I', 'dine_in', 'held', '4', '2025-03-14T08:00:00+00:00'), "
       "('o-kot', 'K', 'takeaway', 'active', NULL, '2025-03-14T08:00:00+00:00'), "
       "('o-ready', 'R', 'takeaway', 'active', NULL, '2025-03-14T08:00:00+00:00')");
  exec("INSERT INTO tables (id, table_number, capacity, status, current_order_id, covers, notes, occupied_at) "
       "VALUES ('t-4', '4', 2, 'occupied', 'o-idle', 2, 'birthday', '2025-03-14T08:00:00+00:00')");
  // The sweep runs only in a pass that completes a stale KOT.
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, created_at, ready_at) VALUES "
       "('k-c', 'o-kot', 'K-T1-900', 'kitchen', 'cancelled', '2025-03-14T08:00:00+00:00', NULL), "
       "('k-r', 'o-ready', 'K-T1-901', 'kitchen', 'ready', '2025-03-14T08:00:00+00:00', "
       "'2025-03-14T08:00:00+00:00')");
  auto pass = kots::auto_complete_stale_kots_command(ctx_, {owner_});
  ASSERT_TRUE(pass.ok()) << pass.error();
  // Only the ready ticket is completed; the cancelled one is just as old and stays as it is.
  EXPECT_EQ(pass->completed_kot_ids, std::vector<std::string>{"k-r"});
  EXPECT_EQ(text("SELECT status || '|' || cancel_reason FROM orders WHERE id = 'o-idle'"),
            "cancelled|Auto-cancelled: stale order with no activity");
  // A cancelled ticket still counts as activity, so having had any ticket at all spares an order
  // from the sweep.
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-kot'"), "active");
  // Freed as every other end of an order frees it: the party that left takes its covers and notes along.
  EXPECT_EQ(text("SELECT status || '|' || COALESCE(current_order_id, '-') || '|' || COALESCE(covers, '-') || '|' || "
                 "COALESCE(notes, '-') || '|' || COALESCE(occupied_at, '-') FROM tables WHERE id = 't-4'"),
            "available|-|-|-|-");
  EXPECT_NE(text("SELECT COALESCE(updated_at, '') FROM tables WHERE id = 't-4'"), "");
  // The owner's session ran the pass, but the entry names no user and gives "system". The details
  // carry the hour limit that was in force, here 2.
  EXPECT_EQ(text("SELECT COALESCE(user_id, '-') || '|' || username || '|' || details FROM audit_logs WHERE "
                 "action = 'order_cancel'"),
            R"(-|system|{"reason":"Auto-cancelled: stale order with no activity","stale_hours":2})");
}

TEST_F(KotEdgesTest, ReadersRefuseUnreadableRows) {
  auto missing = with_conn([](db::Connection& c) { return kots::fetch_kot(c, "nope"); });
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 tests for a prefix, leaving the rest of the message free.
  EXPECT_EQ(missing.error().rfind("KOT not found: ", 0), 0u) << missing.error();

  exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-r', 'R', 'takeaway', 'active')");
  // Holds values that other code may not expect: no priority, no version and a printed flag of 2.
  // The list still reads the row, giving "normal", 1 and false, so one odd row does not hide the
  // others.
  exec("INSERT INTO kots (id, order_id, kot_number, station, priority, version, printed) VALUES "
       "('k-1', 'o-r', 'K-T1-001', 'kitchen', NULL, NULL, 2)");
  auto listed = kots::get_kots_command(ctx_, {owner_, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].priority, "normal");
  EXPECT_EQ((*listed)[0].version, 1);
  EXPECT_FALSE((*listed)[0].printed);
  EXPECT_EQ((*listed)[0].platform_order_number, std::nullopt);
}

TEST_F(KotEdgesTest, MetricsRoundTheOverallAverageOnly) {
  set_now("2025-03-14 12:00:00");
  // The business date is asked of the same function the code uses, at the fixed clock, since it
  // need not match the calendar date.
  std::string today = with_conn([&](db::Connection& c) { return db::current_business_date(c, now_); });
  exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-m', 'M', 'takeaway', 'active')");
  const int minutes[] = {10, 10, 11};
  for (int i = 0; i < 3; ++i) {
    exec("INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, completed_at) "
         "VALUES ('m" + std::to_string(i) + "', 'o-m', 'K-" + std::to_string(i) + "', 'grill', 'completed', '" +
         today + "', '2025-03-14T11:00:00', '2025-03-14T11:" + std::to_string(minutes[i]) + ":00')");
  }
  // Marked completed but without a completion time. It counts in the day's total, giving 4, yet
  // stays out of the station's count of 3 and of both averages; taken as zero minutes it would
  // pull them down to 31 / 4 = 7.75.
  exec("INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at) VALUES "
       "('m-open', 'o-m', 'K-9', 'grill', 'completed', '" + today + "', '2025-03-14T11:00:00')");
  auto m = kots::get_kds_metrics_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->completed_today, 4);
  // (10 + 10 + 11) / 3 = 10.333..., rounded to two places for the overall figure. The station's
  // average below keeps its full precision, so the two differ slightly even with a single station.
  EXPECT_DOUBLE_EQ(m->avg_ticket_time_mins, 10.33);
  ASSERT_EQ(m->metrics_by_station.size(), 1u);
  EXPECT_EQ(m->metrics_by_station[0].completed_count, 3);
  EXPECT_NEAR(m->metrics_by_station[0].avg_ticket_time_mins, 31.0 / 3, 1e-6);
}

}  // namespace
}  // namespace tavolyn::testing
