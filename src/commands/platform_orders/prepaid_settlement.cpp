/*
 * Reads an order's state and completed payments in one query, and if the order qualifies, pays the
 * unpaid rest through payments::create_payment. An empty result means either that the payment was
 * made or that none was needed; a text means the order could not be read or the payment was
 * refused. accept_aggregator_order calls this after its own commit, so a refusal here cannot undo
 * the acceptance.
 */
#include "commands/platform_orders/prepaid_settlement.hpp"

#include "commands/kit/access.hpp"
#include "commands/payments/payments.hpp"
#include "common/log.hpp"
#include "models/money/payment.hpp"
#include "models/row.hpp"
#include "records/money.hpp"

namespace tavolyn::platform_orders {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::aggregator";

struct Balance {
  std::string status;
  std::string payment_mode;
  std::string source;
  double grand_total = 0;
  double paid = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<Balance>) {
  using B = Balance;
  return json::record<B>("PrepaidBalance", models::column("status", &B::status),
                         models::column("payment_mode", &B::payment_mode), models::column("source", &B::source),
                         models::column("grand_total", &B::grand_total), models::column("paid", &B::paid));
}

// Nobody at the till takes this money: the platform collected it.
commands::Actor platform_actor() { return commands::Actor{"system", "Aggregator", "system", nullptr}; }

}  // namespace

std::optional<std::string> settle_prepaid_platform_order(db::Connection& conn, const commands::Services& services,
                                                         std::string_view pos_order_id) {
  // Only completed payments count as paid, and an order without any sums to 0. A NULL payment mode
  // reads as '' and a NULL source as 'pos', so both fall out at the next check.
  auto balance = conn.query_row(
      "SELECT status, COALESCE(payment_mode, '') AS payment_mode, COALESCE(source, 'pos') AS source, "
      "COALESCE(grand_total, 0) AS grand_total, (SELECT COALESCE(SUM(amount), 0) FROM payments p "
      "WHERE p.order_id = orders.id AND p.status = 'completed') AS paid FROM orders WHERE id = ?1",
      models::RowReader<Balance>{}, pos_order_id);
  if (!balance) return "Order not found: " + balance.error().text();
  if (balance->payment_mode != "prepaid" || balance->source == "pos") return std::nullopt;
  if (balance->status != "active" && balance->status != "partially_paid") return std::nullopt;
  // Subtracted in whole paise, so binary fractions of the doubles leave no stray remainder: a
  // total of 500.00 with 120.50 paid gives 50000 - 12050 = 37950, booked as 379.50.
  const std::int64_t due = commands::to_paise(balance->grand_total) - commands::to_paise(balance->paid);
  if (due <= 0) return std::nullopt;

  models::CreatePaymentInput in;
  in.order_id = std::string(pos_order_id);
  in.amount = commands::from_paise(due);
  in.payment_method = "aggregator";
  in.gateway_name = balance->source;
  // One settlement per order, whoever asks again.
  in.idempotency_key = "platform-prepaid-" + std::string(pos_order_id);
  // A failed kitchen hand-off leaves the acceptance standing, so an order can get here with lines
  // still on no KOT.
  in.skip_kot_check = true;
  auto paid = payments::create_payment(conn, services, platform_actor(), in);
  if (!paid) {
    log::get(kLogTarget)->warn("Prepaid platform order {} left for the cashier: {}", pos_order_id, paid.error());
    return paid.error();
  }
  log::get(kLogTarget)->info("Settled prepaid {} order {} as aggregator ({:.2f})", balance->source, pos_order_id,
                             in.amount);
  return std::nullopt;
}

}  // namespace tavolyn::platform_orders
