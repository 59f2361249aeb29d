// A guest's whole house account through the browser host, as the page calls it:
// registration, lookups, credit settings, charges, payments, corrections,
// statements and reports, the GST credit-note calls, and erasure once settled.
// Each refusal answers its exact text.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "commands/auth/session.hpp"
#include "common/time.hpp"
#include "crypto/credentials.hpp"
#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/customers/credit.hpp"
#include "models/customers/customer.hpp"

namespace tavolyn::testing {
namespace {

// Adds to the host fixture what house accounts need: a manager PIN of 1234, credit switched on and
// a default limit of 5000. The expected limits, warnings and PIN refusals below rest on these
// settings.
class CustomersRoadTest : public HostRoadTest {
 protected:
  void SetUp() override {
    HostRoadTest::SetUp();
    // The settings row holds the hash, not the PIN, since the commands check a typed PIN against a
    // hash. A failed hash ends the setup here, before the result is dereferenced.
    auto pin = crypto::hash_pin("1234");
    ASSERT_TRUE(pin.ok());
    exec("UPDATE settings SET manager_pin = '" + *pin + "', credit_enabled = 1, default_credit_limit = 5000 WHERE id = 1");
  }
  // An error reply: status 400 and the text as a JSON string.
  static std::string refused(const std::pair<unsigned, std::string>& reply) {
    // Any other status comes back as a marked text instead of failing here, so the caller's
    // comparison with the expected message fails and prints what really arrived.
    if (reply.first != 400u) return "<status " + std::to_string(reply.first) + ": " + reply.second + ">";
    auto text = json::parse(reply.second);
    return text.ok() && text->is_string() ? std::string(text->as_string()) : "<not a text: " + reply.second + ">";
  }
  // Makes a session straight in the database, without a login, for a user other than the one
  // invoke speaks for. The connection handle goes out of scope on return, so it is not held while
  // the host call that uses the token runs. A failure yields an empty token.
  std::string session_of(const char* user, const char* role) {
    auto conn = test_db_->db->lock();
    EXPECT_TRUE(conn.ok());
    auto session = auth::create_session(**conn, commands::Services{}, user, role, std::nullopt);
    EXPECT_TRUE(session.ok());
    return session.ok() ? session->token : "";
  }
  // Takes the day from SQLite's local time, the same zone the ledger stamps are written in. A UTC
  // date would name the previous day during the first hours after midnight in India and miss the
  // charge.
  std::string today() {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<std::string>("SELECT date('now', 'localtime')").value_or("");
  }
};

TEST_F(CustomersRoadTest, AHouseAccountFromRegistrationToErasure) {
  // The input carries a +91 prefix, blanks, a hyphen and a padded name; the reply must hold the
  // ten bare digits and the trimmed name.
  auto made = invoke("create_customer", R"("input":{"phone":"+91 98765-43210","name":" Asha "})");
  ASSERT_EQ(made.first, 200u) << made.second;
  auto customer = json::from_json<models::Customer>(made.second);
  ASSERT_TRUE(customer.ok()) << made.second;
  const std::string id = customer->id;
  EXPECT_TRUE(std::regex_match(id, std::regex("cust_[0-9a-f]{32}"))) << id;
  EXPECT_EQ(customer->phone, "9876543210");
  EXPECT_EQ(customer->name, "Asha");
  EXPECT_EQ(customer->consent_given_at, customer->created_at);
  // A JSON member without braces, so that calls can append further members behind it or place it
  // inside an "input" object.
  const std::string cid = R"("customerId":")" + id + "\"";

  EXPECT_EQ(refused(invoke("create_customer", R"("input":{"phone":"98765 43210","name":"Other"})")),
            "A customer with this phone number already exists");
  // Without the plus sign the leading 91 is not taken for a country prefix: 2 + 10 digits make 12.
  EXPECT_EQ(refused(invoke("create_customer", R"("input":{"phone":"919876543210","name":"Other"})")),
            "Invalid phone number: must be 10 digits, got 12");
  EXPECT_EQ(refused(invoke("get_customer", R"("id":"cust_nope")")), "Customer not found");
  // Both lookups must repeat the creation reply character for character, so storing and reading
  // back loses or reshapes nothing.
  EXPECT_EQ(invoke("get_customer", R"("id":")" + id + "\"").second, made.second);
  EXPECT_EQ(invoke("get_customer_by_phone", R"("phone":"98765-43210")").second, made.second);
  // A well-formed number nobody has is a success with null, unlike the unknown id above, which is
  // an error.
  EXPECT_EQ(invoke("get_customer_by_phone", R"("phone":"9000000000")"), std::make_pair(200u, std::string("null")));
  EXPECT_EQ(invoke("search_customers", R"("query":"as")").second,
            R"([{"id":")" + id + R"(","phone":"9876543210","name":"Asha","totalOrders":0,"lastOrderAt":null,)"
            R"("loyaltyPoints":0,"loyaltyTier":"bronze"}])");
  EXPECT_EQ(invoke("list_customers", R"("filter":null)").second, "[" + made.second + "]");
  // A limit of 0 is raised to 1, and the reply states the limit used, not the one sent.
  auto page = invoke("list_customers_paginated", R"("input":{"limit":0,"sortBy":"name","sortOrder":"DESC"})");
  EXPECT_TRUE(page.second.ends_with(R"(],"total":1,"limit":1,"offset":0})")) << page.second;
  auto updated = invoke("update_customer", R"("id":")" + id + R"(","input":{"notes":"vip"})");
  EXPECT_NE(updated.second.find(R"("notes":"vip")"), std::string::npos) << updated.second;

