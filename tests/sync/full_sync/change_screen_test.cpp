// The one screen as a change log entry meets it: the rows one change of T2
// wrote, taken whole or refused whole, on the primary T1 that also holds
// T3's sale and one of its own. A change may act on another terminal's
// order as a till's commands do; what no command writes is refused, and the
// same rows as a push are left out or refused by the same rules. Once
// screened and applied, what a change leaves of the orders it touched is
// judged before its commit, whatever it carried.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "json/reader.hpp"
#include "sync/full_sync/import.hpp"
#include "ledger_rows.hpp"
#include "seeded_terminal.hpp"
#include "sync/full_sync/push_checks.hpp"
#include "sync/full_sync/result_checks.hpp"
#include "records/loyalty/ledger_rules.hpp"
#include "testing/query_plans.hpp"
#include "sync/handlers.hpp"
#include "sync/order_relay.hpp"

namespace tavolyn::sync::full_sync {
namespace {

constexpr const char* kLater = "2026-12-19 13:00:00";

// T1 holds: T3's sale o3 (a line of 280.00 and its tax, 294.00 due), its own
// paid sale o1 (263.00, paid in cash by p1) and its Z z1, and T2's open
// order o2 (a line of 100.00), each with the tax rows of its bill (half the
// 5% as CGST, half as SGST).
struct Primary : testing::SeededTerminal {
  Primary()
      : SeededTerminal(
            "UPDATE terminal_config SET terminal_id = 'T1' WHERE id = 1; "
            "INSERT INTO categories (id, name) VALUES ('c', 'Main'); "
            "INSERT INTO menu_items (id, category_id, name, price) VALUES ('i', 'c', 'Thali', 280); "
            "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, created_at, "
            "updated_at) VALUES "
            "('o3', 'T3-001', 'takeaway', 'active', 280, 294, 'T3', '2026-12-19 11:00:00', '2026-12-19 11:00:00'), "
            "('o1', 'T1-001', 'takeaway', 'paid', 250, 263, 'T1', '2026-12-19 11:00:00', '2026-12-19 11:00:00'), "
            "('o2', 'T2-001', 'takeaway', 'active', 100, 105, 'T2', '2026-12-19 11:00:00', '2026-12-19 11:00:00'); "
            "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
            "status, created_at) VALUES ('l3', 'o3', 'i', 'Thali', 1, 280, 5, 280, 'pending', '2026-12-19 11:00:00'), "
            "('l1', 'o1', 'i', 'Thali', 1, 250, 5, 250, 'served', '2026-12-19 11:00:00'), "
            "('l2', 'o2', 'i', 'Thali', 1, 100, 5, 100, 'pending', '2026-12-19 11:00:00'); "
            "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
            "tax_amount, display_order) VALUES ('t-c-o3', 'o3', 'CGST', 'CGST', 2.5, 280, 7, 1), "
            "('t-s-o3', 'o3', 'SGST', 'SGST', 2.5, 280, 7, 2), ('t-c-o1', 'o1', 'CGST', 'CGST', 2.5, 250, 6.25, 1), "
            "('t-s-o1', 'o1', 'SGST', 'SGST', 2.5, 250, 6.25, 2), ('t-c-o2', 'o2', 'CGST', 'CGST', 2.5, 100, 2.5, 1), "
            "('t-s-o2', 'o2', 'SGST', 'SGST', 2.5, 100, 2.5, 2); "
            "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
            "('p1', 'o1', 263, 'cash', 'completed', '2026-12-19 11:00:00'); "
            "INSERT INTO z_reports (id, report_date, gross_sales, net_sales, total_orders, status, terminal_id, "
            "created_at) VALUES ('z1', '2026-12-18', 5000, 4700, 20, 'closed', 'T1', '2026-12-18 23:00:00'), "
            "('z3', '2026-12-18', 5000, 4700, 20, 'closed', 'T3', '2026-12-18 23:00:00'); "
            "INSERT INTO z_report_tax_breakdown (id, z_report_id, component_code, component_name, rate, "
            "taxable_amount, tax_amount) VALUES ('zt3', 'z3', 'CGST', 'CGST', 2.5, 4700, 117.5)") {}
};

models::Order stored_order(const std::string& id, const std::string& number, const std::string& terminal,
                           const std::string& status, double total) {
  models::Order o;
  o.id = id;
  o.order_number = number;
  o.order_type = "takeaway";
  o.status = status;
  o.subtotal = total;
  o.grand_total = total;
  o.terminal_id = terminal;
  o.created_at = "2026-12-19 11:00:00";
  o.updated_at = kLater;
  return o;
}

models::OrderItem line(const std::string& id, const std::string& order_id, double price, int quantity = 1) {
  models::OrderItem l;
  l.id = id;
  l.order_id = order_id;
  l.item_id = "i";
  l.item_name = "Thali";
  l.quantity = quantity;
  l.unit_price = price;
  l.total_price = price * quantity;
  l.status = "pending";
  l.created_at = kLater;
  return l;
}

// A payment that names no till, as an older release sends it, unless `till` is given.
models::Payment payment(const std::string& id, const std::string& order_id, double amount,
                        const std::string& status = "completed", std::optional<std::string> till = std::nullopt) {
  models::Payment p;
  p.id = id;
  p.order_id = order_id;
  p.amount = amount;
  p.payment_method = "cash";
  p.status = status;
  p.created_at = kLater;
  p.terminal_id = std::move(till);
  return p;
}

// The tax rows of a bill of `taxable` at 5%, under the ids the fixture's
// rows of `order` have (t-c-<order>, t-s-<order>).
std::vector<models::OrderTaxBreakdown> taxed(const std::string& order, double taxable) {
  std::vector<models::OrderTaxBreakdown> rows;
  for (const char* code : {"CGST", "SGST"}) {
    models::OrderTaxBreakdown t;
    t.id = std::string(code[0] == 'C' ? "t-c-" : "t-s-") + order;
    t.order_id = order;
    t.component_code = t.component_name = code;
    t.rate = 2.5;
    t.taxable_amount = taxable;
    t.tax_amount = taxable * 0.025;
    t.display_order = code[0] == 'C' ? 1 : 2;
    rows.push_back(t);
  }
  return rows;
}

models::ZReport z_report(const std::string& id, const std::string& terminal) {
  models::ZReport z;
  z.id = id;
  z.report_date = "2026-12-19";
  z.gross_sales = z.net_sales = 100;
  z.total_orders = 1;
  z.status = "closed";
  z.terminal_id = terminal;
  z.created_at = "2026-12-19 23:00:00";
  return z;
}

FullSyncBundle change_of(const std::string& sender) {
  FullSyncBundle b;
  b.terminal_id = sender;
  b.sync_date = "2026-12-19";
  return b;
}

struct Case {
  const char* what;
  std::function<void(FullSyncBundle&)> rows;
  const char* refusal;  // empty: taken
};

// The cases of a terminal that acts on the others' sales and on its own
// beyond any bound, with each refusal, and the changes a till makes of
// another terminal's order, which are taken.
const Case kCases[] = {
    {"another terminal's sale rung up again for 1.00",
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "paid", 1)};
       b.order_items = {line("l3", "o3", 1)};
     },
     "Refused order_item l3: unitPrice 1.00 is not the 280.00 it holds on another terminal's order o3"},
    {"another terminal's line rung up again for 1.00 without its sale's row",
     [](FullSyncBundle& b) { b.order_items = {line("l3", "o3", 1)}; },
     "Refused order_item l3: unitPrice 1.00 is not the 280.00 it holds on another terminal's order o3"},
    {"a new sale in another terminal's series",
     [](FullSyncBundle& b) { b.orders = {stored_order("o9", "T3-009", "T2", "active", 0)}; },
     "Refused order o9: a new one orderNumber T3-009 is of terminal T3's series"},
    {"a new sale that names another terminal",
     [](FullSyncBundle& b) { b.orders = {stored_order("o9", "T2-009", "T3", "active", 0)}; },
     "Refused order o9: a new one terminalId T3 is not the sender's"},
    {"a line of -280 on its own sale",
     [](FullSyncBundle& b) { b.order_items = {line("l9", "o2", -280)}; },
     "Refused order_item l9: unitPrice -280.00 is below 0"},
    {"a line of 1e308 x 1,000,000,000",
     [](FullSyncBundle& b) { b.order_items = {line("l9", "o2", 1e308, 1'000'000'000)}; },
     "Refused order_item l9: unitPrice is beyond 10000000.00 either way"},
    {"a payment on its own sale in another till's name",
     [](FullSyncBundle& b) { b.payments = {payment("p9", "o2", 105, "completed", "T3")}; },
     "Refused payment p9: a new one terminalId T3 is not the sender's"},
    {"a payment on another terminal's sale in that terminal's name",
     [](FullSyncBundle& b) { b.payments = {payment("p9", "o3", 294, "completed", "T3")}; },
     "Refused payment p9: a new one terminalId T3 is not the sender's"},
    {"a payment of -5,000 on its own sale",
     [](FullSyncBundle& b) { b.payments = {payment("p9", "o2", -5000)}; },
     "Refused payment p9: amount -5000.00 is below 0"},
    {"a payment of 1e308", [](FullSyncBundle& b) { b.payments = {payment("p9", "o2", 1e308)}; },
     "Refused payment p9: amount is beyond 10000000.00 either way"},
    {"a refund of -263",
     [](FullSyncBundle& b) {
       models::PaymentRefund r;
       r.id = "r9";
       r.original_payment_id = "p1";
       r.order_id = "o2";
       r.amount = -263;
       r.refund_method = "cash";
       r.status = "completed";
       r.terminal_id = "T2";
       r.created_at = kLater;
       b.payment_refunds = {r};
     },
     "Refused payment_refund r9: amount -263.00 is below 0"},
    {"a note of 900,000 characters",
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o2", "T2-001", "T2", "active", 105)};
       b.orders[0].notes = std::string(900'000, 'n');
     },
     "Refused order o2: notes is longer than 1000 characters"},
    {"another terminal's Z",
     [](FullSyncBundle& b) { b.z_reports = {z_report("z3x", "T3")}; },
     "Refused z_report z3x: terminalId T3 is not the sender's"},
    {"its own Z of 1e308 sold",
     [](FullSyncBundle& b) {
       b.z_reports = {z_report("z2", "T2")};
       b.z_reports[0].gross_sales = 1e308;
     },
     "Refused z_report z2: grossSales is beyond 10000000.00 either way"},
    {"its own Z of -5 orders",
     [](FullSyncBundle& b) {
       b.z_reports = {z_report("z2", "T2")};
       b.z_reports[0].total_orders = -5;
     },
     "Refused z_report z2: totalOrders -5 is below 0"},
    {"its own Z's tax row under another report's id",
     [](FullSyncBundle& b) {
       b.z_reports = {z_report("z2", "T2")};
       models::ZReportTaxBreakdown t;
       t.id = "zt3";
       t.z_report_id = "z2";
       t.component_code = t.component_name = "CGST";
       b.z_report_tax_breakdowns = {t};
     },
     "Refused z_report_tax_breakdown zt3: stored under z3, not z2"},
    {"the owner renamed",
     [](FullSyncBundle& b) {
       models::SyncUser owner;
       owner.id = "user_default_owner";
       owner.username = "owner-x";
       owner.display_name = "Pwned";
       owner.role = "owner";
       b.users = {owner};
     },
     "Refused users T2: the restaurant's set-up comes from the primary alone"},
    // What any till does to another terminal's sale.
    {"a line added to another terminal's sale, its bill raised",
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "active", 588)};
       b.order_items = {line("l3", "o3", 280), line("l9", "o3", 280)};
     },
     ""},
    {"another terminal's sale paid in full and settled by the sender's till",
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "paid", 294)};
       b.payments = {payment("p9", "o3", 294, "completed", "T2")};
     },
     ""},
    {"another terminal's sale paid in full by an older release's till, which names none",
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "paid", 294)};
       b.payments = {payment("p9", "o3", 294)};
     },
     ""},
    {"a payment the primary's till took, as the sender's copy holds it",
     [](FullSyncBundle& b) { b.payments = {payment("p1", "o1", 263, "completed", "T1")}; },
     ""},
    {"the primary's payment taken back, its sale open again",
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o1", "T1-001", "T1", "active", 263)};
       b.payments = {payment("p1", "o1", 263, "cancelled")};
     },
     ""},
};

