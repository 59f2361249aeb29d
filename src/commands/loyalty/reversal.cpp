#include "commands/loyalty/reversal.hpp"

#include <algorithm>
#include <cstdio>

#include "commands/customers/customer_store.hpp"
#include "commands/loyalty/loyalty.hpp"
#include "common/log.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::loyalty {
namespace {

std::string two_decimals(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

using models::column;

struct OrderLoyalty {
  std::optional<std::string> customer_id;
  std::int32_t earned = 0;
  std::int32_t reversed = 0;
  std::int32_t redeemed = 0;
  double redemption_amount = 0;
};
constexpr auto json_record(std::type_identity<OrderLoyalty>) {
  using R = OrderLoyalty;
  return json::record<R>("OrderLoyalty", column("customer_id", &R::customer_id), column("earned", &R::earned),
                         column("reversed", &R::reversed), column("redeemed", &R::redeemed),
                         column("redemption_amount", &R::redemption_amount));
}

// The customer's points and lifetime spend.
struct PointsStanding {
  std::int32_t points = 0;
  double lifetime = 0;
};
constexpr auto json_record(std::type_identity<PointsStanding>) {
  return json::record<PointsStanding>("PointsStanding", column("loyalty_points", &PointsStanding::points),
                                      column("lifetime_spent", &PointsStanding::lifetime));
}

// One number a query sums or an id it lists.
struct Amount {
  double amount = 0;
};
constexpr auto json_record(std::type_identity<Amount>) {
  return json::record<Amount>("Amount", column("amount", &Amount::amount));
}
struct OrderId {
  std::string id;
};
constexpr auto json_record(std::type_identity<OrderId>) {
  return json::record<OrderId>("OrderId", column("id", &OrderId::id));
}

// One step of a reversal or restore: the customer's balance (and, for a full
// reversal, the lifetime spend), its ledger row and the order's running total,
// standing or falling together.
struct Step {
  const char* balance_error;  // "Failed to update customer points for reversal: " and the like
  LedgerEntry entry;
  std::optional<double> new_lifetime = std::nullopt;
  bool restores = false;  // adds to `loyalty_amount_restored`, else to `loyalty_points_reversed`
  double order_added = 0;
};

Status book_step(db::Connection& conn, const Step& step) {
  auto sp = conn.savepoint("loyalty_step");
  if (!sp) return err(sp.error().text());
  const LedgerEntry& e = step.entry;
  auto updated = customers::set_loyalty_balance(conn, e.customer_id, e.balance_after, step.new_lifetime);
  if (!updated) return err(step.balance_error + updated.error().text());
  TRY(record_loyalty_transaction(conn, e));
  auto order = step.restores ? orders::add_loyalty_amount_restored(conn, *e.order_id, step.order_added)
                             : orders::add_loyalty_points_reversed(conn, *e.order_id, std::int64_t(step.order_added));
  if (!order) {
    return err(std::string(step.restores ? "Failed to update order loyalty_amount_restored: "
                                         : "Failed to update order loyalty_points_reversed: ") +
               order.error().text());
  }
  if (auto released = sp->commit(); !released) return err(released.error().text());
  return {};
}

// Takes back what is left of the points the order earned.
std::int32_t reverse_earned(db::Connection& conn, std::string_view order_id, const std::string& customer_id,
                            std::int32_t to_reverse) {
  auto log = log::get(kLogTarget);
  std::string reference = "reversal:" + std::string(order_id);
  if (loyalty_reference_exists(conn, reference)) {
    log->warn("Loyalty reversal already exists for order {}, skipping (idempotent)", order_id);
    return 0;
  }
  auto standing = conn.query_row("SELECT loyalty_points, lifetime_spent FROM customers WHERE id = ?1",
                                 models::RowReader<PointsStanding>{}, customer_id);
  if (!standing) {
    log->warn("Warning: Customer {} not found for loyalty reversal: {}", customer_id, standing.error().text());
    return 0;
  }
  auto [balance, lifetime] = *standing;
  if (balance < 1) return 0;
  std::int32_t n = std::max(std::min(to_reverse, balance), 0);
  std::int32_t new_balance = balance - n;
  // The points were earned at the tier's multiplier, so they stand for less
  // spend than n / rate: 200 Platinum points from a 1000 bill are 1000 spent.
  double per_rupee = 0.1;
  if (auto settings = load_loyalty_settings(conn)) per_rupee = settings->points_per_rupee;
  double per_spend = per_rupee * lookup_customer_tier(conn, customer_id).second;
  double new_lifetime = per_spend > 0 ? lifetime - n / per_spend : lifetime;
  if (new_lifetime < 0) new_lifetime = 0;

  auto done = book_step(conn, {.balance_error = "Failed to update customer points for reversal: ",
                               .entry = {.customer_id = customer_id,
                                         .transaction_type = "reversal",
                                         .points = -n,
                                         .balance_after = new_balance,
                                         .order_id = std::string(order_id),
                                         .reference_id = reference,
                                         .description = "Reversed " + std::to_string(n) +
                                                        " points: Full order cancellation"},
                               .new_lifetime = new_lifetime,
                               .order_added = double(n)});
  if (!done) {
    log->warn("Warning: Failed to reverse earned points: {}", done.error());
    return 0;
  }
  log->info("Points reversed: customer={}, order={}, points={}, reason=Full order cancellation, balance={}",
            customer_id, order_id, n, new_balance);
  return n;
}


// Redeemed points already given back by partial restores of the order.
std::int32_t partially_restored(db::Connection& conn, std::string_view order_id) {
  return conn
      .query_one<std::int32_t>(
          "SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE order_id = ?1 "
          "AND reference_id LIKE 'partial\\_restore:%' ESCAPE '\\'",
          order_id)
      .value_or(0);
}

struct PartialOrder {
  std::optional<std::string> customer_id;
  std::int32_t earned = 0;
  std::int32_t reversed = 0;
  double subtotal = 0;
  std::int32_t redeemed = 0;
};
constexpr auto json_record(std::type_identity<PartialOrder>) {
  using R = PartialOrder;
  return json::record<R>("PartialOrder", column("customer_id", &R::customer_id), column("earned", &R::earned),
                         column("reversed", &R::reversed), column("subtotal", &R::subtotal),
                         column("redeemed", &R::redeemed));
}

// The sum of the items' `total_price`: an error only when the query cannot be
// prepared; a failed run counts as 0.
Result<double> items_value(db::Connection& conn, std::string_view order_id, const std::vector<std::string>& ids) {
  std::string sql = "SELECT COALESCE(SUM(total_price), 0) AS amount FROM order_items WHERE order_id = ?1 AND id IN (";
  for (std::size_t i = 0; i < ids.size(); ++i) sql += (i ? ", ?" : "?") + std::to_string(i + 2);
  sql += ")";
  auto stmt = conn.prepare(sql);
  if (!stmt) return err(stmt.error().text());
  if (!stmt->bind(1, std::string(order_id))) return 0.0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!stmt->bind(int(i + 2), ids[i])) return 0.0;
  }
  auto has_row = stmt->step();
  if (!has_row || !*has_row) return 0.0;
  auto sum = models::RowReader<Amount>{}(stmt->row());
  return sum ? sum->amount : 0.0;
}

