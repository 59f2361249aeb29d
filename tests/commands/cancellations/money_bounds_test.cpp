// Money never leaves an order twice nor stays beyond its bill: a whole refund
// after partial ones gives back only what they left of each payment, a line
// cancelled on a part-paid order never takes the bill below what was paid,
// a line goes only onto an order that can still be paid, and a line's
// loyalty reversal that fails undoes its cancellation.

#include <gtest/gtest.h>

#include "cancellations/cancellations_fixture.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/orders/commands.hpp"
#include "commands/payments/commands.hpp"
#include "records/money.hpp"

namespace tavolyn::testing {
namespace {

using commands::CancelOrderItemInput;
using commands::RefundOrderInput;
using models::PartialRefundInput;

RefundOrderInput whole(std::string pin = "1234") {
  RefundOrderInput in;
  in.reason = "Guest complaint";
  in.manager_pin = std::move(pin);
  return in;
}

PartialRefundInput part(std::vector<models::PartialRefundItem> items) {
  PartialRefundInput in;
  in.reason = "Cold";
  in.manager_pin = "1234";
  in.items = std::move(items);
  return in;
}

CancelOrderItemInput line_off(std::optional<std::int32_t> qty = std::nullopt) {
  CancelOrderItemInput in;
  in.reason = "Guest changed mind";
  in.cancel_qty = qty;
  return in;
}

class MoneyBoundsTest : public CancellationsTest {
 protected:
  // A takeaway order of a 500.00 line (525.00 with 5 %) and a 180.00 line
  // (189.00): 714.00, with the given payments (oldest first) and, when they
  // cover it, the status "paid".
  std::string order_714(const std::string& tag, const std::vector<std::pair<std::string, double>>& payments) {
    auto order = create("takeaway");
    insert_line(order.id, "l-525" + tag, 500, 5);
    insert_line(order.id, "l-189" + tag, 180, 5);
    recalculate(order.id);
    EXPECT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), 714);
    double paid = 0;
    int minute = 0;
    for (const auto& [method, amount] : payments) {
      pay(order.id, "p-" + method + tag, amount, method, "2025-03-14 09:0" + std::to_string(++minute) + ":00");
      paid += amount;
    }
    if (paid >= 714) exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
    return order.id;
  }
  Result<models::PartialRefundResult> refund_part(const std::string& id, PartialRefundInput in) {
    return cancellations::partial_refund_order_command(ctx_, {owner_, id, std::move(in)});
  }
  // Every payment of the order, with what its refunds gave back, in whole paise.
  std::string refunded_by_payment(const std::string& order_id) {
    return text("SELECT group_concat(line, ' ') FROM (SELECT p.payment_method || '=' || "
                "CAST(ROUND(COALESCE((SELECT SUM(r.amount) FROM payment_refunds r WHERE r.original_payment_id = p.id), "
                "0) * 100) AS INTEGER) || '/' || CAST(ROUND(p.amount * 100) AS INTEGER) AS line FROM payments p "
                "WHERE p.order_id = '" + order_id + "' ORDER BY p.created_at)");
  }
  // The invariant of every sequence below: no payment gives back more than it took.
  void expect_no_payment_refunded_beyond_its_amount() {
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments p WHERE ROUND((SELECT COALESCE(SUM(r.amount), 0) FROM "
                    "payment_refunds r WHERE r.original_payment_id = p.id) * 100) > ROUND(p.amount * 100)"),
              0);
  }
};

