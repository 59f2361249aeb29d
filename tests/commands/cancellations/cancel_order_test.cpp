#include <gtest/gtest.h>

#include "cancellations/cancellations_fixture.hpp"
#include "commands/aggregator/aggregator_store.hpp"
#include "json/json.hpp"
#include "sync_manager_testing.hpp"

namespace tavolyn::testing {
namespace {

using commands::CancelOrderInput;
using commands::RefundOrderInput;

CancelOrderInput reasoned(std::string reason, std::optional<std::string> pin = std::nullopt) {
  CancelOrderInput in;
  in.reason = std::move(reason);
  in.manager_pin = std::move(pin);
  return in;
}

TEST_F(CancellationsTest, UnpaidOrderWithPendingKotsCancelsWithoutPin) {
  auto order = create("takeaway");
  insert_line(order.id, "l1", 200, 5);
  insert_kot(order.id, "k1", "pending", {"l1"});
  recalculate(order.id);
  double total = real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'");
  sender_.events.clear();
  sync_sent();

  auto done = cancel(order.id, reasoned("  Guest \"left\"  ", "9999"));  // the PIN is not needed, so not checked
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->order.status, "cancelled");
  EXPECT_EQ(done->order.cancel_reason, "Guest \"left\"");
  EXPECT_FALSE(done->required_pin);
  EXPECT_EQ(done->kots_cancelled, 1);
  EXPECT_FALSE(done->credit_note.has_value());
  EXPECT_TRUE(done->payment_refunds.empty());
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k1'"), "cancelled");
  EXPECT_EQ(count("SELECT refunded_qty FROM order_items WHERE id = 'l1'"), 1);
  EXPECT_EQ(text("SELECT cancel_type || '|' || auth_level || '|' || cancelled_qty || '|' || "
                 "IFNULL(order_item_id, 'none') FROM order_cancellations"),
            "full_order|none|0|none");
  EXPECT_DOUBLE_EQ(real("SELECT amount_impact FROM order_cancellations"), total);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'order_cancel'"),
            R"({"reason":"Guest \"left\"","kots_cancelled":1,"required_pin":false,"payments_cancelled":0})");
  EXPECT_EQ(event_names(), std::vector<std::string>{"kot:status_changed"});
  auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("order_status_changed"), std::string::npos) << sent[0];
  EXPECT_NE(sent[1].find("kot_status_changed"), std::string::npos) << sent[1];
}

TEST_F(CancellationsTest, ADeliveryOrderCancelledHereClosesItsPlatformOrderAndTellsThePlatform) {
  auto order = create("delivery");
  auto other = create("delivery");
  insert_line(order.id, "l1", 200, 5);
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, updated_at) VALUES "
       "('ag-1', '" + order.id + "', 'zomato', 'Z-9', 'accepted', '2025-03-14T09:00:00+00:00'), "
       "('ag-other', '" + other.id + "', 'zomato', 'Z-10', 'accepted', '2025-03-14T09:00:00+00:00')");

  ASSERT_TRUE(cancel(order.id, reasoned("Kitchen closed")).ok());
  EXPECT_EQ(text("SELECT status || '|' || updated_at FROM aggregator_orders WHERE id = 'ag-1'"),
            "cancelled|" + aggregator::platform_order_stamp(now_)) << "stamped in UTC as every platform order's change";
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'ag-other'"), "accepted");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events WHERE platform = 'zomato' AND event_type = 'order_rejected'"),
            1);
}