TEST(ChangeScreen, EachChangeIsTakenWholeOrRefusedWithItsReasonAndTheStoredRowsStay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    const std::string before = primary.text(
        "SELECT (SELECT group_concat(id || ':' || status || ':' || printf('%.2f', grand_total), ' ') FROM orders) || "
        "' / ' || (SELECT group_concat(id || ':' || printf('%.2f', unit_price), ' ') FROM order_items) || ' / ' || "
        "(SELECT group_concat(id || ':' || terminal_id || ':' || printf('%.2f', gross_sales), ' ') FROM z_reports)");
    FullSyncBundle rows = change_of("T2");
    c.rows(rows);
    const FullSyncBundle as_sent = rows;
    auto screened = screen_received(primary.conn, rows, Carried::one_change);
    if (std::string(c.refusal).empty()) {
      EXPECT_TRUE(screened.ok()) << screened.error();
      // A change is taken as it came, or not at all.
      EXPECT_EQ(serialize_full_sync_bundle(rows), serialize_full_sync_bundle(as_sent));
    } else {
      ASSERT_FALSE(screened.ok());
      EXPECT_EQ(screened.error(), c.refusal);
    }
    // The screen only reads.
    EXPECT_EQ(primary.text("SELECT (SELECT group_concat(id || ':' || status || ':' || printf('%.2f', grand_total), "
                           "' ') FROM orders) || ' / ' || (SELECT group_concat(id || ':' || printf('%.2f', "
                           "unit_price), ' ') FROM order_items) || ' / ' || (SELECT group_concat(id || ':' || "
                           "terminal_id || ':' || printf('%.2f', gross_sales), ' ') FROM z_reports)"),
              before);
  }
}

// The same rows pushed: what another terminal holds is left out of the push
// and the rest imported, and what is the sender's own meets the same
// refusal as in a change.
TEST(ChangeScreen, AsAPushTheOthersRecordsAreLeftOutAndTheSendersOwnMeetTheSameRefusals) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    FullSyncBundle rows = change_of("T2");
    c.rows(rows);
    FullSyncBundle pushed = rows;
    auto as_change = screen_received(primary.conn, rows, Carried::one_change);
    auto as_push = screen_received(primary.conn, pushed, Carried::whole_copy);
    if (!as_push.ok()) {
      // A push refuses only what a change refuses too, in the same words.
      ASSERT_FALSE(as_change.ok());
      EXPECT_EQ(as_push.error(), as_change.error());
      continue;
    }
    ASSERT_TRUE(import_bundle_in_transaction(primary.conn, pushed, Carried::whole_copy).ok());
    EXPECT_EQ(primary.text("SELECT group_concat(id || ':' || status || ':' || printf('%.2f', grand_total), ' ') "
                           "FROM (SELECT * FROM orders WHERE terminal_id != 'T2' ORDER BY id)"),
              "o1:paid:263.00 o3:active:294.00");
    EXPECT_EQ(primary.text("SELECT printf('%.2f', unit_price) FROM order_items WHERE id = 'l3'"), "280.00");
    EXPECT_EQ(primary.text("SELECT printf('%.2f', COALESCE(SUM(amount), 0)) FROM payments WHERE order_id != 'o2'"),
              "263.00");
    // No till's drawer holds money that another terminal says it took.
    EXPECT_EQ(primary.text("SELECT printf('%d', COUNT(*)) FROM payments WHERE terminal_id IS NOT NULL AND "
                           "terminal_id != 'T2'"),
              "0");
    EXPECT_EQ(primary.text("SELECT group_concat(id || ':' || printf('%.2f', gross_sales), ' ') FROM "
                           "(SELECT * FROM z_reports WHERE terminal_id != 'T2' ORDER BY id)"),
              "z1:5000.00 z3:5000.00");
    EXPECT_EQ(primary.text("SELECT z_report_id FROM z_report_tax_breakdown WHERE id = 'zt3'"), "z3");
  }
}

// An entry that carries only the columns its change wrote, as a change log
// entry does where every terminal holds the row: the screen judges it laid
// over the rows held here, so a forged column meets the refusal of the whole
// forged row carrying it, in its words.
struct ColumnCase {
  const char* what;
  const char* order;
  std::optional<std::string> order_columns;  // JSON
  std::optional<std::string> line_columns;   // JSON
  const char* refusal;                       // empty: taken
};