std::string item_key(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  std::string key;
  for (const auto& id : ids) key += (key.empty() ? "" : ",") + id;
  return key;
}

}  // namespace

Result<LoyaltyReversalResult> reverse_order_loyalty(db::Connection& conn, std::string_view order_id) {
  auto log = log::get(kLogTarget);
  auto order = conn.query_row(
      "SELECT customer_id, COALESCE(loyalty_points_earned, 0) AS earned, COALESCE(loyalty_points_reversed, 0) AS reversed, "
      "COALESCE(loyalty_points_redeemed, 0) AS redeemed, COALESCE(loyalty_redemption_amount, 0) AS redemption_amount "
      "FROM orders WHERE id = ?1",
      models::RowReader<OrderLoyalty>{}, order_id);
  LoyaltyReversalResult result;
  if (!order) {
    log->warn("Warning: Order {} not found for loyalty reversal: {}", order_id, order.error().text());
    return result;
  }
  if (!order->customer_id) return result;
  const std::string& customer_id = *order->customer_id;

  if (std::int32_t to_reverse = order->earned - order->reversed; to_reverse > 0) {
    result.points_reversed = reverse_earned(conn, order_id, customer_id, to_reverse);
  }

  if (order->redeemed < 1) return result;
  std::int32_t remaining = order->redeemed - partially_restored(conn, order_id);
  if (remaining < 1) return result;
  auto settings = TRY(load_loyalty_settings(conn));
  double amount = settings.redemption_rate > 0 ? remaining * settings.redemption_rate : order->redemption_amount;
  std::string reference = "restore:" + std::string(order_id);
  if (loyalty_reference_exists(conn, reference)) {
    log->warn("Loyalty restore already exists for order {}, skipping (idempotent)", order_id);
    return result;
  }
  auto balance = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id);
  if (!balance) {
    log->warn("Warning: Customer {} not found for loyalty restore: {}", customer_id, balance.error().text());
    return result;
  }
  std::int32_t new_balance = *balance + remaining;
  auto done = book_step(conn, {.balance_error = "Failed to update customer points for restore: ",
                               .entry = {.customer_id = customer_id,
                                         .transaction_type = "restore",
                                         .points = remaining,
                                         .balance_after = new_balance,
                                         .order_id = std::string(order_id),
                                         .reference_id = reference,
                                         .description = "Restored " + std::to_string(remaining) + " points (" +
                                                        two_decimals(amount) + " redemption cancelled)"},
                               .restores = true,
                               .order_added = amount});
  if (!done) {
    log->warn("Warning: Failed to restore redeemed points: {}", done.error());
    return result;
  }
  log->info("Points restored: customer={}, order={}, points={}, amount={}, balance={}", customer_id, order_id,
            remaining, two_decimals(amount), new_balance);
  result.points_restored = remaining;
  result.amount_restored = amount;
  return result;
}


