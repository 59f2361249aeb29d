/*
 * Exercises customer credit against a real SQLite database: charges, reversals, payments,
 * eligibility, settings, statements, outstanding accounts and the ageing report. The fixture opens
 * an owner session and one customer; tests then book through its helpers, or write rows straight
 * into the tables when they need particular dates or balances. Charges and reversals run inside a
 * transaction the helper opens and commits, while payments, settings and reads go through commands
 * that take a session token. Ledger amounts are signed: positive raises the debt, negative lowers
 * it, and the customer row carries the running balance beside them. Steps inside a test build on
 * one another, so their order matters.
 */
#include "commands/credit/credit.hpp"
#include "commands/credit/commands.hpp"
#include "commands/credit/credit_ledger.hpp"
#include "commands/credit/statements.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "auth_fixture.hpp"
#include "records/credit/ledger_rules.hpp"
#include "sync/messages/sync_message.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::credit {
namespace {

using commands::RecordCreditPaymentInput;
using testing::AuthTest;
using testing::kOwnerId;
using testing::kWaiterId;
using testing::ZoneFor;

// Each test starts with cust_a owing nothing and having no limit of its own, so the 5000 from the
// settings row is the limit that applies until a test changes one of the two.
class CreditTest : public AuthTest {
 protected:
  void SetUp() override {
    // Comes first because the clock, session and database calls below rely on what the base
    // fixture prepares.
    AuthTest::SetUp();
    set_now("2025-03-14 19:05:07");
    owner_ = session_for(kOwnerId);
    // Charges are refused while credit is off in the settings, so the switch has to be on before a
    // test can book. The 5000 is also the figure the expected limit messages are worked out from.
    exec("UPDATE settings SET credit_enabled = 1, default_credit_limit = 5000.0 WHERE id = 1");
    add_customer("cust_a", "9876543210", 0);
  }

  // A non-zero balance is set on the customer row alone, with no ledger row behind it. Tests that
  // start this way must hand the same figure to expect_balance as the opening, or the sum of the
  // rows will not add up to the balance.
  void add_customer(const std::string& id, const std::string& phone, double balance) {
    exec("INSERT INTO customers (id, phone, name, credit_balance) VALUES ('" + id + "', '" + phone + "', 'Guest " +
         id + "', " + std::to_string(balance) + ")");
  }
  // Books a charge the way a caller with its own transaction would. TRY returns the first error at
  // once, so a refused charge leaves before the commit and the test sees the ledger's own message.
  Status charge(const std::string& customer, const std::string& order, double amount) {
    return with_conn([&](db::Connection& c) -> Status {
      auto tx = TRY(c.immediate_transaction());
      TRY(record_credit_charge(c, services(), actor_, {customer, order, amount, std::nullopt}));
      TRY(tx.commit());
      return {};
    });
  }
  // At least one of note and payment is given by the tests here, and whichever it is becomes part
  // of the reversal's idempotency key. Reusing the same one for the same order therefore means
  // "the same reversal again", not a second one.
  Status reverse(const std::string& order, double amount, std::optional<std::string> note,
                 std::optional<std::string> payment) {
    return with_conn([&](db::Connection& c) -> Status {
      auto tx = TRY(c.immediate_transaction());
      // Takes no customer: the ledger finds whom to credit from the charge booked for the order.
      TRY(reverse_credit_charge(c, services(), actor_, order, amount, note, payment));
      TRY(tx.commit());
      return {};
    });
  }
  // Goes through the session-checked command, unlike charge and reverse, which call the ledger
  // directly with actor_. Method and reference are fixed, so tests vary the amount, the key and
  // the customer.
  Result<models::CreditTransaction> pay(double amount, const std::string& key, std::string customer = "cust_a") {
    return record_credit_payment_command(ctx_, {owner_, RecordCreditPaymentInput{customer, amount, "cash", "R-1",
                                                                                 std::nullopt, key}});
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }
  double real(const std::string& sql) {
    // The fallback lies far from the balances expected here, so a missing row shows up as a
    // mismatch and cannot pass for a zero balance.
    return with_conn([&](db::Connection& c) { return c.query_one<double>(sql).value_or(-99999); });
  }
  std::string last_audit(const std::string& action) {
    // Sorted by rowid, which follows insertion, so the newest entry is found even when several
    // entries carry the same timestamp.
    return text("SELECT details FROM audit_logs WHERE action = '" + action + "' ORDER BY rowid DESC LIMIT 1");
  }
  // The balance the ledger rules demand: the newest row's, and the opening
  // balance the fixture gave plus the sum of the rows.
  void expect_balance(const std::string& customer, double expected, double opening = 0) {
    // The same debt is read three ways, and they must agree: the customer's stored balance, the
    // balance written on the last inserted row, and the opening plus the signed amounts. The
    // customer needs at least one ledger row for this to work.
    EXPECT_DOUBLE_EQ(real("SELECT credit_balance FROM customers WHERE id = '" + customer + "'"), expected);
    EXPECT_DOUBLE_EQ(real("SELECT balance_after FROM credit_transactions WHERE customer_id = '" + customer +
                          "' ORDER BY rowid DESC LIMIT 1"),
                     expected);
    // Adding doubles leaves tiny remainders, so the sum is held to half a paisa instead of to
    // equality. For cust_full it is 4900 + 100.01 = 5000.01.
    EXPECT_NEAR(opening + real("SELECT SUM(amount) FROM credit_transactions WHERE customer_id = '" + customer + "'"),
                expected, 0.005);
  }