const ColumnCase kColumnCases[] = {
    {"another terminal's sale cut to 1.00 and paid, its line at 1.00", "o3",
     R"({"status":"paid","subtotal":1,"grandTotal":1,"updatedAt":"2026-12-19 13:00:00"})",
     R"([{"id":"l3","unitPrice":1,"totalPrice":1}])",
     "Refused order_item l3: unitPrice 1.00 is not the 280.00 it holds on another terminal's order o3"},
    {"another terminal's line at 1.00 alone", "o3", std::nullopt, R"([{"id":"l3","unitPrice":1,"totalPrice":1}])",
     "Refused order_item l3: unitPrice 1.00 is not the 280.00 it holds on another terminal's order o3"},
    {"a line of -280 on its own sale", "o2", std::nullopt, R"([{"id":"l2","unitPrice":-280,"totalPrice":-280}])",
     "Refused order_item l2: unitPrice -280.00 is below 0"},
    {"a bill of 1e308 on its own sale", "o2", R"({"grandTotal":1e308,"updatedAt":"2026-12-19 13:00:00"})",
     std::nullopt, "Refused order o2: grandTotal is beyond 10000000.00 either way"},
    {"a note of 900,000 characters", "o2",
     R"({"notes":")" + std::string(900'000, 'n') + R"(","updatedAt":"2026-12-19 13:00:00"})", std::nullopt,
     "Refused order o2: notes is longer than 1000 characters"},
    {"a status no order has", "o3", R"({"status":"settled","updatedAt":"2026-12-19 13:00:00"})", std::nullopt,
     "Refused order o3: status \"settled\" is not an order status"},
    // What a till does to another terminal's sale, sent as its columns.
    {"another terminal's line served", "o3", R"({"status":"active","updatedAt":"2026-12-19 13:00:00"})",
     R"([{"id":"l3","status":"served"}])", ""},
};

TEST(ChangeScreen, AColumnSentAloneIsJudgedOnTheRowItLandsOnAsTheWholeRowWouldBe) {
  for (const ColumnCase& c : kColumnCases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    OrderRecordsEvent entry;
    entry.order_id = c.order;
    if (c.order_columns) entry.order_columns = json::parse(*c.order_columns).value();
    if (c.line_columns) entry.line_columns = json::parse(*c.line_columns).value();
    auto screened = screen_change(primary.conn, new_sync_message("T2", entry));
    EXPECT_EQ(screened.ok() ? std::string() : screened.error(), c.refusal);
  }
  // The columns of an order not held here wait for its row, as the merge's do.
  Primary primary;
  OrderRecordsEvent early;
  early.order_id = "o-none";
  early.order_columns = json::parse(R"({"status":"paid"})").value();
  auto screened = screen_change(primary.conn, new_sync_message("T2", early));
  ASSERT_FALSE(screened.ok());
  EXPECT_TRUE(may_pass(screened.error())) << screened.error();
}

// The primary's own change, taken back from a client after a restore, is
// screened by the same rules with the primary as its sender: its set-up
// and its own records are its to write, another terminal's new ones not.
TEST(ChangeScreen, ThePrimarysOwnChangeTakenBackIsItsOwnToWriteAndNoOneElses) {
  Primary primary;
  FullSyncBundle own = change_of("T1");
  models::SyncUser waiter;
  waiter.id = "u-new";
  waiter.username = "new-waiter";
  waiter.display_name = "New";
  waiter.role = "waiter";
  own.users = {waiter};
  own.orders = {stored_order("o1", "T1-001", "T1", "active", 263)};
  own.payments = {payment("p1", "o1", 263, "cancelled")};
  EXPECT_TRUE(screen_received(primary.conn, own, Carried::one_change).ok());

  FullSyncBundle forged = change_of("T1");
  forged.orders = {stored_order("o8", "T3-008", "T3", "active", 0)};
  auto refused = screen_received(primary.conn, forged, Carried::one_change);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Refused order o8: a new one terminalId T3 is not the sender's");
  // A push is never the primary's own.
  FullSyncBundle pushed = change_of("T1");
  EXPECT_EQ(screen_received(primary.conn, pushed, Carried::whole_copy).error(),
            "Refused terminal T1: a push never comes from this terminal itself");
}

// ---- what a change leaves ----

// A change as the primary's doors take it: screened, the orders its rows
// touch noted, applied in its transaction and judged before the commit;
// rolled back whole when refused. The refusal, or the empty text.
std::string receive(Primary& primary, FullSyncBundle rows) {
  auto tx = primary.conn.immediate_transaction();
  if (!tx) return tx.error().text();
  const auto refused = [&]() -> Status {
    TRY(screen_received(primary.conn, rows, Carried::one_change));
    const std::set<std::string> touched = TRY(orders_of_rows(primary.conn, rows));
    const NotedOrders noted = TRY(note_orders(primary.conn, touched));
    const NotedLedgers ledgers = TRY(note_ledgers(primary.conn, rows));
    name_the_sender_on_payments(rows);
    {
      const OwnersRequired owners;
      TRY(import_bundle_in_transaction(primary.conn, rows, Carried::one_change));
    }
    TRY(judge_orders(primary.conn, noted));
    TRY(judge_ledgers(primary.conn, ledgers));
    // What the primary owes of it, as its doors take it.
    return take_back_what_came_late(primary.conn, ledgers.points);
  }();
  if (!refused) return refused.error();
  auto committed = tx->commit();
  return committed ? "" : committed.error().text();
}

models::PaymentRefund refund(const std::string& id, const std::string& payment_id, const std::string& order_id,
                             double amount, const std::string& till) {
  models::PaymentRefund r;
  r.id = id;
  r.original_payment_id = payment_id;
  r.order_id = order_id;
  r.amount = amount;
  r.refund_method = "cash";
  r.status = "completed";
  r.terminal_id = till;
  r.refund_type = "void";
  r.created_at = kLater;
  return r;
}

struct LeftCase {
  const char* what;
  const char* given;  // SQL run on the primary first, or none
  std::function<void(FullSyncBundle&)> rows;
  const char* refusal;  // empty: taken
};

