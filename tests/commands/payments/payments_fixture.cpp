/*
 * Prepares orders and payments for the payment tests. Orders are written straight into their table
 * with the total a test asks for, while payments go through the command body, so its rules apply.
 * The short form of pay fills in an input and hands it to the full form, which uses the owner's
 * session if no token is given.
 */
#include "payments_fixture.hpp"

namespace tavolyn::testing {

void PaymentsTest::SetUp() {
  OrdersTest::SetUp();
  payments::program_payment_limiter().clear();  // each case starts as after a restart
}

std::string PaymentsTest::order_with_total(const std::string& id, const std::string& type, double total,
                                           std::optional<std::string> table) {
  insert_order(id, type);
  auto c = db().lock();
  EXPECT_TRUE(c.ok());
  auto r = (*c)->execute("UPDATE orders SET grand_total = ?1, subtotal = ?1, table_number = ?2 WHERE id = ?3", total,
                         table, id);
  EXPECT_TRUE(r.ok()) << r.error().text();
  if (table) {
    // The table must exist already: an UPDATE that finds no row still counts as a success.
    auto t = (*c)->execute(
        "UPDATE tables SET status = 'occupied', current_order_id = ?1, covers = 4, notes = 'window' "
        "WHERE table_number = ?2",
        id, *table);
    EXPECT_TRUE(t.ok()) << t.error().text();
  }
  return id;
}

Result<models::CreatePaymentResult> PaymentsTest::pay(const std::string& order_id, double amount,
                                                      const std::string& method, const std::string& key,
                                                      const std::string& token) {
  models::CreatePaymentInput in;
  in.order_id = order_id;
  in.amount = amount;
  in.payment_method = method;
  // Calls without a key get key-1, key-2 and so on, so two equal payments stay separate; pass a
  // key to repeat one.
  in.idempotency_key = key.empty() ? "key-" + std::to_string(++next_key_) : key;
  return pay(std::move(in), token);
}

Result<models::CreatePaymentResult> PaymentsTest::pay(models::CreatePaymentInput in, const std::string& token) {
  return payments::create_payment_command(ctx_, {std::move(in), token.empty() ? owner_ : token});
}

std::int64_t PaymentsTest::payments_of(const std::string& order_id) {
  return count("SELECT COUNT(*) FROM payments WHERE order_id = '" + order_id + "'");
}

}  // namespace tavolyn::testing
