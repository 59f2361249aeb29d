/*
 * Runs the commands that adjust a customer's credit balance and void ledger rows against a test
 * database, then reads back the ledger, the balance and the audit log. Each test starts with two
 * customers at zero, books earlier rows directly with SQL where it needs them, and calls the
 * command through a short helper. Three things must agree after each change: the customer's
 * balance, the newest row's balance_after and the sum of the amounts. Rate limits depend on the
 * test clock, and a reused idempotency key returns an old row, so tests move the clock and choose
 * new keys with care.
 */
#include "commands/credit/adjustments.hpp"

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/credit/commands.hpp"
#include "crypto/password_hash.hpp"

namespace tavolyn::credit {
namespace {

using commands::AdjustCreditBalanceArgs;
using commands::VoidCreditTransactionArgs;
using testing::AuthTest;
using testing::kOwnerId;
using testing::kWaiterId;

// Signs in the owner and sets the manager PIN to 1234 and the default credit limit to 5000, the
// values the helpers and error texts below rely on.
class CreditCorrectionTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    set_now("2025-03-14 19:05:07");
    owner_ = session_for(kOwnerId);
    auto hash = crypto::bcrypt_hash("1234", 4);  // a low cost keeps the checks quick
    ASSERT_TRUE(hash.ok());
    with_conn([&](db::Connection& c) {
      ASSERT_TRUE(c.execute("UPDATE settings SET manager_pin = ?1, default_credit_limit = 5000.0 WHERE id = 1", *hash)
                      .ok());
    });
    add_customer("cust_a");
    add_customer("cust_b");
  }

  // The phone is a 9 followed by nine digits made from the id's hash, so that different ids
  // normally get different phones. No credit limit is set, which leaves the customer on the
  // default from settings.
  void add_customer(const std::string& id) {
    exec("INSERT INTO customers (id, phone, name, credit_balance) VALUES ('" + id + "', '9" +
         std::to_string(std::hash<std::string>{}(id) % 900000000 + 100000000) + "', 'Guest " + id + "', 0)");
  }
  // A ledger row with a chosen id, booked as the ledger rules demand.
  void book(const std::string& id, const std::string& customer, const std::string& type, double amount,
            const std::string& notes = "") {
    // The balance has to be read before the insert, because balance_after and the customer's new
    // balance are both built from it. With 500 on the account, a payment of -200 stores 300 in
    // both places. No audit entry or idempotency key is written, so rows booked here don't disturb
    // the counts of either.
    double after = balance(customer) + amount;
    exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, notes, "
         "created_at) VALUES ('" + id + "', '" + customer + "', '" + type + "', " + std::to_string(amount) + ", " +
         std::to_string(after) + ", " + (notes.empty() ? "NULL" : "'" + notes + "'") + ", '2025-03-01T10:00:00+05:30')");
    exec("UPDATE customers SET credit_balance = " + std::to_string(after) + " WHERE id = '" + customer + "'");
  }
  // An empty token stands for the owner's; a test passes another only to check permissions.
  Result<models::CreditTransaction> adjust(double amount, const std::string& key, std::string customer = "cust_a",
                                           std::string pin = "1234", std::optional<std::string> notes = std::nullopt,
                                           std::string token = "") {
    return adjust_credit_balance_command(
        ctx_, AdjustCreditBalanceArgs{token.empty() ? owner_ : token, customer, amount, notes, pin, key});
  }
  Result<models::CreditTransaction> void_row(const std::string& id, const std::string& key,
                                             std::optional<std::string> reason = std::nullopt,
                                             std::optional<std::string> redirect = std::nullopt,
                                             std::string pin = "1234") {
    return void_credit_transaction_command(ctx_, VoidCreditTransactionArgs{owner_, id, pin, reason, redirect, key});
  }
  double balance(const std::string& customer) {
    return with_conn([&](db::Connection& c) {
      // A failed lookup gives a number that no case expects, so it shows up as a mismatch rather
      // than as a zero balance.
      return c.query_one<double>("SELECT credit_balance FROM customers WHERE id = ?1", customer).value_or(-99999);
    });
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }
  std::string last_audit(const std::string& action) {
    // Ordered by rowid because the test clock can give several entries the same time.
    return text("SELECT details FROM audit_logs WHERE action = '" + action + "' ORDER BY rowid DESC LIMIT 1");
  }
  // The balance equals the newest row's balance_after and the sum of the amounts.
  void expect_balance(const std::string& customer, double expected) {
    EXPECT_DOUBLE_EQ(balance(customer), expected) << customer;
    auto newest = with_conn([&](db::Connection& c) {
      return c.query_one<double>(
          "SELECT balance_after FROM credit_transactions WHERE customer_id = ?1 ORDER BY rowid DESC LIMIT 1", customer);
    });
    // A customer without ledger rows has no newest row to compare; the sum below still has to be
    // 0.
    if (newest) {
      EXPECT_DOUBLE_EQ(*newest, expected) << customer;
    }
    auto sum = with_conn([&](db::Connection& c) {
      return c.query_one<double>("SELECT COALESCE(SUM(amount), 0) FROM credit_transactions WHERE customer_id = ?1",
                                 customer);
    });
    // Adding doubles in SQL can leave a tiny error, so the sum may differ by less than a cent.
    EXPECT_NEAR(sum.value_or(-99999), expected, 0.005) << customer;
  }
  // Puts success and failure into one string, so that a table column can hold either outcome.
  std::string error_or_ok(const Result<models::CreditTransaction>& r) { return r.ok() ? "ok" : r.error(); }

  std::string owner_;
};

