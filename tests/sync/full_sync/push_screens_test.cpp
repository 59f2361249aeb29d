/*
 * Pushes one terminal's day into a seeded primary and compares what the primary holds before and
 * after. Primary::push runs the screen and then the import on the same bundle and gives back the
 * refusal, or an empty text, while state() folds the rows to compare into one string. day_of_t2
 * builds a day that goes in as it stands, and the cases bend it. A bad figure or an overlong text
 * turns the whole push away, whereas a ledger row the sender may not book is left out and the rest
 * goes in.
 */
#include "sync/full_sync/push_screens.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "sync/full_sync/import.hpp"
#include "sync/full_sync/push_checks.hpp"
#include "seeded_terminal.hpp"

namespace tavolyn::sync::full_sync {
namespace {

// Still a finite double, so a finiteness check lets it pass and the size bound has to stop it. Two
// of them added together overflow to infinity, which would spoil any sum over the column.
constexpr double kHuge = 1e308;

// The primary T1: its owner, a customer it registered with a bill on credit
// of its own, and its own Z report.
struct Primary : testing::SeededTerminal {
  // The credit rows agree with each other: order o1, charge ct1 and c1's balance are all 294, so
  // later balances can be worked out from there. The UPDATE of the owner expects the base to have
  // made that user; if it matched no row, SQL would report no error.
  Primary()
      : SeededTerminal(
            "UPDATE terminal_config SET terminal_id = 'T1' WHERE id = 1; "
            "UPDATE users SET display_name = 'Owner', role_id = 'role_owner', password_hash = '$2b$owner-hash', "
            "pin = '$2b$owner-pin', email = 'owner@example.com', updated_at = '2026-12-01' WHERE username = 'owner'; "
            "INSERT INTO categories (id, name) VALUES ('c', 'Main'); "
            "INSERT INTO menu_items (id, category_id, name, price) VALUES ('i', 'c', 'Dal', 100); "
            "INSERT INTO customers (id, phone, name, loyalty_points, credit_balance, created_at, updated_at) "
            "VALUES ('c1', '9800000001', 'Asha', 12, 294, '2026-12-01', '2026-12-01'); "
            "INSERT INTO orders (id, order_number, order_type, status, grand_total, terminal_id, created_at, updated_at) "
            "VALUES ('o1', 'T1-001', 'takeaway', 'completed', 294, 'T1', '2026-12-19 11:00:00', "
            "'2026-12-19 11:00:00'); "
            "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
            "terminal_id, created_at) VALUES ('ct1', 'c1', 'charge', 294, 294, 'o1', 'T1', '2026-12-19 11:00:00'); "
            "INSERT INTO z_reports (id, report_date, gross_sales, net_sales, status, terminal_id, created_at) "
            "VALUES ('z1', '2026-12-19', 294, 294, 'closed', 'T1', '2026-12-19 23:00:00')") {
    // The seed does not choose the owner's id, so it is read back once the base has run the SQL.
    owner_id = text("SELECT id FROM users WHERE username = 'owner'");
  }

  std::string owner_id;

  // What a push must never change: who signs in as the owner, what each
  // customer owes and holds, the credit report's total, the Z reports.
  std::string state() {
    // The pieces are joined by " / ", and the owner's comes first, which the sign-in test relies
    // on when it cuts there. The ordered subqueries keep the lists in id order, and printf fixes
    // two decimals, so 294 reads 294.00. A NULL in one piece would make the whole text NULL, so
    // the owner needs the pin and email the seed gives.
    return text(
        "SELECT (SELECT username || '|' || display_name || '|' || password_hash || '|' || pin || '|' || role || "
        "'|' || is_active || '|' || email FROM users WHERE username = 'owner') || ' / ' || "
        "(SELECT group_concat(id || '=' || printf('%.2f', credit_balance) || ',' || loyalty_points, ' ') FROM "
        "(SELECT * FROM customers ORDER BY id)) || ' / total ' || "
        "(SELECT printf('%.2f', SUM(credit_balance)) FROM customers) || ' / ' || "
        "(SELECT group_concat(id || ':' || terminal_id || ':' || printf('%.2f', gross_sales), ' ') FROM "
        "(SELECT * FROM z_reports ORDER BY id))");
  }

