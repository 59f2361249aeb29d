#pragma once
// Orders with lines, KOTs and payments in the states that undoing meets,
// the manager PIN "1234", and the command bodies of cancellations called as
// the owner.

#include <string>

#include "commands/cancellations/commands.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {

class CancellationsTest : public OrdersTest {
 protected:
  void SetUp() override;

  // A takeaway order of one 680.00 line at 5 % (714.00 with its tax),
  // "paid" by 400 in cash and then 314 by card.
  std::string paid_takeaway_714(const std::string& tag = "a");
  // Recomputes the order's totals as the order commands do.
  void recalculate(const std::string& order_id);
  void pay(const std::string& order_id, const std::string& id, double amount, const std::string& method,
           const std::string& created_at, const std::string& status = "completed");

  Result<models::CancelOrderResult> cancel(const std::string& id, commands::CancelOrderInput in);
  Result<models::RefundOrderResult> refund(const std::string& id, commands::RefundOrderInput in);
  Result<models::CancelOrderItemResult> cancel_item(const std::string& order_id, const std::string& item_id,
                                                    commands::CancelOrderItemInput in);
  std::vector<std::string> event_names();
};

}  // namespace tavolyn::testing