Result<std::int32_t> reverse_order_loyalty_partial(db::Connection& conn, std::string_view order_id,
                                                   const std::vector<std::string>& item_ids) {
  auto log = log::get(kLogTarget);
  auto order = conn.query_row(
      "SELECT customer_id, COALESCE(loyalty_points_earned, 0) AS earned, COALESCE(loyalty_points_reversed, 0) AS reversed, "
      "COALESCE(subtotal, 0) AS subtotal, COALESCE(loyalty_points_redeemed, 0) AS redeemed FROM orders WHERE id = ?1",
      models::RowReader<PartialOrder>{}, order_id);
  if (!order) {
    log->warn("Warning: Order {} not found for partial loyalty reversal: {}", order_id, order.error().text());
    return 0;
  }
  if (!order->customer_id || (order->earned < 1 && order->redeemed < 1) || item_ids.empty()) return 0;
  const std::string& customer_id = *order->customer_id;
  double value = TRY(items_value(conn, order_id, item_ids));
  if (!(value > 0)) return 0;
  std::string key = std::string(order_id) + ":" + item_key(item_ids);
  auto balance_of = [&] {
    return conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id).value_or(0);
  };

  std::int32_t n = 0;
  if (order->earned >= 1) {
    std::int32_t points = TRY(points_for_amount(conn, customer_id, value));
    n = std::min(points, std::max(order->earned - order->reversed, 0));
    std::string reference = "partial_reversal:" + key;
    if (n >= 1 && loyalty_reference_exists(conn, reference)) {
      log->info("Partial reversal already recorded (idempotent skip): order={}, ref={}", order_id, reference);
      n = 0;
    }
    std::int32_t balance = n >= 1 ? balance_of() : 0;
    n = std::min(n, balance);
    if (n >= 1) {
      std::int32_t new_balance = std::max(balance - n, 0);
      auto step = book_step(conn, {.balance_error = "Failed to update customer points for partial reversal: ",
                                   .entry = {.customer_id = customer_id,
                                             .transaction_type = "reversal",
                                             .points = -n,
                                             .balance_after = new_balance,
                                             .order_id = std::string(order_id),
                                             .reference_id = reference,
                                             .description = "Partial reversal: " + std::to_string(n) +
                                                            " points for cancelled items (" + two_decimals(value) + ")"},
                                   .order_added = double(n)});
      if (!step) return err(step.error());
      log->info("Partial reversal: customer={}, order={}, points={}, balance={}", customer_id, order_id, n,
                new_balance);
    } else {
      n = 0;
    }
  }

  if (order->subtotal > 0 && order->redeemed > 0) {
    std::int32_t remaining = std::max(order->redeemed - partially_restored(conn, order_id), 0);
    std::int32_t k = std::min(std::max(points_of(value / order->subtotal * order->redeemed), 0), remaining);
    std::string reference = "partial_restore:" + key;
    if (k >= 1 && loyalty_reference_exists(conn, reference)) {
      log->info("Partial restore already recorded (idempotent skip): order={}, ref={}", order_id, reference);
    } else if (k >= 1) {
      auto settings = TRY(load_loyalty_settings(conn));
      double amount = settings.redemption_rate > 0 ? k * settings.redemption_rate : 0;
      std::int32_t new_balance = balance_of() + k;
      auto step = book_step(conn, {.balance_error = "Failed to update customer points for partial restore: ",
                                   .entry = {.customer_id = customer_id,
                                             .transaction_type = "restore",
                                             .points = k,
                                             .balance_after = new_balance,
                                             .order_id = std::string(order_id),
                                             .reference_id = reference,
                                             .description = "Partial restore: " + std::to_string(k) +
                                                            " redeemed points for cancelled items (" +
                                                            two_decimals(amount) + ")"},
                                   .restores = true,
                                   .order_added = amount});
      if (!step) return err(step.error());
      log->info("Partial restore: customer={}, order={}, points={}, amount={}, balance={}", customer_id, order_id, k,
                two_decimals(amount), new_balance);
    }
  }
  return n;
}