  // An own limit, then back on the restaurant's default.
  EXPECT_EQ(invoke("update_customer_credit_settings", cid + R"(,"creditLimit":1000)").second, "null");
  // The settings call answers just null, so its effect has to be read back from the customer.
  EXPECT_NE(invoke("get_customer", R"("id":")" + id + "\"").second.find(R"("creditLimit":1000.0)"), std::string::npos);
  EXPECT_EQ(invoke("update_customer_credit_settings", cid + R"(,"useDefaultLimit":true)").second, "null");
  // Going back to the default clears the stored limit to null. The 5000 in the eligibility replies
  // below therefore comes from the settings row.
  EXPECT_NE(invoke("get_customer", R"("id":")" + id + "\"").second.find(R"("creditLimit":null)"), std::string::npos);
  EXPECT_EQ(refused(invoke("update_customer_credit_settings", cid + R"(,"creditLimit":-1)")),
            "Credit limit cannot be negative");

  // A bill of 4900 charged to the account earlier today, stamped as the till
  // stamps its ledger: local time with its offset, whose date is today's here.
  exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, created_at) "
       "VALUES ('tx_1', '" + id + "', 'charge', 4900, 4900, '" +
       format_local_rfc3339(std::chrono::system_clock::now()) + "');"
       "UPDATE customers SET credit_balance = 4900 WHERE id = '" + id + "'");
  // 5000 - 4900 leaves 100, so 50 fits. The warning looks at the balance before the asked amount:
  // 4900 / 5000 is 98%, whereas counting the 50 would give 99%.
  EXPECT_EQ(invoke("check_credit_eligibility", cid + R"(,"amount":50)").second,
            R"({"eligible":true,"availableCredit":100.0,"creditBalance":4900.0,"creditLimit":5000.0,"reason":null,)"
            R"("warning":"Credit 98% utilized. Only 100.00 remaining of 5000.00 limit."})");
  // 100.02 is more than the 100 available. The refusal fills reason, and the warning stays the
  // same because it depends on the balance, not on the amount.
  EXPECT_EQ(invoke("check_credit_eligibility", cid + R"(,"amount":100.02)").second,
            R"({"eligible":false,"availableCredit":100.0,"creditBalance":4900.0,"creditLimit":5000.0,)"
            R"("reason":"Insufficient credit. Available: 100.00, Required: 100.02",)"
            R"("warning":"Credit 98% utilized. Only 100.00 remaining of 5000.00 limit."})");

  const std::string waiter = session_of(kWaiterId, "waiter");
  // Goes to the host directly, because invoke's callers pass no token and this call must carry the
  // waiter's.
  EXPECT_EQ(refused(host_->invoke("record_credit_payment", R"({"token":")" + waiter + R"(","input":{)" + cid +
                                                              R"(,"amount":1,"paymentMethod":"cash","idempotencyKey":"k0"}})")),
            "Permission denied: payment:process permission required");
  // The amount is sent as a positive number, and the key has blanks around it that must be trimmed
  // before it is stored.
  auto paid = invoke("record_credit_payment", R"("input":{)" + cid +
                                                  R"(,"amount":400,"paymentMethod":"cash","idempotencyKey":" k1 "})");
  ASSERT_EQ(paid.first, 200u) << paid.second;
  auto payment = json::from_json<models::CreditTransaction>(paid.second);
  ASSERT_TRUE(payment.ok()) << paid.second;
  // A payment enters the ledger with a minus sign, so a balance is the running sum of amounts:
  // 4900 - 400 = 4500.
  EXPECT_DOUBLE_EQ(payment->amount, -400);
  EXPECT_DOUBLE_EQ(payment->balance_after, 4500);
  EXPECT_EQ(payment->idempotency_key, "k1");
  // The trimmed key finds the payment stored under " k1 ". The repeat comes within the five-second
  // window and is still answered, so the key must be looked up before the rate limit; the new key
  // k2 below is refused.
  EXPECT_EQ(invoke("record_credit_payment", R"("input":{)" + cid +
                                               R"(,"amount":400,"paymentMethod":"cash","idempotencyKey":"k1"})").second,
            paid.second);  // the same key answers with the stored row
  EXPECT_EQ(refused(invoke("record_credit_payment",
                           R"("input":{)" + cid + R"(,"amount":1,"paymentMethod":"cash","idempotencyKey":"k2"})")),
            "Rate limited: a credit payment was recorded for this customer within the last 5 seconds. "
            "Please wait before retrying.");

  auto listed = invoke("get_credit_transactions", cid);
  EXPECT_TRUE(listed.second.starts_with("[" + paid.second + ",")) << listed.second;  // newest first
  const std::string day = today();
  // One day serves as both start and end, so the range must include both. Opening 0 plus charges
  // 4900 minus payments 400 gives closing 4500; payments are totalled as a positive figure.
  auto statement = invoke("get_credit_statement", cid + R"(,"startDate":")" + day + R"(","endDate":")" + day + "\"");
  EXPECT_NE(statement.second.find(R"("openingBalance":0.0,"closingBalance":4500.0,"totalCharges":4900.0,)"
                                  R"("totalPayments":400.0,)"),
            std::string::npos)
      << statement.second;
  auto summary = invoke("get_credit_account_summary", cid);
  // The available credit follows the payment: 5000 - 4500 = 500.
  EXPECT_NE(summary.second.find(R"("creditLimit":5000.0,"creditBalance":4500.0,"availableCredit":500.0,)"),
            std::string::npos)
      << summary.second;
  auto outstanding = invoke("get_outstanding_accounts", "");
  EXPECT_NE(outstanding.second.find(R"("creditBalance":4500.0,"creditLimit":5000.0,)"), std::string::npos)
      << outstanding.second;
  auto report = invoke("get_credit_report", R"("startDate":")" + day + R"(","endDate":")" + day + "\"");
  // Net movement is 4900 - 400 = 4500. It equals the current total outstanding here because the
  // account's whole history lies within the reported day.
  EXPECT_NE(report.second.find(R"("totalCreditSales":4900.0,"totalCreditPayments":400.0,)"
                               R"("netOutstandingMovement":4500.0,"currentTotalOutstanding":4500.0,)"
                               R"("totalCreditCustomers":1,)"),
            std::string::npos)
      << report.second;
  // The debt stems from today's charge, so the full 4500 falls into the youngest age band.
  EXPECT_NE(report.second.find(R"({"label":"0-30 days","count":1,"totalAmount":4500.0})"), std::string::npos);

  // Corrections need the manager's PIN.
  EXPECT_EQ(refused(invoke("adjust_credit_balance", cid + R"(,"amount":-500,"managerPin":"9999","idempotencyKey":"a1")")),
            "Invalid manager PIN");
  // Reuses key a1 from the attempt with the wrong PIN: a refusal must not use up its key. The sign
  // is taken as sent, so -500 lowers the debt from 4500 to 4000.
  auto adjusted =
      invoke("adjust_credit_balance", cid + R"(,"amount":-500,"notes":"goodwill","managerPin":"1234","idempotencyKey":"a1")");
  EXPECT_NE(adjusted.second.find(R"("transactionType":"adjustment","amount":-500.0,"balanceAfter":4000.0,)"),
            std::string::npos)
      << adjusted.second;
  // A void adds a counter entry for the full original amount, whatever was paid since: 4000 - 4900
  // = -900. The balance may fall below zero, which means the restaurant owes the guest.
  auto voided = invoke("void_credit_transaction", R"("transactionId":"tx_1","managerPin":"1234","idempotencyKey":"v1")");
  EXPECT_NE(voided.second.find(R"("transactionType":"void","amount":-4900.0,"balanceAfter":-900.0,)"),
            std::string::npos)
      << voided.second;
  // The marker in the notes ties the counter entry to the transaction it cancels. No note was
  // sent, so the fixed word "Voided" follows it.
  EXPECT_NE(voided.second.find(R"("notes":"[void_of:tx_1] Voided")"), std::string::npos);
  // Sent under a fresh key, so the refusal comes from the earlier void of tx_1 and not from a
  // repeated key.
  EXPECT_EQ(refused(invoke("void_credit_transaction", R"("transactionId":"tx_1","managerPin":"1234","idempotencyKey":"v2")")),
            "This transaction has already been voided");

  // The ledger rows were made without orders, so the order history is empty and linking finds
  // nothing to attach.
  EXPECT_EQ(invoke("get_customer_orders", cid).second, "[]");
  EXPECT_EQ(invoke("link_customer_history", cid).second, "0");

  // Erasure waits for a settled account, then frees the number.
  EXPECT_EQ(refused(invoke("delete_customer", R"("id":")" + id + "\"")),
            "Cannot delete customer with credit balance of -900.00 (restaurant owes customer). Resolve the balance first.");
  // The refusal is about the adjustment just made. On a busy machine the
  // call's own bcrypt check, before the window is looked at, can take longer
  // than the window, so the adjustment is dated ahead to stay inside it.
  exec("UPDATE credit_transactions SET created_at = strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now', '+10 minutes') "
       "WHERE idempotency_key = 'a1'");
  // A new key under the right PIN, so the five-second window is what refuses it.
  EXPECT_EQ(refused(invoke("adjust_credit_balance", cid + R"(,"amount":900,"managerPin":"1234","idempotencyKey":"a2")")),
            "Rate limited: a credit adjustment was recorded for this customer within the last 5 seconds. "
            "Please wait before retrying.");
  // Moves the account's ledger rows far into the past, so the window is over without a wait. Key
  // a2 is still free after its refusal.
  exec("UPDATE credit_transactions SET created_at = '2025-01-01T10:00:00+00:00' WHERE customer_id = '" + id + "'");
  // -900 + 900 = 0, the settled balance that erasure asks for.
  ASSERT_EQ(invoke("adjust_credit_balance", cid + R"(,"amount":900,"managerPin":"1234","idempotencyKey":"a2")").first, 200u);
  EXPECT_EQ(invoke("delete_customer", R"("id":")" + id + "\""), std::make_pair(200u, std::string("null")));
  EXPECT_EQ(refused(invoke("get_customer", R"("id":")" + id + "\"")), "Customer not found");
  // The same number registers again without the duplicate refusal, and the new record must not
  // carry the erased customer's id.
  auto again = invoke("create_customer", R"("input":{"phone":"9876543210","name":"Asha"})");
  ASSERT_EQ(again.first, 200u) << again.second;
  EXPECT_EQ(again.second.find(id), std::string::npos);
}

