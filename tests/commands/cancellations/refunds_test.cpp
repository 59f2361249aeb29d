#include <gtest/gtest.h>

#include "cancellations/cancellations_fixture.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/kots/commands.hpp"
#include "commands/loyalty/loyalty.hpp"
#include "commands/wastage/commands.hpp"

namespace tavolyn::testing {
namespace {

using models::PartialRefundInput;

PartialRefundInput partial(std::vector<models::PartialRefundItem> items, std::string pin = "1234") {
  PartialRefundInput in;
  in.reason = " Cold food ";
  in.manager_pin = std::move(pin);
  in.items = std::move(items);
  return in;
}

class RefundsTest : public CancellationsTest {
 protected:
  Result<models::PartialRefundResult> refund_part(const std::string& id, PartialRefundInput in) {
    return cancellations::partial_refund_order_command(ctx_, {owner_, id, std::move(in)});
  }
  // A paid takeaway order of one 250.00 line (quantity 2) at 5 %: 525.00.
  std::string paid_two_of_250(const std::string& tag = "") {
    auto order = create("takeaway");
    insert_line(order.id, "l-250" + tag, 500, 5);
    exec("UPDATE order_items SET quantity = 2, unit_price = 250 WHERE id = 'l-250" + tag + "'");
    recalculate(order.id);
    pay(order.id, "p1" + tag, real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), "cash",
        "2025-03-14 09:05:00");
    exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
    return order.id;
  }
  // Asha's takeaway of two 50.00 units, paid 40.00 in cash and 60.00 on
  // credit; the charge of the credit part is booked by charge().
  auto credit_sale() {
    exec("INSERT INTO customers (id, phone, name, credit_limit, credit_balance) VALUES ('cu-1', '9876543210', "
         "'Asha', 1000, 0)");
    auto order = create("takeaway");
    insert_line(order.id, "l-50", 100, 0);
    exec("UPDATE order_items SET quantity = 2, unit_price = 50 WHERE id = 'l-50'");
    recalculate(order.id);
    pay(order.id, "p-cash", 40, "cash", "2025-03-14 09:05:00");
    pay(order.id, "p-credit", 60, "credit", "2025-03-14 09:06:00");
    exec("UPDATE orders SET status = 'paid', customer_id = 'cu-1' WHERE id = '" + order.id + "'");
    return order;
  }
  void charge(const std::string& order_id) {
    exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id) "
         "VALUES ('ct-1', 'cu-1', 'charge', 60, 60, '" + order_id + "')");
    exec("UPDATE customers SET credit_balance = 60 WHERE id = 'cu-1'");
  }
};

TEST_F(RefundsTest, OneLineOfTwoAtFivePercent) {
  auto id = paid_two_of_250();
  double total_before = real("SELECT grand_total FROM orders WHERE id = '" + id + "'");
  auto done = refund_part(id, partial({{"l-250", 1}}));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_DOUBLE_EQ(done->refund_amount, 262.5);
  EXPECT_EQ(done->refund_type, "void");
  EXPECT_DOUBLE_EQ(done->credit_note.cgst_amount, 6.25);
  EXPECT_DOUBLE_EQ(done->credit_note.subtotal, 250);
  EXPECT_EQ(done->credit_note.reason, "Cold food");
  EXPECT_EQ(done->credit_note.credit_note_number, "CN-000001");
  ASSERT_EQ(done->refunded_items.size(), 1u);
  EXPECT_DOUBLE_EQ(done->refunded_items[0].total, 262.5);
  ASSERT_EQ(done->payment_refunds.size(), 1u);
  EXPECT_DOUBLE_EQ(done->payment_refunds[0].amount, 262.5);
  EXPECT_DOUBLE_EQ(done->payment_refunds[0].cgst_refunded, 6.25);
  EXPECT_EQ(done->order.status, "paid");
  EXPECT_DOUBLE_EQ(done->order.grand_total, total_before);
  EXPECT_EQ(count("SELECT refunded_qty FROM order_items WHERE id = 'l-250'"), 1);
  EXPECT_EQ(text("SELECT cancel_type || '|' || original_qty || '|' || cancelled_qty || '|' || amount_impact "
                 "FROM order_cancellations"),
            "partial_refund|1|1|262.5");
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'partial_refund'"),
            R"({"reason":"Cold food","items_refunded":1,"refund_amount":262.5,"credit_note":"CN-000001"})");

  // The second unit is still there; a third is not.
  auto too_many = refund_part(id, partial({{"l-250", 2}}));
  EXPECT_EQ(too_many.error(),
            "Cannot refund 2 of 'Line' — only 1 available (qty=2, already refunded=1)");
}