  // Session token for the commands; a string they do not know gets "Invalid or expired session".
  std::string owner_;
  // Identity for the direct ledger calls, which take an actor and no session. Its id is what lands
  // in created_by.
  commands::Actor actor_{kOwnerId, "owner", "owner", {}};
};

TEST(Rounding, HalvesAwayFromZero) {
  // 100.005 has no exact binary form, so the half must still be recognised as a half and go up to
  // 100.01.
  EXPECT_DOUBLE_EQ(round2(100.005), 100.01);
  // A negative half moves down to -2.35; rounding towards plus infinity would give -2.34.
  // Reversals and payments are stored negative, so the two signs have to mirror each other.
  EXPECT_DOUBLE_EQ(round2(-2.345), -2.35);
  // Amounts under half a paisa become zero, which is why a payment of 0.004 is later refused as
  // not positive.
  EXPECT_DOUBLE_EQ(round2(0.004), 0.0);
  EXPECT_EQ(two_decimals(-20.5), "-20.50");
}

TEST_F(CreditTest, ChargeRefusals) {
  add_customer("cust_full", "9000000001", 4900);
  add_customer("cust_zero", "9000000002", 0);
  add_customer("cust_over", "9000000003", 5050);
  add_customer("cust_off", "9000000004", 0);
  add_customer("cust_gone", "9000000005", 0);
  // A limit of 0 is a real limit, not a missing one. Were it read as missing, the restaurant's
  // 5000 would apply and the 0.02 charge below would be booked.
  exec("UPDATE customers SET credit_limit = 0 WHERE id = 'cust_zero'");
  exec("UPDATE customers SET credit_enabled = 0 WHERE id = 'cust_off'");
  exec("UPDATE customers SET is_active = 0 WHERE id = 'cust_gone'");
  // The cases run in order against the same rows. The limit gives way by one paisa: with 5000 -
  // 4900 = 100.00 available, 100.02 is refused and 100.01 is booked. The refusal has to come
  // first, because the booking uses up what was available. An account already over its limit
  // reports a negative figure, 5000 - 5050 = -50.00, and an inactive customer gets the same answer
  // as an unknown one.
  struct Case {
    const char* customer;
    double amount;
    const char* error;  // nullptr: booked
  } cases[] = {
      {"cust_full", 100.02,
       "Credit limit exceeded. Available: 100.00, requested: 100.02. Balance may have changed from another terminal."},
      {"cust_full", 100.01, nullptr},
      {"cust_zero", 0.02,
       "Credit limit exceeded. Available: 0.00, requested: 0.02. Balance may have changed from another terminal."},
      {"cust_zero", 0.01, nullptr},
      {"cust_over", 1,
       "Credit limit exceeded. Available: -50.00, requested: 1.00. Balance may have changed from another terminal."},
      {"cust_off", 1, "Credit is disabled for this customer"},
      {"cust_gone", 1, "Customer not found for credit charge: Query returned no rows"},
      {"cust_none", 1, "Customer not found for credit charge: Query returned no rows"},
  };
  int order = 0;
  for (const auto& c : cases) {
    // A fresh order id per case keeps the once-per-order rule from refusing a charge that this
    // table means to test against the limit.
    auto r = charge(c.customer, "ord_" + std::to_string(++order), c.amount);
    EXPECT_EQ(r.ok() ? std::string("booked") : r.error(), c.error ? c.error : "booked") << c.customer << " " << c.amount;
  }
  expect_balance("cust_full", 5000.01, 4900);
  // Just the two booked cases left a row; a refusal writes nothing to the ledger.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 2);

  // Left to the end, since with the restaurant's switch off even cust_a, who has the full 5000
  // free, is refused.
  exec("UPDATE settings SET credit_enabled = 0");
  EXPECT_EQ(charge("cust_a", "ord_x", 1).error(), "Credit payments are not enabled. Enable in Settings.");
}

TEST_F(CreditTest, ChargeIsBookedOncePerOrderAndAudited) {
  ASSERT_TRUE(charge("cust_a", "ord_1", 250).ok());
  // A repeated charge is an error, whereas a repeated reversal or payment key succeeds without
  // writing. The caller learns here that the order was already put on credit.
  EXPECT_EQ(charge("cust_a", "ord_1", 250).error(), "Credit charge already recorded for this order (duplicate)");
  expect_balance("cust_a", 250);
  // The key is built from order and customer, which is what makes the second booking detectable.
  // The row and the customer's updated_at must carry the same timestamp, so one booking reads as
  // one moment in both tables.
  EXPECT_EQ(text("SELECT transaction_type || '|' || idempotency_key || '|' || created_by || '|' || terminal_id || '|' "
                 "|| created_at FROM credit_transactions"),
            "charge|charge:ord_1:cust_a|" + std::string(kOwnerId) + "|T1|" +
                text("SELECT updated_at FROM customers WHERE id = 'cust_a'"));
  // Compared as exact text, so the key order and the 250.0 number form are part of what is fixed
  // here.
  EXPECT_EQ(last_audit("credit_charge"),
            R"({"amount":250.0,"customer_id":"cust_a","new_balance":250.0,"order_id":"ord_1"})");
}

TEST_F(CreditTest, ReversalFollowsTheChargedCustomerOncePerKey) {
  // A credit payment refunded where its charge has not arrived yet: nothing
  // is given back for good with no one's balance lowered.
  exec("INSERT INTO orders (id, order_number, order_type, status, grand_total) VALUES "
       "('ord_far', 'T2-0007', 'takeaway', 'paid', 300)");
  EXPECT_EQ(reverse("ord_far", 10, std::nullopt, "pay_1").error(),
            "The credit charge of order T2-0007 has not reached this terminal yet, so the credit cannot be taken back "
            "here. Try again in a moment.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 0);

  ASSERT_TRUE(charge("cust_a", "ord_1", 300).ok());
  // 100.004 is rounded to 100.00 before booking, taking the balance from 300 to 200. Without
  // rounding, later balances would carry fractions of a paisa.
  ASSERT_TRUE(reverse("ord_1", 100.004, std::nullopt, "pay_1").ok());
  ASSERT_TRUE(reverse("ord_1", 100, std::nullopt, "pay_1").ok());  // already booked: nothing written
  expect_balance("cust_a", 200);
  EXPECT_EQ(last_audit("credit_reversal"),
            R"({"amount":100.0,"customer_id":"cust_a","new_balance":200.0,"order_id":"ord_1","prev_balance":300.0})");

  // She paid 150 of it since: the rest of the bill refunded leaves her owed money.
  ASSERT_TRUE(pay(150, "pay-150").ok());
  // A different reference gives a different key, so this is a second reversal of the same order.
  // 50 - 200 = -150: a negative balance is allowed and means the restaurant owes the customer.
  ASSERT_TRUE(reverse("ord_1", 200, "CN-000001", std::nullopt).ok());
  expect_balance("cust_a", -150);
  // Never more than the order put on credit.
  EXPECT_EQ(reverse("ord_1", 0.01, "CN-000002", std::nullopt).error(),
            "Order ord_1: a reversal takes back at most what its order charged: 300.01 taken back of 300.00 charged");
  expect_balance("cust_a", -150);
  // Two keys for three successful calls show that the repeated pay_1 left no row of its own. The
  // key holds the payment id or the note, whichever was given, between the order and the customer.
  EXPECT_EQ(text("SELECT group_concat(idempotency_key, ' ') FROM (SELECT idempotency_key FROM credit_transactions "
                 "WHERE transaction_type = 'reversal' ORDER BY rowid)"),
            "reversal:ord_1:pay_1:cust_a reversal:ord_1:CN-000001:cust_a");
}

// What is on credit for an order is its charges net of what took them back:
// a sale whose credit payment was cancelled may be billed lower afterwards,
// and the void of a reversal puts its charge back.
TEST_F(CreditTest, AnOrdersChargesAreWeighedNetOfTheirReversals) {
  // The bill of 200 is deliberately below the 300 charged next. Booking the charge does not
  // compare it with the bill; that is left to check_charges.
  exec("INSERT INTO orders (id, order_number, order_type, status, grand_total) VALUES "
       "('ord_1', 'A1', 'takeaway', 'active', 200)");
  // An empty optional means the check found nothing wrong. A check that itself failed yields
  // "error" instead, so it cannot be mistaken for a clean result.
  const auto fault = [&] {
    return with_conn([&](db::Connection& c) {
      auto checked = credit::check_charges(c, "ord_1");
      EXPECT_TRUE(checked.ok()) << checked.error();
      return checked.value_or(std::optional<std::string>("error"));
    });
  };
  ASSERT_TRUE(charge("cust_a", "ord_1", 300).ok());
  EXPECT_EQ(fault(), "a charge is at most its order's bill: 300.00 charged on a bill of 200.00");
  // Net on credit is now 300 - 300 = 0, which fits the bill of 200, although the original charge
  // row is still there.
  ASSERT_TRUE(reverse("ord_1", 300, std::nullopt, "pay_1").ok());
  EXPECT_EQ(fault(), std::nullopt);
  // A void carrying +300 cancels the reversal, so the net is 300 - 300 + 300 = 300 and exceeds the
  // bill again. Summing just charges and reversals would miss this.
  exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
       "created_at) VALUES ('void-1', 'cust_a', 'void', 300, 300, 'ord_1', '2025-03-14T19:06:00+05:30')");
  EXPECT_EQ(fault(), "a charge is at most its order's bill: 300.00 charged on a bill of 200.00");
}

TEST_F(CreditTest, PaymentLowersTheBalanceAndAnnouncesItAfterCommit) {
  ASSERT_TRUE(charge("cust_a", "ord_1", 1000).ok());
  // Owing 1000.00, the customer cannot pay 1000.02. A refused attempt stores no row, so its key k1
  // can be tried again below.
  auto refused = pay(1000.02, "k1");
  EXPECT_EQ(refused.error(), "Payment amount (1000.02) exceeds outstanding balance (1000.00)");
  // Not even a paisa beyond what is owed.
  EXPECT_EQ(pay(1000.01, "k1").error(), "Payment amount (1000.01) exceeds outstanding balance (1000.00)");

  // The spaces around the key are trimmed before it is stored and looked up; otherwise the later
  // call with plain k2 would count as a new payment.
  auto paid = pay(999.99, "  k2  ");
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(paid->transaction_type, "payment");
  // The ledger stores a payment as a negative amount, while the audit entry and the announced
  // event give it as positive. Code that reads from one place and writes to another must mind the
  // sign.
  EXPECT_DOUBLE_EQ(paid->amount, -999.99);
  EXPECT_DOUBLE_EQ(paid->balance_after, 0.01);
  EXPECT_EQ(paid->order_id, std::nullopt);
  EXPECT_EQ(paid->order_number, std::nullopt);
  EXPECT_EQ(paid->idempotency_key, "k2");
  EXPECT_EQ(paid->payment_method, "cash");
  EXPECT_EQ(paid->reference_number, "R-1");
  expect_balance("cust_a", 0.01);
  EXPECT_EQ(last_audit("credit_payment"),
            R"({"amount":999.99,"customer_id":"cust_a","method":"cash","new_balance":0.01,"prev_balance":1000.0})");
  // The payment's audit entry names no terminal, although a charge's ledger row does carry T1.
  EXPECT_EQ(text("SELECT COALESCE(terminal_id, 'none') FROM audit_logs WHERE action = 'credit_payment'"), "none");

  // Exactly one event, and none from the charge or from the two refused payments before it.
  ASSERT_EQ(sender_.payloads.size(), 1u);
  auto* sent = std::get_if<sync::CreditPaymentRecordedEvent>(&sender_.payloads[0]);
  // get_if returns null when the payload holds another message type, and the lines below
  // dereference it, so the test has to stop here in that case.
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->customer_id, "cust_a");
  EXPECT_DOUBLE_EQ(sent->amount, 999.99);
  EXPECT_DOUBLE_EQ(sent->balance_after, 0.01);