TEST_F(CreditCorrectionTest, AdjustmentsRoundAndMeetTheLimitOnlyUpward) {
  exec("UPDATE customers SET credit_limit = 1000 WHERE id = 'cust_a'");
  struct Case {
    // The cases build on one another: each starts from the balance the one before left. 10.125 is
    // booked as 10.13, and -10.125 as -10.13, which brings the account back to 0 exactly.
    double amount;
    double balance_after;  // of cust_a
    const char* error;     // nullptr: booked
  } cases[] = {
      {10.125, 10.13, nullptr},
      {-10.125, 0.0, nullptr},
      {0.004, 0.0, nullptr},
      {1000.01, 1000.01, nullptr},  // exactly limit + 0.01
      {-1000.01, 0.0, nullptr},
      {1000.02, 0.0,
       "Adjustment would exceed credit limit (1000.00). Current balance: 0.00, adjusted would be: 1000.02"},
      {-25.5, -25.5, nullptr},  // below zero: no floor
  };
  int key = 0;
  for (const auto& c : cases) {
    // The clock moves before each call, since a second adjustment within the window would be
    // refused for its timing and hide the result under test.
    advance(std::chrono::seconds(6));  // past the rate limit
    // A new key for each case; a repeated one would return the earlier row without booking
    // anything.
    auto r = adjust(c.amount, "k" + std::to_string(++key));
    EXPECT_EQ(error_or_ok(r), c.error ? c.error : "ok") << c.amount;
    // For the refused case this shows that the balance stayed where it was.
    expect_balance("cust_a", c.balance_after);
    if (r.ok()) {
      EXPECT_EQ(r->transaction_type, "adjustment");
      EXPECT_DOUBLE_EQ(r->balance_after, c.balance_after);
    }
  }
  // The adjustment of 0.004 rounds to zero and is still booked as a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions WHERE amount = 0"), 1);
}

TEST_F(CreditCorrectionTest, AdjustmentLimitFallsBackToTheDefault) {
  exec("UPDATE settings SET default_credit_limit = 200 WHERE id = 1");
  // The amount is 0.02 over because a balance of limit + 0.01 is still accepted.
  EXPECT_EQ(error_or_ok(adjust(200.02, "k1")),
            "Adjustment would exceed credit limit (200.00). Current balance: 0.00, adjusted would be: 200.02");
  // With neither a customer limit nor a default in settings, 5000 applies.
  exec("UPDATE settings SET default_credit_limit = NULL WHERE id = 1");
  EXPECT_EQ(error_or_ok(adjust(5000.02, "k2")),
            "Adjustment would exceed credit limit (5000.00). Current balance: 0.00, adjusted would be: 5000.02");
  // Goes through without moving the clock: the two refused calls before it don't count towards the
  // rate limit.
  EXPECT_EQ(error_or_ok(adjust(4999, "k3")), "ok");
}