// Money as a sequence: each cash refund of 44.80 pays 45.00, and the refund
// of the rest pays what the bill's cash still holds, so that the notes file
// the bill to the paisa while the drawer gives back, in whole rupees at
// every step, no more than it took.
TEST_F(RefundsTest, CashRefundsPayWholeRupeesAndNeverMoreThanTheBillTook) {
  auto order = create("takeaway");
  insert_line(order.id, "l-juice", 200, 12);
  exec("UPDATE order_items SET quantity = 5, unit_price = 40 WHERE id = 'l-juice'");
  recalculate(order.id);
  ASSERT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), 224);
  pay(order.id, "p-cash", 224, "cash", "2025-03-14 09:05:00");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
  const std::string paid_back =
      "SELECT COALESCE(SUM(amount + round_off), 0) FROM payment_refunds WHERE status = 'completed'";
  const std::string filed = "SELECT COALESCE(SUM(total_amount), 0) FROM credit_notes WHERE status = 'issued'";
  for (int i = 1; i <= 3; ++i) {
    auto in = partial({{"l-juice", 1}});
    in.refund_method = "cash";
    auto done = refund_part(order.id, in);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_DOUBLE_EQ(done->credit_note.total_amount, 44.80);
    ASSERT_EQ(done->payment_refunds.size(), 1u);
    EXPECT_DOUBLE_EQ(done->payment_refunds[0].amount, 44.80);
    EXPECT_DOUBLE_EQ(done->payment_refunds[0].round_off, 0.20);
    EXPECT_DOUBLE_EQ(real(paid_back), 45.0 * i);
    EXPECT_NEAR(real(filed), 44.80 * i, 1e-9);
  }
  commands::RefundOrderInput in;
  in.reason = "Sour";
  in.manager_pin = "1234";
  auto rest = refund(order.id, in);
  ASSERT_TRUE(rest.ok()) << rest.error();
  ASSERT_TRUE(rest->credit_note.has_value());
  EXPECT_NEAR(rest->credit_note->total_amount, 89.60, 1e-9);
  ASSERT_EQ(rest->payment_refunds.size(), 1u);
  // 224 taken, 135 paid back: the last 89 of it, 0.60 short of the note.
  EXPECT_DOUBLE_EQ(rest->payment_refunds[0].amount, 89.60);
  EXPECT_DOUBLE_EQ(rest->payment_refunds[0].round_off, -0.60);
  EXPECT_NEAR(real(paid_back), 224, 1e-9);
  EXPECT_NEAR(real(filed), 224, 1e-9);
}

// By hand: Asha's takeaway of two Tikkas at 180.00 and a Lassi at 140.00,
// all at 5 %, less a bill discount of 50.00 (10 %) and 50 points redeemed at
// 0.50 each: 500.00 - 50.00 + 22.50 tax (5 % of 450.00) = 472.50, less the
// points' 25.00 = 447.50, rounded to 448.00; paid 200.00 by card and 248.00
// in cash, earning her 44 points. Each line gives back what was paid for
// it: a Tikka's 180.00 less its 10 % is 162.00, with 8.10 tax 170.10, of
// which the points paid 170.10 x 25.00 / 472.50 = 9.00, so 161.10; the
// Lassi's 126.00 + 6.30 = 132.30 less 7.00 is 125.30, and as the last of
// the bill it gives back what is left of it, 125.80 with the round-off.
TEST_F(RefundsTest, ABillWithADiscountAndPointsRefundedLineByLineGivesBackWhatWasPaid) {
  exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1, redemption_rate = 0.5, "
       "max_redemption_percent = 100");
  exec("INSERT INTO customers (id, phone, name, loyalty_points) VALUES ('asha', '9876543210', 'Asha', 60)");
  exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) VALUES "
       "('lt-held', 'asha', 'restore', 60, 60)");
  const auto sale = [&](const std::string& tag) {
    auto order = create("takeaway");
    insert_line(order.id, "l-tikka" + tag, 360, 5);
    exec("UPDATE order_items SET quantity = 2, unit_price = 180 WHERE id = 'l-tikka" + tag + "'");
    insert_line(order.id, "l-lassi" + tag, 140, 5);
    exec("UPDATE orders SET customer_id = 'asha', discount_amount = 50, loyalty_points_redeemed = 50 WHERE id = '" +
         order.id + "'");
    {
      auto c = db().lock();
      EXPECT_TRUE(loyalty::redeem_loyalty_points(**c, "asha", order.id, 50, std::nullopt).ok());
    }
    recalculate(order.id);
    EXPECT_EQ(text("SELECT printf('%.2f|%.2f|%.2f|%.2f', tax_amount, loyalty_redemption_amount, round_off, "
                   "grand_total) FROM orders WHERE id = '" + order.id + "'"),
              "22.50|25.00|0.50|448.00");
    pay(order.id, "p-card" + tag, 200, "card", "2025-03-14 09:05:00");
    pay(order.id, "p-cash" + tag, 248, "cash", "2025-03-14 09:06:00");
    exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
    auto c = db().lock();
    auto earned = loyalty::earn_order_loyalty(**c, "asha", order.id, 448, std::nullopt);
    EXPECT_EQ(earned.value_or(-1), 44);
    return order.id;
  };
  const auto points = [&] { return count("SELECT loyalty_points FROM customers WHERE id = 'asha'"); };
  const auto money = [](double x) { return cancellations::two_decimals(x); };
  const std::string order = sale("");
  ASSERT_EQ(points(), 60 - 50 + 44);

  struct Step {
    const char* line;
    const char* note;     // subtotal|tax|CGST|total
    const char* refunds;  // card amount, cash amount + round-off
    std::int64_t points;  // hers after it: 50 redeemed and 44 earned, back by 36 %, 72 %, all
  } steps[] = {
      {"l-tikka", "162.00|8.10|4.05|161.10", "card 71.92|cash 89.18-0.18", 54 + 18 - 15},
      {"l-tikka", "162.00|8.10|4.05|161.10", "card 71.92|cash 89.18-0.18", 54 + 36 - 31},
      {"l-lassi", "126.00|6.30|3.15|125.80", "card 56.16|cash 69.64+0.36", 60},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.line);
    auto done = refund_part(order, partial({{step.line, 1}}));
    ASSERT_TRUE(done.ok()) << done.error();
    const auto& n = done->credit_note;
    EXPECT_EQ(money(n.subtotal) + "|" + money(n.tax_amount) + "|" + money(n.cgst_amount) + "|" + money(n.total_amount),
              step.note);
    std::string refunds;
    for (const auto& r : done->payment_refunds) {
      refunds += (refunds.empty() ? "" : "|") + r.refund_method + " " + money(r.amount);
      if (r.round_off != 0) refunds += (r.round_off > 0 ? "+" : "") + money(r.round_off);
    }
    EXPECT_EQ(refunds, step.refunds);
    EXPECT_EQ(points(), step.points);
  }
  // The card and the drawer gave back all they took, 200.00 and 89 + 89 + 70;
  // the notes file the 448.00 billed and the 22.50 of tax it charged.
  const std::string back = "SELECT printf('%.2f', SUM(r.amount + r.round_off)) FROM payment_refunds r JOIN payments p "
                           "ON p.id = r.original_payment_id WHERE p.payment_method = ";
  EXPECT_EQ(text(back + "'card'"), "200.00");
  EXPECT_EQ(text(back + "'cash'"), "248.00");
  EXPECT_EQ(text("SELECT printf('%.2f|%.2f', SUM(total_amount), SUM(tax_amount)) FROM credit_notes"), "448.00|22.50");
  // As the same bill refunded whole gives back.
  const std::string twin = sale("-whole");
  commands::RefundOrderInput whole;
  whole.reason = "Cold";
  whole.manager_pin = "1234";
  auto done = refund(twin, whole);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(text("SELECT group_concat(r.refund_method || ' ' || printf('%.2f', r.amount + r.round_off), '|') FROM "
                 "payment_refunds r WHERE r.order_id = '" + twin + "'"),
            "card 200.00|cash 248.00");
  EXPECT_EQ(points(), 60);
  // Nothing of the bill is left: a whole refund finds nothing to give back.
  EXPECT_EQ(refund(order, whole).error(),
            "Nothing is left to refund on this order: partial refunds already gave back all that was paid.");
}