  // The same key again, within the rate limit's window: the stored row, nothing new.
  auto again = pay(5, "k2");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, paid->id);
  EXPECT_DOUBLE_EQ(again->amount, -999.99);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions WHERE transaction_type = 'payment'"), 1);
  // A replay announces nothing, or receivers would be told of the same payment twice.
  EXPECT_EQ(sender_.payloads.size(), 1u);
}

TEST_F(CreditTest, PaymentRefusals) {
  add_customer("cust_b", "9000000001", 500);
  exec("UPDATE settings SET credit_enabled = 0");
  exec("UPDATE customers SET credit_enabled = 0, is_active = 0 WHERE id = 'cust_b'");
  // Order matters here as well: k2 is rate limited because k1 was booked just before it, while the
  // refusals above k1 start no waiting time. 0.004 rounds to zero and so is not positive, and a
  // key made of spaces is empty once trimmed.
  struct Case {
    double amount;
    const char* key;
    const char* customer;
    const char* error;
  } cases[] = {
      {0.004, "k", "cust_b", "Payment amount must be positive"},
      {-5, "k", "cust_b", "Payment amount must be positive"},
      {10, "   ", "cust_b", "Idempotency key is required"},
      {10, "k", "cust_none", "Customer not found"},
      {10, "k1", "cust_b", nullptr},  // collected whatever the switches and the deletion say
      {10, "k2", "cust_b", "Rate limited: a credit payment was recorded for this customer within the last 5 seconds. "
                           "Please wait before retrying."},
  };
  for (const auto& c : cases) {
    auto r = pay(c.amount, c.key, c.customer);
    EXPECT_EQ(r.ok() ? std::string("paid") : r.error(), c.error ? c.error : "paid") << c.key << " " << c.amount;
  }
  // Six seconds clears the five-second window, so the next key is accepted. The two booked
  // payments of 10 take 500 down to 480.
  advance(std::chrono::seconds(6));
  EXPECT_TRUE(pay(10, "k3", "cust_b").ok());
  expect_balance("cust_b", 480, 500);

  // This comes right after k3, inside its waiting time, yet the answer is about permission: the
  // role is checked before the rate limit.
  auto waiter = record_credit_payment_command(
      ctx_, {session_for(kWaiterId), RecordCreditPaymentInput{"cust_b", 1, "cash", {}, {}, "k9"}});
  EXPECT_EQ(waiter.error(), "Permission denied: payment:process permission required");
}