// Each rule of what a change may leave, by the cases that break it and
// those that a till's honest traffic sends, which pass.
const LeftCase kLeftCases[] = {
    {"a payment of 9,000.00 on another terminal's bill of 294.00", nullptr,
     [](FullSyncBundle& b) { b.payments = {payment("p9", "o3", 9000)}; },
     "Refused order o3: each till's payments stay within the bill: till T2's come to 9000.00 on a bill of 294.00"},
    // A payment that names no till is its sender's.
    {"two payments naming no till, each of the whole bill", nullptr,
     [](FullSyncBundle& b) { b.payments = {payment("p8", "o3", 294), payment("p9", "o3", 294)}; },
     "Refused order o3: each till's payments stay within the bill: till T2's come to 588.00 on a bill of 294.00"},
    {"one naming no till beside one naming the sender", nullptr,
     [](FullSyncBundle& b) { b.payments = {payment("p8", "o3", 294), payment("p9", "o3", 294, "completed", "T2")}; },
     "Refused order o3: each till's payments stay within the bill: till T2's come to 588.00 on a bill of 294.00"},
    {"a bill raised by the copy to cover a payment beyond it", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "paid", 9000)};
       b.payments = {payment("p9", "o3", 9000)};
     },
     "Refused order o3: grandTotal 9000.00 is not the bill of its lines (294.00)"},
    {"another terminal's bill cut to 1.00 over its lines", nullptr,
     [](FullSyncBundle& b) { b.orders = {stored_order("o3", "T3-001", "T3", "active", 1)}; },
     "Refused order o3: grandTotal 1.00 is not the bill of its lines (294.00)"},
    {"its own bill cut to 1.00 over its lines", nullptr,
     [](FullSyncBundle& b) { b.orders = {stored_order("o2", "T2-001", "T2", "active", 1)}; },
     "Refused order o2: grandTotal 1.00 is not the bill of its lines (105.00)"},
    {"another terminal's sale turned a platform's", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "active", 294)};
       b.orders[0].source = "zomato";
     },
     "Refused order o3: source, number, terminal and creation time stay as created: source zomato is not the pos it "
     "was created with"},
    {"the primary's paid sale cancelled alone", nullptr,
     [](FullSyncBundle& b) { b.orders = {stored_order("o1", "T1-001", "T1", "cancelled", 263)}; },
     "Refused order o1: a paid order is cancelled only with its refunds: payment p1 of 263.00 is refunded 0.00"},
    {"the primary's paid sale cancelled with its payment, and paid again for 5,000.00", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o1", "T1-001", "T1", "cancelled", 263)};
       b.payments = {payment("p1", "o1", 263, "cancelled"), payment("p5", "o1", 5000)};
     },
     "Refused order o1: each till's payments stay within the bill: till T2's come to 5000.00 on a bill of 263.00"},
    {"the primary's paid sale cancelled with its payment and no refund", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o1", "T1-001", "T1", "cancelled", 263)};
       b.payments = {payment("p1", "o1", 263, "cancelled")};
     },
     "Refused order o1: a paid order is cancelled only with its refunds: payment p1 of 263.00 is refunded 0.00"},
    {"a refund of 9,000,000 on its own payment of 105.00",
     "UPDATE orders SET status = 'paid' WHERE id = 'o2'; INSERT INTO payments (id, order_id, amount, "
     "payment_method, status, terminal_id, created_at) VALUES ('p2', 'o2', 105, 'cash', 'completed', 'T2', "
     "'2026-12-19 12:00:00')",
     [](FullSyncBundle& b) { b.payment_refunds = {refund("r9", "p2", "o2", 9'000'000, "T2")}; },
     "Refused payment p2: refunds stay within their payment: 9000000.00 refunded of 105.00"},
    {"the primary's paid sale's payment taken back, the sale left paid", nullptr,
     [](FullSyncBundle& b) { b.payments = {payment("p1", "o1", 263, "cancelled")}; },
     "Refused order o1: a paid order's payments cover its bill: it is paid with 0.00 of 263.00"},
    // Tax rows are the bill's, component by component.
    {"its own sale's tax rows halved", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o2", "T2-001", "T2", "active", 105)};
       b.order_tax_breakdowns = taxed("o2", 100);
       for (auto& t : b.order_tax_breakdowns) t.tax_amount = 1.25;
     },
     "Refused order o2: its tax rows are its bill's: CGST 1.25 is not the 2.50 of its bill"},
    {"its own bill raised by a line, its tax rows left as they were", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o2", "T2-001", "T2", "active", 210)};
       b.order_items = {line("l2", "o2", 100), line("l2c", "o2", 100)};
       for (auto& l : b.order_items) l.tax_rate = 5;
     },
     "Refused order o2: its tax rows are its bill's: CGST 2.50 is not the 5.00 of its bill"},
    // A line moved between two orders (a merge or split of tables) with both
    // bills, and moves that forge one of them.
    {"another terminal's line taken into its own sale without that sale's bill", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o2", "T2-001", "T2", "active", 399)};
       b.order_items = {line("l3", "o2", 280)};
     },
     "Refused order_item l3: stored under o3, not o2"},
    {"a line moved with both orders' rows, the bill it left kept", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o2", "T2-001", "T2", "active", 399), stored_order("o3", "T3-001", "T3", "active", 294)};
       b.order_items = {line("l3", "o2", 280)};
       b.order_items[0].tax_rate = 5;
       b.order_tax_breakdowns = taxed("o2", 380);
     },
     "Refused order o3: grandTotal 294.00 is not the bill of its lines (0.00)"},
    {"its sale merged away into another with a bill of 1.00 left on it", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "active", 399), stored_order("o2", "T2-001", "T2", "cancelled", 1)};
       b.order_items = {line("l2", "o3", 100)};
       b.order_items[0].tax_rate = 5;
     },
     "Refused order o2: grandTotal 1.00 is not the bill of its lines (0.00)"},
    {"the primary's paid sale merged away into its own", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o2", "T2-001", "T2", "active", 368), stored_order("o1", "T1-001", "T1", "cancelled", 263)};
       b.order_items = {line("l1", "o2", 250)};
       b.order_items[0].tax_rate = 5;
     },
     "Refused order o1: a paid order is cancelled only with its refunds: payment p1 of 263.00 is refunded 0.00"},
    {"its sale merged into another terminal's, the bill it was closed at kept on it", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "active", 399), stored_order("o2", "T2-001", "T2", "cancelled", 105)};
       b.order_items = {line("l2", "o3", 100)};
       b.order_items[0].tax_rate = 5;
       b.order_tax_breakdowns = taxed("o3", 380);
     },
     ""},
    {"a line of its sale split off to a new sale, both bills made again",
     "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, "
     "created_at) VALUES ('l2b', 'o2', 'i', 'Thali', 1, 60, 5, 60, 'pending', '2026-12-19 11:00:00'); "
     "UPDATE orders SET subtotal = 160, grand_total = 168 WHERE id = 'o2'; "
     "UPDATE order_tax_breakdown SET taxable_amount = 160, tax_amount = 4 WHERE order_id = 'o2'",
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o5", "T2-005", "T2", "active", 63), stored_order("o2", "T2-001", "T2", "active", 105)};
       b.order_items = {line("l2b", "o5", 60)};
       b.order_items[0].tax_rate = 5;
       b.order_tax_breakdowns = taxed("o5", 60);
       for (auto& t : taxed("o2", 100)) b.order_tax_breakdowns.push_back(t);
     },
     ""},
    // What tills send.
    {"the overpaid clash of two tills apart", "INSERT INTO payments (id, order_id, amount, payment_method, status, "
                                              "terminal_id, created_at) VALUES ('p3', 'o3', 294, 'cash', "
                                              "'completed', 'T3', '2026-12-19 12:00:00')",
     [](FullSyncBundle& b) { b.payments = {payment("p9", "o3", 294, "completed", "T2")}; }, ""},
    {"the primary's paid sale cancelled with the refund a cancellation makes", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o1", "T1-001", "T1", "cancelled", 263)};
       b.payments = {payment("p1", "o1", 263, "cancelled")};
       b.payment_refunds = {refund("r1", "p1", "o1", 263, "T2")};
     },
     ""},
    {"a line added to another terminal's sale, its bill raised", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o3", "T3-001", "T3", "active", 588)};
       b.order_items = {line("l3", "o3", 280), line("l9", "o3", 280)};
       for (auto& l : b.order_items) l.tax_rate = 5;
       b.order_tax_breakdowns = taxed("o3", 560);
     },
     ""},
    // A platform's bill carries no tax of the restaurant's and no charges.
    {"a new platform order of its own, billed as a platform's is", nullptr,
     [](FullSyncBundle& b) {
       b.orders = {stored_order("o7", "T2-007", "T2", "active", 280)};
       b.orders[0].source = "swiggy";
       b.order_items = {line("l7", "o7", 280)};
       b.order_items[0].tax_rate = 5;
     },
     ""},
};

TEST(ChangeScreen, WhatAChangeLeavesIsJudgedBeforeItsCommitAndARefusalLeavesNothing) {
  for (const LeftCase& c : kLeftCases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    if (c.given != nullptr) {
      ASSERT_TRUE(primary.conn.execute_batch(c.given).ok());
    }
    const auto money = [&] {
      return primary.text(
          "SELECT (SELECT group_concat(id || ':' || status || ':' || COALESCE(source, 'pos') || ':' || "
          "printf('%.2f', grand_total), ' ') FROM (SELECT * FROM orders ORDER BY id)) || ' / ' || "
          "COALESCE((SELECT group_concat(id || ':' || status || ':' || printf('%.2f', amount), ' ') FROM "
          "(SELECT * FROM payments ORDER BY id)), '') || ' / ' || COALESCE((SELECT group_concat(id || ':' || "
          "printf('%.2f', amount), ' ') FROM payment_refunds), '')");
    };
    const std::string before = money();
    FullSyncBundle rows = change_of("T2");
    c.rows(rows);
    EXPECT_EQ(receive(primary, rows), c.refusal);
    if (std::string(c.refusal).empty()) {
      EXPECT_NE(money(), before);
    } else {
      EXPECT_EQ(money(), before);
    }
  }
}