TEST_F(CancellationsTest, RefusalsComeBeforeAnythingIsWritten) {
  exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-4', '4', 4, 'available')");
  auto kitchen = create("dine_in", "4");
  insert_line(kitchen.id, "l1", 200, 5);
  insert_kot(kitchen.id, "k1", "served", {"l1"});
  auto part_paid = create("takeaway");
  insert_line(part_paid.id, "l2", 100, 5);
  pay(part_paid.id, "p1", 50, "cash", "2025-03-14 09:00:00");
  exec("UPDATE orders SET status = 'partially_paid' WHERE id = '" + part_paid.id + "'");
  auto owed = create("takeaway");
  pay(owed.id, "p2", 50, "cash", "2025-03-14 09:00:00", "cancelled");
  auto settled = create("takeaway");
  pay(settled.id, "p3", 50, "cash", "2025-03-14 09:00:00", "cancelled");
  exec("INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method) VALUES "
       "('r3', 'p3', '" + settled.id + "', 50, 'x', 'cash')");

  struct Case {
    std::string order_id;
    CancelOrderInput input;
    std::string want;
  } cases[] = {
      {kitchen.id, reasoned("   "), "Cancellation reason is required"},
      {kitchen.id, [] { auto i = reasoned("x"); i.reason_code = "08"; return i; }(),
       "Invalid credit note reason code '08'. Valid codes: 01 (Sales Return), 02 (Post Sale Discount), 03 "
       "(Deficiency in services), 04 (Correction in Invoice), 05 (Change in POS), 06 (Finalization of Provisional "
       "assessment), 07 (Others)"},
      {"nope", reasoned("x"), "Order not found: Query returned no rows"},
      {kitchen.id, reasoned("x"), "Manager PIN required to cancel order with items in kitchen"},
      {kitchen.id, reasoned("x", ""), "Manager PIN is required"},
      {kitchen.id, reasoned("x", "9999"), "Invalid manager PIN"},
      {part_paid.id, reasoned("x"), "Manager PIN required to cancel a paid/completed order"},
      {owed.id, reasoned("x"), "Manager PIN required to cancel a paid/completed order"},
  };
  for (const auto& c : cases) {
    auto r = cancel(c.order_id, c.input);
    ASSERT_FALSE(r.ok()) << c.want;
    EXPECT_EQ(r.error(), c.want);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE status = 'cancelled'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_cancellations"), 0);

  // A cancelled payment that already has its refund counts as no payment.
  auto free = cancel(settled.id, reasoned("x"));
  ASSERT_TRUE(free.ok()) << free.error();
  EXPECT_FALSE(free->required_pin);
  EXPECT_FALSE(free->credit_note.has_value());
  EXPECT_EQ(cancel(settled.id, reasoned("x")).error(), "Order is already cancelled");
  exec("UPDATE orders SET status = 'odd' WHERE id = '" + owed.id + "'");
  EXPECT_EQ(cancel(owed.id, reasoned("x")).error(), "Cannot cancel order with status 'odd'");
}

TEST_F(CancellationsTest, KitchenStartedCancellationBooksWastageAndKeepsCompletedKots) {
  exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_active) VALUES "
       "('s-paneer', 'Paneer', 'g', 1000, 1, 1)");
  exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-4', '4', 4, 'available')");
  exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r1', 'm-paneer', 's-paneer', 100, 'g')");
  auto order = create("dine_in", "4");
  insert_line(order.id, "l1", 200, 5);
  insert_line(order.id, "l2", 200, 5);
  insert_kot(order.id, "k-done", "completed", {"l1"});
  insert_kot(order.id, "k-cook", "preparing", {"l2"});
  auto done = cancel(order.id, reasoned("Burnt", "1234"));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(done->required_pin);
  EXPECT_TRUE(done->wastage_recorded);
  EXPECT_EQ(done->kots_cancelled, 1);
  EXPECT_FALSE(done->table_released);
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k-done'"), "completed");
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k-cook'"), "cancelled");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'wastage'"), 2);
  EXPECT_EQ(text("SELECT auth_level FROM order_cancellations"), "manager_pin");
}

TEST_F(CancellationsTest, PaidOrderCancellationIssuesTheCreditNote) {
  auto id = paid_takeaway_714();
  auto in = reasoned("Wrong bill", "1234");
  in.refund_method = "cash";
  in.reason_code = "04";
  auto done = cancel(id, in);
  ASSERT_TRUE(done.ok()) << done.error();
  ASSERT_TRUE(done->credit_note.has_value());
  EXPECT_EQ(done->credit_note->credit_note_number, "CN-000001");
  EXPECT_EQ(done->credit_note->reason_code, "04");
  EXPECT_EQ(done->payments_cancelled, 2);
  ASSERT_EQ(done->payment_refunds.size(), 2u);
  EXPECT_EQ(done->payment_refunds[1].refund_method, "cash");  // the card payment goes back in cash
  EXPECT_EQ(text("SELECT cancel_type FROM order_cancellations"), "void");
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'order_cancel'"),
            R"({"reason":"Wrong bill","kots_cancelled":0,"required_pin":true,"payments_cancelled":2})");
}