TEST_F(CreditTest, PaymentLeavesNothingWhenItsAuditFails) {
  ASSERT_TRUE(charge("cust_a", "ord_1", 100).ok());
  // The trigger goes in after the charge, because a charge writes an audit entry too and would be
  // refused itself. From here on, each insert into audit_logs aborts.
  exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  auto r = pay(40, "k1");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Audit log failed: ")) << r.error();
  // Ledger row, balance and audit entry succeed or fail together: the balance stays at 100 and the
  // charge remains the sole row. The event is held until that is settled, so nothing was sent.
  expect_balance("cust_a", 100);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 1);
  EXPECT_TRUE(sender_.payloads.empty());
}

TEST_F(CreditTest, Eligibility) {
  // An empty own_limit becomes NULL and falls back to 5000. The one-paisa leeway is that of a
  // charge: with 500 available, 500.01 passes and 500.02 does not. Unlike the charge message,
  // available is never below zero here, so 5200 owed on 5000 shows 0.00. The warning starts at 80
  // percent: 3999.99 gives none, 4000 / 5000 does. A limit of 0 gives no warning, as there is no
  // percentage of nothing.
  struct Case {
    double balance;
    std::optional<double> own_limit;
    double amount;
    bool eligible;
    double available;
    const char* reason;
    const char* warning;
  } cases[] = {
      {4500, {}, 400, true, 500, nullptr, "Credit 90% utilized. Only 500.00 remaining of 5000.00 limit."},
      {4500, 5000, 500.01, true, 500, nullptr, "Credit 90% utilized. Only 500.00 remaining of 5000.00 limit."},
      {4500, 5000, 500.02, false, 500, "Insufficient credit. Available: 500.00, Required: 500.02",
       "Credit 90% utilized. Only 500.00 remaining of 5000.00 limit."},
      {4900, {}, 50, true, 100, nullptr, "Credit 98% utilized. Only 100.00 remaining of 5000.00 limit."},
      {5200, 5000, 1, false, 0, "Insufficient credit. Available: 0.00, Required: 1.00",
       "Credit 104% utilized. Only 0.00 remaining of 5000.00 limit."},
      {3999.99, {}, 1, true, 1000.01, nullptr, nullptr},
      {4000, {}, 1, true, 1000, nullptr, "Credit 80% utilized. Only 1000.00 remaining of 5000.00 limit."},
      {0, 0, 0.01, true, 0, nullptr, nullptr},
      {0, 0, 0.02, false, 0, "Insufficient credit. Available: 0.00, Required: 0.02", nullptr},
  };
  for (const auto& c : cases) {
    // Both columns are overwritten for each case, so no case depends on the one before it.
    exec("UPDATE customers SET credit_balance = " + std::to_string(c.balance) + ", credit_limit = " +
         (c.own_limit ? std::to_string(*c.own_limit) : std::string("NULL")) + " WHERE id = 'cust_a'");
    auto r = check_credit_eligibility_command(ctx_, {owner_, "cust_a", c.amount});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->eligible, c.eligible) << c.balance << " " << c.amount;
    EXPECT_DOUBLE_EQ(r->available_credit, c.available) << c.balance << " " << c.amount;
    EXPECT_DOUBLE_EQ(r->credit_balance, c.balance);
    EXPECT_EQ(r->reason, c.reason ? std::optional<std::string>(c.reason) : std::nullopt);
    EXPECT_EQ(r->warning, c.warning ? std::optional<std::string>(c.warning) : std::nullopt) << c.balance;
  }
}