// T2's o2 merged into T3's o3 here: its line l2 and its ticket k2 went with
// it, o3 billed for both lines. T2, which had not heard of the merge, sends
// them again under o2, as it does where its push and its change both carry
// them: the same rows, which stay where the merge put them and take what
// they gain. A copy naming an order the row never went from stays refused.
TEST(ChangeScreen, ARowThatFollowedItsOrdersMergeIsTheSameRowUnderTheOrderItLeft) {
  constexpr const char* kMerged =
      "UPDATE orders SET status = 'cancelled', cancel_reason = 'Merged into order #T3-001 (Table 4)', "
      "subtotal = 0, grand_total = 0 WHERE id = 'o2'; "
      "UPDATE order_items SET order_id = 'o3' WHERE id = 'l2'; "
      "DELETE FROM order_tax_breakdown WHERE order_id = 'o2'; "
      "UPDATE orders SET subtotal = 380, grand_total = 399 WHERE id = 'o3'; "
      "UPDATE order_tax_breakdown SET taxable_amount = 380, tax_amount = 9.5 WHERE order_id = 'o3'; "
      "INSERT INTO kots (id, order_id, kot_number, station, status, terminal_id, business_date, created_at) VALUES "
      "('k2', 'o3', 'K-T2-001', 'kitchen', 'pending', 'T2', '2026-12-19', '2026-12-19 11:00:00')";
  const auto ticket = [](const std::string& order) {
    models::SyncKot kot;
    kot.id = "k2";
    kot.order_id = order;
    kot.kot_number = "K-T2-001";
    kot.station = "kitchen";
    kot.status = "preparing";
    kot.priority = "normal";
    kot.terminal_id = "T2";
    kot.created_at = "2026-12-19 11:00:00";
    return kot;
  };
  const auto sent = [&](const std::string& order) {
    FullSyncBundle rows = change_of("T2");
    rows.order_items = {line("l2", order, 100)};
    rows.order_items[0].tax_rate = 5;
    rows.order_items[0].status = "sent_to_kitchen";
    rows.kots = {ticket(order)};
    return rows;
  };
  {
    Primary primary;
    ASSERT_TRUE(primary.conn.execute_batch(kMerged).ok());
    EXPECT_EQ(receive(primary, sent("o2")), "");
    EXPECT_EQ(primary.text("SELECT order_id || ' ' || status FROM order_items WHERE id = 'l2'"),
              "o3 sent_to_kitchen");
    EXPECT_EQ(primary.text("SELECT order_id || ' ' || status FROM kots WHERE id = 'k2'"), "o3 preparing");
    EXPECT_EQ(primary.text("SELECT status || ' ' || printf('%.2f', grand_total) || ' ' || (SELECT COUNT(*) FROM "
                           "order_items WHERE order_id = 'o2') FROM orders WHERE id = 'o2'"),
              "cancelled 0.00 0");
  }
  {
    Primary primary;
    ASSERT_TRUE(primary.conn.execute_batch(kMerged).ok());
    EXPECT_EQ(receive(primary, sent("o1")), "Refused order_item l2: stored under o3, not o1");
    EXPECT_EQ(primary.text("SELECT order_id || ' ' || status FROM order_items WHERE id = 'l2'"), "o3 pending");
  }
}

// ---- what a change leaves of a customer's ledgers ----

const testing::LedgerRows kT2{"T2", "2026-12-19T13:00:00+05:30", "2026-12-19 08:00:00"};

// c1's credit row, naming its own amount as the balance after it.
models::CreditTransaction credit_row(const std::string& id, const std::string& type, double amount,
                                     std::optional<std::string> order = std::nullopt) {
  return kT2.credit(id, "c1", type, amount, amount, std::move(order));
}

models::SyncLoyaltyTransaction points_row(const std::string& id, const std::string& type, std::int32_t points,
                                          std::optional<std::string> order = "o2",
                                          const std::string& customer = "c1") {
  return kT2.points(id, customer, type, points, std::move(order));
}

struct LedgerCase {
  const char* what;
  std::function<void(FullSyncBundle&)> rows;
  const char* refusal;  // empty: taken
  const char* after;    // what the customer's figures then read
};

// T3's customer c1 owes 294.00 for o3 and holds the 50 points it earned;
// c9 holds 50 points that no ledger row explains (kept before the ledger
// was); the coupon cp1 is the primary's.
constexpr const char* kCustomers =
    "INSERT INTO customers (id, phone, name, terminal_id, credit_balance, loyalty_points) VALUES "
    "('c1', '9000000001', 'Asha', 'T3', 294, 50), ('c9', '9000000009', 'Old', 'T3', 0, 50); "
    "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
    "terminal_id, created_at) VALUES ('ct1', 'c1', 'charge', 294, 294, 'o3', 'T3', '2026-12-19T11:00:00+05:30'); "
    "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
    "reference_id, created_at) VALUES ('lt1', 'c1', 'earn', 50, 50, 'o3', 'earn:o3', '2026-12-19 05:30:00'); "
    "INSERT INTO coupons (id, code, discount_type, discount_value, valid_from) VALUES "
    "('cp1', 'TEN', 'fixed', 10, '2026-01-01')";
constexpr const char* kFigures =
    "SELECT printf('%.2f', credit_balance) || ' ' || (SELECT COUNT(*) FROM credit_transactions) || ' ' || "
    "(SELECT COUNT(*) FROM loyalty_transactions) || ' ' || (SELECT COUNT(*) FROM coupon_usages) FROM customers "
    "WHERE id = 'c1'";

const LedgerCase kLedgerCases[] = {
    {"a credit payment of 500.00 on a debt of 294.00",
     [](FullSyncBundle& b) { b.credit_transactions = {credit_row("ct9", "payment", -500)}; },
     "Refused customer c1: a payment never takes the balance below zero: payment ct9 of 500.00 leaves -206.00",
     "294.00 1 1 0"},
    {"a credit payment that clears the debt",
     [](FullSyncBundle& b) { b.credit_transactions = {credit_row("ct9", "payment", -294)}; }, "", "0.00 2 1 0"},
    // A manager's adjustment may take it below zero; the balance is then
    // what the ledger sums to, whatever figure the row names.
    {"an adjustment of -5,000 naming a balance of -5,000.00",
     [](FullSyncBundle& b) {
       b.credit_transactions = {credit_row("ct9", "adjustment", -5000)};
       b.credit_transactions[0].balance_after = -5000;
     },
     "", "-4706.00 2 1 0"},
    {"a charge of 200.00 on its own bill of 105.00",
     [](FullSyncBundle& b) { b.credit_transactions = {credit_row("ct9", "charge", 200, "o2")}; },
     "Refused order o2: a charge is at most its order's bill: 200.00 charged on a bill of 105.00", "294.00 1 1 0"},
    {"an earn of 9,999,949 points on its own bill of 105.00",
     [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "earn", 9'999'949)}; },
     "Refused order o2: an earn is at most what the programme gives on its order's bill: 9999949 points on a bill "
     "of 105.00, at most 20",
     "294.00 1 1 0"},
    {"an earn of what the highest tier gives on that bill",
     [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "earn", 20)}; }, "", "294.00 1 2 0"},
    {"a redemption of 100 of the 50 points held",
     [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "redeem", -100)}; },
     "Refused customer c1: a redemption or expiry is at most what is held: redeem lt9 takes 100 points of 50 held",
     "294.00 1 1 0"},
    {"an earn and the redemption it makes possible, in their order",
     [](FullSyncBundle& b) {
       b.loyalty_transactions = {points_row("lt9", "earn", 20), points_row("lt10", "redeem", -70)};
       b.loyalty_transactions[1].created_at = "2026-12-19 09:00:00";
     },
     "", "294.00 1 3 0"},
    {"an expiry of 60 of the 50 points held",
     [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "expire", -60, std::nullopt)}; },
     "Refused customer c1: a redemption or expiry is at most what is held: expire lt9 takes 60 points of 50 held",
     "294.00 1 1 0"},
    {"a redemption of the points a customer's row holds without a ledger",
     [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "redeem", -50, "o2", "c9")}; }, "",
     "294.00 1 2 0"},
    {"a restore of 30 points on a sale that redeemed none",
     [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "restore", 30)}; },
     "Refused order o2: a restore gives back at most what its order redeemed: 30 points of 0", "294.00 1 1 0"},
    {"a coupon use of no coupon", [](FullSyncBundle& b) { b.coupon_usages = {kT2.coupon_use("cu9", "nope", "o2")}; },
     "Refused coupon_usage cu9: a coupon's use names a coupon that exists: coupon nope is not held here",
     "294.00 1 1 0"},
    {"a coupon use on another terminal's sale",
     [](FullSyncBundle& b) { b.coupon_usages = {kT2.coupon_use("cu9", "cp1", "o3")}; },
     "Refused coupon_usage cu9: a new one orderId o3 is not an order of the sender's", "294.00 1 1 0"},
    {"a coupon use of the primary's coupon on its own sale",
     [](FullSyncBundle& b) { b.coupon_usages = {kT2.coupon_use("cu9", "cp1", "o2")}; }, "", "294.00 1 1 1"},
};

TEST(ChangeScreen, WhatAChangeLeavesOfACustomersLedgersIsJudgedByTheirFamiliesRules) {
  for (const LedgerCase& c : kLedgerCases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    ASSERT_TRUE(primary.conn.execute_batch(kCustomers).ok());
    FullSyncBundle rows = change_of("T2");
    c.rows(rows);
    EXPECT_EQ(receive(primary, rows), c.refusal);
    EXPECT_EQ(primary.text(kFigures), c.after);
  }
}

