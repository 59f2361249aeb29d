// A cashier's day through the browser host, as the page calls it, with the
// program's own limiter of wrong manager PINs: a line cannot be cancelled
// below what was paid, a paid order takes no new line, a whole refund after
// partial ones gives back nothing twice, and ten refunds approved at once
// with the right PIN all pass the limiter and together never give back more
// than was paid.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::testing {
namespace {

class MoneyRoadTest : public PinHostRoadTest {
 protected:
  void SetUp() override {
    PinHostRoadTest::SetUp();
    exec("INSERT INTO categories (id, name) VALUES ('c-food', 'Food');"
         "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES "
         "('m-thali', 'c-food', 'Thali', 500, 5), ('m-lassi', 'c-food', 'Lassi', 90, 5);");
  }

  std::string new_order() {
    auto [status, body] = invoke("create_order", R"("input":{"orderType":"takeaway"})");
    EXPECT_EQ(status, 200u) << body;
    auto order = json::from_json<models::Order>(body);
    EXPECT_TRUE(order.ok()) << body;
    return order.ok() ? order->id : "";
  }
  std::pair<unsigned, std::string> add_line(const std::string& order, const std::string& item, int quantity,
                                            const std::string& key) {
    return invoke("add_order_item", R"("orderId":")" + order + R"(","input":{"itemId":")" + item +
                                        R"(","quantity":)" + std::to_string(quantity) + R"(,"idempotencyKey":")" +
                                        key + R"("})");
  }
  std::string line_of(const std::string& order, const std::string& item) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<std::string>("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = ?2", order, item)
        .value_or("");
  }
  std::pair<unsigned, std::string> pay(const std::string& order, const std::string& amount, const std::string& key) {
    return invoke("create_payment", R"("input":{"orderId":")" + order + R"(","amount":)" + amount +
                                        R"(,"paymentMethod":"cash","idempotencyKey":")" + key + R"("})");
  }
  double figure(const std::string& sql, const std::string& order) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<double>(sql, order).value_or(-1);
  }
};

TEST_F(MoneyRoadTest, ACashiersDayNeverLeavesMoneyOverpaidOrRefundedTwice) {
  auto order = new_order();
  ASSERT_EQ(add_line(order, "m-thali", 1, "k1").first, 200u);  // 525.00
  ASSERT_EQ(add_line(order, "m-lassi", 2, "k2").first, 200u);  // 189.00
  ASSERT_DOUBLE_EQ(figure("SELECT grand_total FROM orders WHERE id = ?1", order), 714);
  ASSERT_EQ(pay(order, "704", "p1").first, 200u);

  // The 525 line would leave the bill at 189 against 704 paid.
  const std::string thali = line_of(order, "m-thali");
  EXPECT_EQ(invoke("cancel_order_item", R"("orderId":")" + order + R"(","orderItemId":")" + thali +
                                            R"(","input":{"reason":"Changed mind"})"),
            std::make_pair(400u, std::string(R"("Cannot cancel this item after payment has been received: the bill )"
                                             R"(would fall to 189.00, below the 704.00 already paid. Refund or )"
                                             R"(cancel existing payments first.")")));
  ASSERT_EQ(pay(order, "10", "p2").first, 200u);
  EXPECT_EQ(figure("SELECT COUNT(*) FROM orders WHERE id = ?1 AND status = 'paid'", order), 1);

  // A paid order takes no new line, so nothing stays on it that cannot be charged.
  EXPECT_EQ(add_line(order, "m-lassi", 1, "k3"),
            std::make_pair(400u, std::string(R"("Cannot add items to a paid order. Start a new order instead.")")));
  EXPECT_DOUBLE_EQ(figure("SELECT grand_total FROM orders WHERE id = ?1", order), 714);

  // Every line refunded in part, then the whole refund: nothing is given back twice.
  const std::string lassi = line_of(order, "m-lassi");
  auto partial = invoke("partial_refund_order", R"("id":")" + order + R"(","input":{"reason":"Cold","managerPin":"1234",)"
                                                R"("items":[{"orderItemId":")" + thali + R"(","quantity":1},)"
                                                R"({"orderItemId":")" + lassi + R"(","quantity":2}]})");
  ASSERT_EQ(partial.first, 200u) << partial.second;
  EXPECT_EQ(invoke("refund_order", R"("id":")" + order + R"(","input":{"reason":"Cold","managerPin":"1234"})"),
            std::make_pair(400u, std::string(R"("Nothing is left to refund on this order: partial refunds already )"
                                             R"(gave back all that was paid.")")));
  EXPECT_DOUBLE_EQ(figure("SELECT SUM(amount) FROM payment_refunds WHERE order_id = ?1", order), 714);
  EXPECT_DOUBLE_EQ(figure("SELECT SUM(total_amount) FROM credit_notes WHERE original_order_id = ?1", order), 714);
}

TEST_F(MoneyRoadTest, TenRefundsApprovedAtOnceAllPassTheLimiterAndStayWithinWhatWasPaid) {
  auto order = new_order();
  ASSERT_EQ(add_line(order, "m-lassi", 10, "k1").first, 200u);  // 945.00
  const double bill = figure("SELECT grand_total FROM orders WHERE id = ?1", order);
  ASSERT_EQ(pay(order, std::to_string(bill), "p1").first, 200u);
  const std::string lassi = line_of(order, "m-lassi");

  // Five refunds of one glass each and five whole refunds, all at once.
  std::vector<std::future<std::pair<unsigned, std::string>>> replies;
  for (int i = 0; i < 10; ++i) {
    replies.push_back(std::async(std::launch::async, [&, i] {
      if (i % 2 == 0) {
        return invoke("partial_refund_order", R"("id":")" + order + R"(","input":{"reason":"Cold","managerPin":"1234",)"
                                              R"("items":[{"orderItemId":")" + lassi + R"(","quantity":1}]})");
      }
      return invoke("refund_order", R"("id":")" + order + R"(","input":{"reason":"Cold","managerPin":"1234"})");
    }));
  }
  int whole = 0;
  for (auto& reply : replies) {
    auto [status, body] = reply.get();
    EXPECT_EQ(body.find("Too many incorrect PIN attempts"), std::string::npos) << body;
    EXPECT_EQ(body.find("Invalid manager PIN"), std::string::npos) << body;
    if (status == 200u && body.find(R"("paymentsCancelled")") != std::string::npos) ++whole;
  }
  EXPECT_EQ(whole, 1);  // the first whole refund closes the order for the others
  EXPECT_LE(figure("SELECT ROUND(SUM(amount) * 100) FROM payment_refunds WHERE order_id = ?1", order),
            std::round(bill * 100));
  EXPECT_DOUBLE_EQ(figure("SELECT SUM(amount) FROM payment_refunds WHERE order_id = ?1", order), bill);
  EXPECT_EQ(figure("SELECT COUNT(*) FROM orders WHERE id = ?1 AND status = 'cancelled'", order), 1);
  // The right PINs left no count behind.
  EXPECT_TRUE(pins_.check(commands::AttemptLimiter::kThisTerminal, std::chrono::system_clock::now()).ok());
}

}  // namespace
}  // namespace tavolyn::testing