// Asha's bill of two lines, 600.00 and 400.00, and a service charge of
// 200.00, 50.00 off for 100 of her 200 points: 1,150.00 paid in cash,
// earning 115. Each note gives back its part of what was paid, the 50.00
// off shared by the lines and the charge: 191.67 for the charge. A refund
// of the charge alone owes its share of the points as a line's does (191.67
// of 1,150.00, a sixth: 19 earned back, 16 redeemed given back), and its
// void gives the share back; the lines refunded (575.00, half: 57 and 50;
// 383.33 more, five sixths: 95 and 83) and then the charge alone, the
// refund that leaves nothing, leave her as she was before the bill.
TEST_F(RefundsTest, ARefundOfTheChargeAloneMovesItsShareOfThePoints) {
  exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1, redemption_rate = 0.5, "
       "max_redemption_percent = 100");
  exec("INSERT INTO customers (id, phone, name, loyalty_points) VALUES ('asha', '9876543210', 'Asha', 200)");
  exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) VALUES "
       "('lt-held', 'asha', 'restore', 200, 200)");
  auto order = create("takeaway");
  insert_line(order.id, "l-thali", 600, 0);
  insert_line(order.id, "l-biryani", 400, 0);
  exec("UPDATE orders SET customer_id = 'asha', service_charge_override = 200, loyalty_points_redeemed = 100 "
       "WHERE id = '" + order.id + "'");
  {
    auto c = db().lock();
    EXPECT_TRUE(loyalty::redeem_loyalty_points(**c, "asha", order.id, 100, std::nullopt).ok());
  }
  recalculate(order.id);
  ASSERT_EQ(text("SELECT printf('%.2f|%.2f', service_charge, grand_total) FROM orders WHERE id = '" + order.id + "'"),
            "200.00|1150.00");
  pay(order.id, "p-cash", 1150, "cash", "2025-03-14 09:05:00");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
  {
    auto c = db().lock();
    EXPECT_EQ(loyalty::earn_order_loyalty(**c, "asha", order.id, 1150, std::nullopt).value_or(-1), 115);
  }
  const auto points = [&] { return count("SELECT loyalty_points FROM customers WHERE id = 'asha'"); };
  ASSERT_EQ(points(), 200 - 100 + 115);

  const auto ledger = [&] { return count("SELECT SUM(points) FROM loyalty_transactions WHERE customer_id = 'asha'"); };
  struct Step {
    const char* what;           // a line, or "charge" for the service charge alone
    const char* note;           // what its note gives back
    std::int64_t points;        // hers after it
    std::int64_t after_void;    // and after its note is voided; -1: it stands
  } steps[] = {
      {"charge", "191.67", 215 - 19 + 16, 215},
      {"l-thali", "575.00", 215 - 57 + 50, -1},
      {"l-biryani", "383.33", 215 - 95 + 83, -1},
      {"charge", "191.67", 200, -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    auto in = partial({});
    if (std::string(step.what) == "charge") {
      in.refund_service_charge = true;
    } else {
      in.items = {{step.what, 1}};
    }
    auto done = refund_part(order.id, in);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(cancellations::two_decimals(done->credit_note.total_amount), step.note);
    EXPECT_EQ(points(), step.points);
    EXPECT_EQ(points(), ledger());
    if (step.after_void >= 0) {
      auto voided = cancellations::void_credit_note_command(ctx_, {owner_, done->credit_note.id, "Wrong bill", "1234"});
      ASSERT_TRUE(voided.ok()) << voided.error();
      EXPECT_EQ(points(), step.after_void);
      EXPECT_EQ(points(), ledger());
    }
  }
  // All it earned is back and all it redeemed given back.
  EXPECT_EQ(count("SELECT SUM(points) FROM loyalty_transactions WHERE order_id = '" + order.id + "'"), 0);
}