// c1's 50 points, taken before T2's change came: by T3 on its sale o3 while
// T2 was cut off from it, and T2, which held her 50 as well, redeems them on
// its o2. Both sales were honest: T2's redemption is kept, her figure is her
// ledger's sum, 50 owed, and T2's next change, which carries her row as it
// then holds her, -50, is taken too. What no till apart could take stays
// refused: more than she held when T2 took it, points T2 had taken itself,
// points an expiry took (which names no till).
TEST(ChangeScreen, TheSamePointsRedeemedOnTwoTillsApartAreBothKeptAndOwed) {
  constexpr const char* kT3Redeemed = "('lt2', 'c1', 'redeem', -50, 0, 'o3', 'redeem:o3', '2026-12-19 07:00:00')";
  const struct {
    const char* what;
    const char* taken;  // the row that took her 50 before T2's change came
    std::int32_t redeemed;
    const char* refusal;
    const char* points;  // her figure and her ledger's sum then
  } cases[] = {
      {"T3's redemption on its own sale", kT3Redeemed, 50, "", "-50 -50"},
      {"T3's redemption, and T2 takes more than she held", kT3Redeemed, 51,
       "Refused customer c1: a redemption or expiry is at most what is held: redeem lt9 takes 51 points of 50 held",
       "0 0"},
      {"T2's own redemption on an earlier sale",
       "('lt2', 'c1', 'redeem', -50, 0, 'o2', 'redeem:o2', '2026-12-19 07:00:00')", 50,
       "Refused customer c1: a redemption or expiry is at most what is held: redeem lt9 takes 50 points of 0 held",
       "0 0"},
      {"an expiry", "('lt2', 'c1', 'expire', -50, 0, NULL, 'expire:c1', '2026-12-19 07:00:00')", 50,
       "Refused customer c1: a redemption or expiry is at most what is held: redeem lt9 takes 50 points of 0 held",
       "0 0"},
  };
  constexpr const char* kPoints =
      "SELECT loyalty_points || ' ' || (SELECT SUM(points) FROM loyalty_transactions WHERE customer_id = 'c1') "
      "FROM customers WHERE id = 'c1'";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    ASSERT_TRUE(primary.conn.execute_batch(kCustomers).ok());
    ASSERT_TRUE(primary.conn
                    .execute_batch(std::string("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, "
                                               "points, balance_after, order_id, reference_id, created_at) VALUES ") +
                                   c.taken + "; UPDATE customers SET loyalty_points = 0 WHERE id = 'c1'")
                    .ok());
    FullSyncBundle rows = change_of("T2");
    rows.loyalty_transactions = {points_row("lt9", "redeem", -c.redeemed)};
    EXPECT_EQ(receive(primary, rows), c.refusal);
    EXPECT_EQ(primary.text(kPoints), c.points);
    if (*c.refusal != '\0') continue;
    // T2's next change: her row as T2 then holds her, and the redemption again.
    FullSyncBundle next = change_of("T2");
    models::Customer her;
    her.id = "c1";
    her.phone = "9000000001";
    her.name = "Asha";
    her.loyalty_points = -50;
    her.credit_balance = 294;
    her.created_at = "2026-12-19 05:00:00";
    her.updated_at = "2026-12-19 13:00:00";
    next.customers = {her};
    next.loyalty_transactions = rows.loyalty_transactions;
    next.loyalty_transactions[0].balance_after = -50;
    EXPECT_EQ(receive(primary, next), "");
    EXPECT_EQ(primary.text(kPoints), c.points);
  }
}

// A ledger row held already is no change's doing: an earlier store's row
// beyond a rule, sent again, is taken as the nothing it writes.
TEST(ChangeScreen, ALedgerRowHeldAlreadyIsNotJudgedAgain) {
  Primary primary;
  ASSERT_TRUE(primary.conn.execute_batch(kCustomers).ok());
  ASSERT_TRUE(primary.conn
                  .execute_batch("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, "
                                 "balance_after, terminal_id, created_at) VALUES ('ct-old', 'c1', 'payment', -900, "
                                 "-606, 'T2', '2026-12-19T12:00:00+05:30'); "
                                 "UPDATE customers SET credit_balance = -606 WHERE id = 'c1'")
                  .ok());
  FullSyncBundle rows = change_of("T2");
  rows.credit_transactions = {credit_row("ct-old", "payment", -900)};
  EXPECT_EQ(receive(primary, rows), "");
  EXPECT_EQ(primary.text(kFigures), "-606.00 2 1 0");
}

// The judge reads each order it is handed by its keys and indexes: on a
// year of sales it costs what it costs on a day.
TEST(ChangeScreen, TheJudgeReadsNoGrowingTableWhole) {
  Primary primary;
  FullSyncBundle rows = change_of("T2");
  rows.orders = {stored_order("o1", "T1-001", "T1", "cancelled", 263)};
  rows.order_items = {line("l1", "o1", 250)};
  rows.payments = {payment("p1", "o1", 263, "cancelled")};
  rows.payment_refunds = {refund("r1", "p1", "o1", 263, "T2")};
  tavolyn::testing::StatementRecorder recorder(primary.conn);
  const auto noted = note_orders(primary.conn, orders_of_rows(primary.conn, rows).value());
  ASSERT_TRUE(noted.ok()) << noted.error();
  ASSERT_TRUE(judge_orders(primary.conn, *noted).ok());
  const auto statements = recorder.take();
  EXPECT_GT(statements.size(), 5u);
  for (const auto& sql : statements) {
    EXPECT_TRUE(tavolyn::testing::whole_table_reads(primary.conn, sql).empty())
        << tavolyn::testing::short_sql(sql) << "\n" << tavolyn::testing::plan_text(primary.conn, sql);
  }
}

// A customer's ledgers are read by the customer, an order's points and
// charges by the order, a coupon's use by its id.
TEST(ChangeScreen, TheJudgeOfTheLedgersReadsNoGrowingTableWhole) {
  Primary primary;
  ASSERT_TRUE(primary.conn.execute_batch(kCustomers).ok());
  FullSyncBundle rows = change_of("T2");
  rows.credit_transactions = {credit_row("ct9", "payment", -94), credit_row("ct10", "charge", 105, "o2")};
  rows.loyalty_transactions = {points_row("lt9", "earn", 20), points_row("lt10", "redeem", -10)};
  rows.coupon_usages = {kT2.coupon_use("cu9", "cp1", "o2")};
  std::vector<std::string> statements;
  std::optional<NotedLedgers> noted;
  {
    tavolyn::testing::StatementRecorder recorder(primary.conn);
    auto read = note_ledgers(primary.conn, rows);
    ASSERT_TRUE(read.ok()) << read.error();
    noted = std::move(read).value();
    statements = recorder.take();
  }
  ASSERT_TRUE(import_bundle_in_transaction(primary.conn, rows, Carried::one_change).ok());
  {
    tavolyn::testing::StatementRecorder recorder(primary.conn);
    ASSERT_TRUE(judge_ledgers(primary.conn, *noted).ok());
    // What undid an order, and what its undoing owes of an earn come late.
    ASSERT_TRUE(loyalty::check_order_undone(primary.conn, "o2").ok());
    ASSERT_TRUE(take_back_what_came_late(primary.conn, {"lt9"}).ok());
    for (auto& sql : recorder.take()) statements.push_back(std::move(sql));
  }
  EXPECT_GT(statements.size(), 8u);
  for (const auto& sql : statements) {
    EXPECT_TRUE(tavolyn::testing::whole_table_reads(primary.conn, sql).empty())
        << tavolyn::testing::short_sql(sql) << "\n" << tavolyn::testing::plan_text(primary.conn, sql);
  }
}

// ---- what a till takes and gives back of another's points ----

// c1 earned 20 on T3's paid sale o3 (280.00 for two Thalis, 294.00 with its
// tax, paid by T3) and T3 redeemed all 20 on it: she holds none. T2's o2
// is open. The rows T3 wrote are held as received before rows named their
// writer.
constexpr const char* kT3EarnedAndRedeemed =
    "INSERT INTO customers (id, phone, name, terminal_id, loyalty_points) VALUES ('c1', '9000000001', 'Asha', 'T3', "
    "0); "
    "UPDATE orders SET status = 'paid', customer_id = 'c1' WHERE id = 'o3'; "
    "UPDATE order_items SET quantity = 2, unit_price = 140 WHERE id = 'l3'; "
    "INSERT INTO payments (id, order_id, amount, payment_method, status, terminal_id, created_at) VALUES "
    "('p3', 'o3', 294, 'cash', 'completed', 'T3', '2026-12-19 11:00:00'); "
    "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
    "created_at) VALUES ('lt-e3', 'c1', 'earn', 20, 20, 'o3', '2026-12-19 05:30:00'), "
    "('lt-r3', 'c1', 'redeem', -20, 0, 'o3', '2026-12-19 05:31:00')";
constexpr const char* kHerPoints =
    "SELECT loyalty_points || ' ' || (SELECT SUM(points) FROM loyalty_transactions WHERE customer_id = 'c1') "
    "FROM customers WHERE id = 'c1'";