TEST_F(CreditTest, EligibilityRefusalsAreAnswers) {
  exec("UPDATE customers SET credit_balance = 1200, credit_limit = 3000 WHERE id = 'cust_a'");
  add_customer("cust_gone", "9000000001", 10);
  exec("UPDATE customers SET is_active = 0 WHERE id = 'cust_gone'");

  // Not being eligible is a successful answer with a reason, not an error. For an inactive
  // customer the figures are all zero, even though the row holds a balance of 10.
  auto gone = check_credit_eligibility_command(ctx_, {owner_, "cust_gone", 1});
  ASSERT_TRUE(gone.ok());
  EXPECT_EQ(json::to_json(*gone),
            R"({"eligible":false,"availableCredit":0.0,"creditBalance":0.0,"creditLimit":0.0,)"
            R"("reason":"Customer not found","warning":null})");

  exec("UPDATE customers SET credit_enabled = 0 WHERE id = 'cust_a'");
  EXPECT_EQ(check_credit_eligibility_command(ctx_, {owner_, "cust_a", 1})->reason,
            "Credit is disabled for this customer");
  // Both switches are now off, and the restaurant's reason wins over the customer's. The balance
  // and limit are still reported, but available is 0.0 instead of 3000 - 1200 = 1800.
  exec("UPDATE settings SET credit_enabled = 0");
  auto off = check_credit_eligibility_command(ctx_, {owner_, "cust_a", 1});
  EXPECT_EQ(json::to_json(*off),
            R"({"eligible":false,"availableCredit":0.0,"creditBalance":1200.0,"creditLimit":3000.0,)"
            R"("reason":"Credit payments are not enabled. Enable in Settings.","warning":null})");
  // A bad session, by contrast, is a real error, since there is no caller to answer.
  EXPECT_EQ(check_credit_eligibility_command(ctx_, {"bad", "cust_a", 1}).error(), "Invalid or expired session");
}

// A customer without a limit of its own takes the restaurant's, 5000 when
// the settings name none; without a settings row no account is found, but
// the outstanding list still shows the accounts at 5000.
TEST_F(CreditTest, TheRestaurantsLimitStandsInForTheCustomers) {
  exec("UPDATE customers SET credit_balance = 1200 WHERE id = 'cust_a'");
  struct Case {
    const char* settings;
    double limit;
  };
  // The summary, the eligibility check and the outstanding list must name the same limit in each
  // case. With 1200 owed, the available credit is 1800, 3800 and 5800 in turn.
  for (const Case& c : {Case{"UPDATE settings SET default_credit_limit = 3000", 3000},
                        Case{"UPDATE settings SET default_credit_limit = NULL", 5000},
                        Case{"UPDATE settings SET default_credit_limit = 7000", 7000}}) {
    exec(c.settings);
    auto summary = get_credit_account_summary_command(ctx_, {owner_, "cust_a"});
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_DOUBLE_EQ(summary->credit_limit, c.limit) << c.settings;
    EXPECT_DOUBLE_EQ(summary->available_credit, c.limit - 1200) << c.settings;
    auto eligible = check_credit_eligibility_command(ctx_, {owner_, "cust_a", 1});
    ASSERT_TRUE(eligible.ok()) << eligible.error();
    EXPECT_DOUBLE_EQ(eligible->credit_limit, c.limit) << c.settings;
    auto accounts = get_outstanding_accounts_command(ctx_, {owner_, std::nullopt, std::nullopt});
    ASSERT_TRUE(accounts.ok()) << accounts.error();
    ASSERT_EQ(accounts->size(), 1u);
    EXPECT_DOUBLE_EQ(accounts->front().credit_limit, c.limit) << c.settings;
  }
  // The customer's own 2500 takes precedence although the restaurant's limit stands at 7000.
  exec("UPDATE customers SET credit_limit = 2500 WHERE id = 'cust_a'");
  EXPECT_DOUBLE_EQ(get_credit_account_summary_command(ctx_, {owner_, "cust_a"})->credit_limit, 2500);

  // The own limit is cleared first, so the 5000 in the list at the end can come from nowhere but
  // the built-in fallback.
  exec("UPDATE customers SET credit_limit = NULL WHERE id = 'cust_a'");
  exec("DELETE FROM settings");
  EXPECT_EQ(get_credit_account_summary_command(ctx_, {owner_, "cust_a"}).error(), "Customer not found");
  EXPECT_EQ(check_credit_eligibility_command(ctx_, {owner_, "cust_a", 1})->reason, "Customer not found");
  auto accounts = get_outstanding_accounts_command(ctx_, {owner_, std::nullopt, std::nullopt});
  ASSERT_TRUE(accounts.ok()) << accounts.error();
  ASSERT_EQ(accounts->size(), 1u);
  EXPECT_DOUBLE_EQ(accounts->front().credit_limit, 5000);
}

TEST_F(CreditTest, CustomerCreditSettings) {
  exec("UPDATE customers SET credit_balance = 900 WHERE id = 'cust_a'");
  // The three optionals are independent: an empty one leaves its column as it is. to_default is
  // needed because an empty limit means "no change" and so cannot also mean "remove the limit".
  auto settings = [&](std::optional<double> limit, std::optional<bool> enabled, std::optional<bool> to_default,
                      std::string customer = "cust_a") {
    return update_customer_credit_settings_command(ctx_, {owner_, customer, limit, enabled, to_default});
  };
  auto state = [&] {
    return text("SELECT COALESCE(credit_limit, 'default') || '|' || credit_enabled || '|' || credit_balance "
                "FROM customers WHERE id = 'cust_a'");
  };
  auto audits = [&] { return count("SELECT COUNT(*) FROM audit_logs WHERE action = 'credit_settings_change'"); };

  // With nothing to change the call succeeds and leaves no audit entry.
  ASSERT_TRUE(settings(std::nullopt, std::nullopt, std::nullopt).ok());
  EXPECT_EQ(audits(), 0);
  // The refusal covers the whole request; the state check below shows neither column moved.
  EXPECT_EQ(settings(-1, true, std::nullopt).error(), "Credit limit cannot be negative");
  EXPECT_EQ(state(), "default|1|900.0");

  ASSERT_TRUE(settings(7500, true, std::nullopt).ok());
  EXPECT_EQ(last_audit("credit_settings_change"), "customer_id=cust_a, credit_limit=7500.00, credit_enabled=true");
  ASSERT_TRUE(settings(500, false, std::nullopt).ok());  // below the balance, switched off: accepted
  EXPECT_EQ(state(), "500.0|0|900.0");
  ASSERT_TRUE(settings(std::nullopt, std::nullopt, true).ok());  // back on the restaurant's default
  EXPECT_EQ(state(), "default|0|900.0");
  // The entry lists just the settings that were given, so credit_enabled is absent here.
  EXPECT_EQ(last_audit("credit_settings_change"), "customer_id=cust_a, credit_limit=default");
  // Zero is stored as a limit of 0.0 and stays distinct from the default, which is NULL.
  ASSERT_TRUE(settings(0, std::nullopt, std::nullopt).ok());
  EXPECT_EQ(state(), "0.0|0|900.0");

  ASSERT_TRUE(settings(100, std::nullopt, std::nullopt, "cust_nobody").ok());
  EXPECT_EQ(last_audit("credit_settings_change"), "customer_id=cust_nobody, credit_limit=100.00");
  EXPECT_EQ(update_customer_credit_settings_command(ctx_, {session_for(kWaiterId), "cust_a", 1, {}, {}}).error(),
            "Permission denied: settings:edit_billing permission required");
}