// A refund's money goes back by a method the till takes, or, with none
// chosen, each payment by its own: any other text, by any of the three
// doors that give a paid bill back, is refused before anything is written.
TEST_F(RefundsTest, ARefundByAMethodTheTillDoesNotTakeIsRefusedWhole) {
  const std::string order = paid_takeaway_714();  // 400.00 in cash, then 314.00 by card
  const std::string line = "l-680-a";
  for (const char* bad : {"credit", "bitcoin", "Cash", "wallet"}) {
    SCOPED_TRACE(bad);
    const std::string refused = std::string("Invalid refund method '") + bad +
                                "'. Valid methods: cash, card, upi, or none to give each payment back as it was paid";
    auto part = partial({{line, 1}});
    part.refund_method = bad;
    EXPECT_EQ(refund_part(order, part).error(), refused);
    commands::RefundOrderInput whole;
    whole.reason = "Cold";
    whole.manager_pin = "1234";
    whole.refund_method = bad;
    EXPECT_EQ(refund(order, whole).error(), refused);
    commands::CancelOrderInput cancelled;
    cancelled.reason = "Cold";
    cancelled.manager_pin = "1234";
    cancelled.refund_method = bad;
    EXPECT_EQ(cancel(order, cancelled).error(), refused);
    for (const char* table : {"credit_notes", "payment_refunds", "order_cancellations"}) {
      EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(text("SELECT status || '|' || (SELECT group_concat(status) FROM payments WHERE order_id = o.id) FROM "
                   "orders o WHERE id = '" + order + "'"),
              "paid|completed,completed");
  }
  const std::string methods = "SELECT group_concat(p.payment_method || '->' || r.refund_method) FROM payment_refunds r "
                              "JOIN payments p ON p.id = r.original_payment_id WHERE r.credit_note_id = ";
  // An empty choice is no choice: each payment goes back by its own method.
  auto part = partial({{line, 1}});
  part.refund_method = "";
  auto done = refund_part(order, part);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(text(methods + "'" + done->credit_note.id + "'"), "cash->cash,card->card");
  // One the till takes goes on every refund.
  const std::string other = paid_takeaway_714("b");
  commands::RefundOrderInput by_upi;
  by_upi.reason = "Cold";
  by_upi.manager_pin = "1234";
  by_upi.refund_method = "upi";
  auto whole = refund(other, by_upi);
  ASSERT_TRUE(whole.ok()) << whole.error();
  ASSERT_TRUE(whole->credit_note.has_value());
  EXPECT_EQ(text(methods + "'" + whole->credit_note->id + "'"), "cash->upi,card->upi");
}

TEST_F(RefundsTest, RefusedRefundGivesItsNumberBack) {
  auto id = paid_two_of_250();
  pay(id, "p-tip", 300, "card", "2025-03-14 09:07:00");  // enough paid for three units
  // The same line twice: each passes the first check, the second update fails.
  auto twice = refund_part(id, partial({{"l-250", 1}, {"l-250", 2}}));
  EXPECT_EQ(twice.error(), "Cannot refund 2 of 'Line' — would exceed ordered quantity");
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 0);
  EXPECT_EQ(count("SELECT COALESCE(refunded_qty, 0) FROM order_items WHERE id = 'l-250'"), 0);
  auto next = refund_part(id, partial({{"l-250", 1}}));
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next->credit_note.credit_note_number, "CN-000001");
}