Result<models::LoyaltyReversalReconciliation> reconcile_cancelled_order_loyalty(db::Connection& conn) {
  models::LoyaltyReversalReconciliation out;
  auto settings = TRY(load_loyalty_settings(conn));
  if (!settings.loyalty_enabled) return out;
  auto stmt = conn.prepare(
      "SELECT id FROM orders WHERE status = 'cancelled' AND customer_id IS NOT NULL AND ("
      "(COALESCE(loyalty_points_earned, 0) > 0 AND COALESCE(loyalty_points_reversed, 0) < "
      "COALESCE(loyalty_points_earned, 0)) OR (COALESCE(loyalty_points_redeemed, 0) > 0 AND "
      "COALESCE(loyalty_amount_restored, 0) < COALESCE(loyalty_redemption_amount, 0))) ORDER BY created_at, id");
  if (!stmt) return err("Failed to prepare reconciliation query: " + stmt.error().text());
  std::vector<std::string> ids;
  models::RowReader<OrderId> read_id;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return err("Failed to query orders for reconciliation: " + has_row.error().text());
    if (!*has_row) break;
    if (auto id = read_id(stmt->row())) ids.push_back(std::move(id->id));
  }
  auto log = log::get(kLogTarget);
  for (const auto& id : ids) {
    ++out.orders_checked;
    auto reversed = reverse_order_loyalty(conn, id);
    if (!reversed) {
      log->warn("Warning: Failed to reconcile loyalty for order {}: {}", id, reversed.error());
      ++out.orders_failed;
    } else if (reversed->points_reversed > 0 || reversed->points_restored > 0) {
      log->info("Info: Reconciled loyalty for order {}: reversed={}, restored={}", id, reversed->points_reversed,
                reversed->points_restored);
      ++out.orders_reconciled;
      out.total_points_reversed += reversed->points_reversed;
      out.total_points_restored += reversed->points_restored;
    }
  }
  return out;
}

}  // namespace tavolyn::loyalty