TEST_F(CreditCorrectionTest, AdjustmentRecordAndAudit) {
  // The spaces around the key are trimmed before it is stored.
  auto r = adjust(250, "  key-1  ", "cust_a", "1234", std::string("goodwill"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->idempotency_key, "key-1");
  EXPECT_EQ(r->notes, "goodwill");
  EXPECT_EQ(r->created_by, kOwnerId);
  EXPECT_FALSE(r->order_id.has_value());
  // The ledger row and the customer carry the same timestamp.
  EXPECT_EQ(r->created_at, text("SELECT updated_at FROM customers WHERE id = 'cust_a'"));
  // Compared as text, so key order and number format count too: the keys are alphabetical and
  // whole amounts end in .0.
  EXPECT_EQ(last_audit("credit_adjustment"),
            R"({"adjustment":250.0,"customer_id":"cust_a","new_balance":250.0,"notes":"goodwill","prev_balance":0.0})");
  EXPECT_EQ(text("SELECT entity_id FROM audit_logs WHERE action = 'credit_adjustment'"), r->id);

  advance(std::chrono::seconds(6));
  ASSERT_TRUE(adjust(-50, "key-2").ok());
  // Absent notes are logged as an empty string, not as null.
  EXPECT_EQ(last_audit("credit_adjustment"),
            R"({"adjustment":-50.0,"customer_id":"cust_a","new_balance":200.0,"notes":"","prev_balance":250.0})");
}

TEST_F(CreditCorrectionTest, AdjustmentRefusals) {
  std::string waiter = session_for(kWaiterId);
  EXPECT_EQ(error_or_ok(adjust(10, "k1", "cust_a", "1234", std::nullopt, waiter)),
            "Permission denied: settings:edit_billing permission required");
  // The key is checked before the PIN.
  EXPECT_EQ(error_or_ok(adjust(10, " \t ", "cust_a", "0000")), "Idempotency key is required");
  EXPECT_EQ(error_or_ok(adjust(10, "k1", "cust_a", "")), "Manager PIN is required");
  EXPECT_EQ(error_or_ok(adjust(10, "k1", "cust_a", "9999")), "Invalid manager PIN");
  EXPECT_EQ(error_or_ok(adjust(10, "k1", "cust_none")), "Customer not found");
  // None of the refusals above may leave a ledger row or an audit entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action LIKE 'credit_%'"), 0);

  // The first accepted call starts the rate limit; the next one, with the clock unchanged, runs
  // into it.
  ASSERT_TRUE(adjust(10, "k2").ok());
  EXPECT_TRUE(error_or_ok(adjust(10, "k3")).starts_with("Rate limited: a credit adjustment")) << error_or_ok(adjust(10, "k3"));
}

TEST_F(CreditCorrectionTest, RepeatedKeyAnswersWithTheStoredRow) {
  auto first = adjust(100, "k1");
  ASSERT_TRUE(first.ok()) << first.error();
  book("pay_1", "cust_a", "payment", -30);
  // Within the rate-limit window and after the balance changed: the stored row, nothing written.
  auto again = adjust(999, "k1");
  // The key is looked up before the rate limit applies, and the new amount of 999 is ignored in
  // favour of the stored 100.
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, first->id);
  EXPECT_DOUBLE_EQ(again->amount, 100);
  expect_balance("cust_a", 70);
  // A key used by another kind of row answers with that row, whatever its type.
  exec("UPDATE credit_transactions SET idempotency_key = 'pay-key' WHERE id = 'pay_1'");
  // Keys are not kept apart by customer: the call names cust_b and gets the payment row of cust_a.
  auto other = adjust(5, "pay-key", "cust_b");
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_EQ(other->id, "pay_1");
  // Adjustments and voids share the keys as well. k1 belongs to the first adjustment, so that row
  // comes back and pay_1 is not voided.
  auto voided = void_row("pay_1", "k1");
  ASSERT_TRUE(voided.ok()) << voided.error();
  EXPECT_EQ(voided->id, first->id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 2);
  // The one entry is from the first adjustment; answering a repeated key logs nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action LIKE 'credit_%'"), 1);
}