TEST_F(RefundsTest, Refusals) {
  auto id = paid_two_of_250();
  auto other = create("takeaway");
  insert_line(other.id, "l-other", 100, 5);
  auto active = create("takeaway");
  struct Case {
    std::string order_id;
    PartialRefundInput input;
    std::string want;
  } cases[] = {
      {id, [] { auto i = partial({{"l-250", 1}}); i.reason = "  "; return i; }(), "Refund reason is required"},
      {id, partial({}), "At least one item or charge must be selected for partial refund"},
      {id, partial({{"l-250", 1}}, "9999"), "Invalid manager PIN"},
      {"nope", partial({{"l-250", 1}}), "Order not found: Query returned no rows"},
      {active.id, partial({{"l-250", 1}}),
       "Cannot partially refund order with status 'active'. Only paid/completed orders are eligible."},
      {id, partial({{"l-250", 0}}), "Refund quantity must be positive for item l-250"},
      {id, partial({{"nope", 1}}), "Order item not found: Query returned no rows"},
      {id, partial({{"l-other", 1}}), "Item l-other does not belong to order " + id},
      {id, [] { auto i = partial({}); i.refund_service_charge = true; return i; }(),
       "No service charge to refund on this order"},
  };
  for (const auto& c : cases) {
    auto r = refund_part(c.order_id, c.input);
    ASSERT_FALSE(r.ok()) << c.want;
    EXPECT_EQ(r.error(), c.want);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 0);
}

// Each bill keeps a second line, so that the refund leaves part of it
// standing and is judged against what its notes left (the last refund
// gives back what is left of the payments).
TEST_F(RefundsTest, BalanceCheckCountsEarlierNotes) {
  auto order = create("takeaway");
  insert_line(order.id, "l1", 60.004, 0);
  insert_line(order.id, "l1-kept", 10, 0);
  pay(order.id, "p1", 100, "cash", "2025-03-14 09:05:00");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
  exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
       "total_amount, status) VALUES ('cn-old', 'CN-900000', '" + order.id + "', 'X', 'r', 40, 'issued')");
  auto passes = refund_part(order.id, partial({{"l1", 1}}));
  ASSERT_TRUE(passes.ok()) << passes.error();

  auto second = create("takeaway");
  insert_line(second.id, "l2", 60.006, 0);
  insert_line(second.id, "l2-kept", 10, 0);
  pay(second.id, "p2", 100, "cash", "2025-03-14 09:05:00");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + second.id + "'");
  exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
       "total_amount, status) VALUES ('cn-old2', 'CN-800000', '" + second.id + "', 'X', 'r', 40, 'issued')");
  EXPECT_EQ(refund_part(second.id, partial({{"l2", 1}})).error(),
            "Refund amount 60.01 exceeds remaining refundable amount 60.00 (total paid 100.00 minus existing "
            "refunds 40.00)");
}

TEST_F(RefundsTest, ChargeOnlyRefundAndSharesOverTwoPayments) {
  auto order = create("dine_in");
  insert_line(order.id, "l1", 100, 5);
  insert_line(order.id, "l2", 300, 18);
  exec("UPDATE orders SET service_charge = 50, status = 'paid' WHERE id = '" + order.id + "'");
  pay(order.id, "p-cash", 30, "cash", "2025-03-14 09:05:00");
  pay(order.id, "p-card", 70, "card", "2025-03-14 09:06:00");
  auto in = partial({});
  in.refund_service_charge = true;
  auto done = refund_part(order.id, in);
  ASSERT_TRUE(done.ok()) << done.error();
  // rate (100 × 5 + 300 × 18) / 400 = 14.75; tax 7.375 → 7.38.
  EXPECT_DOUBLE_EQ(done->credit_note.subtotal, 50);
  EXPECT_DOUBLE_EQ(done->credit_note.tax_amount, 7.38);
  EXPECT_DOUBLE_EQ(done->refund_amount, 57.38);
  EXPECT_DOUBLE_EQ(done->refunded_service_charge, 50);
  EXPECT_DOUBLE_EQ(done->credit_note.service_charge_refund, 50);
  ASSERT_EQ(done->payment_refunds.size(), 2u);
  EXPECT_DOUBLE_EQ(done->payment_refunds[0].amount, 17.21);
  EXPECT_NEAR(done->payment_refunds[1].amount, 40.17, 1e-9);
  EXPECT_EQ(count("SELECT sc_refunded FROM orders WHERE id = '" + order.id + "'"), 1);
  EXPECT_EQ(text("SELECT item_name || '|' || amount_impact FROM order_cancellations"), "Service Charge|50.0");
  EXPECT_EQ(refund_part(order.id, in).error(), "Service charge has already been refunded for this order");
}

TEST_F(RefundsTest, CreditShareOfAPartialRefundGoesBackOnceForItsCreditNote) {
  auto order = credit_sale();
  charge(order.id);

  auto done = refund_part(order.id, partial({{"l-50", 1}}));
  ASSERT_TRUE(done.ok()) << done.error();
  ASSERT_EQ(done->payment_refunds.size(), 2u);
  EXPECT_DOUBLE_EQ(done->payment_refunds[1].amount, 30);
  EXPECT_DOUBLE_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 30);
  EXPECT_EQ(text("SELECT amount || '|' || idempotency_key FROM credit_transactions WHERE transaction_type = 'reversal'"),
            "-30.0|reversal:" + order.id + ":" + done->credit_note.id + ":cu-1");

  // The second unit has its own credit note, so its share goes back too.
  ASSERT_TRUE(refund_part(order.id, partial({{"l-50", 1}})).ok());
  EXPECT_DOUBLE_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 0);
}

