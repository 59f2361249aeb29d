/*
 * Drives payments through the commands against a test database, then checks the returned result,
 * the rows left behind and the messages sent to the other terminals. Tests set up orders, tickets,
 * customers and settings through the fixture's helpers or plain SQL, call pay(), and read the
 * tables back with text(), real() and count(). Messages are collected by sync_sent(), which hands
 * over what was sent since the previous call, so a test that compares them exactly empties the
 * list first. Later steps in a test often build on the rows left by earlier ones, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include "commands/payments/payments.hpp"
#include "commands/payments/rate_limiter.hpp"
#include "commands/payments/settlement.hpp"
#include "commands/payments/tokens.hpp"
#include "db/business_date.hpp"
#include "logged_tables.hpp"
#include "payments_fixture.hpp"
#include "records/payments/payment_store.hpp"

namespace tavolyn::payments {
namespace {

using testing::PaymentsTest;

class CreatePaymentTest : public PaymentsTest {
 protected:
  // Reads the order's summary as the owner. A failed read is reported with EXPECT, because ASSERT
  // cannot be used in a function that returns a value; the empty summary returned then lets the
  // caller's own checks run and fail.
  PaymentSummary summary(const std::string& order_id) {
    auto s = get_payment_summary_command(ctx_, {owner_, order_id});
    EXPECT_TRUE(s.ok()) << s.error();
    return s.ok() ? *s : PaymentSummary{};
  }
};

// The till's everyday road: a takeaway bill of 500 paid in two parts with
// token slips on.
TEST_F(CreatePaymentTest, SplitTakeawayBillSettlesOnTheCoveringPayment) {
  exec("UPDATE settings SET token_slip_enabled = 1");
  order_with_total("o-500", "takeaway", 500);
  // Drops whatever the setup sent, so the exact comparison after the first payment sees that
  // payment's message alone.
  sync_sent();

  CreatePaymentInput cash;
  cash.order_id = "o-500";
  cash.amount = 300;
  cash.payment_method = "cash";
  // 500 handed over for a part of 300 gives 200 change. Only the 300 counts towards the bill,
  // which leaves 200 to pay.
  cash.received_amount = 500;
  cash.idempotency_key = "k-cash";
  auto first = pay(cash);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->change_amount, 200.0);
  EXPECT_EQ(first->received_amount, 500.0);
  EXPECT_EQ(first->status, "completed");
  // Token slips are on, yet a part payment draws no number: the token comes with the payment that
  // covers the bill.
  EXPECT_EQ(first->token_number, std::nullopt);
  // COALESCE reads an unset lock as 0, so NULL and 0 both count as unlocked.
  EXPECT_EQ(text("SELECT status || '/' || COALESCE(payment_locked, 0) FROM orders WHERE id = 'o-500'"), "active/0");
  EXPECT_EQ(sync_sent(), (std::vector<std::string>{R"({"type":"payment_created","paymentId":")" + first->id +
                                                   R"(","orderId":"o-500","amount":300.0,"paymentMethod":"cash",)"
                                                   R"("orderCompleted":false})"}));

  // The limit is what is left, not the bill: 500 - 300 = 200.00, so 200.02 is refused although it
  // is well below the grand total.
  auto over = pay("o-500", 200.02, "card");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "Payment amount (200.02) exceeds remaining balance (200.00)");

  CreatePaymentInput card;
  card.order_id = "o-500";
  card.amount = 200;
  card.payment_method = "card";
  // Given in capitals and stored in lower case, as the "visa/4242" read back below shows.
  card.card_network = "VISA";
  card.card_last_four = "4242";
  card.idempotency_key = "k-card";
  auto second = pay(card);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->status, "completed");
  EXPECT_EQ(second->token_number, 1);
  EXPECT_EQ(text("SELECT card_network || '/' || card_last_four FROM payments WHERE id = '" + second->id + "'"),
            "visa/4242");
  // The number returned to the till is also kept on the order, and the bill now goes from active
  // to completed.
  EXPECT_EQ(text("SELECT status || '/' || token_number FROM orders WHERE id = 'o-500'"), "completed/1");

  // The same key again: the first answer, nothing written.
  sync_sent();
  // The order is completed by now, so a new payment would be refused for its status. The repeated
  // key has to be recognised before that check, or a till that retries after losing the answer
  // would get an error for a payment that went through.
  auto again = pay(card);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, second->id);
  EXPECT_EQ(again->token_number, 1);
  EXPECT_EQ(payments_of("o-500"), 2);
  EXPECT_TRUE(sync_sent().empty());

  auto s = summary("o-500");
  EXPECT_EQ(s.total_paid, 500.0);
  EXPECT_EQ(s.remaining, 0.0);
  EXPECT_TRUE(s.is_fully_paid);
  // The split is kept per method: 300 cash and 200 card add up to the 500 paid.
  EXPECT_EQ(s.by_method, (std::map<std::string, double>{{"card", 200.0}, {"cash", 300.0}}));

  // A paid order takes no more.
  auto closed = pay("o-500", 1, "cash");
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "Cannot add payment to order with status: completed");
}

// A payment names the till that took it, whoever's order it pays: the
// drawers count by it. A terminal not yet configured is T1, as its orders are.
TEST_F(CreatePaymentTest, APaymentNamesTheTillThatTookIt) {
  order_with_total("o-t", "takeaway", 300);
  exec("UPDATE orders SET terminal_id = 'T1' WHERE id = 'o-t'");
  // With no configuration row the first payment falls back to T1.
  exec("DELETE FROM terminal_config");
  auto first = pay("o-t", 100, "cash");
  ASSERT_TRUE(first.ok()) << first.error();
  // From here the till is T2 while the order still says T1. A payment that copied the terminal
  // from its order would come out as T1 and fail the check below.
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T2', 'client')");
  auto second = pay("o-t", 200, "card");
  ASSERT_TRUE(second.ok()) << second.error();
  // The inner query sorts by method, so card is expected before cash although cash was paid first.
  EXPECT_EQ(text("SELECT group_concat(payment_method || '@' || terminal_id, ' ') FROM "
                 "(SELECT * FROM payments WHERE order_id = 'o-t' ORDER BY payment_method)"),
            "card@T2 cash@T1");
  auto listed = get_payments_command(ctx_, {owner_, "o-t"});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  // The list command must report the same tills as the table, not just the stored column.
  for (const auto& p : *listed) EXPECT_EQ(p.terminal_id, p.payment_method == "card" ? "T2" : "T1");
}

// Money comes in as whole paise: the other terminals hear of the amount stored.
TEST_F(CreatePaymentTest, StoresTheAmountRoundedAndAnnouncesTheStoredAmount) {
  order_with_total("o-r", "takeaway", 100);
  sync_sent();
  // 10.125 has an exact binary form (10 + 1/8), so this is a true half paisa and shows that halves
  // go up, to 10.13.
  auto p = pay("o-r", 10.125, "upi");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->amount, 10.13);
  EXPECT_EQ(real("SELECT amount FROM payments WHERE order_id = 'o-r'"), 10.13);
  auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 1u);
  // Sending the amount as it was typed would put 10.125 here, and the other terminals would
  // disagree with the stored row.
  EXPECT_NE(sent[0].find(R"("amount":10.13)"), std::string::npos) << sent[0];
}

// Runs a table of refused payments against a handful of orders, each set up to hit a particular
// rule, and checks the exact error text. Only after the whole table are the payments and messages
// counted, so a single row that wrote or sent something fails the test.
TEST_F(CreatePaymentTest, RefusalsLeaveNothingBehind) {
  order_with_total("o-100", "takeaway", 100);
  order_with_total("o-zero", "takeaway", 0);
  order_with_total("o-tiny", "takeaway", 0.02);
  insert_order("o-paid", "takeaway", "paid");
  insert_order("o-cancelled", "takeaway", "cancelled");
  order_with_total("o-swiggy", "delivery", 100);
  exec("UPDATE orders SET source = 'swiggy' WHERE id = 'o-swiggy'");
  order_with_total("o-prepaid", "delivery", 100);
  exec("UPDATE orders SET source = 'zomato', payment_mode = 'prepaid' WHERE id = 'o-prepaid'");
  // Credit is switched on so that the credit rows get as far as the reasons they name: permission,
  // platform order, missing customer.
  exec("UPDATE settings SET credit_enabled = 1");
  std::string cashier = session_for(testing::kCashierId);
  std::string waiter = session_for(testing::kWaiterId);

  // One refused call: the order, the payment's fields, the session it is made with and the full
  // error expected. A missing key and an empty one are separate rows, since both must be refused
  // alike.
  struct Case {
    const char* order;
    double amount;
    const char* method;
    std::optional<std::string> key;
    std::optional<double> received;
    std::string token;
    std::string expected;
  };
  // Some rows also pin which rule speaks first: -1 without a key is refused for its sign, not for
  // the key. The amount is rounded before it is compared, so 100.005 on a bill of 100 is reported
  // as 100.01 and refused, while 100.004 further down becomes 100.00 and passes.
  const Case cases[] = {
      {"o-100", -1, "cash", std::nullopt, {}, "", "Payment amount cannot be negative"},
      {"o-100", 1, "complimentary", "k", {}, "", "Complimentary payment must have zero amount"},
      {"o-100", 0, "cash", "k", {}, "", "Payment amount must be positive for non-complimentary methods"},
      {"o-100", 10, "cash", std::nullopt, {}, "", "Idempotency key is required to prevent duplicate payments"},
      {"o-100", 10, "cash", "", {}, "", "Idempotency key is required to prevent duplicate payments"},
      {"o-100", 10, "cash", "k", {}, waiter, "Permission denied: payment:process permission required"},
      {"o-100", 10, "credit", "k", {}, cashier, "Permission denied: payment:process_credit permission required"},
      {"o-100", 10, "Cash", "k", {}, "",
       R"(Invalid payment method: Cash. Must be one of: ["cash", "card", "upi", "wallet", "credit", "aggregator", "complimentary"])"},
      {"o-none", 10, "cash", "k", {}, "", "Order not found: Query returned no rows"},
      {"o-paid", 10, "cash", "k", {}, "", "Cannot add payment to order with status: paid"},
      {"o-cancelled", 10, "cash", "k", {}, "", "Cannot add payment to order with status: cancelled"},
      {"o-100", 100.02, "card", "k", {}, "", "Payment amount (100.02) exceeds remaining balance (100.00)"},
      {"o-100", 100.01, "card", "k", {}, "", "Payment amount (100.01) exceeds remaining balance (100.00)"},
      {"o-100", 100.005, "card", "k", {}, "", "Payment amount (100.01) exceeds remaining balance (100.00)"},
      {"o-100", 100, "cash", "k", 80.0, "", "Received amount (80.00) is less than payment amount (100.00)"},
      {"o-tiny", 0, "complimentary", "k", {}, "", "Complimentary payment is only allowed for zero grand total orders"},
      {"o-swiggy", 10, "credit", "k", {}, "",
       "Credit payment is not allowed for aggregator orders. The aggregator platform handles payment."},
      {"o-100", 10, "credit", "k", {}, "", "Credit payment requires a customer linked to the order"},
      // Paid on its platform, a prepaid order is settled as the platform's
      // payment and by nothing else.
      {"o-prepaid", 100, "upi", "k", {}, "", "A prepaid platform order is paid on its platform: settle it as Aggregator"},
      {"o-prepaid", 100, "cash", "k", 100.0, "",
       "A prepaid platform order is paid on its platform: settle it as Aggregator"},
  };
  for (const auto& c : cases) {
    program_payment_limiter().clear();  // every call counts: keep the table below the limit
    CreatePaymentInput in;
    in.order_id = c.order;
    in.amount = c.amount;
    in.payment_method = c.method;
    in.idempotency_key = c.key;
    in.received_amount = c.received;
    auto r = pay(in, c.token);
    // The expected text is printed on failure because it is what tells the rows apart; ASSERT
    // stops here since a successful result has no error to compare.
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 0);
  EXPECT_TRUE(sync_sent().empty());

  // The edges that pass: the whole balance to the paisa, and a free bill.
  EXPECT_TRUE(pay("o-100", 100.004, "card").ok());
  // Stored as 100.0, not 100.004, so the order is paid exactly and not overpaid by a fraction.
  EXPECT_EQ(real("SELECT amount FROM payments WHERE order_id = 'o-100'"), 100.0);
  // A zero amount is accepted for this method on a zero bill, and it settles the order like any
  // covering payment. On the 0.02 bill above the same call was refused.
  EXPECT_TRUE(pay("o-zero", 0, "complimentary").ok());
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-zero'"), "completed");
}

// The payment that covers a dine-in bill frees the tables that run it,
// whatever the kitchen still cooks, and the change log tells the other
// terminals of each with the payment's commit; the order itself stays "paid"
// until its tickets are done. A table that runs another bill (a split) is left
// to it, and a part payment frees nothing.
TEST_F(CreatePaymentTest, DineInSettlementFreesTheTableWhateverTheKitchenStillCooks) {
  // Records the table changes written to the change log; take() hands over those since the last
  // take, so each scene below empties it before paying.
  testing::LoggedTables logged(test_db_->db);
  // A freed table as table() prints it: status, current order, covers and notes, with "-" for
  // NULL. Freeing must clear all three of the last, or the next guests would inherit the previous
  // party's details.
  const std::string free_table = "available/-/-/-";
  auto table = [&](const char* number) {
    return text("SELECT status || '/' || COALESCE(current_order_id, '-') || '/' || COALESCE(covers, '-') || '/' || "
                "COALESCE(notes, '-') FROM tables WHERE table_number = '" + std::string(number) + "'");
  };
  // The tables logged since the last look, as "number old->new order".
  auto logged_tables = [&] {
    std::vector<std::string> out;
    for (const auto& t : logged.take()) {
      // The order shown is the one on the table after the change, so a freed table ends in "-".
      out.push_back(t.table_number + " " + t.old_status + "->" + t.new_status + " " + t.order_id.value_or("-"));
    }
    return out;
  };
  using Rows = std::vector<std::string>;

  // One ticket still cooking: the order is "paid", and its table is free for the next guests.
  order_with_total("o-busy", "dine_in", 100, "T1");
  // One ticket is finished and one is not. The served one is closed by the payment, while the one
  // still cooking keeps the order at "paid" instead of "completed".
  insert_kot("o-busy", "k-served", "served");
  insert_kot("o-busy", "k-cooking", "preparing");
  sync_sent();
  logged.take();
  // 40 of 100 leaves 60 open, so the table must keep its order, its 4 covers and its note.
  ASSERT_TRUE(pay("o-busy", 40, "cash").ok());
  EXPECT_EQ(table("T1"), "occupied/o-busy/4/window") << "a part payment frees nothing";
  EXPECT_EQ(logged_tables(), Rows{});
  // 40 + 60 covers the bill; this is the payment that frees the table.
  auto busy = pay("o-busy", 60, "cash");
  ASSERT_TRUE(busy.ok()) << busy.error();
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k-served'"), "completed");
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k-cooking'"), "preparing");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-busy'"), "paid");
  EXPECT_EQ(table("T1"), free_table);
  EXPECT_EQ(logged_tables(), Rows{"T1 occupied->available -"});

  // Everything ready: completed, the table given back alike.
  order_with_total("o-done", "dine_in", 100, "T2");
  insert_line("o-done", "l-1", 100, 5, 0, "preparing");
  insert_kot("o-done", "k-ready", "ready");
  sync_sent();
  logged.take();
  ASSERT_TRUE(pay("o-done", 100, "card").ok());
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-done'"), "completed");
  EXPECT_EQ(table("T2"), free_table);
  // The payment, and its ready ticket completed for the pass and the kitchen's screens; the table's
  // state goes with the payment's commit.
  auto told = sync_sent();
  // Exactly two messages, payment first and ticket second. The freed table is not announced as a
  // third one; it is found in the change log instead.
  ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
  EXPECT_NE(told[0].find(R"("type":"payment_created")"), std::string::npos) << told[0];
  EXPECT_NE(told[1].find(R"("kotId":"k-ready")"), std::string::npos) << told[1];
  EXPECT_NE(told[1].find(R"("oldStatus":"ready","newStatus":"completed")"), std::string::npos) << told[1];
  EXPECT_EQ(logged_tables(), Rows{"T2 occupied->available -"});

  // Merged tables: both are freed, and both logged.
  order_with_total("o-merged", "dine_in", 80, "T1");
  // Merging is set up by pointing a second table at the same order. Freeing only the table named
  // on the order would leave T2 occupied by a settled bill.
  exec("UPDATE tables SET status = 'occupied', current_order_id = 'o-merged' WHERE table_number = 'T2'");
  sync_sent();
  logged.take();
  ASSERT_TRUE(pay("o-merged", 80, "cash").ok());
  EXPECT_EQ(table("T1"), free_table);
  EXPECT_EQ(table("T2"), free_table);
  auto both = logged_tables();
  // Sorted because the order in which the two tables are logged is not part of what is tested.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (Rows{"T1 occupied->available -", "T2 occupied->available -"}));

  // A split: the table runs the other bill, which keeps it; nothing is said of it.
  order_with_total("o-other", "dine_in", 70, "T3");
  order_with_total("o-split", "dine_in", 30);
  // The split order names T3, but T3's current order stays o-other. Tables have to be freed by the
  // order they run, not by the table number on the paid order, or the guests still sitting there
  // would lose their table.
  exec("UPDATE orders SET table_number = 'T3' WHERE id = 'o-split'");
  sync_sent();
  logged.take();
  ASSERT_TRUE(pay("o-split", 30, "cash").ok());
  EXPECT_EQ(table("T3"), "occupied/o-other/4/window");
  EXPECT_EQ(logged_tables(), Rows{});

  // A takeaway order touches no table.
  order_with_total("o-take", "takeaway", 50);
  ASSERT_TRUE(pay("o-take", 50, "cash").ok());
  // T3 is still occupied from the scene before, which makes it a witness that a takeaway payment
  // leaves a running table alone.
  EXPECT_EQ(table("T3"), "occupied/o-other/4/window");
}

// Covers two settings that can hold a payment back: a kitchen warning the cashier may override,
// and a missing GSTIN, which is refused until one is entered.
TEST_F(CreatePaymentTest, KitchenWarningAndGstinRequirement) {
  order_with_total("o-kot", "dine_in", 100, "T1");
  insert_kot("o-kot", "k1", "preparing");
  insert_kot("o-kot", "k2", "pending");
  insert_kot("o-kot", "k3", "ready");
  exec("UPDATE settings SET warn_kot_not_ready = 1");
  auto warned = pay("o-kot", 40, "cash");
  ASSERT_FALSE(warned.ok());
  // Two of the three tickets count: "preparing" and "pending". The "ready" one does not. The code
  // before the colon sets this question apart from the plain error texts.
  EXPECT_EQ(warned.error(), "KOT_NOT_READY:2 KOT(s) still being prepared. Proceed with payment?");
  CreatePaymentInput in;
  in.order_id = "o-kot";
  in.amount = 40;
  in.payment_method = "cash";
  in.idempotency_key = "k-skip";
  // The tickets are unchanged, so the flag alone lets the same payment of 40 through.
  in.skip_kot_check = true;
  EXPECT_TRUE(pay(in).ok());

  // A number made of blanks counts as missing. The kitchen warning is still on, but the new order
  // has no tickets to trigger it.
  exec("UPDATE settings SET require_gstin_for_payment = 1, gst_number = '   '");
  order_with_total("o-gst", "takeaway", 10);
  auto refused = pay("o-gst", 10, "cash");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "GSTIN is required before processing payments. Please configure your GSTIN in Settings.");
  exec("UPDATE settings SET gst_number = '22AAAAA0000A1Z5'");
  EXPECT_TRUE(pay("o-gst", 10, "cash").ok());
}

TEST_F(CreatePaymentTest, CreditPaymentBooksTheChargeAndItsAudit) {
  exec("UPDATE settings SET credit_enabled = 1");
  // A limit of 1000 with 100 already owed: the 300 charge brings the balance to 400 and leaves 600
  // available.
  exec("INSERT INTO customers (id, phone, name, credit_limit, credit_balance) VALUES ('cu-1', '9876543210', 'Asha', 1000, 100)");
  order_with_total("o-credit", "takeaway", 300);
  exec("UPDATE orders SET customer_id = 'cu-1' WHERE id = 'o-credit'");
  sync_sent();
  CreatePaymentInput in;
  in.order_id = "o-credit";
  in.amount = 300;
  in.payment_method = "credit";
  in.idempotency_key = "k-credit";
  in.credit_notes = "pays monthly";
  auto paid = pay(in);
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 400.0);
  // balance_after is the balance including this charge (100 + 300), so the ledger row can be read
  // without adding up earlier ones. The name is that of the session that took the payment.
  EXPECT_EQ(text("SELECT transaction_type || '/' || amount || '/' || balance_after || '/' || notes || '/' || "
                 "created_by_name FROM credit_transactions WHERE order_id = 'o-credit'"),
            "charge/300.0/400.0/pays monthly/owner");
  // Compared as a whole string, so the key order and the number format of the details are fixed
  // here too.
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'credit_charge'"),
            R"({"amount":300.0,"customer_id":"cu-1","new_balance":400.0,"order_id":"o-credit"})");
  auto sent = sync_sent();
  // A credit payment sends two messages; the charge comes second.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], R"({"type":"credit_charged","customerId":"cu-1","orderId":"o-credit","amount":300.0,)"
                     R"("balanceAfter":400.0})");

  // Over the customer's limit: refused, nothing stays.
  order_with_total("o-big", "takeaway", 700);
  exec("UPDATE orders SET customer_id = 'cu-1' WHERE id = 'o-big'");
  // 700 is within the limit of 1000 but above the 600 still free, so the check has to use the
  // current balance and not the limit alone.
  auto big = pay("o-big", 700, "credit");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(),
            "Credit limit exceeded. Available: 600.00, requested: 700.00. Balance may have changed from another terminal.");
  EXPECT_EQ(payments_of("o-big"), 0);
  EXPECT_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 400.0);
}

// A failing mandatory step rolls back the payment, the credit charge and the
// token counter; failing optional steps cost only themselves.
TEST_F(CreatePaymentTest, OnlyTheOptionalStepsFailAlone) {
  // Credit, token slips and loyalty are all on, so a single payment runs through the mandatory and
  // the optional steps.
  exec("UPDATE settings SET credit_enabled = 1, token_slip_enabled = 1, loyalty_enabled = 1");
  exec("INSERT INTO customers (id, phone, name, credit_limit) VALUES ('cu-1', '9876543210', 'Asha', 1000)");
  order_with_total("o-1", "takeaway", 300);
  exec("UPDATE orders SET customer_id = 'cu-1' WHERE id = 'o-1'");
  // Makes the database refuse the order's change of status, so settling fails. The trigger's own
  // message comes back as the payment's error.
  exec("CREATE TRIGGER no_settle BEFORE UPDATE OF status ON orders BEGIN SELECT RAISE(ABORT, 'settle refused'); END");
  auto refused = pay("o-1", 300, "credit");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "settle refused");
  EXPECT_EQ(payments_of("o-1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 0);
  // The customer was added without a balance, so NULL and 0 are read alike: nothing is owed.
  EXPECT_EQ(real("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = 'cu-1'"), 0.0);
  EXPECT_EQ(count("SELECT COALESCE(current_value, 0) FROM counters WHERE id = 'token_number'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'credit_charge'"), 0);
  exec("DROP TRIGGER no_settle");

  // Points cannot be written and the token cannot be set: the payment stands.
  exec("CREATE TRIGGER no_points BEFORE UPDATE OF loyalty_points ON customers BEGIN SELECT RAISE(ABORT, 'no'); END");
  exec("CREATE TRIGGER no_token BEFORE UPDATE OF token_number ON orders BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The refused attempt left no payment, so the full 300 is still open and can be paid now that
  // the blocking trigger is gone.
  auto paid = pay("o-1", 300, "credit");
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(paid->loyalty_points_earned, std::nullopt);
  EXPECT_EQ(paid->token_number, std::nullopt);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-1'"), "completed");
  // 300 and not 600: only the second attempt's charge was kept.
  EXPECT_EQ(real("SELECT credit_balance FROM customers WHERE id = 'cu-1'"), 300.0);
  // The statistics went with the loyalty step; the token counter's advance with the token's.
  EXPECT_EQ(count("SELECT total_orders FROM customers WHERE id = 'cu-1'"), 0);
  EXPECT_EQ(count("SELECT COALESCE(current_value, 0) FROM counters WHERE id = 'token_number'"), 0);
}

// Follows a covering payment into the customer's statistics, points and tier, then shows that a
// part payment on a second order leaves them alone.
TEST_F(CreatePaymentTest, LoyaltyEarnsOnTheGrandTotalAndMovesTheTier) {
  exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1");
  exec("INSERT INTO customers (id, phone, name, lifetime_spent, loyalty_points) VALUES "
       "('cu-1', '9876543210', 'Asha', 1900, 5)");
  order_with_total("o-1", "takeaway", 500);
  exec("UPDATE orders SET customer_id = 'cu-1', loyalty_redemption_amount = 100 WHERE id = 'o-1'");
  CreatePaymentInput in;
  in.order_id = "o-1";
  in.amount = 500;
  in.payment_method = "cash";
  in.idempotency_key = "k";
  // The cashier is named apart from the session, and the loyalty entry below is booked under this
  // id.
  in.cashier_id = testing::kCashierId;
  auto paid = pay(in);
  ASSERT_TRUE(paid.ok()) << paid.error();
  // The grand total is already net of the redeemed 100: 500 x 0.1 at Bronze.
  EXPECT_EQ(paid->loyalty_points_earned, 50);
  ASSERT_TRUE(paid->tier_upgrade.has_value());
  EXPECT_EQ(paid->tier_upgrade->old_tier, "bronze");
  EXPECT_EQ(paid->tier_upgrade->new_tier, "Silver");
  // The higher rate is reported but not yet applied: at 1.25 this bill would have earned 62.5
  // points, not the 50 above. The points are worked out at the tier held before the payment.
  EXPECT_EQ(paid->tier_upgrade->new_multiplier, 1.25);
  // One order of 500, lifetime spending 1900 + 500 = 2400 and points 5 + 50 = 55.
  EXPECT_EQ(text("SELECT total_orders || '/' || total_spent || '/' || lifetime_spent || '/' || loyalty_points "
                 "FROM customers WHERE id = 'cu-1'"),
            "1/500.0/2400.0/55");
  EXPECT_EQ(text("SELECT description || '/' || created_by FROM loyalty_transactions WHERE order_id = 'o-1'"),
            std::string("Earned 50 points (bronze tier, 1x multiplier)/") + testing::kCashierId);
  EXPECT_EQ(count("SELECT loyalty_points_earned FROM orders WHERE id = 'o-1'"), 50);

  // A partial payment earns nothing and settles nothing.
  order_with_total("o-2", "takeaway", 500);
  exec("UPDATE orders SET customer_id = 'cu-1' WHERE id = 'o-2'");
  auto part = pay("o-2", 100, "cash");
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part->loyalty_points_earned, std::nullopt);
  EXPECT_EQ(part->tier_upgrade.has_value(), false);
  // Still 1 from the first order: a bill counts when it is covered, not at each payment.
  EXPECT_EQ(count("SELECT total_orders FROM customers WHERE id = 'cu-1'"), 1);
}

// Adds an offer with one use left, a coupon whose only use is already counted and an unpaid bill
// of 100. The tests link them to orders to see what is checked again when the covering payment
// arrives.
class OfferRecheckTest : public CreatePaymentTest {
 protected:
  void SetUp() override {
    // The base has to be set up first, as the inserts below need its database.
    CreatePaymentTest::SetUp();
    exec("INSERT INTO offers (id, name, offer_type, valid_from, usage_limit, usage_count) VALUES "
         "('of-1', 'Lunch', 'percentage', '2025-01-01', 1, 0)");
    // Count 1 of 1: the coupon is already spent before any payment, as if it had been counted when
    // it was put on an order.
    exec("INSERT INTO coupons (id, code, discount_type, discount_value, valid_from, usage_limit, usage_count) VALUES "
         "('cp-1', 'SAVE10', 'flat', 10, '2025-01-01', 1, 1)");
    order_with_total("o-1", "takeaway", 100);
  }
};

// An offer is counted at the covering payment: its count goes from 0 to 1 and a usage row ties
// that use to the order. That row is what tells the order holding the last use from one that comes
// too late.
TEST_F(OfferRecheckTest, AnOffersLastUseIsRecordedOnceAndTheHolderCanStillPay) {
  exec("UPDATE orders SET offer_id = 'of-1', offer_discount_amount = 20 WHERE id = 'o-1'");
  ASSERT_TRUE(pay("o-1", 100, "cash").ok());
  EXPECT_EQ(count("SELECT usage_count FROM offers WHERE id = 'of-1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_usages WHERE order_id = 'o-1'"), 1);

  // The use stays recorded when a split payment is taken back; paying the
  // balance again is still allowed, and counts nothing twice.
  exec("UPDATE orders SET status = 'partially_paid' WHERE id = 'o-1'");
  // Cancelled payments do not count as paid, so the full 100 is open again, while the offer's
  // usage row stays.
  exec("UPDATE payments SET status = 'cancelled' WHERE order_id = 'o-1'");
  // The offer now stands at 1 of 1. This order passes because the use is its own, and the count
  // must not move to 2.
  auto again = pay("o-1", 100, "card");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(count("SELECT usage_count FROM offers WHERE id = 'of-1'"), 1);

  // Another order meets the spent limit.
  order_with_total("o-2", "takeaway", 100);
  exec("UPDATE orders SET offer_id = 'of-1', offer_discount_amount = 20 WHERE id = 'o-2'");
  // The same offer on an order without a usage row: the limit is spent, so the covering payment is
  // refused and no payment row stays.
  auto refused = pay("o-2", 100, "cash");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kOfferLapsedText);
  EXPECT_EQ(payments_of("o-2"), 0);
  // A partial payment is not re-checked.
  EXPECT_TRUE(pay("o-2", 50, "cash").ok());
}

TEST_F(OfferRecheckTest, ACouponCountedAtApplyingPassesForItsOwnOrderOnly) {
  exec("UPDATE orders SET coupon_code = 'SAVE10', coupon_id = 'cp-1' WHERE id = 'o-1'");
  // The usage row matching the count of 1 set up above. With it the spent coupon still passes for
  // o-1.
  exec("INSERT INTO coupon_usages (id, coupon_id, order_id, discount_applied) VALUES ('cu', 'cp-1', 'o-1', 10)");
  ASSERT_TRUE(pay("o-1", 100, "cash").ok());

  order_with_total("o-2", "takeaway", 100);
  // Same coupon, but no usage row for this order, so the spent limit applies to it.
  exec("UPDATE orders SET coupon_code = 'SAVE10', coupon_id = 'cp-1' WHERE id = 'o-2'");
  auto refused = pay("o-2", 100, "cash");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Coupon 'SAVE10' is no longer valid (expired or usage limit reached). Please remove the coupon from the "
            "order and retry payment.");
  exec("UPDATE coupons SET usage_limit = 0, valid_until = '2025-03-13' WHERE id = 'cp-1'");
  EXPECT_FALSE(pay("o-2", 100, "cash").ok());  // expired yesterday
}

TEST_F(CreatePaymentTest, ReadsListEveryPaymentAndSumOnlyCompletedOnes) {
  order_with_total("o-1", "takeaway", 500);
  ASSERT_TRUE(pay("o-1", 300, "cash").ok());
  // Moves the clock so that the two payments carry different times, which makes cash first and
  // card second a definite order.
  advance(std::chrono::seconds(5));
  auto card = pay("o-1", 200, "card");
  ASSERT_TRUE(card.ok());
  // Cancelled directly in the table: the payment stays in the list with its status but drops out
  // of the sums.
  exec("UPDATE payments SET status = 'cancelled' WHERE id = '" + card->id + "'");
  // A waiter may read payments, although the same role is refused when taking one.
  auto list = get_payments_command(ctx_, {session_for(testing::kWaiterId), "o-1"});
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].payment_method, "cash");
  EXPECT_EQ((*list)[1].status, "cancelled");
  auto s = summary("o-1");
  EXPECT_EQ(s.total_paid, 300.0);
  EXPECT_EQ(s.remaining, 200.0);
  EXPECT_FALSE(s.is_fully_paid);
  // The cancelled card payment leaves no entry at all, not one with 0.
  EXPECT_EQ(s.by_method, (std::map<std::string, double>{{"cash", 300.0}}));

  // An unknown order gives an empty list here, while its summary is an error, since without the
  // order there is no total to compare with.
  EXPECT_TRUE(get_payments_command(ctx_, {owner_, "nope"})->empty());
  auto missing = get_payment_summary_command(ctx_, {owner_, "nope"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Order not found: Query returned no rows");
  with_conn([](db::Connection& c) {
    auto p = fetch_payment(c, "nope");
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), "Payment not found: Query returned no rows");
  });
  EXPECT_FALSE(get_payments_command(ctx_, {"bad-token", "o-1"}).ok());
}

}  // namespace
}  // namespace tavolyn::payments
