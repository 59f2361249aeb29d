// A paid takeaway order undone through the browser host: a refused call
// answers its exact text and writes nothing, the whole refund issues the
// credit note with one refund per payment, and the credit-note commands see
// it and keep it: a note that cancelled its whole order is never voided.

#include <gtest/gtest.h>

#include "crypto/credentials.hpp"
#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/money/credit_note.hpp"
#include "models/orders/order.hpp"
#include "models/orders/results.hpp"

namespace tavolyn::testing {
namespace {

using CancellationsRoadTest = HostRoadTest;

TEST_F(CancellationsRoadTest, WholeRefundOfA714TakeawayPaidInCashAndCard) {
  auto pin = crypto::hash_pin("1234");
  ASSERT_TRUE(pin.ok());
  exec("UPDATE settings SET manager_pin = '" + *pin + "' WHERE id = 1;"
       "INSERT INTO categories (id, name) VALUES ('c-food', 'Food');"
       "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('m-thali', 'c-food', 'Thali', 340, 5);");
  auto [created_status, created_body] = invoke("create_order", R"("input":{"orderType":"takeaway"})");
  ASSERT_EQ(created_status, 200u) << created_body;
  auto order = json::from_json<models::Order>(created_body);
  ASSERT_TRUE(order.ok()) << created_body;
  auto [line_status, line_body] =
      invoke("add_order_item", R"("orderId":")" + order->id + R"(","input":{"itemId":"m-thali","quantity":2,)"
                                                               R"("idempotencyKey":"k1"})");
  ASSERT_EQ(line_status, 200u) << line_body;
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p-cash', '" + order->id + "', 400, 'cash', 'completed', '2020-01-01 10:00:00'), "
       "('p-card', '" + order->id + "', 314, 'card', 'completed', '2020-01-01 10:01:00');"
       "UPDATE orders SET status = 'paid' WHERE id = '" + order->id + "';");

  auto [bad_status, bad_body] =
      invoke("refund_order", R"("id":")" + order->id + R"(","input":{"reason":"Cold","managerPin":"1234","reasonCode":"7"})");
  EXPECT_EQ(bad_status, 400u);
  EXPECT_NE(bad_body.find("Invalid credit note reason code '7'. Valid codes: 01 (Sales Return)"), std::string::npos)
      << bad_body;
  auto [no_pin_status, no_pin_body] = invoke("refund_order", R"("id":")" + order->id + R"(","input":{"reason":"Cold"})");
  EXPECT_EQ(no_pin_status, 400u) << no_pin_body;  // the PIN is a required key

  auto [status, body] = invoke("refund_order", R"("id":")" + order->id + R"(","input":{"reason":"Cold","managerPin":"1234"})");
  ASSERT_EQ(status, 200u) << body;
  auto result = json::from_json<models::RefundOrderResult>(body);
  ASSERT_TRUE(result.ok()) << body;
  ASSERT_TRUE(result->credit_note.has_value());
  EXPECT_EQ(result->credit_note->credit_note_number, "CN-000001");
  EXPECT_DOUBLE_EQ(result->credit_note->subtotal, 680);
  EXPECT_DOUBLE_EQ(result->credit_note->tax_amount, 34);
  EXPECT_DOUBLE_EQ(result->credit_note->cgst_amount, 17);
  EXPECT_DOUBLE_EQ(result->credit_note->total_amount, 714);
  ASSERT_EQ(result->payment_refunds.size(), 2u);
  EXPECT_DOUBLE_EQ(result->payment_refunds[0].cgst_refunded, 9.52);
  EXPECT_DOUBLE_EQ(result->payment_refunds[1].cgst_refunded, 7.48);
  EXPECT_EQ(result->payment_refunds[0].refund_type, "void");
  EXPECT_EQ(result->order.status, "cancelled");

  auto [list_status, list_body] = invoke("get_credit_notes", "");
  ASSERT_EQ(list_status, 200u) << list_body;
  EXPECT_NE(list_body.find("CN-000001"), std::string::npos);
  // The refund cancelled the whole order: its note cannot be voided, since
  // that would put back on sale an order that is gone, and it stays issued.
  auto [void_status, void_body] = invoke("void_credit_note", R"("id":")" + result->credit_note->id +
                                                                 R"(","reason":"Typo","managerPin":"1234")");
  EXPECT_EQ(void_status, 400u);
  EXPECT_EQ(void_body, R"("Cannot void credit note CN-000001: order T1-001 has been cancelled, so the sale it )"
                       R"(refunded no longer stands")");
  auto [after_status, after_body] = invoke("get_credit_notes", "");
  ASSERT_EQ(after_status, 200u) << after_body;
  EXPECT_NE(after_body.find(R"("status":"issued")"), std::string::npos) << after_body;
}

}  // namespace
}  // namespace tavolyn::testing