// Whole refunds of an order paid 400 in cash and 314 by card, after the
// partial refunds each case made first.
TEST_F(MoneyBoundsTest, AWholeRefundGivesBackOnlyWhatPartialRefundsLeftOfEachPayment) {
  struct Case {
    const char* name;
    std::vector<models::PartialRefundItem> before;  // partial refunds made first, one each
    const char* refusal;                            // nullptr: the whole refund passes
    double refund_amount;
    const char* refunded;  // per payment, in paise: given back / taken
    int credit_notes;
    const char* note_lines;  // the whole refund's note: line × quantity
  };
  const Case cases[] = {
      {"no partial refund", {}, nullptr, 714, "cash=40000/40000 card=31400/31400", 1,
       "l-525a×1 l-189a×1"},
      {"the 525 line first", {{"l-525b", 1}}, nullptr, 189, "cash=40000/40000 card=31400/31400", 2, "l-189b×1"},
      {"every line first", {{"l-525c", 1}, {"l-189c", 1}},
       "Nothing is left to refund on this order: partial refunds already gave back all that was paid.", 0,
       "cash=40000/40000 card=31400/31400", 2, ""},
  };
  const char* tags[] = {"a", "b", "c"};
  int i = 0;
  for (const auto& c : cases) {
    const std::string tag = tags[i++];
    auto id = order_714(tag, {{"cash", 400}, {"card", 314}});
    for (const auto& item : c.before) ASSERT_TRUE(refund_part(id, part({item})).ok()) << c.name;
    auto done = refund(id, whole());
    if (c.refusal) {
      ASSERT_FALSE(done.ok()) << c.name;
      EXPECT_EQ(done.error(), c.refusal) << c.name;
      EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + id + "'"), "paid") << c.name;
    } else {
      ASSERT_TRUE(done.ok()) << c.name << ": " << done.error();
      EXPECT_DOUBLE_EQ(done->refund_amount, c.refund_amount) << c.name;
      ASSERT_TRUE(done->credit_note.has_value()) << c.name;
      EXPECT_DOUBLE_EQ(done->credit_note->total_amount, c.refund_amount) << c.name;
      double given = 0;
      for (const auto& r : done->payment_refunds) given += r.amount;
      EXPECT_DOUBLE_EQ(given, c.refund_amount) << c.name;
      EXPECT_EQ(text("SELECT IFNULL(group_concat(order_item_id || '×' || quantity, ' '), '') FROM (SELECT * FROM "
                     "credit_note_items WHERE credit_note_id = '" + done->credit_note->id + "' ORDER BY order_item_id DESC)"),
                c.note_lines)
          << c.name;
      EXPECT_DOUBLE_EQ(real("SELECT amount_impact FROM order_cancellations WHERE order_id = '" + id +
                            "' AND order_item_id IS NULL"),
                       c.refund_amount)
          << c.name;
    }
    EXPECT_EQ(refunded_by_payment(id), c.refunded) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes WHERE original_order_id = '" + id + "'"), c.credit_notes)
        << c.name;
  }
  expect_no_payment_refunded_beyond_its_amount();
}

// After a partial refund of the 525 line, the note of the whole refund
// reverses only the 189 line's tax; its two refunds share the 189 by what
// the partial refund left of each payment.
TEST_F(MoneyBoundsTest, TheRemainderNoteCarriesWhatIsLeftOfTheTaxes) {
  auto id = order_714("t", {{"cash", 400}, {"card", 314}});
  auto first = refund_part(id, part({{"l-525t", 1}}));
  ASSERT_TRUE(first.ok()) << first.error();
  auto done = refund(id, whole());
  ASSERT_TRUE(done.ok()) << done.error();
  const auto& note = *done->credit_note;
  EXPECT_DOUBLE_EQ(note.subtotal, 180);
  EXPECT_DOUBLE_EQ(note.tax_amount, 9);
  EXPECT_DOUBLE_EQ(note.cgst_amount + note.sgst_amount, 9);
  ASSERT_EQ(done->payment_refunds.size(), 2u);
  EXPECT_DOUBLE_EQ(done->payment_refunds[0].amount, 400 - first->payment_refunds[0].amount);
  EXPECT_DOUBLE_EQ(done->payment_refunds[1].amount, 314 - first->payment_refunds[1].amount);
  EXPECT_NEAR(done->payment_refunds[0].cgst_refunded + done->payment_refunds[1].cgst_refunded, note.cgst_amount,
              1e-9);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'order_refund'"),
            R"({"reason":"Guest complaint","payments_cancelled":2,"refund_amount":189.00})");
}

