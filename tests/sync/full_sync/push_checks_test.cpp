/*
 * Builds full sync bundles in memory, puts them through screen_received on a real database and
 * compares the refusal text, the ids left in the bundle's lists or the stored rows. The screen
 * edits the bundle it is given, so one object goes from its builder through a case's bend into the
 * screen and, in some tests, on into the import. The builders use fixed ids that line up with the
 * rows the tests seed. A table of cases shares one primary, and where a case imports or seeds rows
 * of its own it runs inside a savepoint that is rolled back, so the next case starts from the same
 * rows.
 */
#include "sync/full_sync/push_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "json/json.hpp"
#include "sync/full_sync/import.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync::full_sync {
namespace {

// One terminal's own database, foreign keys on, with a waiter of its own.
struct Terminal {
  // Declared before conn, because members are built in this order and conn opens a file inside
  // this directory. They are destroyed in reverse, so the connection goes before the directory
  // does.
  tavolyn::testing::TempDir dir;
  db::Connection conn;

  // The id is spliced into the SQL as it stands, so it must hold no single quote.
  explicit Terminal(const std::string& id)
      : conn(db::Connection::open(tavolyn::testing::make_fresh_database_file(dir.path())).value()) {
    auto made = conn.execute_batch(
        "PRAGMA foreign_keys = ON; UPDATE terminal_config SET terminal_id = '" + id + "' WHERE id = 1; "
        "INSERT INTO users (id, username, display_name, role, role_id, password_hash, is_active, created_at, "
        "updated_at) VALUES ('u-w', 'pc-waiter', 'Waiter', 'waiter', 'role_waiter', 'hash', 1, '2026-12-01', "
        "'2026-12-01')");
    // A fatal ASSERT cannot be used in a constructor, so a failed seed is recorded as a failure
    // and the test runs on.
    EXPECT_TRUE(made.ok()) << made.error().text();
  }
  // Callers cast a bare count to TEXT before they ask for it here.
  std::string text(const std::string& sql) {
    // A query that gives no value comes back as a marker holding its own SQL, so an equality check
    // on it fails and shows which read went wrong.
    return conn.query_one<std::string>(sql).value_or("<no text: " + sql + ">");
  }
};

// An order of T2 that passes the screen as it stands. Its number, N-o1 for the id o1, opens with
// no terminal's id; a test about number series or about another till's order sets order_number and
// terminal_id itself.
models::Order order(const std::string& id) {
  models::Order o;
  o.id = id;
  o.order_number = "N-" + id;
  o.order_type = "takeaway";
  o.status = "active";
  o.terminal_id = "T2";
  o.created_at = o.updated_at = "2026-12-19 12:00:00";
  return o;
}

// What a primary's bundle says that only a primary may say.
FullSyncBundle from_terminal(const std::string& terminal) {
  FullSyncBundle b;
  b.terminal_id = terminal;
  b.sync_date = "2026-12-19";
  // The same id as the waiter that Terminal seeds, with another role, switched off and a later
  // updated_at (2026-12-19 against 2026-12-01). An import that takes this row therefore shows as
  // "manager role_manager 0".
  models::SyncUser user;
  user.id = "u-w";
  user.username = "pc-waiter";
  user.display_name = "Waiter";
  user.role = "manager";
  user.role_id = "role_manager";
  user.is_active = false;
  user.created_at = "2026-12-01";
  user.updated_at = "2026-12-19";
  b.users = {user};
  b.role_permissions = {{"role_waiter", "perm_settings_restaurant", "2026-12-19"}};
  b.settings = SortedJson{json::parse(R"({"restaurant_name":"Renamed"})").value()};
  return b;
}

// A bad figure refuses the push as a whole, and the text is compared exactly: kind of record, id,
// the field under its wire name (grandTotal for grand_total) and the rule it broke. Each case
// bends one thing, so the expected text does not depend on the order of the checks.
TEST(PushChecks, AmountsThatNoWireFormCarriesAreRefusedToo) {
  Terminal primary("T1");
  // NaN compares false with every number, so a plain "greater than the limit" test would let it
  // through. That is why it has a refusal of its own, apart from the ten million bound.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(FullSyncBundle&)> bend;
    std::string refusal;
  } cases[] = {
      {"NaN total", [&](auto& b) { b.orders[0].grand_total = nan; },
       "Refused order o1: grandTotal is not a finite number"},
      {"infinite override", [&](auto& b) { b.orders[0].service_charge_override = -inf; },
       "Refused order o1: serviceChargeOverride is not a finite number"},
      {"ten million and a paisa", [&](auto& b) { b.orders[0].discount_amount = 10'000'000.01; },
       "Refused order o1: discountAmount is beyond 10000000.00 either way"},
      {"a NaN cost", [&](auto& b) {
         // The line hangs on o1, which the bundle carries, and has a valid quantity, so the cost
         // is what the refusal has to be about.
         models::OrderItem line;
         line.id = "l1";
         line.order_id = "o1";
         line.quantity = 1;
         line.food_cost = nan;
         b.order_items.push_back(line);
       },
       "Refused order_item l1: foodCost is not a finite number"},
      {"a KOT line of nothing", [&](auto& b) {
         // The line names no ticket, yet its quantity still refuses the push: the figure counts
         // even on a row that hangs on nothing in the bundle.
         models::SyncKotItem line;
         line.id = "kl1";
         line.quantity = 0;
         b.kot_items.push_back(line);
       },
       "Refused kot_item kl1: quantity 0 is not above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since both the bend and the screen may alter it.
    auto bundle = from_terminal("T2");
    bundle.orders = {order("o1")};
    c.bend(bundle);
    auto screened = screen_received(primary.conn, bundle, Carried::whole_copy);
    ASSERT_FALSE(screened.ok());
    EXPECT_EQ(screened.error(), c.refusal);
  }
  // Exactly ten million, and sums with a float's noise, are amounts.
  auto bundle = from_terminal("T2");
  bundle.orders = {order("o1")};
  // The bound itself is allowed, here on the negative side, while the case above with one paisa
  // more is refused.
  bundle.orders[0].round_off = -10'000'000.0;
  // In doubles this sum is 0.30000000000000004, so it passes only as long as no check asks for an
  // exact number of paise.
  bundle.orders[0].subtotal = 0.1 + 0.2;
  EXPECT_TRUE(screen_received(primary.conn, bundle, Carried::whole_copy).ok());
}

// The same user, role grant and setting travel in both directions. Screened as a push they cause
// no refusal and have no effect on the primary's rows; imported without the screen, as a pull is,
// they replace what the client holds.
TEST(PushChecks, APullStillTakesWhatAPushNeverGives) {
  // The primary T1 screens T2's push, then imports what is left.
  Terminal primary("T1");
  // A named bundle rather than a temporary, because the import must get the very object the screen
  // has edited.
  auto pushed = from_terminal("T2");
  ASSERT_TRUE(screen_received(primary.conn, pushed, Carried::whole_copy).ok());
  ASSERT_TRUE(import_full_sync_bundle(primary.conn, pushed).ok());
  // These are the values Terminal seeded, so nothing of the pushed user reached the row, its
  // is_active flag included.
  EXPECT_EQ(primary.text("SELECT role || ' ' || role_id || ' ' || is_active FROM users WHERE id = 'u-w'"),
            "waiter role_waiter 1");
  EXPECT_EQ(primary.text("SELECT CAST(COUNT(*) AS TEXT) FROM role_permissions_v2 WHERE role_id = 'role_waiter' AND "
                         "permission_id = 'perm_settings_restaurant'"),
            "0");
  EXPECT_NE(primary.text("SELECT restaurant_name FROM settings WHERE id = 1"), "Renamed");

  // The client T2 takes the same words from its primary as they are.
  Terminal client("T2");
  // No screen_received call stands before this import, which is what makes it a pull.
  ASSERT_TRUE(import_full_sync_bundle(client.conn, from_terminal("T1")).ok());
  EXPECT_EQ(client.text("SELECT role || ' ' || role_id || ' ' || is_active FROM users WHERE id = 'u-w'"),
            "manager role_manager 0");
  EXPECT_EQ(client.text("SELECT group_concat(role_id || ' ' || permission_id) FROM role_permissions_v2"),
            "role_waiter perm_settings_restaurant");
  EXPECT_EQ(client.text("SELECT restaurant_name FROM settings WHERE id = 1"), "Renamed");
}

// T9's sale as its till made it: order, line, KOT, ticket line, credit
// note with its line, its payment and the payment's refund, each new to the
// primary.
FullSyncBundle sale_of_t9() {
  // Rows name their parents by id: l9 hangs on o9, kl9 on k9 and l9, cnl9 on cn9 and l9, r9 on p9
  // and cn9. Bending a parent therefore shows what goes with it. The users are emptied, but the
  // role grant and the setting from from_terminal stay in the bundle.
  FullSyncBundle b = from_terminal("T9");
  b.users.clear();
  models::Order o = order("o9");
  // The owner is told twice, by terminal_id and by the front of order_number. The cases bend one
  // at a time, so the two must agree here.
  o.terminal_id = "T9";
  o.order_number = "T9-001";
  b.orders = {o};
  models::OrderItem line;
  line.id = "l9";
  line.order_id = "o9";
  // The test that imports this line seeds a menu item with this id first.
  line.item_id = "i";
  line.item_name = "Dal";
  line.quantity = 2;
  line.status = "served";
  line.created_at = o.created_at;
  b.order_items = {line};
  models::SyncKot kot;
  kot.id = "k9";
  kot.order_id = "o9";
  kot.kot_number = "K-T9-001";
  kot.station = "kitchen";
  kot.status = "served";
  kot.priority = "normal";
  kot.terminal_id = "T9";
  kot.created_at = o.created_at;
  b.kots = {kot};
  models::SyncKotItem ticket_line;
  ticket_line.id = "kl9";
  ticket_line.kot_id = "k9";
  ticket_line.order_item_id = "l9";
  ticket_line.item_name = "Dal";
  ticket_line.quantity = 2;
  ticket_line.status = "pending";
  ticket_line.created_at = o.created_at;
  b.kot_items = {ticket_line};
  models::CreditNote note;
  note.id = "cn9";
  // The till's id stands between the prefix and the serial. A number without one, such as
  // CN-000001, belongs to the primary's series.
  note.credit_note_number = "CN-T9-000001";
  note.original_order_id = "o9";
  note.original_order_number = "T9-001";
  note.reason = "Cold";
  note.status = "issued";
  note.terminal_id = "T9";
  note.created_at = o.created_at;
  b.credit_notes = {note};
  models::SyncCreditNoteItem note_line;
  note_line.id = "cnl9";
  note_line.credit_note_id = "cn9";
  note_line.order_item_id = "l9";
  note_line.item_name = "Dal";
  // One of the two sold on l9, so the note stays within the line.
  note_line.quantity = 1;
  note_line.created_at = o.created_at;
  b.credit_note_items = {note_line};
  models::Payment paid;
  paid.id = "p9";
  paid.order_id = "o9";
  paid.amount = 200;
  paid.payment_method = "cash";
  paid.status = "completed";
  paid.terminal_id = "T9";
  paid.created_at = o.created_at;
  b.payments = {paid};
  models::PaymentRefund refund;
  refund.id = "r9";
  refund.original_payment_id = "p9";
  refund.order_id = "o9";
  refund.credit_note_id = "cn9";
  refund.reason = "Cold";
  refund.refund_method = "cash";
  refund.status = "completed";
  refund.terminal_id = "T9";
  refund.refund_type = "refund";
  refund.created_at = o.created_at;
  b.payment_refunds = {refund};
  return b;
}

// The ids the screen left in the sale's lists.
std::string left_of(const FullSyncBundle& b) {
  // Payments are not listed, so p9 appears in no expected string and a test that cares about
  // payments looks at them itself. The order of the add calls below fixes the order of the ids in
  // those strings.
  std::string out;
  // A generic lambda, since the lists hold different types that share little more than an id.
  auto add = [&](const auto& records) {
    for (const auto& r : records) out += (out.empty() ? "" : " ") + r.id;
  };
  add(b.orders);
  add(b.order_items);
  add(b.kots);
  add(b.kot_items);
  add(b.credit_notes);
  add(b.credit_note_items);
  add(b.payment_refunds);
  return out;
}

// The screen answers ok in all of these cases: a new record that is not the sender's is taken out
// of the bundle without a refusal. Both signs of ownership count, the terminal_id and the series
// in the number, and either one pointing elsewhere is enough.
TEST(PushChecks, ANewRecordThatIsNotTheSendersOwnIsLeftOutWithWhatHangsOnIt) {
  Terminal primary("T1");
  // The primary's own note on an order of T9's that both hold: not new.
  ASSERT_TRUE(primary.conn
                  .execute_batch(
                      "INSERT INTO orders (id, order_number, order_type, status, terminal_id, created_at, updated_at) "
                      "VALUES ('o9-held', 'T9-000', 'takeaway', 'paid', 'T9', '2026-12-19', '2026-12-19'); "
                      "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, "
                      "reason, terminal_id) VALUES ('cn1-held', 'CN-000001', 'o9-held', 'T9-000', 'Cold', 'T1')")
                  .ok());
  // What the cases subtract from. Without the note, cnl9 and r9 go too, as both name cn9; without
  // the ticket, kl9 goes; without the order, nothing is left. A refund that is dropped takes
  // nothing with it.
  const std::string everything = "o9 l9 k9 kl9 cn9 cnl9 r9";
  struct Case {
    const char* name;
    std::function<void(FullSyncBundle&)> bend;
    std::string left;
  } cases[] = {
      {"the sender's own sale", [](auto&) {}, everything},
      {"a credit note of the primary's series", [](auto& b) { b.credit_notes[0].credit_note_number = "CN-000001"; },
       "o9 l9 k9 kl9"},
      {"a credit note of a third terminal's series",
       [](auto& b) { b.credit_notes[0].credit_note_number = "CN-T3-000001"; }, "o9 l9 k9 kl9"},
      {"a credit note as the primary's", [](auto& b) { b.credit_notes[0].terminal_id = "T1"; }, "o9 l9 k9 kl9"},
      {"an order as the primary's", [](auto& b) { b.orders[0].terminal_id = "T1"; }, ""},
      {"an order of no terminal", [](auto& b) { b.orders[0].terminal_id.reset(); }, ""},
      {"an order numbered in the primary's series", [](auto& b) { b.orders[0].order_number = "T1-005"; }, ""},
      {"an order number of no terminal's series", [](auto& b) { b.orders[0].order_number = "Walk-in"; },
       everything},
      {"a KOT numbered in the primary's series", [](auto& b) { b.kots[0].kot_number = "K-T1-045"; },
       "o9 l9 cn9 cnl9 r9"},
      {"a KOT as the primary's", [](auto& b) { b.kots[0].terminal_id = "T1"; }, "o9 l9 cn9 cnl9 r9"},
      {"a refund as the primary's", [](auto& b) { b.payment_refunds[0].terminal_id = "T1"; },
       "o9 l9 k9 kl9 cn9 cnl9"},
      {"the primary's held note on T9's held order comes back",
       [](auto& b) {
         // A copy and not a reference, because push_back may move the list's storage. The primary
         // already holds this id, so the row is not new, and the number and terminal that get cn9
         // left out in the cases above do not count against it.
         auto held = b.credit_notes[0];
         held.id = "cn1-held";
         held.credit_note_number = "CN-000001";
         held.original_order_id = "o9-held";
         held.terminal_id = "T1";
         b.credit_notes.push_back(held);
       },
       "o9 l9 k9 kl9 cn9 cn1-held cnl9 r9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case here imports, so the cases share the primary without a savepoint.
    auto bundle = sale_of_t9();
    c.bend(bundle);
    auto screened = screen_received(primary.conn, bundle, Carried::whole_copy);
    ASSERT_TRUE(screened.ok()) << screened.error();
    EXPECT_EQ(left_of(bundle), c.left);
  }
}

// Here the rows sent are already stored, so the question is which changes they may make. Each case
// screens, imports and then reads the stored rows back, which shows the joint result of both
// steps.
TEST(PushChecks, ACopyIsCheckedAgainstTheStoredLineItWouldChange) {
  Terminal primary("T1");
  // Two parallel sets are stored, each line with a quantity of 1: T9's own (o9, l9, k9, kl9),
  // which the bundle copies, and the primary's (o1, l1, k1, kl1), which the last two cases reach
  // for by id.
  auto made = primary.conn.execute_batch(
      "INSERT INTO categories (id, name) VALUES ('c', 'Main'); "
      "INSERT INTO menu_items (id, category_id, name, price) VALUES ('i', 'c', 'Dal', 100); "
      "INSERT INTO orders (id, order_number, order_type, status, terminal_id, created_at, updated_at) "
      "VALUES ('o9', 'T9-001', 'takeaway', 'active', 'T9', '2026-12-19', '2026-12-19'), "
      "('o1', 'T1-001', 'takeaway', 'paid', 'T1', '2026-12-19', '2026-12-19'); "
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
      "status, created_at) VALUES ('l9', 'o9', 'i', 'Dal', 1, 0, 0, 0, 'served', '2026-12-19'), "
      "('l1', 'o1', 'i', 'Dal', 1, 0, 0, 0, 'served', '2026-12-19'); "
      "INSERT INTO kots (id, order_id, kot_number, station, status, terminal_id, created_at) VALUES "
      "('k9', 'o9', 'K-T9-001', 'kitchen', 'served', 'T9', '2026-12-19'), "
      "('k1', 'o1', 'K-T1-001', 'kitchen', 'served', 'T1', '2026-12-19'); "
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) "
      "VALUES ('kl9', 'k9', 'l9', 'Dal', 1, 'pending', '2026-12-19'), "
      "('kl1', 'k1', 'l1', 'Dal', 1, 'pending', '2026-12-19')");
  ASSERT_TRUE(made.ok()) << made.error().text();
  struct Case {
    const char* name;
    std::function<void(FullSyncBundle&)> bend;
    std::string stored;  // l9's refunded and kl9's cancelled quantity, then k9's and kl1's status
  } cases[] = {
      {"within the stored quantity",
       [](auto& b) {
         // One refunded and one cancelled out of a stored quantity of 1 just fits, so both
         // counters are taken.
         b.order_items[0].refunded_qty = 1;
         b.kot_items[0].cancelled_qty = 1;
       },
       "1 1 served pending"},
      {"the line sent as 5 with 3 refunded, the ticket line as 5 with 4 cancelled",
       [](auto& b) {
         // Within the copy the figures agree, 3 of 5 and 4 of 5. The stored lines have a quantity
         // of 1, though, and neither 3 nor 4 fits in that, so both counters stay at 0.
         b.order_items[0].quantity = 5;
         b.order_items[0].refunded_qty = 3;
         b.kot_items[0].quantity = 5;
         b.kot_items[0].cancelled_qty = 4;
       },
       "0 0 served pending"},
      {"the primary's ticket line named as one of T9's ticket",
       [](auto& b) {
         // The copy still says kot_id k9, T9's own ticket, but the stored kl1 hangs on k1. The
         // stored parent decides, so the new status does not land.
         b.kot_items[0].id = "kl1";
         b.kot_items[0].status = "completed";
       },
       "0 0 served pending"},
      {"the primary's ticket named as one of T9's order",
       [](auto& b) {
         // The same for a ticket: the copy says order o9, the stored k1 belongs to o1. The ticket
         // lines are emptied because kl9 names k9, which this bundle no longer carries.
         b.kots[0].id = "k1";
         b.kots[0].status = "cancelled";
         b.kot_items.clear();
       },
       "0 0 served pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bundle = sale_of_t9();
    // With the note, its line and the refund gone, the case turns on the copies of the order line
    // and the ticket line.
    bundle.credit_notes.clear();
    bundle.credit_note_items.clear();
    bundle.payment_refunds.clear();
    // The sale is built with quantities of 2; they are set to the stored 1 before the bend, so a
    // case that changes only the counters sends the quantity the primary holds.
    bundle.order_items[0].quantity = 1;
    bundle.kot_items[0].quantity = 1;
    c.bend(bundle);
    // The import writes to the shared primary, so it has to be undone before the next case. If an
    // ASSERT leaves the loop early the savepoint stays open, but the test ends there and its
    // database with it.
    ASSERT_TRUE(primary.conn.execute_batch("SAVEPOINT c").ok());
    auto screened = screen_received(primary.conn, bundle, Carried::whole_copy);
    ASSERT_TRUE(screened.ok()) << screened.error();
    auto imported = import_bundle_in_transaction(primary.conn, bundle, Carried::whole_copy);
    ASSERT_TRUE(imported.ok()) << imported.error();
    // In SQLite a NULL in any part makes the whole concatenation NULL, so a missing row also fails
    // this comparison.
    EXPECT_EQ(primary.text("SELECT (SELECT refunded_qty FROM order_items WHERE id = 'l9') || ' ' || "
                           "(SELECT cancelled_qty FROM kot_items WHERE id = 'kl9') || ' ' || "
                           "(SELECT status FROM kots WHERE id = 'k1') || ' ' || "
                           "(SELECT status FROM kot_items WHERE id = 'kl1')"),
              c.stored);
    // The quantities stay at 1 in every case, also where the copies say 5.
    EXPECT_EQ(primary.text("SELECT quantity || ' ' || (SELECT quantity FROM kot_items WHERE id = 'kl9') FROM "
                           "order_items WHERE id = 'l9'"),
              "1 1");
    // ROLLBACK TO undoes the work but keeps the savepoint open; RELEASE then ends it, so the next
    // case can open its own.
    ASSERT_TRUE(primary.conn.execute_batch("ROLLBACK TO c; RELEASE c").ok());
  }
}


// A push of T2, which split and merged other tills' orders while it ran an
// earlier release whose primary took the change of the order a line left
// but refused the entry of the order it joined. The move comes with the
// push only where the copy of the order the line left is the one held here
// and the copy of the order it joined is newer or new, or held here under
// the same stamp after this primary refused T2's change of it (its row came
// on alone: a later transfer of its table, a push of T2's to that
// primary); the other terminals' money stays theirs whatever comes.
TEST(PushChecks, AMoveOfOtherTillsOrdersMadeOnAnEarlierReleaseComesWithThePushOnlyAsItsPrimaryLeftIt) {
  Terminal primary("T1");
  // The primary still holds la2 and its ticket kA under oA, with oA stamped 12:05 and oB 12:00.
  // These two stamps are what the cases measure T2's copies against.
  auto made = primary.conn.execute_batch(
      "INSERT INTO categories (id, name) VALUES ('c', 'Main'); "
      "INSERT INTO menu_items (id, category_id, name, price) VALUES ('i', 'c', 'Dal', 100); "
      "INSERT INTO orders (id, order_number, order_type, status, terminal_id, created_at, updated_at) "
      "VALUES ('oA', 'T1-001', 'dine_in', 'active', 'T1', '2026-12-19 12:00:00', '2026-12-19 12:05:00'), "
      "('oB', 'T3-001', 'dine_in', 'active', 'T3', '2026-12-19 12:00:00', '2026-12-19 12:00:00'); "
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
      "status, created_at) VALUES ('la1', 'oA', 'i', 'Dal', 1, 0, 0, 0, 'served', '2026-12-19'), "
      "('la2', 'oA', 'i', 'Dal', 1, 0, 0, 0, 'served', '2026-12-19'), "
      "('lb1', 'oB', 'i', 'Dal', 1, 0, 0, 0, 'served', '2026-12-19'); "
      "INSERT INTO kots (id, order_id, kot_number, station, status, terminal_id, created_at) VALUES "
      "('kA', 'oA', 'K-T1-001', 'kitchen', 'pending', 'T1', '2026-12-19'); "
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) "
      "VALUES ('klA', 'kA', 'la2', 'Dal', 1, 'pending', '2026-12-19')");
  ASSERT_TRUE(made.ok()) << made.error().text();
  // T2's copies: la2 and its ticket under oB, the order it joined.
  const auto pushed = [] {
    FullSyncBundle b = from_terminal("T2");
    b.users.clear();
    // Unbent, the copies meet the rule for a move: oA carries 12:05, exactly the stamp held here,
    // and oB carries 12:06, later than the 12:00 held here.
    models::Order left = order("oA"), joined = order("oB");
    left.terminal_id = "T1";
    left.order_number = "T1-001";
    left.updated_at = "2026-12-19 12:05:00";
    joined.terminal_id = "T3";
    joined.order_number = "T3-001";
    joined.updated_at = "2026-12-19 12:06:00";
    b.orders = {left, joined};
    // T9's sale's rows, as T2 holds them of T1's and T3's orders.
    const FullSyncBundle sale = sale_of_t9();
    // la1 and lb1 are sent where the primary has them. la2 is sent under oB while stored under oA,
    // and that difference is the move. split_off relies on lb1 being last.
    for (const auto& [id, of] : {std::pair{"la1", "oA"}, {"la2", "oB"}, {"lb1", "oB"}}) {
      models::OrderItem line = sale.order_items[0];
      line.id = id;
      line.order_id = of;
      line.quantity = 1;
      b.order_items.push_back(line);
    }
    models::SyncKot kot = sale.kots[0];
    // The ticket goes with its line to T3's order but keeps T1's number and terminal, as T1 made
    // it.
    kot.id = "kA";
    kot.order_id = "oB";
    kot.kot_number = "K-T1-001";
    kot.status = "pending";
    kot.terminal_id = "T1";
    b.kots = {kot};
    models::SyncKotItem ticket_line = sale.kot_items[0];
    ticket_line.id = "klA";
    ticket_line.kot_id = "kA";
    ticket_line.order_item_id = "la2";
    ticket_line.quantity = 1;
    b.kot_items = {ticket_line};
    // A payment that the primary does not hold and that is not the sender's, so it must not come
    // in even when the move does.
    models::Payment paid = sale.payments[0];
    paid.id = "pB";
    paid.order_id = "oB";
    paid.terminal_id = "T3";
    b.payments = {paid};
    return b;
  };
  // Puts the copy of oB on 12:00, the stamp the primary holds, so the stamp no longer speaks for
  // the move.
  const auto same_stamp = [](auto& b) { b.orders[1].updated_at = "2026-12-19 12:00:00"; };
  // A stored refusal, varied by who sent the change and which order it was about. In the
  // same-stamp cases only a refusal of T2's own change to the joined order lets the move in; the
  // same row for T3, or for oA, does not.
  const auto refused = [](const char* origin, const char* order) {
    return std::string("INSERT INTO change_refusals (origin, seq, digest, reason, order_id, refused_at) VALUES ('") +
           origin + "', 4, 'order_records of 900 bytes', 'Refused order_item la2: stored under oA, not " + order +
           "', '" + order + "', '2026-12-19T12:06:00Z')";
  };
  // Turns the merge into a split: orders[1] becomes T2's own o2, stamped 12:00, and the lines
  // under oB are pointed at it. Those are la2 and lb1, and pop_back then removes lb1, which leaves
  // la1 under oA and la2 under o2. The ticket and payment belonged to oB, so they go.
  const auto split_off = [](auto& b) {
    b.orders[1] = order("o2");
    b.orders[1].order_number = "T2-001";
    for (auto& line : b.order_items) {
      if (line.order_id == "oB") line.order_id = "o2";
    }
    b.order_items.pop_back();
    b.kots.clear();
    b.kot_items.clear();
    b.payments.clear();
  };
  // T2's split-off order as its push to a primary of the earlier release
  // left it: its row, under its stamp, and none of its lines.
  const std::string split_held =
      "INSERT INTO orders (id, order_number, order_type, status, terminal_id, created_at, updated_at) VALUES "
      "('o2', 'T2-001', 'takeaway', 'active', 'T2', '2026-12-19 12:00:00', '2026-12-19 12:00:00')";
  struct Case {
    const char* name;
    std::function<void(FullSyncBundle&)> bend;
    std::string left;
    std::string here = "";  // what the primary holds beside the orders
  } cases[] = {
      {"the order left as held here, the one joined newer", [](auto&) {}, "oA oB la1 la2 lb1 kA klA"},
      {"the order joined held under the same stamp (a till that could not apply another's move)", same_stamp, ""},
      {"the order joined held under the same stamp, T2's change of it refused here", same_stamp,
       "oA oB la1 la2 lb1 kA klA", refused("T2", "oB")},
      {"the order joined held under the same stamp, another till's change of it refused here", same_stamp, "",
       refused("T3", "oB")},
      {"the order joined held under the same stamp, T2's change of another order refused here", same_stamp, "",
       refused("T2", "oA")},
      {"the order joined older than held, T2's change of it refused here",
       [](auto& b) { b.orders[1].updated_at = "2026-12-19 11:59:00"; }, "", refused("T2", "oB")},
      {"the order left older than held (a copy read before a later change)",
       [](auto& b) { b.orders[0].updated_at = "2026-12-19 12:04:00"; }, ""},
      {"the order left newer than held", [](auto& b) { b.orders[0].updated_at = "2026-12-19 12:07:00"; }, ""},
      {"a split into an order of the sender's own, new here", split_off, "oA o2 la1 la2"},
      {"a split into an order of the sender's own, held here under its stamp without the line", split_off, "o2",
       split_held},
      {"a split into an order of the sender's own, held here under its stamp, T2's change of it refused here",
       split_off, "oA o2 la1 la2", split_held + "; " + refused("T2", "o2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(primary.conn.execute_batch("SAVEPOINT c").ok());
    // Runs inside the savepoint, so the extra rows vanish with the case.
    if (!c.here.empty()) {
      ASSERT_TRUE(primary.conn.execute_batch(c.here).ok()) << c.here;
    }
    auto bundle = pushed();
    c.bend(bundle);
    auto screened = screen_received(primary.conn, bundle, Carried::whole_copy);
    ASSERT_TRUE(screened.ok()) << screened.error();
    // A move that is not taken is left out without a refusal. What goes is more than la2: oA and
    // the unmoved la1 are dropped as well, and oB with all it carries. Only T2's own o2 stays, in
    // the case where it is held without its line.
    EXPECT_EQ(left_of(bundle), c.left);
    // The split cases have emptied this list already, so it is the merge cases that put the check
    // to work.
    EXPECT_TRUE(bundle.payments.empty()) << "T3's payment stays T3's";
    ASSERT_TRUE(primary.conn.execute_batch("ROLLBACK TO c; RELEASE c").ok());
  }
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