TEST_F(CreditCorrectionTest, VoidBooksTheOppositeRow) {
  book("chg_1", "cust_a", "charge", 500);
  book("pay_1", "cust_a", "payment", -200);
  // The balance is 500 - 200 = 300 here. Voiding the payment adds a row of +200 and leaves the
  // original in place, which gives 500.
  auto v = void_row("pay_1", "v1", std::string("wrong customer"));
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->transaction_type, "void");
  EXPECT_DOUBLE_EQ(v->amount, 200);
  // The bracketed head of the note names the voided row, and a later void of the same row is
  // refused on the strength of it.
  EXPECT_EQ(v->notes, "[void_of:pay_1] wrong customer");
  expect_balance("cust_a", 500);
  // original_amount keeps the sign of the voided row and reversal_amount has the opposite one.
  EXPECT_EQ(last_audit("credit_void"),
            R"({"customer_id":"cust_a","new_balance":500.0,"original_amount":-200.0,"reason":"wrong customer",)"
            R"("redirect_customer_id":null,"reversal_amount":200.0,"voided_transaction_id":"pay_1"})");

  // Voiding a charge of 500 on a balance of 300 leaves -200; no reason gives "Voided".
  book("pay_2", "cust_a", "payment", -200);
  auto c = void_row("chg_1", "v2");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->notes, "[void_of:chg_1] Voided");
  expect_balance("cust_a", -200);
  EXPECT_EQ(last_audit("credit_void"),
            R"({"customer_id":"cust_a","new_balance":-200.0,"original_amount":500.0,"reason":"",)"
            R"("redirect_customer_id":null,"reversal_amount":-500.0,"voided_transaction_id":"chg_1"})");

  struct Case {
    std::string id;
    const char* error;
  } refusals[] = {
      {"pay_1", "This transaction has already been voided"},
      {v->id, "Cannot void a void transaction"},
      {"no_such_row", "Transaction not found"},
  };
  // Numbering starts past v1 and v2, whose stored rows would otherwise come back in place of the
  // error.
  int key = 10;
  for (const auto& r : refusals) EXPECT_EQ(error_or_ok(void_row(r.id, "v" + std::to_string(++key))), r.error) << r.id;
  // Only the two accepted voids are on the ledger; the refusals added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions WHERE transaction_type = 'void'"), 2);
}

// Ids that contain one another, a reason that quotes another row's id and
// pattern characters in an id must not make a row look voided.
TEST_F(CreditCorrectionTest, AlreadyVoidedMatchesTheNoteHeadExactly) {
  // Six charges of 10 make a balance of 60. In an SQL LIKE pattern _ stands for any one character
  // and % for any run, so an unescaped 1_ would match 10 and 11.
  for (const char* id : {"1", "10", "11", "1_", "2%", "3"}) book(id, "cust_a", "charge", 10);
  ASSERT_TRUE(void_row("10", "v1").ok());
  // This reason quotes [void_of:3] in full, but after the head, so row 3 must still be open to a
  // void.
  ASSERT_TRUE(void_row("11", "v2", std::string("see [void_of:3] and void_of:1")).ok());
  ASSERT_TRUE(void_row("2%", "v3").ok());
  // Rows 1, 1_ and 3 only resemble something in the notes and can be voided; 10 and 2% were voided
  // above and are refused.
  struct Case {
    const char* id;
    const char* result;
  } cases[] = {
      {"1", "ok"}, {"1_", "ok"}, {"3", "ok"}, {"10", "This transaction has already been voided"},
      {"2%", "This transaction has already been voided"},
  };
  int key = 10;
  for (const auto& c : cases) EXPECT_EQ(error_or_ok(void_row(c.id, "v" + std::to_string(++key))), c.result) << c.id;
  // All six charges are now reversed once each: 60 - 6 * 10 = 0.
  expect_balance("cust_a", 0);
}

