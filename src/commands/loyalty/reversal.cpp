#include "commands/loyalty/reversal.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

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


// Redeemed points already given back by partial restores of the order, less
// those a voided note's refund spent again.
std::int32_t partially_restored(db::Connection& conn, std::string_view order_id) {
  return conn
      .query_one<std::int32_t>(
          "SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE order_id = ?1 "
          "AND (reference_id LIKE 'partial\\_restore:%' ESCAPE '\\' "
          "OR reference_id LIKE 'void:partial\\_restore:%' ESCAPE '\\')",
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


namespace {

// The order's figures both partial steps weigh.
Result<std::optional<PartialOrder>> partial_order(db::Connection& conn, std::string_view order_id) {
  auto order = conn.query_row(
      "SELECT customer_id, COALESCE(loyalty_points_earned, 0) AS earned, COALESCE(loyalty_points_reversed, 0) AS reversed, "
      "COALESCE(subtotal, 0) AS subtotal, COALESCE(loyalty_points_redeemed, 0) AS redeemed FROM orders WHERE id = ?1",
      models::RowReader<PartialOrder>{}, order_id);
  if (!order) {
    log::get(kLogTarget)->warn("Warning: Order {} not found for partial loyalty reversal: {}", order_id,
                               order.error().text());
    return std::optional<PartialOrder>{};
  }
  if (!order->customer_id || (order->earned < 1 && order->redeemed < 1)) return std::optional<PartialOrder>{};
  return std::optional<PartialOrder>(std::move(order).value());
}

// The reversal and the restore for items worth `value`, under the keys
// "partial_reversal:" and "partial_restore:" + `key`.
Result<std::int32_t> partial_steps(db::Connection& conn, std::string_view order_id, const PartialOrder& order,
                                   double value, const std::string& key) {
  auto log = log::get(kLogTarget);
  const std::string& customer_id = *order.customer_id;
  auto balance_of = [&] {
    return conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id).value_or(0);
  };

  std::int32_t n = 0;
  if (order.earned >= 1) {
    std::int32_t points = TRY(points_for_amount(conn, customer_id, value));
    n = std::min(points, std::max(order.earned - order.reversed, 0));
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

  if (order.subtotal > 0 && order.redeemed > 0) {
    std::int32_t remaining = std::max(order.redeemed - partially_restored(conn, order_id), 0);
    std::int32_t k = std::min(std::max(points_of(value / order.subtotal * order.redeemed), 0), remaining);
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

// The ledger row a reference names: whose points, and how many.
struct KeyedRow {
  std::string customer_id;
  std::int32_t points = 0;
};
constexpr auto json_record(std::type_identity<KeyedRow>) {
  return json::record<KeyedRow>("KeyedRow", column("customer_id", &KeyedRow::customer_id),
                                column("points", &KeyedRow::points));
}

// A note's line, as the order's notes list them.
struct NoteLine {
  std::string credit_note_id;
  std::string order_item_id;
};
constexpr auto json_record(std::type_identity<NoteLine>) {
  return json::record<NoteLine>("NoteLine", column("credit_note_id", &NoteLine::credit_note_id),
                                column("order_item_id", &NoteLine::order_item_id));
}

// Whether the note is the only one of its order that refunded just these
// lines: a key written before the keys named their notes is then its own.
bool alone_with_its_lines(db::Connection& conn, std::string_view order_id, const std::string& key) {
  auto lines = conn.query_map(
      "SELECT ci.credit_note_id, ci.order_item_id FROM credit_note_items ci JOIN credit_notes n "
      "ON n.id = ci.credit_note_id WHERE n.original_order_id = ?1",
      models::RowReader<NoteLine>{}, order_id);
  if (!lines) return false;
  std::map<std::string, std::vector<std::string>> by_note;
  for (auto& l : *lines) by_note[l.credit_note_id].push_back(std::move(l.order_item_id));
  return std::count_if(by_note.begin(), by_note.end(), [&](const auto& n) {
           return std::string(order_id) + ":" + item_key(n.second) == key;
         }) == 1;
}

// The row a voided note's refund wrote under `head` + key: the note's own
// key or, where the note is alone with its lines, one written before the
// keys named the note; none once a void gave it back.
std::optional<std::pair<std::string, KeyedRow>> refund_row(db::Connection& conn, const std::string& head,
                                                           const std::string& items_key, std::string_view note,
                                                           bool unnamed_is_its_own) {
  std::vector<std::string> references{head + items_key + ":" + std::string(note)};
  if (unnamed_is_its_own) references.push_back(head + items_key);
  for (const std::string& reference : references) {
    if (loyalty_reference_exists(conn, "void:" + reference)) return std::nullopt;
    auto row = conn.query_row("SELECT customer_id, points FROM loyalty_transactions WHERE reference_id = ?1",
                              models::RowReader<KeyedRow>{}, reference);
    if (row) return std::make_pair(reference, std::move(row).value());
  }
  return std::nullopt;
}

}  // namespace

Result<std::int32_t> reverse_order_loyalty_partial(db::Connection& conn, std::string_view order_id,
                                                   const std::vector<std::string>& item_ids) {
  auto order = TRY(partial_order(conn, order_id));
  if (!order || item_ids.empty()) return 0;
  double value = TRY(items_value(conn, order_id, item_ids));
  if (!(value > 0)) return 0;
  return partial_steps(conn, order_id, *order, value, std::string(order_id) + ":" + item_key(item_ids));
}

Result<std::int32_t> reverse_refunded_loyalty(db::Connection& conn, std::string_view order_id,
                                              std::string_view credit_note_id, const std::vector<RefundedUnits>& units) {
  auto order = TRY(partial_order(conn, order_id));
  if (!order || units.empty()) return 0;
  // The units' share of their lines: one Naan of two is half the line.
  double value = 0;
  std::vector<std::string> ids;
  for (const auto& u : units) {
    ids.push_back(u.order_item_id);
    auto share = conn.query_optional<double>(
        "SELECT total_price * ?3 / quantity FROM order_items WHERE id = ?1 AND order_id = ?2 AND quantity > 0",
        u.order_item_id, order_id, u.quantity);
    if (!share) return err(share.error().text());
    value += share->value_or(0);
  }
  if (!(value > 0)) return 0;
  return partial_steps(conn, order_id, *order, value,
                       std::string(order_id) + ":" + item_key(ids) + ":" + std::string(credit_note_id));
}

Result<NoteLoyaltyGivenBack> give_back_note_loyalty(db::Connection& conn, std::string_view order_id,
                                                    std::string_view credit_note_id,
                                                    std::string_view credit_note_number,
                                                    const std::vector<std::string>& item_ids) {
  NoteLoyaltyGivenBack out;
  if (item_ids.empty()) return out;
  auto log = log::get(kLogTarget);
  const std::string items = std::string(order_id) + ":" + item_key(item_ids);
  const std::string why = "credit note " + std::string(credit_note_number) + " voided";
  const bool alone = alone_with_its_lines(conn, order_id, items);
  auto balance_of = [&](const std::string& customer) {
    return conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer);
  };

  // The earned points the refund took back return whole: they were the
  // customer's before it.
  if (auto taken = refund_row(conn, "partial_reversal:", items, credit_note_id, alone); taken && taken->second.points < 0) {
    const auto& [reference, row] = *taken;
    const std::int32_t n = -row.points;
    auto balance = balance_of(row.customer_id);
    if (!balance) return err("Customer not found for loyalty give-back: " + balance.error().text());
    TRY(book_step(conn, {.balance_error = "Failed to update customer points for void: ",
                         .entry = {.customer_id = row.customer_id,
                                   .transaction_type = "restore",
                                   .points = n,
                                   .balance_after = *balance + n,
                                   .order_id = std::string(order_id),
                                   .reference_id = "void:" + reference,
                                   .description = "Restored " + std::to_string(n) + " points: " + why},
                         .order_added = -double(n)}));
    out.points_returned = n;
  }

  // The redeemed points it gave back are spent again, as far as the balance
  // still holds them: points spent since are not clawed below zero.
  if (auto given = refund_row(conn, "partial_restore:", items, credit_note_id, alone); given && given->second.points > 0) {
    const auto& [reference, row] = *given;
    auto balance = balance_of(row.customer_id);
    if (!balance) return err("Customer not found for loyalty give-back: " + balance.error().text());
    const std::int32_t k = std::min(row.points, std::max(*balance, 0));
    if (k >= 1) {
      double rate = 0;
      if (auto settings = load_loyalty_settings(conn)) rate = settings->redemption_rate;
      const double restored =
          conn.query_one<double>("SELECT COALESCE(loyalty_amount_restored, 0) FROM orders WHERE id = ?1", order_id)
              .value_or(0);
      const double amount = std::min(rate > 0 ? k * rate : 0, std::max(restored, 0.0));
      TRY(book_step(conn, {.balance_error = "Failed to update customer points for void: ",
                           .entry = {.customer_id = row.customer_id,
                                     .transaction_type = "reversal",
                                     .points = -k,
                                     .balance_after = *balance - k,
                                     .order_id = std::string(order_id),
                                     .reference_id = "void:" + reference,
                                     .description = "Reversed " + std::to_string(k) + " restored points: " + why},
                           .restores = true,
                           .order_added = -amount}));
      out.points_taken_again = k;
    }
  }
  if (out.points_returned > 0 || out.points_taken_again > 0) {
    log->info("Loyalty given back for {}: order={}, returned={}, taken again={}", why, order_id, out.points_returned,
              out.points_taken_again);
  }
  return out;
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
