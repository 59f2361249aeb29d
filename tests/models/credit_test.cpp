#include <gtest/gtest.h>

#include "models/customers/credit.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

CreditTransaction payment() {
  CreditTransaction t;
  t.id = "ct1";
  t.customer_id = "c1";
  t.transaction_type = "payment";
  t.amount = -250;
  t.balance_after = 750.25;
  t.payment_method = "upi";
  t.idempotency_key = "k1";
  t.created_at = "2026-01-05 12:00:00";
  return t;
}

constexpr const char* kPayment =
    R"({"id":"ct1","customerId":"c1","transactionType":"payment","amount":-250.0,"balanceAfter":750.25,)"
    R"("orderId":null,"paymentMethod":"upi","referenceNumber":null,"notes":null,"idempotencyKey":"k1",)"
    R"("createdBy":null,"createdByName":null,"terminalId":null,"createdAt":"2026-01-05 12:00:00",)"
    R"("orderNumber":null})";

// All 15 keys always: a payment or an adjustment has no order, and says so.
TEST(CreditTransactionRecord, OrderNumberIsNullWhenAbsent) {
  expect_written_and_read_back(payment(), kPayment);
  CreditTransaction charge = payment();
  charge.transaction_type = "charge";
  charge.amount = 500;
  charge.order_id = "o1";
  charge.order_number = "B-0042";
  expect_written_and_read_back(
      charge, R"({"id":"ct1","customerId":"c1","transactionType":"charge","amount":500.0,"balanceAfter":750.25,)"
              R"("orderId":"o1","paymentMethod":"upi","referenceNumber":null,"notes":null,"idempotencyKey":"k1",)"
              R"("createdBy":null,"createdByName":null,"terminalId":null,"createdAt":"2026-01-05 12:00:00",)"
              R"("orderNumber":"B-0042"})");
}

TEST(CreditTransactionRecord, ReadingRules) {
  std::string full = kPayment;
  full.replace(full.find(R"("orderNumber":null)"), 18, R"("orderNumber":"B-1")");
  expect_read_rules<CreditTransaction>(
      full, {.required = {"id", "customerId", "transactionType", "amount", "balanceAfter", "createdAt"},
             .values = {{"orderNumber", "null", "(read)"},
                        {"amount", "\"250\"", R"(invalid type: string "250", expected f64)"},
                        {"amount", "250", "(read)"}},
             .lengths = strict_lengths<CreditTransaction>(
                 "invalid length 14, expected struct CreditTransaction with 15 elements")});
}

TEST(CreditResults, StatementReportEligibilityAndSummary) {
  CreditStatement empty{"c1", "Asha", "98", "2026-01-01", "2026-01-31", 120.5, 120.5, 0, 0, {}};
  expect_written(empty, R"({"customerId":"c1","customerName":"Asha","customerPhone":"98","startDate":"2026-01-01",)"
                        R"("endDate":"2026-01-31","openingBalance":120.5,"closingBalance":120.5,"totalCharges":0.0,)"
                        R"("totalPayments":0.0,"entries":[]})");
  CreditStatementEntry paid{"ct1", "2026-01-05 12:00:00", "payment", std::nullopt, std::nullopt, 250, 750.25,
                            std::nullopt};
  expect_written(paid, R"({"id":"ct1","date":"2026-01-05 12:00:00","transactionType":"payment","orderNumber":null,)"
                       R"("chargeAmount":null,"paymentAmount":250.0,"balance":750.25,"notes":null})");

  CreditReport none{"2026-01-01", "2026-01-31", 0, 0, 0, 0, 0, {},
                    {{"0-30 days", 0, 0}, {"30-60 days", 0, 0}, {"60-90 days", 0, 0}, {"90+ days", 0, 0}}};
  expect_written(none, R"({"startDate":"2026-01-01","endDate":"2026-01-31","totalCreditSales":0.0,)"
                       R"("totalCreditPayments":0.0,"netOutstandingMovement":0.0,"currentTotalOutstanding":0.0,)"
                       R"("totalCreditCustomers":0,"topDebtors":[],"agingBuckets":[)"
                       R"({"label":"0-30 days","count":0,"totalAmount":0.0},)"
                       R"({"label":"30-60 days","count":0,"totalAmount":0.0},)"
                       R"({"label":"60-90 days","count":0,"totalAmount":0.0},)"
                       R"({"label":"90+ days","count":0,"totalAmount":0.0}]})");

  OutstandingAccount never_paid{"c1", "Asha", "98", 300, 5000, "2026-01-02 10:00:00", std::nullopt, std::nullopt,
                                false};
  expect_written(never_paid, R"({"customerId":"c1","customerName":"Asha","customerPhone":"98","creditBalance":300.0,)"
                             R"("creditLimit":5000.0,"lastChargeAt":"2026-01-02 10:00:00","lastPaymentAt":null,)"
                             R"("daysSinceLastPayment":null,"isActive":false})");

  CreditEligibility refused{false, 150, 4250, 5000, "Insufficient credit", "Credit usage at 85%"};
  expect_written(refused, R"({"eligible":false,"availableCredit":150.0,"creditBalance":4250.0,"creditLimit":5000.0,)"
                          R"("reason":"Insufficient credit","warning":"Credit usage at 85%"})");
  CreditEligibility fine{true, 5000, 0, 5000, std::nullopt, std::nullopt};
  expect_written(fine, R"({"eligible":true,"availableCredit":5000.0,"creditBalance":0.0,"creditLimit":5000.0,)"
                       R"("reason":null,"warning":null})");

  CreditAccountSummary s{"c1", "Asha", "98", 5000, 300, 4700, true, std::nullopt, std::nullopt};
  expect_written(s, R"({"customerId":"c1","customerName":"Asha","customerPhone":"98","creditLimit":5000.0,)"
                    R"("creditBalance":300.0,"availableCredit":4700.0,"creditEnabled":true,"lastChargeAt":null,)"
                    R"("lastPaymentAt":null})");
}

using CreditTransactionRow = RowTest;

TEST_F(CreditTransactionRow, ReadWithoutAnOrderNumber) {
  if (!has_columns("SELECT idempotency_key, created_by_name FROM credit_transactions")) {
    GTEST_SKIP() << "the credit_transactions table arrives with the migrations";
  }
  exec("INSERT INTO customers (id, phone, name) VALUES ('c1', '98', 'Asha')");
  exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, payment_method, "
       "idempotency_key, created_at) VALUES ('ct1', 'c1', 'payment', -250, 750.25, 'upi', 'k1', "
       "'2026-01-05 12:00:00')");
  EXPECT_EQ(rows_as_json<CreditTransaction>(conn(), "SELECT * FROM credit_transactions"),
            std::vector<std::string>{kPayment});
}

}  // namespace
}  // namespace tavolyn::models::testing