TEST_F(CreditCorrectionTest, RedirectMovesTheVoidedAmount) {
  book("chg_1", "cust_a", "charge", 250);
  book("chg_b", "cust_b", "charge", 40);
  exec("UPDATE customers SET credit_limit = 100 WHERE id = 'cust_b'");  // no limit applies to a redirect

  // Both targets are refused before anything lasting is written: no void row, no audit entry, and
  // the balance is still 250. The key r1 also stays free, as the successful call below uses it
  // again.
  for (auto [target, error] : {std::pair{"cust_a", "Cannot redirect to the same customer"},
                               std::pair{"cust_none", "Redirect customer not found"}}) {
    EXPECT_EQ(error_or_ok(void_row("chg_1", "r1", std::nullopt, std::string(target))), error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions WHERE transaction_type = 'void'"), 0) << target;
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action LIKE 'credit_%'"), 0) << target;
    expect_balance("cust_a", 250);
  }

  auto v = void_row("chg_1", "r1", std::string("billed to the wrong guest"), std::string("cust_b"));
  ASSERT_TRUE(v.ok()) << v.error();
  // The caller gets the void on the original customer, not the row booked for the new one.
  EXPECT_EQ(v->customer_id, "cust_a");
  EXPECT_EQ(v->transaction_type, "void");
  expect_balance("cust_a", 0);
  // 40 + 250 = 290, well over this customer's limit of 100.
  expect_balance("cust_b", 290);
  // The second row needs a key of its own, made by adding -redirect to the caller's key.
  EXPECT_EQ(text("SELECT notes FROM credit_transactions WHERE idempotency_key = 'r1-redirect' "
                 "AND transaction_type = 'adjustment' AND customer_id = 'cust_b'"),
            "[redirect_from:cust_a] Redirected from voided transaction chg_1");
  // This entry is laid out differently from credit_void: its keys are not alphabetical, and a
  // whole amount is written without a decimal point.
  EXPECT_EQ(last_audit("credit_void_redirect"),
            R"({"from_customer":"cust_a","to_customer":"cust_b","amount":250,"voided_transaction":"chg_1"})");
  // A redirected void writes both entries, and this one names the new customer too.
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'credit_void'"),
            R"({"customer_id":"cust_a","new_balance":0.0,"original_amount":250.0,)"
            R"("reason":"billed to the wrong guest","redirect_customer_id":"cust_b","reversal_amount":-250.0,)"
            R"("voided_transaction_id":"chg_1"})");
  // The redirect row is an ordinary adjustment and can be voided in turn.
  std::string moved = text("SELECT id FROM credit_transactions WHERE idempotency_key = 'r1-redirect'");
  ASSERT_TRUE(void_row(moved, "r2").ok());
  // Only the redirected 250 is taken back, which leaves the charge of 40 that was there before.
  expect_balance("cust_b", 40);
}

TEST_F(CreditCorrectionTest, FailedVoidLeavesNothing) {
  book("chg_1", "cust_a", "charge", 99.5);
  // The PIN is checked before anything is booked, and r1 can be used again below.
  EXPECT_EQ(error_or_ok(void_row("chg_1", "r1", std::nullopt, std::nullopt, "9999")), "Invalid manager PIN");
  // The trigger makes SQLite refuse just the redirect's audit entry, so the command fails partway
  // with its other writes permitted.
  exec("CREATE TRIGGER no_redirect_audit BEFORE INSERT ON audit_logs WHEN NEW.action = 'credit_void_redirect' "
       "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  auto r = void_row("chg_1", "r1", std::nullopt, std::string("cust_b"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Audit log failed: ")) << r.error();
  // Only the booked charge is left. The void, the redirect row and their audit entries stand or
  // fall together, and neither customer's balance moves.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action LIKE 'credit_%'"), 0);
  expect_balance("cust_a", 99.5);
  expect_balance("cust_b", 0);
}

TEST_F(CreditCorrectionTest, AdjustmentWhoseAuditFailsLeavesNothing) {
  book("chg_1", "cust_a", "charge", 300);
  // Refuses the adjustment's own audit entry, to show that no balance changes without a record of
  // it.
  exec("CREATE TRIGGER no_adjust_audit BEFORE INSERT ON audit_logs WHEN NEW.action = 'credit_adjustment' "
       "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  auto r = adjust(-120, "k1");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Audit log failed: ")) << r.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_transactions"), 1);
  expect_balance("cust_a", 300);
  // The key was not used up: once the audit works, the same key books the adjustment.
  exec("DROP TRIGGER no_adjust_audit");
  // The clock has not moved, so the failed attempt did not start the rate limit either. The
  // booking then gives 300 - 120 = 180.
  ASSERT_TRUE(adjust(-120, "k1").ok());
  expect_balance("cust_a", 180);
}

}  // namespace
}  // namespace tavolyn::credit