  // The push as the route makes it: screened, then imported when it passes.
  // The empty text when it passed.
  std::string push(FullSyncBundle bundle) {
    // The bundle came in by value, so the screen edits this copy and the caller's stays as it was
    // sent. The import below must get the same edited copy.
    auto screened = screen_received(conn, bundle, Carried::whole_copy);
    if (!screened) return screened.error();
    auto imported = import_bundle_in_transaction(conn, bundle, Carried::whole_copy);
    // A failed import counts as a failure of the test, not as a refusal: it is recorded here and
    // the empty text is returned all the same.
    EXPECT_TRUE(imported.ok()) << imported.error();
    return "";
  }
};

// T2's own day: a sale on credit to the primary's customer, a new customer
// of its own with the points of its sale, its Z report, day summary, shift
// and drawer.
FullSyncBundle day_of_t2() {
  FullSyncBundle b;
  b.terminal_id = "T2";
  b.sync_date = "2026-12-19";
  models::Order o;
  o.id = "o2";
  o.order_number = "T2-001";
  o.order_type = "takeaway";
  o.status = "completed";
  // Matches the line below, 2 at 100 each, and the cash payment of 200.
  o.subtotal = o.grand_total = 200;
  o.terminal_id = "T2";
  o.customer_id = "c2";
  o.created_at = o.updated_at = "2026-12-19 12:00:00";
  b.orders = {o};
  models::OrderItem line;
  line.id = "l2";
  line.order_id = "o2";
  line.item_id = "i";
  line.item_name = "Dal";
  line.quantity = 2;
  line.unit_price = 100;
  line.total_price = 200;
  line.status = "served";
  line.created_at = o.created_at;
  b.order_items = {line};
  models::Payment p;
  p.id = "p2";
  p.order_id = "o2";
  p.amount = 200;
  p.payment_method = "cash";
  p.status = "completed";
  p.created_at = o.created_at;
  b.payments = {p};
  // No credit balance or points are set: those the primary derives from the ledger rows.
  models::Customer c;
  c.id = "c2";
  c.phone = "9800000002";
  c.name = "Ravi";
  c.loyalty_tier = "Bronze";
  c.total_orders = 1;
  c.total_spent = c.lifetime_spent = 200;
  c.created_at = c.updated_at = o.created_at;
  b.customers = {c};
  // Both ledger rows hang on o2, a sale of T2's own, which is what lets them in. This one charges
  // the primary's customer c1; the loyalty row further down gives points to T2's new customer c2.
  models::CreditTransaction charge;
  charge.id = "ct2";
  charge.customer_id = "c1";
  charge.transaction_type = "charge";
  charge.amount = 200;
  // The 294 that c1 owes on the primary plus this charge of 200.
  charge.balance_after = 494;
  charge.order_id = "o2";
  charge.terminal_id = "T2";
  charge.created_at = o.created_at;
  b.credit_transactions = {charge};
  models::SyncLoyaltyTransaction earn;
  earn.id = "lt2";
  earn.customer_id = "c2";
  earn.transaction_type = "earn";
  earn.points = 20;
  earn.balance_after = 20;
  earn.order_id = "o2";
  earn.created_at = o.created_at;
  b.loyalty_transactions = {earn};
  models::ZReport z;
  z.id = "z2";
  z.report_date = "2026-12-19";
  z.gross_sales = z.net_sales = 200;
  z.status = "closed";
  z.terminal_id = "T2";
  z.created_at = "2026-12-19 23:00:00";
  b.z_reports = {z};
  models::ZReportTaxBreakdown zt;
  zt.id = "zt2";
  zt.z_report_id = "z2";
  zt.component_code = zt.component_name = "CGST";
  zt.rate = 2.5;
  // At 2.5 percent, 200 gives the tax of 5 below.
  zt.taxable_amount = 200;
  zt.tax_amount = 5;
  b.z_report_tax_breakdowns = {zt};
  models::SyncDailyAggregate day;
  day.id = "d2";
  day.aggregate_date = "2026-12-19";
  day.total_orders = day.completed_orders = 1;
  day.gross_sales = day.net_sales = 200;
  day.created_at = z.created_at;
  b.daily_aggregates = {day};
  models::SyncShift shift;
  shift.id = "s2";
  shift.user_id = "u-t2";
  shift.user_name = "Owner";
  shift.start_at = "2026-12-19 09:00:00";
  shift.opening_cash = 500;
  shift.status = "open";
  shift.terminal_id = "T2";
  shift.created_at = shift.start_at;
  b.shifts = {shift};
  models::SyncCashEntry entry;
  entry.id = "ce2";
  entry.entry_type = "cash_in";
  entry.amount = 100;
  entry.reason = "Float";
  entry.user_id = "u-t2";
  entry.user_name = "Owner";
  entry.terminal_id = "T2";
  entry.created_at = o.created_at;
  b.cash_entries = {entry};
  return b;
}

// Stock and bar rows of T2's that only the screen looks at here.
void with_stock_rows(FullSyncBundle& b) {
  // These rows name no purchase order, stock item or count, so they suit a push that is refused or
  // a bundle that is only checked, not one that goes on into the import.
  models::SyncPurchaseOrderItem po_line;
  po_line.id = "pol2";
  po_line.ordered_quantity = po_line.received_quantity = 5;
  b.purchase_order_items = {po_line};
  models::SyncOpenBottle bottle;
  bottle.id = "ob2";
  bottle.bottle_size_ml = 750;
  bottle.initial_ml = bottle.current_ml = 750;
  bottle.status = "open";
  b.open_bottles = {bottle};
  models::SyncBottlePour pour;
  pour.id = "bp2";
  pour.open_bottle_id = "ob2";
  // 30 poured from a full bottle of 750 leaves 720.
  pour.quantity_ml = 30;
  pour.balance_after_ml = 720;
  b.bottle_pours = {pour};
  models::SyncFoodWastageRecord waste;
  waste.id = "fw2";
  waste.quantity = 1;
  waste.terminal_id = "T2";
  b.food_wastage_records = {waste};
  models::SyncPhysicalCountItem counted;
  counted.id = "pci2";
  counted.sealed_count = 3;
  b.physical_count_items = {counted};
}

TEST(PushScreens, TheSendersOwnDayGoesInWithWhatThePrimaryDerives) {
  Primary primary;
  const std::string before = primary.state();
  auto day = day_of_t2();
  // What the sender says of its new customer is never the balance or points.
  day.customers[0].credit_balance = -9'999'999;
  // Both claims lie within the ten million bound, so no check refuses the push for them. The state
  // below shows that they were ignored.
  day.customers[0].loyalty_points = 999'999;
  EXPECT_EQ(primary.push(day), "");
  EXPECT_NE(primary.state(), before);
  // c1 owes 294 + 200 = 494. c2 owes nothing and has the 20 points of lt2, and the total is 494 +
  // 0. The owner and z1 are as before, with z2 added beside them.
  EXPECT_EQ(primary.state(),
            "owner|Owner|$2b$owner-hash|$2b$owner-pin|owner|1|owner@example.com / c1=494.00,12 c2=0.00,20 / total "
            "494.00 / z1:T1:294.00 z2:T2:200.00");
}

// A refund of T2's order o2.
models::PaymentRefund refund_r2(double amount, double round_off) {
  // What a refund pays back is its amount plus its round-off. The case with 131.25 and -132 comes
  // to -0.75, although the amount on its own is a valid one.
  models::PaymentRefund r;
  r.id = "r2";
  r.order_id = "o2";
  r.terminal_id = "T2";
  r.amount = amount;
  r.round_off = round_off;
  return r;
}

// A refusal has to come before anything is written, so the cases can share one primary and one
// earlier state. If a case did leave something behind, the cases after it would fail too.
TEST(PushScreens, HostileFiguresAndTextsRefuseTheWholePushAndChangeNothing) {
  Primary primary;
  const std::string before = primary.state();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(FullSyncBundle&)> bend;
    std::string refusal;
  } cases[] = {
      // Money that is never negative.
      {"a line priced -280", [](auto& b) { b.order_items[0].unit_price = -280; },
       "Refused order_item l2: unitPrice -280.00 is below 0"},
      {"a line total of -280", [](auto& b) { b.order_items[0].total_price = -280; },
       "Refused order_item l2: totalPrice -280.00 is below 0"},
      {"a payment of -5,000", [](auto& b) { b.payments[0].amount = -5000; },
       "Refused payment p2: amount -5000.00 is below 0"},
      {"a cash payment of nothing", [](auto& b) { b.payments[0].amount = 0; },
       "Refused payment p2: amount 0.00 is not above 0"},
      {"a refund of -1", [](auto& b) { b.payment_refunds = {refund_r2(-1, 0)}; },
       "Refused payment_refund r2: amount -1.00 is below 0"},
      {"a refund paying back less than nothing", [](auto& b) { b.payment_refunds = {refund_r2(131.25, -132)}; },
       "Refused payment_refund r2: a refund pays back its amount rounded to the rupee: round-off -132.00 on a "
       "refund of 131.25"},
      {"a credit note of -10",
       [](auto& b) {
         // Number, order and terminal are all T2's own, so the note is not left out as another
         // till's and its total is what gets judged.
         models::CreditNote n;
         n.id = "cn2";
         n.credit_note_number = "CN-T2-000001";
         n.original_order_id = "o2";
         n.terminal_id = "T2";
         n.status = "issued";
         n.total_amount = -10;
         b.credit_notes = {n};
       },
       "Refused credit_note cn2: totalAmount -10.00 is below 0"},
      // Every other table, as orders are.
      {"a customer who spent 1e308", [](auto& b) { b.customers[0].total_spent = kHuge; },
       "Refused customer c2: totalSpent is beyond 10000000.00 either way"},
      {"a customer with 99,999,999 points", [](auto& b) { b.customers[0].loyalty_points = 99'999'999; },
       "Refused customer c2: loyaltyPoints is beyond 10000000 either way"},
      {"a credit charge of 1e308", [](auto& b) { b.credit_transactions[0].amount = kHuge; },
       "Refused credit_transaction ct2: amount is beyond 10000000.00 either way"},
      {"a charge that lowers the balance", [](auto& b) { b.credit_transactions[0].amount = -200; },
       "Refused credit_transaction ct2: amount of a charge must be above 0"},
      {"a payment that raises it",
       [](auto& b) {
         // The amount stays at 200. The sign rule goes by the kind of row, above 0 for a charge
         // and below 0 for a payment, so the figure that was right for a charge is now wrong.
         b.credit_transactions[0].transaction_type = "payment";
         b.credit_transactions[0].order_id.reset();
       },
       "Refused credit_transaction ct2: amount of a payment must be below 0"},
      {"a ledger row of no kind", [](auto& b) { b.credit_transactions[0].transaction_type = "gift"; },
       "Refused credit_transaction ct2: transactionType \"gift\" is not a known kind"},
      {"points earned below 0", [](auto& b) { b.loyalty_transactions[0].points = -20; },
       "Refused loyalty_transaction lt2: points of a earn must be above 0"},
      {"a Z report at 1e308", [](auto& b) { b.z_reports[0].gross_sales = kHuge; },
       "Refused z_report z2: grossSales is beyond 10000000.00 either way"},
      {"a Z report of no number", [nan](auto& b) { b.z_reports[0].net_sales = nan; },
       "Refused z_report z2: netSales is not a finite number"},
      {"a Z breakdown below 0", [](auto& b) { b.z_report_tax_breakdowns[0].tax_amount = -5; },
       "Refused z_report_tax_breakdown zt2: taxAmount -5.00 is below 0"},
      {"a day summary at 1e308", [](auto& b) { b.daily_aggregates[0].gross_sales = kHuge; },
       "Refused daily_aggregate d2: grossSales is beyond 10000000.00 either way"},
      {"a day of -1 orders", [](auto& b) { b.daily_aggregates[0].total_orders = -1; },
       "Refused daily_aggregate d2: totalOrders -1 is below 0"},
      {"a shift opened with -100", [](auto& b) { b.shifts[0].opening_cash = -100; },
       "Refused shift s2: openingCash -100.00 is below 0"},
      {"a cash entry of nothing", [](auto& b) { b.cash_entries[0].amount = 0; },
       "Refused cash_entry ce2: amount 0.00 is not above 0"},
      {"a cash entry of no kind", [](auto& b) { b.cash_entries[0].entry_type = "loan"; },
       "Refused cash_entry ce2: entryType \"loan\" is not cash_in or cash_out"},
      {"a stock receipt below 0", [](auto& b) { b.purchase_order_items[0].received_quantity = -5; },
       "Refused purchase_order_item pol2: receivedQuantity -5.00 is below 0"},
      {"a bottle below empty", [](auto& b) { b.open_bottles[0].current_ml = -1; },
       "Refused open_bottle ob2: currentMl -1.00 is below 0"},
      {"a pour of no number", [nan](auto& b) { b.bottle_pours[0].quantity_ml = nan; },
       "Refused bottle_pour bp2: quantityMl is not a finite number"},
      {"wastage of 1e308", [](auto& b) { b.food_wastage_records[0].quantity = kHuge; },
       "Refused food_wastage_record fw2: quantity is beyond 10000000.00 either way"},
      {"a count below 0", [](auto& b) { b.physical_count_items[0].sealed_count = -3; },
       "Refused physical_count_item pci2: sealedCount -3 is below 0"},
      // No field of megabytes.
      {"an order note of 1,001 characters", [](auto& b) { b.orders[0].notes = std::string(1001, 'x'); },
       "Refused order o2: notes is longer than 1000 characters"},
      {"a customer name of 1,001 two-byte characters",
       [](auto& b) {
         std::string name;
         // These two bytes are one character in UTF-8, so the name has 1,001 characters in 2,002
         // bytes.
         for (int i = 0; i < 1001; ++i) name += "\xc3\xa9";
         b.customers[0].name = name;
       },
       "Refused customer c2: name is longer than 1000 characters"},
      {"an id of 1,001 characters", [](auto& b) { b.credit_transactions[0].idempotency_key = std::string(1001, 'k'); },
       "Refused credit_transaction ct2: idempotencyKey is longer than 1000 characters"},
      {"a platform's order of 2 MiB and one",
       [](auto& b) {
         models::AggregatorOrder a;
         a.id = "a2";
         a.order_id = "o2";
         // One character over the larger bound that this field has; the 1,000 characters allowed
         // for notes and names do not apply to it.
         a.platform_data = std::string(kMaxPushedDocumentChars + 1, 'p');
         b.aggregator_orders = {a};
       },
       "Refused aggregator_order a2: platformData is longer than 2097152 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bundle = day_of_t2();
    // Added before the bend, because some cases reach into the first stock, bottle, pour, wastage
    // or count row, and those lists are empty in the plain day.
    with_stock_rows(bundle);
    c.bend(bundle);
    EXPECT_EQ(primary.push(bundle), c.refusal);
    EXPECT_EQ(primary.state(), before);
  }
  // At the bounds: 1,000 characters of two bytes each, a whole platform
  // order of 2 MiB, ten million, a charge's reversal below 0.
  auto bundle = day_of_t2();
  with_stock_rows(bundle);
  bundle.customers[0].name.clear();
  // 1,000 characters in 2,000 bytes pass, which shows that the limit counts characters and not
  // bytes.
  for (int i = 0; i < 1000; ++i) bundle.customers[0].name += "\xc3\xa9";
  bundle.orders[0].notes = std::string(1000, 'x');
  // Exactly ten million passes, so the bound is inclusive for day summaries too.
  bundle.daily_aggregates[0].gross_sales = 10'000'000;
  models::AggregatorOrder a;
  a.id = "a2";
  a.order_id = "o2";
  a.platform_data = std::string(kMaxPushedDocumentChars, 'p');
  bundle.aggregator_orders = {a};
  // Only the record checks run here and not a push, since the stock rows have no parents to be
  // imported under. The second call is made only on failure, to print the reason.
  EXPECT_TRUE(check_pushed_records(bundle).ok()) << check_pushed_records(bundle).error();
}

// A ledger row goes on a record the sender may touch; what it may not is
// left out and the rest goes in.
TEST(PushScreens, ALedgerRowOfAnotherTerminalsRecordIsLeftOut) {
  struct Case {
    const char* name;
    std::function<void(FullSyncBundle&)> bend;
    std::string balances;  // c1's and c2's balance and points after the push
  } cases[] = {
      {"the sender's own charge on its own sale", [](auto&) {}, "c1=494.00,12 c2=0.00,20"},
      {"a charge of 9,000 on the primary's sale",
       [](auto& b) {
         // The row still says terminal T2, but its order o1 is the primary's, and that alone keeps
         // it out: c1 stays at 294.
         b.credit_transactions[0].order_id = "o1";
         b.credit_transactions[0].amount = 9000;
       },
       "c1=294.00,12 c2=0.00,20"},
      {"a charge on a sale of no terminal's", [](auto& b) { b.credit_transactions[0].order_id = "o-none"; },
       "c1=294.00,12 c2=0.00,20"},
      {"a charge booked as a third terminal's", [](auto& b) { b.credit_transactions[0].terminal_id = "T3"; },
       "c1=294.00,12 c2=0.00,20"},
      {"a charge of no order", [](auto& b) { b.credit_transactions[0].order_id.reset(); },
       "c1=294.00,12 c2=0.00,20"},
      {"an adjustment of the sender's own with no order",
       [](auto& b) {
         // Unlike a charge, an adjustment may come without an order. The balance follows the
         // amount, 294 - 94 = 200, and not the balance_after of 494 that the row still carries.
         b.credit_transactions[0].transaction_type = "adjustment";
         b.credit_transactions[0].order_id.reset();
         b.credit_transactions[0].amount = -94;
       },
       "c1=200.00,12 c2=0.00,20"},
      {"points earned on the primary's sale", [](auto& b) { b.loyalty_transactions[0].order_id = "o1"; },
       "c1=494.00,12 c2=0.00,0"},
      {"points given with no order",
       [](auto& b) {
         // Points need an order of the sender's behind them. lt2 is c2's one loyalty row, so
         // without it c2 is left with 0 points.
         b.loyalty_transactions[0].order_id.reset();
         b.loyalty_transactions[0].transaction_type = "restore";
       },
       "c1=494.00,12 c2=0.00,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new primary for each case, because these pushes are accepted and change it.
    Primary primary;
    auto bundle = day_of_t2();
    c.bend(bundle);
    EXPECT_EQ(primary.push(bundle), "");
    EXPECT_EQ(primary.text("SELECT group_concat(id || '=' || printf('%.2f', credit_balance) || ',' || "
                           "loyalty_points, ' ') FROM (SELECT * FROM customers ORDER BY id)"),
              c.balances);
    // The primary's own rows are all still there, and nothing of another's came in.
    EXPECT_EQ(primary.text("SELECT group_concat(id, ' ') FROM (SELECT id FROM credit_transactions WHERE "
                           "order_id IS NOT 'o2' AND transaction_type != 'adjustment' ORDER BY id)"),
              "ct1");
  }
  // A drawer's entry of the primary's is the primary's to make.
  Primary primary;
  auto bundle = day_of_t2();
  // The push still passes; the entry booked under T1 is just left out, so the table stays empty.
  bundle.cash_entries[0].terminal_id = "T1";
  EXPECT_EQ(primary.push(bundle), "");
  EXPECT_EQ(primary.text("SELECT CAST(COUNT(*) AS TEXT) FROM cash_entries"), "0");
}

TEST(PushScreens, APushNeverChangesWhoSignsIn) {
  Primary primary;
  const std::string before = primary.state();
  auto bundle = day_of_t2();
  models::SyncUser owner;
  // The owner's real id, so the row aims at the stored user although its username differs.
  owner.id = primary.owner_id;
  owner.username = "owner-x";
  owner.display_name = "Pwned";
  owner.role = "waiter";
  owner.role_id = "role_waiter";
  owner.email = "attacker@example.com";
  owner.password_hash = "$2b$attacker";
  owner.pin = "$2b$attacker-pin";
  owner.is_active = false;
  owner.must_change_password = true;
  owner.created_at = "2026-12-01";
  // Far later than the stored 2026-12-01, so a merge that lets the newest row win would take it.
  // The user has to be held back whatever its stamp says.
  owner.updated_at = "2099-01-01";
  bundle.users = {owner};
  // The user row brings no refusal: the rest of the day goes in and the row has no effect.
  EXPECT_EQ(primary.push(bundle), "");
  // Only what the day itself brings has changed; the owner is as it was.
  EXPECT_EQ(primary.text("SELECT username || '|' || display_name || '|' || password_hash || '|' || pin || '|' || "
                         "role || '|' || role_id || '|' || is_active || '|' || must_change_password || '|' || email "
                         "|| '|' || updated_at FROM users WHERE username = 'owner'"),
            "owner|Owner|$2b$owner-hash|$2b$owner-pin|owner|role_owner|1|0|owner@example.com|2026-12-01");
  // Compares only the text before the first " / ", which is the owner's piece. The rest of the
  // state has changed rightly, by T2's charge, its customer and its Z report.
  EXPECT_EQ(before.substr(0, before.find(" / ")), primary.state().substr(0, primary.state().find(" / ")));
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