TEST_F(CancellationsTest, WholeRefundOfATakeawayPaidInTwoParts) {
  auto id = paid_takeaway_714();
  RefundOrderInput in;
  in.reason = "Food was cold";
  in.manager_pin = "1234";
  sync_sent();
  auto done = refund(id, in);
  ASSERT_TRUE(done.ok()) << done.error();
  const auto& cn = *done->credit_note;
  EXPECT_EQ(cn.credit_note_number, "CN-000001");
  EXPECT_DOUBLE_EQ(cn.subtotal, 680);
  EXPECT_DOUBLE_EQ(cn.tax_amount, 34);
  EXPECT_DOUBLE_EQ(cn.cgst_amount, 17);
  EXPECT_DOUBLE_EQ(cn.sgst_amount, 17);
  EXPECT_DOUBLE_EQ(cn.total_amount, 714);
  EXPECT_EQ(cn.business_date, "2025-03-14");
  EXPECT_EQ(cn.original_invoice_date, "2025-03-14");
  EXPECT_EQ(cn.reason_code, "01");
  ASSERT_EQ(done->payment_refunds.size(), 2u);
  EXPECT_DOUBLE_EQ(done->payment_refunds[0].amount, 400);
  EXPECT_DOUBLE_EQ(done->payment_refunds[0].cgst_refunded, 9.52);
  EXPECT_EQ(done->payment_refunds[0].refund_method, "cash");
  EXPECT_DOUBLE_EQ(done->payment_refunds[1].amount, 314);
  EXPECT_DOUBLE_EQ(done->payment_refunds[1].cgst_refunded, 7.48);
  EXPECT_EQ(done->payment_refunds[1].refund_method, "card");
  for (const auto& r : done->payment_refunds) EXPECT_EQ(r.refund_type, "void");
  EXPECT_DOUBLE_EQ(done->refund_amount, 714);
  EXPECT_EQ(done->order.status, "cancelled");
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE status = 'cancelled'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_note_items"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_note_tax_breakdown"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_refund_tax_breakdown"), 4);
  EXPECT_EQ(real("SELECT SUM(tax_amount) FROM payment_refund_tax_breakdown WHERE component_code = 'CGST'"), 17);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'order_refund'"),
            R"({"reason":"Food was cold","payments_cancelled":2,"refund_amount":714.00})");
  EXPECT_EQ(text("SELECT cancel_type || '|' || auth_level || '|' || amount_impact FROM order_cancellations"),
            "void|manager_pin|714.0");
  auto sent = sync_sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent[0].find("Full refund"), std::string::npos) << sent[0];

  // The next note takes the next number; the counter never restarts.
  auto later = paid_takeaway_714("b");
  set_now("2025-03-16 10:00:00");
  owner_ = session_for(kOwnerId);
  auto second = refund(later, in);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->credit_note->credit_note_number, "CN-000002");
  EXPECT_EQ(second->payment_refunds[0].refund_type, "refund");
}

// The credit share of a bill goes back on the customer's account once per
// payment or credit note; an order that never charged credit changes nothing.
TEST_F(CancellationsTest, RefundsGiveTheCreditShareBackOnTheCustomersAccount) {
  exec("INSERT INTO customers (id, phone, name, credit_limit, credit_balance) VALUES ('cu-1', '9876543210', 'Asha', "
       "1000, 314)");
  auto order = create("takeaway");
  insert_line(order.id, "l-680", 680, 5);
  recalculate(order.id);
  pay(order.id, "p-cash", 400, "cash", "2025-03-14 09:05:00");
  pay(order.id, "p-credit", 314, "credit", "2025-03-14 09:06:00");
  exec("UPDATE orders SET status = 'paid', customer_id = 'cu-1' WHERE id = '" + order.id + "'");
  exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id) "
       "VALUES ('ct-1', 'cu-1', 'charge', 314, 314, '" + order.id + "')");

  RefundOrderInput in;
  in.reason = "Food was cold";
  in.manager_pin = "1234";
  auto done = refund(order.id, in);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_DOUBLE_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 0);
  EXPECT_EQ(text("SELECT amount || '|' || balance_after || '|' || idempotency_key FROM credit_transactions "
                 "WHERE transaction_type = 'reversal'"),
            "-314.0|0.0|reversal:" + order.id + ":p-credit:cu-1");

  // A bill paid in cash only: nothing to take back, the refund still succeeds.
  auto cash_only = paid_takeaway_714("b");
  exec("UPDATE orders SET status = 'paid', customer_id = 'cu-1' WHERE id = '" + cash_only + "'");
  ASSERT_TRUE(refund(cash_only, in).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions WHERE transaction_type = 'reversal'"), 1);
}

TEST_F(CancellationsTest, RefundRefusals) {
  auto active = create("takeaway");
  auto part = create("takeaway");
  exec("UPDATE orders SET status = 'partially_paid' WHERE id = '" + part.id + "'");
  RefundOrderInput wrong;
  wrong.reason = "x";
  wrong.manager_pin = "9999";
  EXPECT_EQ(refund("nope", wrong).error(), "Invalid manager PIN");  // the PIN before the order
  RefundOrderInput right = wrong;
  right.manager_pin = "1234";
  EXPECT_EQ(refund("nope", right).error(), "Order not found: Query returned no rows");
  EXPECT_EQ(refund(active.id, right).error(), "Cannot refund an active order. Use the regular cancel flow instead.");
  EXPECT_EQ(refund(part.id, right).error(), "Cannot refund order with status 'partially_paid'");
  RefundOrderInput blank = right;
  blank.reason = " ";
  EXPECT_EQ(refund(part.id, blank).error(), "Cancellation reason is required");
}