// Another till's sale on credit whose charge has not reached this till: a
// refund here would give the credit back while she still owes it on every
// till, so none of it is written, and it goes through once the charge is in.
TEST_F(RefundsTest, ARefundOfCreditWhoseChargeIsNotHereYetIsRefusedWhole) {
  auto order = credit_sale();
  const std::string number = text("SELECT order_number FROM orders WHERE id = '" + order.id + "'");

  auto refused = refund_part(order.id, partial({{"l-50", 1}}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The credit charge of order " + number +
                                 " has not reached this terminal yet, so the credit cannot be taken back here. Try "
                                 "again in a moment.");
  for (const char* table : {"credit_notes", "payment_refunds", "order_cancellations", "credit_transactions"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  EXPECT_EQ(count("SELECT COALESCE(SUM(refunded_qty), 0) FROM order_items"), 0);

  charge(order.id);
  ASSERT_TRUE(refund_part(order.id, partial({{"l-50", 1}})).ok());
  EXPECT_DOUBLE_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 30);
}

TEST_F(RefundsTest, WastageOnlyForLinesTheKitchenStarted) {
  exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', 'g', "
       "1000, 1)");
  exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r1', 'm-paneer', 's-paneer', "
       "100, 'g')");
  struct Case {
    const char* kot_status;
    bool wastage;
  } cases[] = {{"served", true}, {"ready", true}, {"cancelled", false}, {"pending", false}};
  int n = 0;
  for (const auto& c : cases) {
    std::string tag = "-" + std::to_string(++n);
    auto id = paid_two_of_250(tag);
    std::string line = "l-250" + tag;
    insert_kot(id, "k-" + line, c.kot_status, {line});
    auto done = refund_part(id, partial({{line, 1}}));
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(done->wastage_recorded, c.wastage) << c.kot_status;
  }
}