// A note of `units` of o3's two Thalis, as the till that refunds it writes it.
void refund_note_of_o3(FullSyncBundle& b, const std::string& id, int units, const std::string& till) {
  models::CreditNote n;
  n.id = id;
  n.credit_note_number = "CN-" + till + "-" + id;
  n.original_order_id = "o3";
  n.original_order_number = "T3-001";
  n.reason = "Cold";
  n.subtotal = 140.0 * units;
  n.total_amount = 147.0 * units;
  n.status = "issued";
  n.terminal_id = till;
  n.created_at = kLater;
  b.credit_notes.push_back(n);
  models::SyncCreditNoteItem i;
  i.id = id + "-i";
  i.credit_note_id = id;
  i.order_item_id = "l3";
  i.item_name = "Thali";
  i.quantity = units;
  i.unit_price = 140;
  i.tax_rate = 5;
  i.total_price = 147.0 * units;
  i.created_at = kLater;
  b.credit_note_items.push_back(i);
}

// T2 takes back T3's earn with no refund behind it, redeems her 20 on its
// own sale, gives back T3's redemption with no refund behind it and
// redeems 20 more: only its first redemption is taken, as two honest tills
// apart could leave her (owing 20), and no till took more than was given.
TEST(ChangeScreen, ATillTakesBackOrGivesBackOnlyWhatARefundOrCancellationCauses) {
  Primary primary;
  ASSERT_TRUE(primary.conn.execute_batch(kT3EarnedAndRedeemed).ok());
  const auto one = [&](const char* id, const char* type, std::int32_t points, const char* order) {
    FullSyncBundle rows = change_of("T2");
    rows.loyalty_transactions = {points_row(id, type, points, order)};
    return receive(primary, rows);
  };
  EXPECT_EQ(one("lt-t2-1", "reversal", -20, "o3"),
            "Refused order o3: a reversal or restore goes only with the refund or cancellation that causes it: "
            "order o3 has none");
  EXPECT_EQ(primary.text(kHerPoints), "0 0");
  EXPECT_EQ(one("lt-t2-2", "redeem", -20, "o2"), "");
  EXPECT_EQ(primary.text(kHerPoints), "-20 -20");
  EXPECT_EQ(one("lt-t2-3", "restore", 20, "o3"),
            "Refused order o3: a reversal or restore goes only with the refund or cancellation that causes it: "
            "order o3 has none");
  EXPECT_EQ(one("lt-t2-4", "redeem", -20, "o2"),
            "Refused customer c1: a redemption or expiry is at most what is held: redeem lt-t2-4 takes 20 points of "
            "0 held");
  EXPECT_EQ(primary.text(kHerPoints), "-20 -20");
  EXPECT_EQ(primary.text("SELECT group_concat(id || ' ' || COALESCE(terminal_id, '-'), ', ') FROM (SELECT * FROM "
                         "loyalty_transactions ORDER BY rowid)"),
            "lt-e3 -, lt-r3 -, lt-t2-2 T2");
}

// What stands behind a reversal or a restore of o3, held or in the change.
TEST(ChangeScreen, AReversalOrRestoreStandsOnWhatUndidItsOrder) {
  const struct {
    const char* what;
    const char* held;  // SQL run first, or none
    std::function<void(FullSyncBundle&)> rows;
    const char* refusal;
    const char* points;
  } cases[] = {
      {"a refund of half the sale held, and half its earn taken back",
       "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, status, "
       "terminal_id) VALUES ('cn1', 'CN-T1-1', 'o3', 'T3-001', 'Cold', 'issued', 'T1')",
       [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "reversal", -10, "o3")}; }, "", "-10 -10"},
      {"the refund in the same change", nullptr,
       [](FullSyncBundle& b) {
         refund_note_of_o3(b, "cn9", 2, "T2");
         b.loyalty_transactions = {points_row("lt9", "restore", 20, "o3"), points_row("lt10", "reversal", -20, "o3")};
       },
       "", "0 0"},
      {"the sale cancelled", "UPDATE orders SET status = 'cancelled' WHERE id = 'o3'; DELETE FROM payments",
       [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "reversal", -20, "o3")}; }, "", "-20 -20"},
      {"its payment cancelled", "UPDATE payments SET status = 'cancelled' WHERE id = 'p3'",
       [](FullSyncBundle& b) { b.loyalty_transactions = {points_row("lt9", "restore", 20, "o3")}; }, "", "20 20"},
      {"a refund of the sale, and more taken back than it earned", nullptr,
       [](FullSyncBundle& b) {
         refund_note_of_o3(b, "cn9", 2, "T2");
         b.loyalty_transactions = {points_row("lt9", "reversal", -21, "o3")};
       },
       "Refused order o3: a reversal takes back at most what its order gave: 21 points of 20", "0 0"},
      {"a refund of the sale, and a void giving back what it never took back", nullptr,
       [](FullSyncBundle& b) {
         refund_note_of_o3(b, "cn9", 2, "T2");
         b.loyalty_transactions = {points_row("lt9", "restore", 50, "o3")};
         b.loyalty_transactions[0].reference_id = "void:partial_reversal:o3:l3:cn9";
       },
       "Refused order o3: a reversal takes back at most what its order gave: its voids give back 50 points it never "
       "took back",
       "0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    ASSERT_TRUE(primary.conn.execute_batch(kT3EarnedAndRedeemed).ok());
    if (c.held != nullptr) {
      ASSERT_TRUE(primary.conn.execute_batch(c.held).ok());
    }
    FullSyncBundle rows = change_of("T2");
    c.rows(rows);
    EXPECT_EQ(receive(primary, rows), c.refusal);
    EXPECT_EQ(primary.text(kHerPoints), c.points);
  }
}

// A till's takings are what it wrote, whichever order a row names: T2
// refunds T3's sale whole and takes back its 20, which T3 had redeemed, so
// that she owes them; the redemption T2 sends next finds the less its own
// reversal left, though that reversal names T3's order.
TEST(ChangeScreen, ATillsTakingsAreTheRowsItWroteWhateverOrderTheyName) {
  Primary primary;
  ASSERT_TRUE(primary.conn.execute_batch(kT3EarnedAndRedeemed).ok());
  // T3 redeemed her 20 on another sale of its own.
  ASSERT_TRUE(primary.conn
                  .execute_batch("INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, "
                                 "terminal_id, created_at, updated_at) VALUES ('o4', 'T3-002', 'takeaway', 'paid', 100, "
                                 "105, 'T3', '2026-12-19 11:00:00', '2026-12-19 11:00:00'); "
                                 "UPDATE loyalty_transactions SET order_id = 'o4' WHERE id = 'lt-r3'")
                  .ok());
  FullSyncBundle refunded = change_of("T2");
  refund_note_of_o3(refunded, "cn9", 2, "T2");
  refunded.loyalty_transactions = {points_row("lt10", "reversal", -20, "o3")};
  ASSERT_EQ(receive(primary, refunded), "");
  ASSERT_EQ(primary.text(kHerPoints), "-20 -20");
  // She held 20 of T3's earn when the sale was refunded, and T2 knows it.
  FullSyncBundle redeemed = change_of("T2");
  redeemed.loyalty_transactions = {points_row("lt11", "redeem", -20, "o2")};
  EXPECT_EQ(receive(primary, redeemed),
            "Refused customer c1: a redemption or expiry is at most what is held: redeem lt11 takes 20 points of 0 "
            "held");
  EXPECT_EQ(primary.text(kHerPoints), "-20 -20");
  EXPECT_EQ(primary.text("SELECT terminal_id FROM loyalty_transactions WHERE id = 'lt10'"), "T2");
}