TEST_F(CancellationsTest, RefundOfADineInOrderFreesItsTable) {
  exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-4', '4', 4, 'available')");
  auto order = create("dine_in", "4");
  insert_line(order.id, "l1", 100, 5);
  recalculate(order.id);
  exec("UPDATE tables SET status = 'occupied', current_order_id = '" + order.id + "', covers = 2 WHERE id = 't-4'");
  pay(order.id, "p1", real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), "cash",
      "2025-03-14 09:00:00");
  exec("UPDATE orders SET status = 'completed' WHERE id = '" + order.id + "'");
  RefundOrderInput in;
  in.reason = "x";
  in.manager_pin = "1234";
  auto done = refund(order.id, in);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(done->table_released);
  EXPECT_EQ(text("SELECT status || '|' || IFNULL(current_order_id, 'none') || '|' || IFNULL(covers, 'none') "
                 "FROM tables WHERE id = 't-4'"),
            "available|none|none");
}

// The cancellation releases the table's lock of this terminal (taken when
// the order opened) once the database is let go; tableReleased says whether
// it did. A table another
// terminal holds takes no cancellation here at all.
TEST_F(CancellationsTest, CancellingADineInOrderReleasesOnlyThisTerminalsTableLock) {
  struct Case {
    const char* holder;  // who holds table 4 when it is cancelled; "" for nobody
    const char* refusal;  // "" when the cancellation goes through
    bool released;
    bool lock_left;
  };
  for (const Case& c : {Case{"T1", "", true, false}, Case{"T2", "4 is open on terminal T2: ask its cashier to close it, or take it over with the manager PIN", false,
                             true},
                        Case{"", "", false, false}}) {
    SCOPED_TRACE(c.holder);
    RunningSyncManager sync("T1", ctx_.services);
    exec("DELETE FROM tables");
    exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-4', '4', 4, 'available')");
    // A case's guests are gone before the next are seated at table 4.
    exec("UPDATE orders SET status = 'cancelled' WHERE table_number = '4'");
    auto order = create("dine_in", "4");
    insert_line(order.id, std::string("l-") + c.holder, 200, 5);
    // The order opened with this terminal's lock; another holder's lock
    // stands in for it as the primary's announcement would.
    ASSERT_EQ(sync.locks().lookup_table_lock("4")->terminal_id, "T1");
    if (std::string_view(c.holder) != "T1") sync.locks().remove_table_lock("4");
    if (std::string_view(c.holder) == "T2") sync.locks().put_table_lock(sync.locks().new_table_lock("4", "T2"));
    auto done = cancel(order.id, reasoned("Left"));
    EXPECT_EQ(sync.locks().lookup_table_lock("4").has_value(), c.lock_left);
    if (*c.refusal != '\0') {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error(), c.refusal);
      EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + order.id + "'"), "active");
      continue;
    }
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(done->table_released, c.released);
  }
  ctx_.services.sync_slot = nullptr;
}

TEST_F(CancellationsTest, RefundAndLastLineCancelReleaseTheTableLock) {
  RunningSyncManager sync("T1", ctx_.services);
  exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-4', '4', 4, 'available')");
  auto paid = create("dine_in", "4");
  insert_line(paid.id, "l1", 100, 5);
  recalculate(paid.id);
  exec("UPDATE tables SET status = 'occupied', current_order_id = '" + paid.id + "' WHERE id = 't-4'");
  pay(paid.id, "p1", real("SELECT grand_total FROM orders WHERE id = '" + paid.id + "'"), "cash",
      "2025-03-14 09:00:00");
  exec("UPDATE orders SET status = 'completed' WHERE id = '" + paid.id + "'");
  ASSERT_TRUE(sync.locks().lock_table("4", "T1", std::nullopt).success);
  RefundOrderInput in;
  in.reason = "x";
  in.manager_pin = "1234";
  auto refunded = refund(paid.id, in);
  ASSERT_TRUE(refunded.ok()) << refunded.error();
  EXPECT_TRUE(refunded->table_released);
  EXPECT_FALSE(sync.locks().lookup_table_lock("4"));

  exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-7', '7', 4, 'occupied')");
  auto open = create("dine_in", "7");
  exec("UPDATE tables SET current_order_id = '" + open.id + "' WHERE id = 't-7'");
  insert_line(open.id, "l2", 100, 5);
  ASSERT_TRUE(sync.locks().lock_table("7", "T1", std::nullopt).success);
  commands::CancelOrderItemInput line;
  line.reason = "Guest left";
  auto cancelled = cancel_item(open.id, "l2", line);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_TRUE(cancelled->table_released);
  EXPECT_FALSE(sync.locks().lookup_table_lock("7"));
  ctx_.services.sync_slot = nullptr;
}

}  // namespace
}  // namespace tavolyn::testing