// A ticket that was ready took its recipe out of stock then; refunded whole,
// the food is in the books once, as that ticket's consumption. A ticket still
// being prepared is taken out as wastage. The stock report's lines then add
// up to its net change, which is what the stock moved.
TEST_F(RefundsTest, AWholeRefundBooksEachTicketsStockOnceAndTheStockReportAddsUp) {
  exec(R"SQL(
    UPDATE settings SET auto_deduction_enabled = 1;
    INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', 'kg', 10, 400);
    INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES
      ('ls-1', 's-paneer', 'loc_main_kitchen', 10);
    INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r1', 'm-paneer', 's-paneer', 250, 'g');
    DELETE FROM stock_movements;
  )SQL");
  const auto order_at = [&](const std::string& tag, std::initializer_list<const char*> steps) {
    auto order = create("takeaway");
    EXPECT_TRUE(add(order.id, "m-paneer", 1, "line-" + tag).ok());
    auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
    EXPECT_TRUE(kots.ok() && kots->size() == 1u) << (kots.ok() ? "" : kots.error());
    for (const char* step : steps) {
      auto moved = kots::update_kot_status_command(ctx_, {owner_, (*kots)[0].id, {step}});
      EXPECT_TRUE(moved.ok()) << step << ": " << (moved.ok() ? "" : moved.error());
    }
    pay(order.id, "pay-" + tag, real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), "cash",
        "2025-03-14 09:05:00");
    exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
    return order.id;
  };
  const std::string ready = order_at("ready", {"preparing", "ready"});
  const std::string cooking = order_at("cooking", {"preparing"});
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-paneer'"), 9.75);

  auto refunded_ready = refund(ready, {"Guest left", "1234", std::nullopt, std::nullopt});
  ASSERT_TRUE(refunded_ready.ok()) << refunded_ready.error();
  EXPECT_FALSE(refunded_ready->wastage_recorded);
  auto refunded_cooking = refund(cooking, {"Guest left", "1234", std::nullopt, std::nullopt});
  ASSERT_TRUE(refunded_cooking.ok()) << refunded_cooking.error();
  EXPECT_TRUE(refunded_cooking->wastage_recorded);

  EXPECT_EQ(text("SELECT group_concat(movement_type || ' ' || quantity, ', ') FROM (SELECT * FROM stock_movements "
                 "ORDER BY movement_type)"),
            "stock_out -0.25, wastage -0.25");
  const double stock = real("SELECT current_stock FROM stock_items WHERE id = 's-paneer'");
  EXPECT_DOUBLE_EQ(stock, 9.5);
  // The ready ticket's deduction dates its movement by the wall clock, the
  // refund by the till's: the report runs over both.
  const std::string first = text("SELECT MIN(business_date) FROM stock_movements");
  const std::string last = text("SELECT MAX(business_date) FROM stock_movements");
  auto report = wastage::get_stock_movement_report_command(
      ctx_, commands::GetStockMovementReportArgs{owner_, first, last, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(report.ok()) << report.error();
  const auto& sum = report->summary;
  EXPECT_DOUBLE_EQ(sum.total_out, -0.25);
  EXPECT_DOUBLE_EQ(sum.total_wastage, -0.25);
  EXPECT_DOUBLE_EQ(sum.total_in + sum.total_out + sum.total_adjustments + sum.total_wastage + sum.total_transfers,
                   sum.net_change);
  EXPECT_DOUBLE_EQ(sum.net_change, stock - 10);
}

// A voided note never refunded anything: the line and the charge it took back
// are sold again and refundable again, its refunds no longer count, the
// customer owes its credit share again, has the points it took back again,
// and the food it booked as wasted was sold after all.
TEST_F(RefundsTest, AVoidedNoteGivesBackAllItTookBack) {
  exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1");
  exec("INSERT INTO customers (id, phone, name, credit_limit, credit_balance, loyalty_points) VALUES ('cu-1', "
       "'9876543210', 'Asha', 1000, 300, 200)");
  exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', 'g', "
       "1000, 1)");
  exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r1', 'm-paneer', 's-paneer', "
       "100, 'g')");
  auto order = create("dine_in");
  insert_line(order.id, "l-250", 500, 5);
  exec("UPDATE order_items SET quantity = 2, unit_price = 250 WHERE id = 'l-250'");
  recalculate(order.id);
  exec("UPDATE orders SET service_charge = 50, grand_total = grand_total + 50 WHERE id = '" + order.id + "'");
  const double bill = real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'");
  pay(order.id, "p-cash", bill - 300, "cash", "2025-03-14 09:05:00");
  pay(order.id, "p-credit", 300, "credit", "2025-03-14 09:06:00");
  exec("UPDATE orders SET status = 'paid', customer_id = 'cu-1', loyalty_points_earned = 55 WHERE id = '" + order.id +
       "'");
  exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id) VALUES "
       "('lt-earn', 'cu-1', 'earn', 55, 200, '" + order.id + "')");
  exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id) "
       "VALUES ('ct-1', 'cu-1', 'charge', 300, 300, '" + order.id + "')");
  insert_kot(order.id, "k-1", "served", {"l-250"});

  auto in = partial({{"l-250", 1}});
  in.refund_service_charge = true;
  auto done = refund_part(order.id, in);
  ASSERT_TRUE(done.ok()) << done.error();
  ASSERT_TRUE(done->wastage_recorded);
  const double owed_after_refund = real("SELECT credit_balance FROM customers WHERE id = 'cu-1'");
  ASSERT_LT(owed_after_refund, 300);
  // One unit of the two-unit line and the service charge, 315.00 of the
  // 577.50 bill: that share of the 55 it earned back.
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'cu-1'"), 200 - 30);
  const std::string cn = done->credit_note.id;

  auto voided = cancellations::void_credit_note_command(ctx_, {owner_, cn, "Refunded the wrong table", "1234"});
  ASSERT_TRUE(voided.ok()) << voided.error();
  EXPECT_EQ(voided->status, "voided");
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_refunds WHERE credit_note_id = '" + cn + "' AND status = 'voided'"),
            2);
  EXPECT_EQ(count("SELECT refunded_qty FROM order_items WHERE id = 'l-250'"), 0);
  EXPECT_EQ(count("SELECT sc_refunded FROM orders WHERE id = '" + order.id + "'"), 0);
  EXPECT_DOUBLE_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 300);
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'cu-1'"), 200);
  EXPECT_EQ(count("SELECT loyalty_points_reversed FROM orders WHERE id = '" + order.id + "'"), 0);
  EXPECT_DOUBLE_EQ(real("SELECT SUM(quantity) FROM stock_movements WHERE stock_item_id = 's-paneer' "
                        "AND movement_type = 'wastage'"),
                   0);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's-paneer'"), 1000);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'credit_note_void'"),
            R"({"credit_note":"CN-000001","order_number":")" + order.order_number +
                R"(","reason":"Refunded the wrong table"})");

  // As sold as before the refund: the same refund goes through again, the
  // same amount given back, and the customer's share comes off once more.
  auto again = refund_part(order.id, in);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_DOUBLE_EQ(again->refund_amount, done->refund_amount);
  EXPECT_DOUBLE_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), owed_after_refund);
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'cu-1'"), 200 - 30);
}

TEST_F(RefundsTest, ANoteIsVoidedOnlyOnItsOwnTerminalWhileItsPaymentsStand) {
  auto id = paid_two_of_250();
  auto done = refund_part(id, partial({{"l-250", 1}}));
  ASSERT_TRUE(done.ok()) << done.error();
  const std::string cn = done->credit_note.id;
  const auto void_it = [&] { return cancellations::void_credit_note_command(ctx_, {owner_, cn, "Typo", "1234"}); };

  // Its money went back from another drawer, and its void would not travel.
  exec("UPDATE credit_notes SET terminal_id = 'T9' WHERE id = '" + cn + "'");
  EXPECT_EQ(void_it().error(), "Credit note CN-000001 was issued on terminal T9: void it there, where its refund was "
                               "paid out");
  exec("UPDATE credit_notes SET terminal_id = 'T1' WHERE id = '" + cn + "'");
  // A payment it refunded has been taken back since: the sale is not as the note left it.
  exec("UPDATE payments SET status = 'cancelled' WHERE id = 'p1'");
  EXPECT_EQ(void_it().error(), "Cannot void credit note CN-000001: a payment it refunded has since been cancelled");
  exec("UPDATE payments SET status = 'completed' WHERE id = 'p1'");
  EXPECT_EQ(text("SELECT status FROM credit_notes WHERE id = '" + cn + "'"), "issued");
  EXPECT_EQ(count("SELECT refunded_qty FROM order_items WHERE id = 'l-250'"), 1);
  ASSERT_TRUE(void_it().ok());
}

