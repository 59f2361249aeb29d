/*
 * Puts orders, payments and the manager PIN straight into the test database, then calls the
 * cancellation commands on them. Setup steps assert their own success, while the command wrappers
 * hand back the Result unchecked so that a test can examine a refusal.
 */
#include "cancellations/cancellations_fixture.hpp"

#include "crypto/credentials.hpp"
#include "records/orders/totals.hpp"

namespace tavolyn::testing {

void CancellationsTest::SetUp() {
  OrdersTest::SetUp();
  // Only the hash is stored; tests pass the plain "1234" as manager_pin.
  auto hash = crypto::hash_pin("1234");
  ASSERT_TRUE(hash.ok());
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  // The UPDATE adds no row, so the base set-up must already have left settings row 1.
  ASSERT_TRUE((*c)->execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", *hash).ok());
}

void CancellationsTest::recalculate(const std::string& order_id) {
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  auto r = orders::recalculate_order_totals(**c, order_id, now_);
  ASSERT_TRUE(r.ok()) << r.error();
}

// Writes the row directly, checking no amount against the bill and leaving the order's status
// alone, so part payments such as 525.01 of 714 are possible.
void CancellationsTest::pay(const std::string& order_id, const std::string& id, double amount,
                            const std::string& method, const std::string& created_at, const std::string& status) {
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  auto r = (*c)->execute(
      "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      id, order_id, amount, method, status, created_at);
  ASSERT_TRUE(r.ok()) << r.error().text();
}

// Two such orders in one test need different tags, which keep their line and payment ids apart.
std::string CancellationsTest::paid_takeaway_714(const std::string& tag) {
  auto order = create("takeaway");
  insert_line(order.id, "l-680-" + tag, 680, 5);
  recalculate(order.id);
  // 680 plus 34 tax. EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), 714);
  pay(order.id, "p-cash-" + tag, 400, "cash", "2025-03-14 09:05:00");
  pay(order.id, "p-card-" + tag, 314, "card", "2025-03-14 09:06:00");
  // The inserted payments do not change the status themselves.
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
  return order.id;
}

Result<models::CancelOrderResult> CancellationsTest::cancel(const std::string& id, commands::CancelOrderInput in) {
  return cancellations::cancel_order_command(ctx_, {owner_, id, std::move(in)});
}

Result<models::RefundOrderResult> CancellationsTest::refund(const std::string& id, commands::RefundOrderInput in) {
  return cancellations::refund_order_command(ctx_, {owner_, id, std::move(in)});
}

Result<models::CancelOrderItemResult> CancellationsTest::cancel_item(const std::string& order_id,
                                                                     const std::string& item_id,
                                                                     commands::CancelOrderItemInput in) {
  return cancellations::cancel_order_item_command(ctx_, {owner_, order_id, item_id, std::move(in)});
}

std::vector<std::string> CancellationsTest::event_names() {
  std::vector<std::string> out;
  for (const auto& [name, payload] : sender_.events) out.push_back(name);
  return out;
}

}  // namespace tavolyn::testing
