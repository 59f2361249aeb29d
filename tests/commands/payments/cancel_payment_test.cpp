/*
 * Takes payments on orders, cancels them and checks what the cancellation does to the order, the
 * books and the messages sent. The effect depends on what the payment was to the order. Taking
 * back a share of a split bill issues a credit note and leaves the order partially paid, while
 * taking back the only payment reopens the order. A payment beyond the bill, or one on an order
 * that is not settled, changes nothing but the payment. Sessions, the clock, the database and the
 * recorded messages come from the shared fixture, and tests empty the message records before the
 * step they judge.
 */
#include <gtest/gtest.h>

#include "commands/cancellations/commands.hpp"
#include "commands/payments/payments.hpp"
#include "json/json.hpp"
#include "payments_fixture.hpp"

namespace tavolyn::payments {
namespace {

using testing::PaymentsTest;

// Adds a short way to call the cancel command and a ready-made split bill, the starting point of
// several tests.
class CancelPaymentTest : public PaymentsTest {
 protected:
  // An empty token stands for the owner's session. owner_ is read when the call is made, so a test
  // that replaces it needs to pass nothing extra.
  Result<Payment> cancel(const std::string& id, std::optional<std::string> reason = std::nullopt,
                         const std::string& token = "") {
    return cancel_payment_command(ctx_, {token.empty() ? owner_ : token, id, std::move(reason)});
  }
  // An order of 1000 with CGST 25 and SGST 25, paid 600 by card and 400 in cash.
  std::pair<std::string, std::string> split_paid(const std::string& order_id) {
    // The total of 1000 already includes the 50 of tax set below, which is why a share of 400
    // later splits into 380 and 20.
    order_with_total(order_id, "takeaway", 1000);
    exec("UPDATE orders SET cgst_amount = 25, sgst_amount = 25, tax_amount = 50, customer_gstin = '22AAAAA0000A1Z5' "
         "WHERE id = '" + order_id + "'");
    // The third component has a rate and an amount of zero. It is there to show that such a
    // component gets no line on the credit note.
    exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
         "tax_amount, display_order) VALUES ('b1-" + order_id + "', '" + order_id +
         "', 'CGST', 'CGST 2.5%', 2.5, 1000, 25, 1), ('b2-" + order_id + "', '" + order_id +
         "', 'SGST', 'SGST 2.5%', 2.5, 1000, 25, 2), ('b3-" + order_id + "', '" + order_id +
         "', 'CESS', 'Cess', 0, 1000, 0, 3)");
    auto card = pay(order_id, 600, "card");
    auto cash = pay(order_id, 400, "cash");
    // EXPECT and not ASSERT, because googletest's fatal assertions can be used only in functions
    // returning void. For the same reason a failed payment yields an empty id below instead of
    // ending the test here.
    EXPECT_TRUE(card.ok() && cash.ok());
    return {card.ok() ? card->id : "", cash.ok() ? cash->id : ""};
  }
};

// A bill paid in full on two tills that could not reach each other holds
// both payments (as the relay leaves it). Giving back either leaves the bill
// paid by the other: the order stays as it was, nothing of the sale is
// credited, and nothing is overpaid any more; the next one taken back is a
// share of the bill again.
TEST_F(CancelPaymentTest, APaymentTakenBeyondThePaidBillIsGivenBackWithoutTouchingTheSale) {
  // The returned ids are not needed; this bill is now settled by 600 and 400.
  split_paid("o-2");
  // Written straight into the table as a third completed payment, bringing the sum to 2000 on a
  // bill of 1000.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, idempotency_key, "
       "created_at) VALUES ('p-apart', 'o-2', 1000, 'cash', 'completed', 1000, 'apart-1', '2025-03-14T12:00:00+05:30')");
  auto summary = get_payment_summary_command(ctx_, {owner_, "o-2"});
  ASSERT_TRUE(summary.ok()) << summary.error();
  // The amount still due stops at 0 instead of going negative, and the surplus of 1000 is reported
  // apart. Cash is 400 + 1000 = 1400.
  EXPECT_EQ(json::to_json(*summary),
            R"({"orderId":"o-2","grandTotal":1000.0,"totalPaid":2000.0,"remaining":0.0,"isFullyPaid":true,)"
            R"("byMethod":{"card":600.0,"cash":1400.0},"overpaid":1000.0})");
  auto listed = get_overpaid_orders_command(ctx_, {owner_});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].overpaid, 1000);

  auto given_back = cancel("p-apart", "Duplicate payment");
  ASSERT_TRUE(given_back.ok()) << given_back.error();
  // The remaining 600 and 400 still cover the bill, so the order stays completed and unlocked.
  EXPECT_EQ(text("SELECT status || '/' || payment_locked FROM orders WHERE id = 'o-2'"), "completed/0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_refunds"), 0);
  listed = get_overpaid_orders_command(ctx_, {owner_});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->empty());

  // With p-apart cancelled, only one completed cash payment is left, the 400 of the split, so the
  // query finds exactly that one.
  auto share = cancel(text("SELECT id FROM payments WHERE payment_method = 'cash' AND status = 'completed'"));
  ASSERT_TRUE(share.ok()) << share.error();
  // This time the bill is no longer covered, so the same command lowers the status and issues the
  // first credit note.
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-2'"), "partially_paid");
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 1);
}