// Follows the credit-note calls through two stages: the reading of arguments, with its own wording
// for a missing key, and then the operation's checks, whose texts must reach the page unchanged.
TEST_F(CustomersRoadTest, CreditNoteCallsReadTheirArgumentsAndPassTheOperationsTexts) {
  EXPECT_EQ(invoke("get_credit_notes", ""), std::make_pair(200u, std::string("[]")));
  // Each date bound may be left out or sent as null; neither is an argument error.
  EXPECT_EQ(invoke("get_credit_notes", R"("startDate":"2025-01-01")"), std::make_pair(200u, std::string("[]")));
  EXPECT_EQ(invoke("get_credit_notes", R"("startDate":null,"endDate":null)"), std::make_pair(200u, std::string("[]")));
  EXPECT_EQ(refused(invoke("get_credit_note", R"("id":"cn_nope")")), "Credit note not found: Query returned no rows");
  EXPECT_EQ(refused(invoke("void_credit_note", R"("id":"cn_nope","reason":"Typo")")),
            "invalid args `managerPin` for command `void_credit_note`: command void_credit_note missing required key "
            "managerPin");
  // An empty PIN is an argument all the same: the operation's own check refuses it.
  EXPECT_EQ(refused(invoke("void_credit_note", R"("id":"cn_nope","reason":"Typo","managerPin":"")")),
            "Manager PIN is required");
  // With the right PIN the call gets as far as the lookup, and the unknown id is what stops it.
  EXPECT_EQ(refused(invoke("void_credit_note", R"("id":"cn_nope","reason":"Typo","managerPin":"1234")")),
            "Credit note not found");
  // The reason is looked at before the session.
  EXPECT_EQ(refused(host_->invoke("void_credit_note", R"({"token":"expired","id":"x","reason":"  ","managerPin":"1234"})")),
            "Void reason is required");
  // The waiter's session is valid, so this is the refusal for a missing permission, not for an
  // expired session.
  EXPECT_EQ(refused(host_->invoke("get_credit_notes", R"({"token":")" + session_of(kWaiterId, "waiter") + "\"}")),
            "Permission denied: report:tax permission required");
}

}  // namespace
}  // namespace tavolyn::testing
