/*
 * Gives the discount and coupon tests a small vocabulary on top of the payments fixture. SQL
 * helpers prepare the rows, then thin wrappers run a command body on the shared context and hand
 * back its Result unchecked, so a test can expect either a value or, through error_of, an exact
 * refusal. Discount inputs are parsed from JSON text, so the field names in tests are the JSON
 * ones. Call line before amounts, because amounts changes an order row that must already exist.
 */
#pragma once
// Orders with lines of known price, a manager PIN, and the discount and
// coupon commands called through their bodies with JSON inputs.

#include <string>

#include "../payments/payments_fixture.hpp"
#include "commands/coupons/commands.hpp"
#include "commands/discounts/commands.hpp"
#include "crypto/credentials.hpp"
#include "json/json.hpp"

namespace tavolyn::testing {

// Text that can't be read marks the test as failed and yields a default T, so the caller still
// gets a value to pass on; T must therefore be default-constructible.
template <class T>
T input_of(const std::string& text) {
  auto read = json::from_json<T>(text);
  EXPECT_TRUE(read.ok()) << text;
  return read.ok() ? *read : T{};
}

class DiscountsTest : public PaymentsTest {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    cashier_ = session_for(kCashierId);
  }

  // A line of `quantity` at `unit_price` on `order_id` (inserted when missing).
  void line(const std::string& order_id, const std::string& line_id, double unit_price, int quantity) {
    // The order is created with its first line, and later calls with the same id add lines to it.
    if (count("SELECT COUNT(*) FROM orders WHERE id = '" + order_id + "'") == 0) insert_order(order_id, "takeaway");
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    // The total is stored as the plain product, without rounding; the test that removes a discount
    // compares with exactly that product.
    auto r = (*c)->execute(
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
        "VALUES (?1, ?2, 'm-paneer', 'Paneer Tikka', ?3, ?4, 5, ?5)",
        line_id, order_id, quantity, unit_price, unit_price * quantity);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  // The order's stored amounts, as a recalculation would have left them.
  void amounts(const std::string& order_id, double subtotal, double tax, double service, double packaging) {
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    // The total adds the parameters, not the columns, because SQLite evaluates the right-hand
    // sides of an UPDATE on the row as it was before.
    auto r = (*c)->execute(
        "UPDATE orders SET subtotal = ?2, tax_amount = ?3, service_charge = ?4, packaging_charge = ?5, "
        "grand_total = ?2 + ?3 + ?4 + ?5 WHERE id = ?1",
        order_id, subtotal, tax, service, packaging);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  void set_manager_pin(const std::string& pin) {
    auto hash = crypto::hash_pin(pin);
    ASSERT_TRUE(hash.ok());
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((*c)->execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", *hash).ok());
  }

  Result<models::OrderItem> item_discount(const std::string& line_id, const std::string& input,
                                          const std::string& token = "") {
    return discounts::apply_item_discount_command(
        ctx_, {token.empty() ? owner_ : token, line_id, input_of<commands::ApplyItemDiscountInput>(input)});
  }
  Result<models::OrderItem> comp(const std::string& line_id, const std::string& input) {
    return discounts::comp_item_command(ctx_, {owner_, line_id, input_of<commands::CompItemInput>(input)});
  }
  Result<models::Order> bill_discount(const std::string& order_id, const std::string& input,
                                      const std::string& token = "") {
    return discounts::apply_bill_discount_command(
        ctx_, {token.empty() ? owner_ : token, order_id, input_of<commands::ApplyBillDiscountInput>(input)});
  }
  // Passing no phone, as opposed to an empty one, lets the command use the order's number.
  Result<models::Order> apply_coupon(const std::string& order_id, const std::string& code) {
    return coupons::apply_coupon_command(ctx_, {owner_, order_id, {code, std::nullopt}});
  }

  // A coupon row; `extra` holds further "column = value" settings.
  void coupon(const std::string& id, const std::string& code, const std::string& type, double value,
              const std::string& extra = "") {
    // The values are joined into the SQL text, so they must not contain a single quote. The
    // defaults let a coupon pass without a phone and make it valid from before the test clock's
    // day.
    exec("INSERT INTO coupons (id, code, discount_type, discount_value, per_customer_limit, valid_from) VALUES ('" +
         id + "', '" + code + "', '" + type + "', " + std::to_string(value) + ", 0, '2025-01-01')");
    // A separate UPDATE lets `extra` override columns the INSERT has just set, such as valid_from.
    if (!extra.empty()) exec("UPDATE coupons SET " + extra + " WHERE id = '" + id + "'");
  }

  // "<ok>" equals no refusal text, so an unexpected success shows up as a readable mismatch.
  std::string error_of(const auto& result) { return result.ok() ? "<ok>" : result.error(); }

  std::string cashier_;
};

}  // namespace tavolyn::testing