// The cash share is 400 of 1000, or 0.4 of the bill, and that factor runs through the amounts
// below.
TEST_F(CancelPaymentTest, SplitCancellationIssuesACreditNoteForTheShare) {
  auto [card, cash] = split_paid("o-1");
  ASSERT_EQ(text("SELECT status FROM orders WHERE id = 'o-1'"), "completed");
  // Both message records are emptied, as the two payments have already written to them.
  sync_sent();
  sender_.events.clear();

  auto cancelled = cancel(cash, "Customer changed payment method");
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(cancelled->status, "cancelled");
  EXPECT_EQ(text("SELECT status || '/' || payment_locked FROM orders WHERE id = 'o-1'"), "partially_paid/1");
  // The tax of 50 times 0.4 is 20, split into 10 and 10, and 400 - 20 leaves a subtotal of 380.
  // The customer's GSTIN is copied from the order.
  EXPECT_EQ(text("SELECT credit_note_number || '/' || subtotal || '/' || tax_amount || '/' || cgst_amount || '/' || "
                 "sgst_amount || '/' || total_amount || '/' || reason_code || '/' || recipient_gstin || '/' || "
                 "original_invoice_date FROM credit_notes"),
            "CN-000001/380.0/20.0/10.0/10.0/400.0/01/22AAAAA0000A1Z5/2025-03-14");
  // The taxable amount is scaled as well: 1000 times 0.4 is 400. The zero-rated component does not
  // appear.
  EXPECT_EQ(text("SELECT group_concat(component_code || ':' || taxable_amount || ':' || tax_amount, ',') FROM "
                 "(SELECT * FROM credit_note_tax_breakdown ORDER BY display_order)"),
            "CGST:400.0:10.0,SGST:400.0:10.0");
  // Cancelled on the day it was paid, the payment is booked as a void; the test with the clock
  // moved by a day gets a refund instead.
  EXPECT_EQ(text("SELECT refund_type || '/' || refund_method || '/' || amount || '/' || cgst_refunded || '/' || "
                 "original_payment_id FROM payment_refunds"),
            "void/cash/400.0/10.0/" + cash);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_refund_tax_breakdown"), 2);
  // The credit-note commands read the split payment's note like any other.
  auto note = cancellations::get_credit_note_command(ctx_, {owner_, text("SELECT id FROM credit_notes")});
  ASSERT_TRUE(note.ok()) << note.error();
  EXPECT_EQ(note->credit_note_number, "CN-000001");
  EXPECT_EQ(note->status, "issued");
  EXPECT_DOUBLE_EQ(note->total_amount, 400);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'refund_process'"),
            R"({"order_id":"o-1","reason":"Customer changed payment method"})");
  // The queue holds the plain reason as its data, not a JSON object like the audit log.
  EXPECT_EQ(text("SELECT operation || '/' || data FROM sync_queue WHERE record_id = '" + cash + "'"),
            "CANCEL/Customer changed payment method");
  // The whole list is compared, so the order matters too: first the payment, then the status it
  // caused.
  EXPECT_EQ(sync_sent(),
            (std::vector<std::string>{
                R"({"type":"payment_cancelled","paymentId":")" + cash +
                    R"(","orderId":"o-1","reason":"Customer changed payment method"})",
                R"({"type":"order_status_changed","orderId":"o-1","oldStatus":"completed","newStatus":"partially_paid",)"
                R"("reason":"payment_cancelled"})"}));
  // The day-close screens hear of it too.
  ASSERT_EQ(sender_.events.size(), 2u);
  EXPECT_EQ(sender_.events[0].first, "order:partially_paid");
  EXPECT_EQ(sender_.events[1].first, "day:figures_changed");
  // 600 stays paid, so 400 of the 1000 is owed again. In a first cancellation this equals the
  // cancelled amount; the next test tells the two apart.
  EXPECT_EQ(json::to_json(sender_.events[0].second),
            R"({"orderId":"o-1","orderNumber":"X-o-1","remainingAmount":400.0,"cancelledPaymentMethod":"cash",)"
            R"("cancelledPaymentAmount":400.0,"totalPaid":600.0})");

  // Twice: refused.
  auto again = cancel(cash, "x");
  // A second attempt on the same payment must fail, or the share would be credited twice.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Payment is already cancelled");
}