// The primary's close ends the day for the whole restaurant: on a till
// whose own Z is still open, a note of that day stays as the close counted it.
TEST_F(RefundsTest, ANoteOfADayThePrimaryClosedStaysAsFiled) {
  auto id = paid_two_of_250();
  auto done = refund_part(id, partial({{"l-250", 1}}));
  ASSERT_TRUE(done.ok()) << done.error();
  const std::string day = done->credit_note.business_date.value_or("");
  ASSERT_EQ(day.size(), 10u);
  exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role, primary_terminal_id) VALUES "
       "(1, 'T1', 'client', 'T9')");
  exec("INSERT INTO z_reports (id, report_date, terminal_id, status) VALUES ('z-t9', '" + day + "', 'T9', 'closed')");
  auto refused = cancellations::void_credit_note_command(ctx_, {owner_, done->credit_note.id, "Typo", "1234"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Cannot void credit note CN-000001: its day, " + day.substr(8, 2) + "-" +
                                 day.substr(5, 2) + "-" + day.substr(0, 4) +
                                 ", is closed and its refund stays in that day's Z report. If the refund was a "
                                 "mistake, ring up what it refunded as a new sale today");
  EXPECT_EQ(text("SELECT status FROM credit_notes WHERE id = '" + done->credit_note.id + "'"), "issued");
  EXPECT_EQ(count("SELECT refunded_qty FROM order_items WHERE id = 'l-250'"), 1);
}

TEST_F(RefundsTest, CreditNoteCommands) {
  auto id = paid_two_of_250();
  auto done = refund_part(id, partial({{"l-250", 1}}));
  ASSERT_TRUE(done.ok()) << done.error();
  const std::string cn = done->credit_note.id;

  auto one = cancellations::get_credit_note_command(ctx_, {owner_, cn});
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(one->credit_note_number, "CN-000001");
  EXPECT_EQ(cancellations::get_credit_note_command(ctx_, {owner_, "nope"}).error(),
            "Credit note not found: Query returned no rows");

  EXPECT_EQ(cancellations::void_credit_note_command(ctx_, {"expired", "nope", "  ", "1234"}).error(),
            "Void reason is required");
  EXPECT_EQ(cancellations::void_credit_note_command(ctx_, {owner_, cn, "Typo", "9999"}).error(), "Invalid manager PIN");
  EXPECT_EQ(cancellations::void_credit_note_command(ctx_, {owner_, "nope", "Typo", "1234"}).error(),
            "Credit note not found");
  auto voided = cancellations::void_credit_note_command(ctx_, {owner_, cn, " Typo ", "1234"});
  ASSERT_TRUE(voided.ok()) << voided.error();
  EXPECT_EQ(voided->status, "voided");
  EXPECT_EQ(voided->void_reason, "Typo");
  EXPECT_DOUBLE_EQ(voided->total_amount, 262.5);
  EXPECT_EQ(cancellations::void_credit_note_command(ctx_, {owner_, cn, "Again", "1234"}).error(),
            "Credit note is already voided");

  auto by_day = cancellations::get_credit_notes_command(ctx_, {owner_, "2025-03-14", "2025-03-14"});
  ASSERT_TRUE(by_day.ok()) << by_day.error();
  ASSERT_EQ(by_day->size(), 1u);
  EXPECT_EQ((*by_day)[0].status, "voided");
  auto other_day = cancellations::get_credit_notes_command(ctx_, {owner_, "2025-03-15", "2025-03-15"});
  ASSERT_TRUE(other_day.ok());
  EXPECT_TRUE(other_day->empty());
  auto latest = cancellations::get_credit_notes_command(ctx_, {owner_, "2025-03-15", std::nullopt});
  ASSERT_TRUE(latest.ok());
  EXPECT_EQ(latest->size(), 1u);

  auto report = cancellations::get_refund_report_command(ctx_, {owner_, "2025-03-14", "2025-03-14"});
  ASSERT_TRUE(report.ok()) << report.error();
  ASSERT_EQ(report->size(), 1u);
  EXPECT_DOUBLE_EQ((*report)[0].amount, 262.5);
  auto none = cancellations::get_refund_report_command(ctx_, {owner_, "2025-03-15", "2025-03-16"});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  auto waiter = session_for(kWaiterId);
  EXPECT_EQ(cancellations::get_refund_report_command(ctx_, {waiter, "2025-03-14", "2025-03-14"}).error(),
            "Permission denied: report:view permission required");
}

}  // namespace
}  // namespace tavolyn::testing
