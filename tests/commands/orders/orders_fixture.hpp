#pragma once
// A real database with the demonstration accounts, a small menu of its own
// (food, a liquor category with a child, variants and add-ons of two items)
// and helpers that open orders and put lines, KOTs and payments on them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth_fixture.hpp"
#include "commands/orders/commands.hpp"
#include "commands/orders/orders_args.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::testing {

class OrdersTest : public AuthTest {
 protected:
  void SetUp() override;

  // Through the command bodies, as the owner unless a token is given.
  models::Order create(const std::string& type, std::optional<std::string> table = std::nullopt);
  Result<models::OrderItem> add(const std::string& order_id, const std::string& item, int quantity,
                                const std::string& key, std::optional<std::string> variant = std::nullopt,
                                std::optional<std::vector<std::string>> addons = std::nullopt);
  Result<models::Order> update(const std::string& order_id, models::UpdateOrderInput input);

  // Straight into the tables, for states the commands do not make.
  std::string insert_order(const std::string& id, const std::string& type, const std::string& status = "active");
  void insert_line(const std::string& order_id, const std::string& line_id, double total, double rate,
                   int is_liquor = 0, const std::string& status = "pending");
  void insert_kot(const std::string& order_id, const std::string& kot_id, const std::string& status,
                  const std::vector<std::string>& line_ids = {}, int printed = 0, const std::string& station = "kitchen");

  // The sync messages announced since the last call, as their payloads' JSON.
  std::vector<std::string> sync_sent();

  std::string text(const std::string& sql);
  double real(const std::string& sql);

  std::string owner_;
};

}  // namespace tavolyn::testing