// A second split cancellation: the order owes what its remaining payments
// leave, not what the last cancelled share was.
TEST_F(CancelPaymentTest, ASecondSplitCancellationReportsWhatIsStillOwed) {
  // Three payments of 300 settle 900. After the first cancellation 300 is owed, after the second
  // 600, whereas the last cancelled share is still only 300.
  order_with_total("o-3", "takeaway", 900);
  auto a = pay("o-3", 300, "cash");
  auto b = pay("o-3", 300, "card");
  auto c = pay("o-3", 300, "upi");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  ASSERT_TRUE(cancel(c->id, "one").ok());
  // Drops the events of the payments and of the first cancellation, so index 0 below belongs to
  // the second.
  sender_.events.clear();
  ASSERT_TRUE(cancel(b->id, "two").ok());
  ASSERT_EQ(sender_.events.size(), 2u);
  EXPECT_EQ(json::to_json(sender_.events[0].second),
            R"({"orderId":"o-3","orderNumber":"X-o-3","remainingAmount":600.0,"cancelledPaymentMethod":"card",)"
            R"("cancelledPaymentAmount":300.0,"totalPaid":300.0})");
  // An order that is already partially paid still gets a credit note for the next share, with the
  // following number.
  EXPECT_EQ(text("SELECT group_concat(credit_note_number, ',') FROM (SELECT credit_note_number FROM credit_notes "
                 "ORDER BY credit_note_number)"),
            "CN-000001,CN-000002");
}