// The issue's own sequence: every line refunded in part, then the order refunded whole.
TEST_F(MoneyBoundsTest, RefundsOfEveryKindNeverAddUpToMoreThanWasPaid) {
  auto id = order_714("s", {{"cash", 714}});
  ASSERT_TRUE(refund_part(id, part({{"l-525s", 1}, {"l-189s", 1}})).ok());
  EXPECT_FALSE(refund(id, whole()).ok());
  EXPECT_FALSE(refund_part(id, part({{"l-525s", 1}})).ok());
  // Taking the payment back would give the refunded part back a second time.
  auto cancelled = payments::cancel_payment_command(ctx_, {owner_, "p-cashs", std::string("Wrong method")});
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(),
            "Cannot cancel a payment that has been refunded in part. Refund the rest of the order instead.");
  EXPECT_EQ(text("SELECT status FROM payments WHERE id = 'p-cashs'"), "completed");
  EXPECT_DOUBLE_EQ(real("SELECT SUM(amount) FROM payment_refunds"), 714);
  expect_no_payment_refunded_beyond_its_amount();
}

// A charge lowered on a part-paid order is held to the same bound as a line.
TEST_F(MoneyBoundsTest, AChargeLoweredNeverTakesTheBillBelowWhatWasPaid) {
  exec("UPDATE settings SET service_charge_type = 'percent', service_charge_percent = 10, "
       "apply_service_charge_dine_in = 1");
  auto order = create("dine_in");
  insert_line(order.id, "l-500", 500, 5);
  recalculate(order.id);  // 525.00 and a service charge of 50.00: 575.00
  const double bill = real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'");
  pay(order.id, "p-1", bill, "cash", "2025-03-14 09:05:00");
  commands::OverrideChargeInput in;
  in.charge_type = "service";
  in.override_amount = 0;
  in.manager_pin = "1234";
  auto lowered = cancellations::override_order_charge_command(ctx_, {owner_, order.id, in});
  ASSERT_FALSE(lowered.ok());
  EXPECT_EQ(lowered.error(), "Cannot lower this charge after payment has been received: the bill would fall to "
                             "525.00, below the " + commands::money_text(bill) +
                                 " already paid. Refund or cancel existing payments first.");
  EXPECT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), bill);
  in.override_amount = 60;  // raising it is always fine
  EXPECT_TRUE(cancellations::override_order_charge_command(ctx_, {owner_, order.id, in}).ok());
}

// Lines cancelled on an order that is paid in part ("active" with payments).
TEST_F(MoneyBoundsTest, ALineCancelledNeverTakesTheBillBelowWhatWasPaid) {
  struct Case {
    const char* name;
    double paid;
    const char* line;
    std::optional<std::int32_t> qty;
    const char* refusal;  // nullptr: the cancellation passes
  };
  const Case cases[] = {
      {"525 off 704 paid", 704, "l-525", std::nullopt,
       "Cannot cancel this item after payment has been received: the bill would fall to 189.00, below the 704.00 "
       "already paid. Refund or cancel existing payments first."},
      {"189 off 704 paid", 704, "l-189", std::nullopt,
       "Cannot cancel this item after payment has been received: the bill would fall to 525.00, below the 704.00 "
       "already paid. Refund or cancel existing payments first."},
      {"189 off 525 paid: exactly covered", 525, "l-189", std::nullopt, nullptr},
      {"189 off 525.01 paid", 525.01, "l-189", std::nullopt,
       "Cannot cancel this item after payment has been received: the bill would fall to 525.00, below the 525.01 "
       "already paid. Refund or cancel existing payments first."},
      {"525 off 100 paid", 100, "l-525", std::nullopt, nullptr},
      {"nothing paid", 0, "l-525", std::nullopt, nullptr},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string tag = std::to_string(i++);
    std::vector<std::pair<std::string, double>> payments;
    if (c.paid > 0) payments.push_back({"cash", c.paid});
    auto id = order_714(tag, payments);
    auto done = cancel_item(id, c.line + tag, line_off(c.qty));
    if (c.refusal) {
      ASSERT_FALSE(done.ok()) << c.name;
      EXPECT_EQ(done.error(), c.refusal) << c.name;
      // Nothing of the cancellation stays: the line, the bill and the record.
      EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + id + "'"), 2) << c.name;
      EXPECT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + id + "'"), 714) << c.name;
      EXPECT_EQ(count("SELECT COUNT(*) FROM order_cancellations WHERE order_id = '" + id + "'"), 0) << c.name;
    } else {
      ASSERT_TRUE(done.ok()) << c.name << ": " << done.error();
    }
    // Whatever happened, the bill still covers what was paid.
    EXPECT_GE(real("SELECT grand_total FROM orders WHERE id = '" + id + "'") + 1e-9, c.paid) << c.name;
  }
}