// An earn or a redemption that reaches the primary after its order was
// refunded there: the refunded share of it is taken back or given back
// once, as the primary's own rows, and no later change moves it again.
TEST(ChangeScreen, AnEarnOrRedemptionThatComesAfterItsRefundIsTakenBackInTheRefundsShare) {
  // o3's sale without its points rows, which have not come yet; she holds
  // 20 of an earlier sale.
  const std::string t3_sold = kT3EarnedAndRedeemed;
  const std::string sold = t3_sold.substr(0, t3_sold.find("INSERT INTO loyalty")) +
                           "UPDATE customers SET loyalty_points = 20 WHERE id = 'c1'; INSERT INTO loyalty_transactions "
                           "(id, customer_id, transaction_type, points, balance_after, order_id, created_at) VALUES "
                           "('lt-old', 'c1', 'earn', 20, 20, 'o1', '2026-12-18 05:30:00'); ";
  const struct {
    const char* what;
    const char* undone;  // what the primary did to o3 before the rows came
    std::vector<models::SyncLoyaltyTransaction> came;
    const char* moved;  // the rows the primary wrote then
    const char* points;
  } cases[] = {
      {"half refunded, then its earn of 20",
       "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, status, "
       "terminal_id, total_amount) VALUES ('cn1', 'CN-1', 'o3', 'T3-001', 'Cold', 'issued', 'T1', 147); INSERT INTO "
       "credit_note_items "
       "(id, credit_note_id, order_item_id, item_name, quantity, unit_price, total_price) VALUES ('cn1-i', 'cn1', "
       "'l3', 'Thali', 1, 140, 147)",
       {points_row("lt-e3", "earn", 20, "o3")}, "reversal -10 late_reversal:lt-e3", "30 30"},
      {"refunded whole, then its redemption and its earn",
       "UPDATE orders SET status = 'cancelled' WHERE id = 'o3'; DELETE FROM payments",
       {points_row("lt-r3", "redeem", -20, "o3"), points_row("lt-e3", "earn", 20, "o3")},
       "restore 20 restore:o3, reversal -20 reversal:o3", "20 20"},
      {"not refunded: nothing moves", "", {points_row("lt-e3", "earn", 20, "o3")}, "", "40 40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Primary primary;
    ASSERT_TRUE(primary.conn.execute_batch(sold + c.undone).ok());
    FullSyncBundle rows = change_of("T3");
    rows.loyalty_transactions = c.came;
    rows.loyalty_transactions.back().created_at = "2026-12-19 08:01:00";
    ASSERT_EQ(receive(primary, rows), "");
    const std::string moved =
        "SELECT COALESCE(group_concat(transaction_type || ' ' || points || ' ' || reference_id, ', '), '') FROM "
        "(SELECT * FROM loyalty_transactions WHERE terminal_id = 'T1' ORDER BY rowid)";
    EXPECT_EQ(primary.text(moved), c.moved);
    EXPECT_EQ(primary.text(kHerPoints), c.points);
    // The same rows again, from a push or the link: held, nothing moves.
    ASSERT_EQ(receive(primary, rows), "");
    EXPECT_EQ(primary.text(moved), c.moved);
    EXPECT_EQ(primary.text(kHerPoints), c.points);
  }
}

// Random changes of two tills on c1's points, on their own sales and on
// each other's: earns, redemptions, refunds of any sale, reversals and
// restores with the refund beside them, held before or none, dated as they
// come. Whatever is taken or refused, after each: every reversal and
// restore stands on a refund of its order; no order takes back more than
// its earns gave or gives back more than its redemptions took; her figure
// is her ledger's sum; and no till's takings exceed what was given her: in
// ledger order, with every earn and restore and that till's own
// redemptions and reversals (by who sent them), the sum is never below
// zero at one of its redemptions.
TEST(ChangeScreen, NoTillsTakingsOfHerPointsExceedWhatWasGivenHer) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Primary primary;
    // Each till's own sales: T3's o3 (294.00), T2's o2 (105.00) and one
    // more of each of 210.00.
    ASSERT_TRUE(primary.conn
                    .execute_batch(
                        "INSERT INTO customers (id, phone, name, terminal_id, loyalty_points) VALUES ('c1', "
                        "'9000000001', 'Asha', 'T3', 0); "
                        "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, "
                        "created_at, updated_at) VALUES ('o4', 'T3-002', 'takeaway', 'paid', 200, 210, 'T3', "
                        "'2026-12-19 11:00:00', '2026-12-19 11:00:00'), ('o5', 'T2-002', 'takeaway', 'paid', 200, 210, "
                        "'T2', '2026-12-19 11:00:00', '2026-12-19 11:00:00')")
                    .ok());
    std::mt19937 draw(seed);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(draw); };
    const std::map<std::string, std::vector<std::string>> own{{"T2", {"o2", "o5"}}, {"T3", {"o3", "o4"}}};
    const std::vector<std::string> orders{"o2", "o3", "o4", "o5"};
    std::map<std::string, std::string> writer;  // row id: the till that sent it
    int taken = 0;
    for (int step = 0; step < 120; ++step) {
      const std::string till = pick(2) == 0 ? "T2" : "T3";
      FullSyncBundle rows = change_of(till);
      const std::string id = "lt-" + std::to_string(step);
      const auto at = [&](int n) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-19 %02d:%02d:%02d", 6 + n / 3600, (n / 60) % 60, n % 60);
        return std::string(stamp);
      };
      const std::int32_t points = std::vector<std::int32_t>{5, 10, 20, 30}[pick(4)];
      // A note of the sale `order`, the sender's.
      const auto refund_of = [&](const std::string& order) {
        models::CreditNote n;
        n.id = "cn-" + std::to_string(step);
        n.credit_note_number = "CN-" + till + "-" + std::to_string(step);
        n.original_order_id = n.original_order_number = order;
        n.reason = "Cold";
        n.status = "issued";
        n.terminal_id = till;
        n.created_at = kLater;
        return n;
      };
      switch (pick(5)) {
        case 0: {
          const auto& mine = own.at(till);
          rows.loyalty_transactions = {points_row(id, "earn", points, mine[pick(mine.size())])};
          break;
        }
        case 1: {
          const auto& mine = own.at(till);
          rows.loyalty_transactions = {points_row(id, "redeem", -points, mine[pick(mine.size())])};
          break;
        }
        case 2:
        case 3: {
          const std::string order = orders[pick(orders.size())];
          const bool reverses = pick(2) == 0;
          rows.loyalty_transactions = {points_row(id, reverses ? "reversal" : "restore", reverses ? -points : points,
                                                  order)};
          // Now and then with the refund of that sale beside it.
          if (pick(3) == 0) rows.credit_notes = {refund_of(order)};
          break;
        }
        default:
          // A refund alone, to stand behind a later reversal or restore.
          rows.credit_notes = {refund_of(orders[pick(orders.size())])};
      }
      for (auto& t : rows.loyalty_transactions) t.created_at = at(step * 60 + int(pick(120)) - 60);
      if (receive(primary, rows).empty()) {
        ++taken;
        for (const auto& t : rows.loyalty_transactions) writer[t.id] = till;
      }

      // Her ledger as it stands, in ledger order.
      auto ledger = primary.conn.query_column<std::string>(
          "SELECT id || '|' || transaction_type || '|' || points || '|' || COALESCE(order_id, '') || '|' || (SELECT "
          "COUNT(*) FROM credit_notes n WHERE n.original_order_id = t.order_id) FROM loyalty_transactions t WHERE "
          "customer_id = 'c1' ORDER BY julianday(created_at), rowid");
      ASSERT_TRUE(ledger.ok());
      struct Row {
        std::string id, type, order;
        std::int64_t points;
        bool refunded;
      };
      std::vector<Row> held;
      std::int64_t sum = 0;
      std::map<std::string, std::int64_t> earned, redeemed, reversed, restored;
      for (const auto& text : *ledger) {
        std::vector<std::string> f;
        for (std::size_t from = 0;;) {
          const auto bar = text.find('|', from);
          f.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
          if (bar == std::string::npos) break;
          from = bar + 1;
        }
        Row r{f[0], f[1], f[3], std::stoll(f[2]), f[4] != "0"};
        sum += r.points;
        if (r.type == "earn") earned[r.order] += r.points;
        if (r.type == "redeem") redeemed[r.order] -= r.points;
        if (r.type == "reversal") reversed[r.order] -= r.points;
        if (r.type == "restore") restored[r.order] += r.points;
        if (r.type == "reversal" || r.type == "restore") {
          EXPECT_TRUE(r.refunded) << "step " << step << ": " << r.type << " " << r.id << " of " << r.order
                                  << " with no refund of it";
        }
        held.push_back(std::move(r));
      }
      for (const auto& order : orders) {
        EXPECT_LE(reversed[order], earned[order]) << "step " << step << ": " << order;
        EXPECT_LE(restored[order], redeemed[order]) << "step " << step << ": " << order;
      }
      EXPECT_EQ(primary.text("SELECT loyalty_points || '' FROM customers WHERE id = 'c1'"), std::to_string(sum))
          << "step " << step;
      for (const char* of : {"T2", "T3"}) {
        std::int64_t seen = 0;
        for (const auto& r : held) {
          const bool gives = r.points > 0;
          if (!gives && writer[r.id] != of) continue;
          seen += r.points;
          if (r.type == "redeem" && writer[r.id] == of) {
            EXPECT_GE(seen, 0) << "step " << step << ": " << of << "'s " << r.id << " takes beyond what was given";
          }
        }
      }
    }
    EXPECT_GT(taken, 20);
  }
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
