// Payments' road through the browser host: a bill paid in two parts, a share
// taken back (the page's event socket hears that the order owes again), the
// drawer's cash entries and a shift, each command called as the page calls it.

#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/money/payment.hpp"
#include "models/money/shift.hpp"

namespace tavolyn::payments {
namespace {

using PaymentsRoadTest = testing::HostRoadTest;

TEST_F(PaymentsRoadTest, ABillIsPaidAShareTakenBackAndTheDrawerCounted) {
  exec("UPDATE settings SET token_slip_enabled = 1;"
       "INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, created_at, updated_at) "
       "VALUES ('o-500', 'T1-001', 'takeaway', 'active', 500, '2025-03-14', '2025-03-14T09:00:00+05:30', "
       "'2025-03-14T09:00:00+05:30');");
  auto cash = invoke("create_payment", R"("input":{"orderId":"o-500","amount":300,"paymentMethod":"cash",)"
                                       R"("receivedAmount":500,"idempotencyKey":"k1"})");
  ASSERT_EQ(cash.first, 200u) << cash.second;
  auto first = json::from_json<models::CreatePaymentResult>(cash.second);
  ASSERT_TRUE(first.ok()) << cash.second;
  EXPECT_EQ(first->change_amount, 200.0);

  EXPECT_EQ(invoke("create_payment", R"("input":{"orderId":"o-500","amount":200.02,"paymentMethod":"card",)"
                                     R"("idempotencyKey":"k2"})"),
            std::make_pair(400u, std::string(R"x("Payment amount (200.02) exceeds remaining balance (200.00)")x")));
  auto card = invoke("create_payment", R"("input":{"orderId":"o-500","amount":200,"paymentMethod":"card",)"
                                       R"("cardNetwork":"MasterCard","idempotencyKey":"k3"})");
  ASSERT_EQ(card.first, 200u) << card.second;
  EXPECT_NE(card.second.find(R"("status":"completed")"), std::string::npos) << card.second;
  EXPECT_NE(card.second.find(R"("tokenNumber":1})"), std::string::npos) << card.second;

  auto summary = invoke("get_payment_summary", R"("orderId":"o-500")");
  ASSERT_EQ(summary.first, 200u) << summary.second;
  EXPECT_EQ(summary.second, R"({"orderId":"o-500","grandTotal":500.0,"totalPaid":500.0,"remaining":0.0,)"
                            R"("isFullyPaid":true,"byMethod":{"card":200.0,"cash":300.0}})");
  auto listed = invoke("get_payments", R"("orderId":"o-500")");
  ASSERT_EQ(listed.first, 200u);
  auto payments = json::from_json<std::vector<models::Payment>>(listed.second);
  ASSERT_TRUE(payments.ok());
  ASSERT_EQ(payments->size(), 2u);

  open_events();
  auto cancelled = invoke("cancel_payment", R"("id":")" + first->id + R"(","reason":"Customer changed payment method")");
  ASSERT_EQ(cancelled.first, 200u) << cancelled.second;
  EXPECT_EQ(next_event(), std::make_pair(std::string("order:partially_paid"),
                                         std::string(R"({"orderId":"o-500","orderNumber":"T1-001",)"
                                                     R"("remainingAmount":300.0,"cancelledPaymentMethod":"cash",)"
                                                     R"("cancelledPaymentAmount":300.0,"totalPaid":200.0})")));

  auto entry = invoke("add_cash_entry", R"("input":{"entryType":"cash_in","amount":500,"reason":"Safe Drop"})");
  ASSERT_EQ(entry.first, 200u) << entry.second;
  auto stored = json::from_json<models::CashEntry>(entry.second);
  ASSERT_TRUE(stored.ok());
  auto entries = invoke("get_cash_entries", R"("date":")" + stored->business_date + R"(")");
  ASSERT_EQ(entries.first, 200u);
  EXPECT_NE(entries.second.find(stored->id), std::string::npos);
  EXPECT_EQ(invoke("delete_cash_entry", R"("entryId":")" + stored->id + R"(")"),
            std::make_pair(200u, "\"" + stored->id + "\""));

  auto opened = invoke("open_shift", R"("input":{"openingCash":1000})");
  ASSERT_EQ(opened.first, 200u) << opened.second;
  auto shift = json::from_json<models::Shift>(opened.second);
  ASSERT_TRUE(shift.ok());
  auto current = invoke("get_current_shift", "");
  ASSERT_EQ(current.first, 200u);
  EXPECT_NE(current.second.find(shift->id), std::string::npos);
  ASSERT_EQ(invoke("get_shift_summary", R"("shiftId":")" + shift->id + R"(")").first, 200u);
  auto closed = invoke("close_shift", R"("shiftId":")" + shift->id + R"(","input":{"closingCash":1000})");
  ASSERT_EQ(closed.first, 200u) << closed.second;
  EXPECT_NE(closed.second.find(R"("status":"closed")"), std::string::npos);
  auto history = invoke("get_shift_history", "");
  ASSERT_EQ(history.first, 200u);
  EXPECT_NE(history.second.find(shift->id), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::payments