// Part of a line's quantity, and the only line of an order, the same way.
TEST_F(MoneyBoundsTest, AQuantityOrTheLastLineIsRefusedTheSameWay) {
  auto order = create("takeaway");
  insert_line(order.id, "l-two", 500, 5);
  exec("UPDATE order_items SET quantity = 2, unit_price = 250 WHERE id = 'l-two'");
  recalculate(order.id);  // 525.00; a unit off leaves 262.50, rounded off to 263.00
  pay(order.id, "p-1", 300, "cash", "2025-03-14 09:05:00");
  auto one = cancel_item(order.id, "l-two", line_off(1));
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error(),
            "Cannot cancel this item after payment has been received: the bill would fall to 263.00, below the "
            "300.00 already paid. Refund or cancel existing payments first.");
  EXPECT_EQ(count("SELECT quantity FROM order_items WHERE id = 'l-two'"), 2);
  auto all = cancel_item(order.id, "l-two", line_off());
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error(),
            "Cannot cancel this item after payment has been received: the bill would fall to 0.00, below the 300.00 "
            "already paid. Refund or cancel existing payments first.");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + order.id + "'"), "active");
}

TEST_F(MoneyBoundsTest, ALineGoesOnlyOntoAnOrderThatCanStillBePaid) {
  struct Case {
    const char* status;
    const char* refusal;  // nullptr: the line is added
  };
  const Case cases[] = {
      {"paid", "Cannot add items to a paid order. Start a new order instead."},
      {"completed", "Cannot add items to a completed order. Start a new order instead."},
      {"cancelled", "Cannot add items to a cancelled order. Start a new order instead."},
      {"active", nullptr},
      {"held", nullptr},
  };
  int i = 0;
  for (const auto& c : cases) {
    auto order = create("takeaway");
    ASSERT_TRUE(add(order.id, "m-dal", 1, "first-" + std::to_string(i)).ok());
    pay(order.id, "p-" + std::to_string(i), 50, "cash", "2025-03-14 09:05:00");  // part-paid
    exec(std::string("UPDATE orders SET status = '") + c.status + "' WHERE id = '" + order.id + "'");
    double before = real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'");
    auto added = add(order.id, "m-paneer", 1, "second-" + std::to_string(i++));
    if (c.refusal) {
      ASSERT_FALSE(added.ok()) << c.status;
      EXPECT_EQ(added.error(), c.refusal);
      EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order.id + "'"), 1) << c.status;
      EXPECT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), before) << c.status;
    } else {
      ASSERT_TRUE(added.ok()) << c.status << ": " << added.error();
      EXPECT_GT(real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), before) << c.status;
    }
  }
  // A retried call whose line was stored before the order was paid gets that line back.
  auto order = create("takeaway");
  auto first = add(order.id, "m-dal", 1, "retried");
  ASSERT_TRUE(first.ok());
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
  auto again = add(order.id, "m-dal", 1, "retried");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, first->id);
}

TEST_F(MoneyBoundsTest, AFailedLoyaltyReversalUndoesTheLineCancellation) {
  exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1;"
       "INSERT INTO customers (id, phone, name, loyalty_points) VALUES ('cust-1', '9876543210', 'Asha', 100);"
       "CREATE TRIGGER points_frozen BEFORE UPDATE OF loyalty_points ON customers "
       "BEGIN SELECT RAISE(ABORT, 'points frozen'); END;");
  auto id = order_714("l", {});
  exec("UPDATE orders SET customer_id = 'cust-1', loyalty_points_earned = 20 WHERE id = '" + id + "';"
       "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id) VALUES "
       "('lt-earn', 'cust-1', 'earn', 20, 100, '" + id + "')");
  auto done = cancel_item(id, "l-525l", line_off());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().rfind("Loyalty reversal failed for item cancellation: ", 0), 0u) << done.error();
  EXPECT_NE(done.error().find("points frozen"), std::string::npos) << done.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + id + "'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_cancellations"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_transactions WHERE transaction_type = 'reversal'"), 0);

  // Once the reversal can be booked, the cancellation goes through and takes the points back.
  exec("DROP TRIGGER points_frozen");
  auto again = cancel_item(id, "l-525l", line_off());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'cust-1'"), 80);
}

}  // namespace
}  // namespace tavolyn::testing