// Rows straight into the ledger, for dates the clock does not give.
TEST_F(CreditTest, StatementsDateRowsByTheirOrdersBusinessDate) {
  // Created half an hour past midnight on 2 March, but counted to the trading day of 1 March. This
  // gap is what the dates below turn on.
  exec("INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at) VALUES "
       "('ord_late', 'N-7', 'dine_in', 'completed', '2025-03-01', '2025-03-02T00:30:00+05:30', '2025-03-02T00:30:00+05:30')");
  // order and notes are pasted in as SQL, so the caller supplies the quotes; that lets the default
  // be a bare NULL. The other text values are quoted here.
  auto row = [&](const std::string& id, const std::string& type, double amount, double after, const std::string& at,
                 const std::string& order = "NULL", const std::string& notes = "NULL") {
    exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, notes, "
         "created_at) VALUES ('" + id + "', 'cust_a', '" + type + "', " + std::to_string(amount) + ", " +
         std::to_string(after) + ", " + order + ", " + notes + ", '" + at + "')");
  };
  row("t1", "charge", 500, 500, "2025-02-27T12:00:00+05:30");
  row("t2", "charge", 300, 800, "2025-03-02T00:30:00+05:30", "'ord_late'");  // business date 1 March
  row("t3", "payment", -200, 600, "2025-03-02T10:00:00+05:30", "NULL", "'cash'");
  row("t4", "adjustment", -50.005, 549.995, "2025-03-03T10:00:00+05:30", "NULL", "'goodwill'");
  row("t5", "void", 200, 749.995, "2025-03-03T11:00:00+05:30", "NULL", "'[void_of:t3]'");
  row("t6", "reversal", -100, 649.995, "2025-03-05T09:00:00+05:30", "'ord_late'");  // dated 1 March too
  exec("UPDATE customers SET credit_balance = 649.995, credit_limit = 1000 WHERE id = 'cust_a'");

  // The opening is what t1 left, 500. t6 was written on 5 March, after the period, but belongs to
  // it through its order's business date. The figures tie up: 500 + 500 - 350.005 = 649.995.
  auto st = get_credit_statement_command(ctx_, {owner_, "cust_a", "2025-03-01", "2025-03-03"});
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_DOUBLE_EQ(st->opening_balance, 500);
  EXPECT_DOUBLE_EQ(st->closing_balance, 649.995);
  EXPECT_DOUBLE_EQ(st->total_charges, 500);      // 300 + the void's 200
  EXPECT_DOUBLE_EQ(st->total_payments, 350.01);  // 200 + 50.005 + 100, rounded once
  std::string lines;
  // The sign picks the column, not the type: the void of a payment appears as a charge, and a
  // negative adjustment or a reversal as a payment. Entries follow the time they were written, so
  // t6 comes last although it is dated 1 March.
  for (const auto& e : st->entries)
    lines += e.id + ":" + (e.charge_amount ? "+" + two_decimals(*e.charge_amount) : "") +
             (e.payment_amount ? "-" + two_decimals(*e.payment_amount) : "") + ":" + e.order_number.value_or("") + " ";
  EXPECT_EQ(lines, "t2:+300.00:N-7 t3:-200.00: t4:-50.01: t5:+200.00: t6:-100.00:N-7 ");

  // A period without rows still carries the balance forward, so its closing equals the last
  // balance before it.
  auto empty = get_credit_statement_command(ctx_, {owner_, "cust_a", "2025-04-01", "2025-04-30"});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_DOUBLE_EQ(empty->closing_balance, 649.995);
  EXPECT_EQ(get_credit_statement_command(ctx_, {owner_, "cust_none", "2025-03-01", "2025-03-03"}).error(),
            "Customer not found");

  // The same dating applies to the list: t2 and t6 count as 1 March and t3 as 2 March, while t4
  // and t5 fall outside.
  auto listed = get_credit_transactions_command(ctx_, {owner_, "cust_a", "2025-03-01", "2025-03-02", std::nullopt});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].id, "t6");  // newest first
  EXPECT_EQ((*listed)[1].id, "t3");
  EXPECT_EQ((*listed)[2].order_number, "N-7");
  // A limit cuts the list, no limit returns all six rows, and a negative one returns none.
  EXPECT_EQ(get_credit_transactions_command(ctx_, {owner_, "cust_a", {}, {}, 2})->size(), 2u);
  EXPECT_EQ(get_credit_transactions_command(ctx_, {owner_, "cust_a", {}, {}, std::nullopt})->size(), 6u);
  EXPECT_TRUE(get_credit_transactions_command(ctx_, {owner_, "cust_a", {}, {}, -1})->empty());

  auto summary = get_credit_account_summary_command(ctx_, {owner_, "cust_a"});
  ASSERT_TRUE(summary.ok()) << summary.error();
  // The last dates go by type: the later void does not count as a charge, nor the adjustment or
  // reversal as a payment. Available is 1000 - 649.995 = 350.005, rounded to 350.01, while the
  // balance is given unrounded.
  EXPECT_EQ(json::to_json(*summary),
            R"({"customerId":"cust_a","customerName":"Guest cust_a","customerPhone":"9876543210","creditLimit":1000.0,)"
            R"("creditBalance":649.995,"availableCredit":350.01,"creditEnabled":true,)"
            R"("lastChargeAt":"2025-03-02T00:30:00+05:30","lastPaymentAt":"2025-03-02T10:00:00+05:30"})");
  exec("UPDATE customers SET is_active = 0 WHERE id = 'cust_a'");
  // Deleting the customer closes the summary but not the statement, so the history stays readable.
  EXPECT_EQ(get_credit_account_summary_command(ctx_, {owner_, "cust_a"}).error(), "Customer not found");
  EXPECT_TRUE(get_credit_statement_command(ctx_, {owner_, "cust_a", "2025-03-01", "2025-03-03"}).ok());
}