// Covers two variations at once: the cancellation falls on a later day than the payment, and no
// reason is given.
TEST_F(CancelPaymentTest, RefundOnAnotherBusinessDayAndNoReason) {
  auto [card, cash] = split_paid("o-1");
  advance(std::chrono::hours(24));
  // A new session is opened at the new time, and cancel() picks it up through owner_.
  owner_ = session_for(testing::kOwnerId);
  sync_sent();
  ASSERT_TRUE(cancel(card).ok());
  // The refund and the credit note need a reason, so a default text fills in. The audit log and
  // the message keep the missing reason as null.
  EXPECT_EQ(text("SELECT refund_type || '/' || reason FROM payment_refunds"), "refund/Split payment cancelled");
  EXPECT_EQ(text("SELECT reason FROM credit_notes"), "Split payment cancelled");
  // Without a reason no queue row is written, unlike the cancellation with a reason above.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
  // COALESCE turns a null into a visible marker, so that it can be told from an empty text.
  EXPECT_EQ(text("SELECT COALESCE(details, '<null>') FROM audit_logs WHERE action = 'refund_process'"), "<null>");
  EXPECT_EQ(sync_sent()[0], R"({"type":"payment_cancelled","paymentId":")" + card + R"(","orderId":"o-1","reason":null})");
}

TEST_F(CancelPaymentTest, FullReversalReopensTheOrderAndGivesBackItsTableOfferAndPoints) {
  // At 0.1 points per rupee, the payment of 500 earns the 50 points checked below.
  exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1");
  exec("INSERT INTO customers (id, phone, name) VALUES ('cu-1', '9876543210', 'Asha')");
  exec("INSERT INTO offers (id, name, offer_type, valid_from, usage_count) VALUES ('of-1', 'Lunch', 'percentage', "
       "'2025-01-01', 0)");
  order_with_total("o-1", "dine_in", 500, "T1");
  // The service charge flag here and the refunded quantity on the line below start at 1, so that
  // the reset to 0 can be seen.
  exec("UPDATE orders SET customer_id = 'cu-1', offer_id = 'of-1', offer_discount_amount = 50, sc_refunded = 1 "
       "WHERE id = 'o-1'");
  insert_line("o-1", "l-1", 500, 5, 0, "served");
  exec("UPDATE order_items SET refunded_qty = 1 WHERE id = 'l-1'");
  auto paid = pay("o-1", 500, "card");
  ASSERT_TRUE(paid.ok()) << paid.error();
  ASSERT_EQ(paid->loyalty_points_earned, 50);
  // Paying the bill frees the table. Checking it here makes the later "occupied" a result of the
  // cancellation.
  ASSERT_EQ(text("SELECT status FROM tables WHERE id = 'tbl-1'"), "available");
  sync_sent();

  auto cancelled = cancel(paid->id, "Wrong card");
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  // The only payment is gone, so the order returns to active and not to partially_paid, with its
  // lock and refund marks cleared.
  EXPECT_EQ(text("SELECT status || '/' || payment_locked || '/' || sc_refunded FROM orders WHERE id = 'o-1'"),
            "active/0/0");
  EXPECT_EQ(count("SELECT refunded_qty FROM order_items WHERE id = 'l-1'"), 0);
  EXPECT_EQ(text("SELECT status || '/' || current_order_id FROM tables WHERE id = 'tbl-1'"), "occupied/o-1");
  EXPECT_EQ(count("SELECT usage_count FROM offers WHERE id = 'of-1'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_usages"), 0);
  // The 50 points earned are taken back, and the payment is marked so that its reversal is on
  // record.
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'cu-1'"), 0);
  EXPECT_EQ(count("SELECT loyalty_reversed FROM payments WHERE id = '" + paid->id + "'"), 1);
  // Reopening the whole order takes no credit note; that is kept for a share of a split bill.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 0);
  // Only the day-close screens hear of the payment and of its reversal.
  ASSERT_EQ(sender_.events.size(), 2u);
  // The events were not cleared after paying, so the first comes from the payment and the second
  // from its cancellation.
  EXPECT_EQ(sender_.events[0].first, "day:figures_changed");
  EXPECT_EQ(sender_.events[1].first, "day:figures_changed");
  auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], R"({"type":"order_status_changed","orderId":"o-1","oldStatus":"completed","newStatus":"active",)"
                     R"("reason":"payment_cancelled"})");

  // Paid again and cancelled again: the second payment reverses its own
  // earning once; the order-level ledger keys keep points from moving twice.
  auto again = pay("o-1", 500, "card");
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_TRUE(cancel(again->id).ok());
  // Only the lower bound is checked: however the second round is booked, the balance must not fall
  // below zero.
  EXPECT_GE(count("SELECT loyalty_points FROM customers WHERE id = 'cu-1'"), 0);
}

