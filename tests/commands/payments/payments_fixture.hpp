#pragma once
// Orders ready to be paid: the orders fixture with a way to give an order a
// grand total, a payment call through the command body, and the counts a
// payment test looks at.

#include <optional>
#include <string>

#include "../orders/orders_fixture.hpp"
#include "commands/payments/commands.hpp"
#include "commands/payments/rate_limiter.hpp"
#include "models/money/payment.hpp"

namespace tavolyn::testing {

class PaymentsTest : public OrdersTest {
 protected:
  void SetUp() override;

  // An order straight into the table with its grand total (and a table for dine-in).
  std::string order_with_total(const std::string& id, const std::string& type, double total,
                               std::optional<std::string> table = std::nullopt);

  Result<models::CreatePaymentResult> pay(const std::string& order_id, double amount, const std::string& method,
                                          const std::string& key = "", const std::string& token = "");
  Result<models::CreatePaymentResult> pay(models::CreatePaymentInput in, const std::string& token = "");

  std::int64_t payments_of(const std::string& order_id);

  int next_key_ = 0;
};

}  // namespace tavolyn::testing