// Rows written in different time forms, as a synced terminal's and this one's
// are: 09:00 in India is 03:30 UTC, so the row at 04:00 UTC is the later one.
TEST_F(CreditTest, LedgerReadsOrderRowsByInstantNotByText) {
  auto row = [&](const std::string& id, const std::string& type, double amount, double after, const std::string& at) {
    exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, created_at) "
         "VALUES ('" + id + "', 'cust_a', '" + type + "', " + std::to_string(amount) + ", " + std::to_string(after) +
         ", '" + at + "')");
  };
  // In UTC the four rows fall at 03:30, 04:00, 04:15 and 04:30. Sorted as text they would read
  // late, pay_late, early, pay_early, and pay_early's 550 would pass for the newest balance.
  row("early", "charge", 500, 500, "2025-03-03T09:00:00+05:30");
  row("late", "charge", 100, 600, "2025-03-03T04:00:00+00:00");
  row("pay_early", "payment", -50, 550, "2025-03-03T09:45:00+05:30");
  row("pay_late", "payment", -50, 500, "2025-03-03T04:30:00+00:00");
  exec("UPDATE customers SET credit_balance = 500 WHERE id = 'cust_a'");

  auto st = get_credit_statement_command(ctx_, {owner_, "cust_a", "2025-03-03", "2025-03-03"});
  ASSERT_TRUE(st.ok()) << st.error();
  std::string order;
  for (const auto& e : st->entries) order += e.id + " ";
  EXPECT_EQ(order, "early late pay_early pay_late ");
  EXPECT_DOUBLE_EQ(st->closing_balance, 500);
  // The opening of the next day has to find the newest earlier row by the same rule, giving 500.
  EXPECT_DOUBLE_EQ(get_credit_statement_command(ctx_, {owner_, "cust_a", "2025-03-04", "2025-03-04"})->opening_balance,
                   500);

  // The limit applies after sorting; otherwise the single row returned could be the wrong one.
  auto listed = get_credit_transactions_command(ctx_, {owner_, "cust_a", {}, {}, 1});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, "pay_late");

  auto summary = get_credit_account_summary_command(ctx_, {owner_, "cust_a"});
  ASSERT_TRUE(summary.ok()) << summary.error();
  // The timestamp comes back as it was stored, in its own offset form.
  EXPECT_EQ(summary->last_charge_at, "2025-03-03T04:00:00+00:00");
  EXPECT_EQ(summary->last_payment_at, "2025-03-03T04:30:00+00:00");
}

// An evening's charge and payment, stamped by the ledger itself, belong to the
// local day however far the UTC date has run ahead: 19:05 in Honolulu is
// already 05:05 on the next day in UTC.
TEST_F(CreditTest, AnEveningsChargeAndPaymentAreReadOnTheLocalDay) {
  ZoneFor zone("Pacific/Honolulu");
  // Set again after the zone change, because 19:05 must now mean 19:05 in Honolulu.
  set_now("2025-03-14 19:05:07");
  ASSERT_TRUE(charge("cust_a", "ord_eve", 4900).ok());
  advance(std::chrono::minutes(2));
  ASSERT_TRUE(pay(400, "k1").ok());

  auto st = get_credit_statement_command(ctx_, {owner_, "cust_a", "2025-03-14", "2025-03-14"});
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(st->entries.size(), 2u);
  EXPECT_DOUBLE_EQ(st->opening_balance, 0);
  EXPECT_DOUBLE_EQ(st->total_charges, 4900);
  EXPECT_DOUBLE_EQ(st->total_payments, 400);
  EXPECT_DOUBLE_EQ(st->closing_balance, 4500);
  // The next local day has no entries, although the UTC date of both rows is already 15 March.
  EXPECT_TRUE(get_credit_statement_command(ctx_, {owner_, "cust_a", "2025-03-15", "2025-03-15"})->entries.empty());
  EXPECT_EQ(get_credit_transactions_command(ctx_, {owner_, "cust_a", "2025-03-14", "2025-03-14", std::nullopt})->size(),
            2u);

  auto accounts = get_outstanding_accounts_command(ctx_, {owner_, std::nullopt, std::nullopt});
  ASSERT_TRUE(accounts.ok()) << accounts.error();
  ASSERT_EQ(accounts->size(), 1u);
  EXPECT_EQ(accounts->front().days_since_last_payment, 0);

  auto report = get_credit_report_command(ctx_, {owner_, "2025-03-14", "2025-03-14"});
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_DOUBLE_EQ(report->total_credit_sales, 4900);
  EXPECT_DOUBLE_EQ(report->total_credit_payments, 400);
  EXPECT_DOUBLE_EQ(report->net_outstanding_movement, 4500);
  ASSERT_FALSE(report->aging_buckets.empty());
  EXPECT_EQ(report->aging_buckets.front().label, "0-30 days");
  EXPECT_EQ(report->aging_buckets.front().count, 1);
  EXPECT_DOUBLE_EQ(report->aging_buckets.front().total_amount, 4500);
}