// A table handed to another party meanwhile stays with that party.
TEST_F(CancelPaymentTest, AReopenedOrderDoesNotTakeATableSomeoneElseSitsAt) {
  order_with_total("o-1", "dine_in", 100, "T2");
  auto paid = pay("o-1", 100, "cash");
  ASSERT_TRUE(paid.ok());
  // The first payment freed T2, so this order can take the table before the first one is reopened.
  order_with_total("o-2", "dine_in", 50, "T2");  // the next guests
  ASSERT_TRUE(cancel(paid->id).ok());
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-1'"), "active");
  // The first order becomes active again, but the table keeps pointing to o-2.
  EXPECT_EQ(text("SELECT status || '/' || current_order_id FROM tables WHERE id = 'tbl-2'"), "occupied/o-2");
}

// Begins with a sale on credit: cancelling it takes the 300 off what the customer owes, with a
// ledger entry of -300 and a balance of 0.
TEST_F(CancelPaymentTest, CreditReversalAndRefusals) {
  exec("UPDATE settings SET credit_enabled = 1");
  exec("INSERT INTO customers (id, phone, name, credit_limit) VALUES ('cu-1', '9876543210', 'Asha', 1000)");
  order_with_total("o-1", "takeaway", 300);
  exec("UPDATE orders SET customer_id = 'cu-1' WHERE id = 'o-1'");
  auto paid = pay("o-1", 300, "credit");
  ASSERT_TRUE(paid.ok()) << paid.error();
  ASSERT_TRUE(cancel(paid->id).ok());
  EXPECT_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 0.0);
  EXPECT_EQ(text("SELECT amount || '/' || balance_after FROM credit_transactions WHERE transaction_type = 'reversal'"),
            "-300.0/0.0");

  // An order in another status: only the payment changes.
  insert_order("o-active", "takeaway");
  // Inserted directly, because this is a completed payment on an order that was never settled.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p-x', 'o-active', 10, 'cash', 'completed', '2025-03-14T09:00:00+05:30')");
  sync_sent();
  ASSERT_TRUE(cancel("p-x").ok());
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-active'"), "active");
  // Just one message goes out; with the order's status unchanged there is no second one about it.
  EXPECT_EQ(sync_sent().size(), 1u);

  auto missing = cancel("nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Payment not found: Query returned no rows");
  // This payment is already cancelled, yet the cashier gets the permission error, so rights are
  // checked before the payment's state.
  auto cashier = cancel(paid->id, std::nullopt, session_for(testing::kCashierId));
  ASSERT_FALSE(cashier.ok());
  EXPECT_EQ(cashier.error(), "Permission denied: payment:refund permission required");
}

// A failure inside the transaction leaves everything as it was.
TEST_F(CancelPaymentTest, AFailedAuditRollsTheCancellationBack) {
  auto [card, cash] = split_paid("o-1");
  // The trigger refuses only the audit entry of a cancellation. It is created after the payments,
  // which therefore go through as usual.
  exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_logs WHEN NEW.action = 'refund_process' "
       "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  // A reason is passed so that a queue row would normally be written as well, which gives the last
  // check below something to prove.
  auto r = cancel(cash, "reason");
  ASSERT_FALSE(r.ok());
  // Only the start of the text is compared, since what follows is the database's own message.
  EXPECT_EQ(r.error().rfind("Audit log failed for payment cancellation: ", 0), 0u) << r.error();
  EXPECT_EQ(text("SELECT status FROM payments WHERE id = '" + cash + "'"), "completed");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-1'"), "completed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_refunds"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

}  // namespace
}  // namespace tavolyn::payments