TEST_F(CreditTest, OutstandingAccountsAndTheReportAgeByFirstCharge) {
  // Today is 14 March 2025.
  add_customer("cust_b", "9000000001", 200);
  add_customer("cust_c", "9000000002", 100);
  add_customer("cust_d", "9000000003", -50);
  add_customer("cust_e", "9000000004", 40);
  exec("UPDATE customers SET credit_balance = 300, name = 'Zara' WHERE id = 'cust_a'");
  exec("UPDATE customers SET is_active = 0 WHERE id = 'cust_c'");
  auto row = [&](const std::string& id, const std::string& customer, const std::string& type, double amount,
                 const std::string& at) {
    // balance_after is filled with 0, so the list and report figures expected below have to come
    // from the customers' stored balances and the row amounts.
    exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, created_at) "
         "VALUES ('" + id + "', '" + customer + "', '" + type + "', " + std::to_string(amount) + ", 0, '" + at + "')");
  };
  row("a1", "cust_a", "charge", 400, "2025-03-01T10:00:00+05:30");
  row("a2", "cust_a", "payment", -100, "2025-03-04T10:00:00+05:30");
  row("b1", "cust_b", "charge", 200, "2025-01-10T10:00:00+05:30");
  row("b2", "cust_b", "payment", -20.004, "2025-03-10T10:00:00+05:30");
  row("c1", "cust_c", "charge", 100, "2024-12-01T10:00:00+05:30");

  auto names = [&](std::optional<std::string> sort, std::optional<std::int32_t> limit = std::nullopt) {
    auto r = get_outstanding_accounts_command(ctx_, {owner_, sort, limit});
    EXPECT_TRUE(r.ok()) << r.error();
    std::string out;
    for (const auto& a : r.value_or({})) out += a.customer_id + " ";
    return out;
  };
  // Largest debt first. The deleted cust_c is still listed while it owes, and cust_d, who is owed
  // 50, is listed last.
  EXPECT_EQ(names("balance"), "cust_a cust_b cust_c cust_e cust_d ");
  // Never paid first, in no defined order among them; then the oldest payment.
  EXPECT_TRUE(names("oldest").ends_with(" cust_a cust_b ")) << names("oldest");
  EXPECT_EQ(names(std::nullopt, 2), "cust_a cust_b ");
  auto accounts = get_outstanding_accounts_command(ctx_, {owner_, "name", std::nullopt});
  ASSERT_TRUE(accounts.ok());
  EXPECT_EQ(accounts->back().customer_name, "Zara");
  // Last paid on 4 March, today is the 14th: 10 days.
  EXPECT_EQ(accounts->back().days_since_last_payment, 10);
  EXPECT_DOUBLE_EQ(accounts->back().credit_limit, 5000);
  auto deleted = std::find_if(accounts->begin(), accounts->end(), [](auto& a) { return a.customer_id == "cust_c"; });
  ASSERT_NE(deleted, accounts->end());
  EXPECT_FALSE(deleted->is_active);
  EXPECT_EQ(deleted->days_since_last_payment, std::nullopt);

  auto report = get_credit_report_command(ctx_, {owner_, "2025-03-01", "2025-03-14"});
  ASSERT_TRUE(report.ok()) << report.error();
  // Only a1 is a charge inside the period. Payments are 100 + 20.004, rounded to 120, and the
  // movement is 400 - 120 = 280.
  EXPECT_DOUBLE_EQ(report->total_credit_sales, 400);
  EXPECT_DOUBLE_EQ(report->total_credit_payments, 120);
  EXPECT_DOUBLE_EQ(report->net_outstanding_movement, 280);
  // 300 + 200 + 100 + 40. The -50 of cust_d is not netted off, and that customer is also missing
  // from the count of four and from the debtors.
  EXPECT_DOUBLE_EQ(report->current_total_outstanding, 640);
  EXPECT_EQ(report->total_credit_customers, 4);
  ASSERT_EQ(report->top_debtors.size(), 4u);
  EXPECT_EQ(report->top_debtors.front().customer_id, "cust_a");
  std::string buckets;
  for (const auto& b : report->aging_buckets) buckets += b.label + "=" + std::to_string(b.count) + "/" + two_decimals(b.total_amount) + " ";
  // A balance goes whole into one bucket, by the age of the account's first charge: cust_b's 200
  // at 63 days, cust_c's 100 at 103. cust_e has no charge at all and joins cust_a in the youngest
  // bucket, giving 300 + 40.
  EXPECT_EQ(buckets, "0-30 days=2/340.00 30-60 days=0/0.00 60-90 days=1/200.00 90+ days=1/100.00 ");
}

TEST_F(CreditTest, AgeingBucketsTurnAtThirtySixtyAndNinetyDays) {
  // Today is 14 March 2025; every account owes 10, aged by its first ever charge.
  struct Account {
    // The number in the id is the expected age in days. A bucket includes its lower bound, so 30,
    // 60 and 90 open the next one. d30 was charged at 23:59, less than 30 times 24 hours ago, yet
    // counts as 30 because calendar dates are compared.
    const char* id;
    const char* first_charge;  // nullptr: a balance from an adjustment alone
  } accounts[] = {
      {"d29", "2025-02-13T10:00:00+05:30"}, {"d30", "2025-02-12T23:59:00+05:30"}, {"d59", "2025-01-14T10:00:00+05:30"},
      {"d60", "2025-01-13T10:00:00+05:30"}, {"d89", "2024-12-15T10:00:00+05:30"}, {"d90", "2024-12-14T10:00:00+05:30"},
      {"adj", nullptr},                     {"future", "2025-03-15T10:00:00+05:30"},
  };
  int phone = 0;
  for (const auto& a : accounts) {
    // Adding 10 keeps the suffix at two digits, so the phone numbers are distinct and ten digits
    // long.
    add_customer(a.id, "90000000" + std::to_string(10 + ++phone), 10);
    if (a.first_charge) {
      exec(std::string("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, "
                       "created_at) VALUES ('c_") + a.id + "', '" + a.id + "', 'charge', 10, 10, '" + a.first_charge + "')");
    }
  }
  auto report = get_credit_report_command(ctx_, {owner_, "2025-03-01", "2025-03-14"});
  ASSERT_TRUE(report.ok()) << report.error();
  std::string buckets;
  for (const auto& b : report->aging_buckets) buckets += b.label + "=" + std::to_string(b.count) + "/" + two_decimals(b.total_amount) + " ";
  // The youngest bucket holds d29 and adj. Together the buckets cover seven accounts.
  EXPECT_EQ(buckets, "0-30 days=2/20.00 30-60 days=2/20.00 60-90 days=2/20.00 90+ days=1/10.00 ");
  EXPECT_EQ(report->total_credit_customers, 8);  // the one charged "tomorrow" is outstanding but in no bucket
}

}  // namespace
}  // namespace tavolyn::credit
