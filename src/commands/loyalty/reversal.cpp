#include "commands/loyalty/reversal.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "commands/loyalty/loyalty.hpp"
#include "common/log.hpp"
#include "models/row.hpp"
#include "records/loyalty/points_store.hpp"

namespace tavolyn::loyalty {
namespace {

std::string two_decimals(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

using models::column;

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

// The order as its undoing reads it: whose, what its redemption took off
// the bill (the value of a restore where no rate is set), its subtotal.
struct UndoneOrder {
  std::optional<std::string> customer_id;
  double redemption_amount = 0;
  double subtotal = 0;
};
constexpr auto json_record(std::type_identity<UndoneOrder>) {
  using R = UndoneOrder;
  return json::record<R>("UndoneOrder", column("customer_id", &R::customer_id),
                         column("redemption_amount", &R::redemption_amount), column("subtotal", &R::subtotal));
}

// The order and what the ledger rows naming it hold; none without a
// customer, or where the order cannot be read (`what` names the operation
// in the warning).
struct Undone {
  std::string customer_id;
  UndoneOrder order;
  OrderPoints points;
};
Result<std::optional<Undone>> read_undone(db::Connection& conn, std::string_view order_id, const char* what) {
  auto order = conn.query_row(
      "SELECT customer_id, COALESCE(loyalty_redemption_amount, 0) AS redemption_amount, COALESCE(subtotal, 0) AS "
      "subtotal FROM orders WHERE id = ?1",
      models::RowReader<UndoneOrder>{}, order_id);
  if (!order) {
    log::get(kLogTarget)->warn("Warning: Order {} not found for {}: {}", order_id, what, order.error().text());
    return std::optional<Undone>{};
  }
  if (!order->customer_id) return std::optional<Undone>{};
  const OrderPoints points = TRY(order_points(conn, order_id));
  std::string customer = *order->customer_id;
  return std::optional<Undone>(Undone{std::move(customer), std::move(order).value(), points});
}

// A restore of redeemed points, valued at the rate (else `fallback`).
struct Restore {
  std::int32_t points = 0;
  std::string reference;
  std::string description;   // before the amount: "Restored 52 points ("
  std::string after_amount;  // after it: " redemption cancelled)"
  double fallback = 0;
};
Result<double> restore(db::Connection& conn, const Undone& u, std::string_view order_id, const Restore& r,
                       const char* figure_error) {
  const LoyaltySettings settings = TRY(load_loyalty_settings(conn));
  const double amount = settings.redemption_rate > 0 ? r.points * settings.redemption_rate : r.fallback;
  const std::int32_t balance = TRY(book_points_step(
      conn, {.figure_error = figure_error,
             .entry = {.customer_id = u.customer_id,
                       .transaction_type = "restore",
                       .points = r.points,
                       .order_id = std::string(order_id),
                       .reference_id = r.reference,
                       .description = r.description + two_decimals(amount) + r.after_amount},
             .restores = true,
             .order_added = amount}));
  log::get(kLogTarget)
      ->info("Points restored: customer={}, order={}, points={}, amount={}, balance={}", u.customer_id, order_id,
             r.points, two_decimals(amount), balance);
  return amount;
}

// Takes back `n` of the points the order earned; the lifetime spend falls
// by the spend those points stand for at the customer's current tier.
Status reverse_earned(db::Connection& conn, const Undone& u, std::string_view order_id, std::int32_t n) {
  const std::string& customer_id = u.customer_id;
  auto standing = conn.query_row("SELECT loyalty_points, lifetime_spent FROM customers WHERE id = ?1",
                                 models::RowReader<PointsStanding>{}, customer_id);
  if (!standing) return err("Customer " + customer_id + " not found for loyalty reversal: " + standing.error().text());
  // The points were earned at the tier's multiplier, so they stand for less
  // spend than n / rate: 200 Platinum points from a 1000 bill are 1000 spent.
  double per_rupee = 0.1;
  if (auto settings = load_loyalty_settings(conn)) per_rupee = settings->points_per_rupee;
  double per_spend = per_rupee * lookup_customer_tier(conn, customer_id).second;
  double new_lifetime = per_spend > 0 ? standing->lifetime - n / per_spend : standing->lifetime;
  if (new_lifetime < 0) new_lifetime = 0;
  const std::int32_t balance =
      TRY(book_points_step(conn, {.figure_error = "Failed to update customer points for reversal: ",
                                  .entry = {.customer_id = customer_id,
                                            .transaction_type = "reversal",
                                            .points = -n,
                                            .order_id = std::string(order_id),
                                            .reference_id = "reversal:" + std::string(order_id),
                                            .description = "Reversed " + std::to_string(n) +
                                                           " points: Full order cancellation"},
                                  .new_lifetime = new_lifetime,
                                  .order_added = double(n)}));
  log::get(kLogTarget)
      ->info("Points reversed: customer={}, order={}, points={}, reason=Full order cancellation, balance={}",
             customer_id, order_id, n, balance);
  return {};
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

// The restore and the reversal for `what` worth `value` ("cancelled items")
// under the keys "partial_restore:" and "partial_reversal:" + `key`: `give`
// redeemed points back first, then `take` earned ones taken back, so that
// her running sum never dips on the way. The points reversed.
Result<std::int32_t> partial_steps(db::Connection& conn, std::string_view order_id, const Undone& u,
                                   const std::string& what, double value, PointsOwed owed, const std::string& key) {
  auto log = log::get(kLogTarget);
  if (owed.give >= 1) {
    const std::string reference = "partial_restore:" + key;
    if (loyalty_reference_exists(conn, reference)) {
      log->info("Partial restore already recorded (idempotent skip): order={}, ref={}", order_id, reference);
    } else {
      const auto k = static_cast<std::int32_t>(owed.give);
      TRY(restore(conn, u, order_id,
                  {.points = k,
                   .reference = reference,
                   .description = "Partial restore: " + std::to_string(k) + " redeemed points for " + what + " (",
                   .after_amount = ")"},
                  "Failed to update customer points for partial restore: "));
    }
  }
  if (owed.take < 1) return 0;
  const std::string reference = "partial_reversal:" + key;
  if (loyalty_reference_exists(conn, reference)) {
    log->info("Partial reversal already recorded (idempotent skip): order={}, ref={}", order_id, reference);
    return 0;
  }
  const auto n = static_cast<std::int32_t>(owed.take);
  const std::int32_t balance =
      TRY(book_points_step(conn, {.figure_error = "Failed to update customer points for partial reversal: ",
                                  .entry = {.customer_id = u.customer_id,
                                            .transaction_type = "reversal",
                                            .points = -n,
                                            .order_id = std::string(order_id),
                                            .reference_id = reference,
                                            .description = "Partial reversal: " + std::to_string(n) +
                                                           " points for " + what + " (" + two_decimals(value) + ")"},
                                  .order_added = double(n)}));
  log->info("Partial reversal: customer={}, order={}, points={}, balance={}", u.customer_id, order_id, n, balance);
  return n;
}

}  // namespace

Result<LoyaltyReversalResult> reverse_order_loyalty(db::Connection& conn, std::string_view order_id) {
  auto log = log::get(kLogTarget);
  LoyaltyReversalResult result;
  auto read = read_undone(conn, order_id, "loyalty reversal");
  if (!read) {
    log->warn("Warning: Failed to read the points of order {} for loyalty reversal: {}", order_id, read.error());
    return result;
  }
  if (!*read) return result;
  const Undone& undone = **read;
  const PointsOwed owed = points_owed(undone.points, 1.0);

  // The redemption goes back first, so that her running sum never dips on
  // the way: a bill undone whole leaves her as she was before it. The
  // settings it is valued by are the one failure the operation reports,
  // once the reversal has had its turn.
  Status restore_settings;
  if (owed.give >= 1) {
    const std::string reference = "restore:" + std::string(order_id);
    if (loyalty_reference_exists(conn, reference)) {
      log->warn("Loyalty restore already exists for order {}, skipping (idempotent)", order_id);
    } else if (auto settings = load_loyalty_settings(conn); !settings) {
      restore_settings = err(settings.error());
    } else {
      const auto points = static_cast<std::int32_t>(owed.give);
      auto amount = restore(conn, undone, order_id,
                            {.points = points,
                             .reference = reference,
                             .description = "Restored " + std::to_string(points) + " points (",
                             .after_amount = " redemption cancelled)",
                             .fallback = undone.order.redemption_amount},
                            "Failed to update customer points for restore: ");
      if (!amount) {
        log->warn("Warning: Failed to restore redeemed points: {}", amount.error());
      } else {
        result.points_restored = points;
        result.amount_restored = *amount;
      }
    }
  }

  // All it earned, whether she still holds it or not: what she has spent
  // since she owes.
  if (owed.take >= 1) {
    if (loyalty_reference_exists(conn, "reversal:" + std::string(order_id))) {
      log->warn("Loyalty reversal already exists for order {}, skipping (idempotent)", order_id);
    } else if (auto reversed = reverse_earned(conn, undone, order_id, static_cast<std::int32_t>(owed.take));
               !reversed) {
      log->warn("Warning: Failed to reverse earned points: {}", reversed.error());
    } else {
      result.points_reversed = static_cast<std::int32_t>(owed.take);
    }
  }
  if (!restore_settings) return err(restore_settings.error());
  return result;
}

namespace {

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
  const auto undone = TRY(read_undone(conn, order_id, "partial loyalty reversal"));
  if (!undone || item_ids.empty()) return 0;
  const OrderPoints& points = undone->points;
  if (points.earned < 1 && points.redeemed < 1) return 0;
  const double value = TRY(items_value(conn, order_id, item_ids));
  if (!(value > 0)) return 0;
  // Earned points for the items' value at the current rate and tier, and
  // the redeemed ones in the share the items have of the subtotal, each
  // within what is left to move.
  PointsOwed owed;
  if (points.earned >= 1) {
    owed.take = std::clamp<std::int64_t>(TRY(points_for_amount(conn, undone->customer_id, value)), 0,
                                         std::max<std::int64_t>(points.earned - points.taken_back, 0));
  }
  if (undone->order.subtotal > 0 && points.redeemed >= 1) {
    owed.give = std::clamp<std::int64_t>(points_of(value / undone->order.subtotal * double(points.redeemed)), 0,
                                         std::max<std::int64_t>(points.redeemed - points.given_back, 0));
  }
  return partial_steps(conn, order_id, *undone, "cancelled items", value, owed,
                       std::string(order_id) + ":" + item_key(item_ids));
}

Result<std::int32_t> reverse_refunded_loyalty(db::Connection& conn, std::string_view order_id,
                                              std::string_view credit_note_id, const std::vector<RefundedUnits>& units) {
  const auto undone = TRY(read_undone(conn, order_id, "partial loyalty reversal"));
  if (!undone) return 0;
  // The units' share of their lines: one Naan of two is half the line. A
  // refund of the service or packaging charge alone has none, and owes its
  // share all the same: the bill earned its points with its charges.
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
  std::string what = "cancelled items";
  if (units.empty()) {
    what = "refunded charges";
    auto note = conn.query_optional<double>("SELECT total_amount FROM credit_notes WHERE id = ?1", credit_note_id);
    if (!note) return err(note.error().text());
    value = note->value_or(0);
  }
  // The order's notes, this one among them, say how much of it is refunded
  // by now: this refund owes that share of its earns and redemptions less
  // what the earlier ones moved.
  const double share = TRY(undone_share(conn, order_id));
  return partial_steps(conn, order_id, *undone, what, value, points_owed(undone->points, share),
                       std::string(order_id) + ":" + item_key(ids) + ":" + std::string(credit_note_id));
}

Result<NoteLoyaltyGivenBack> give_back_note_loyalty(db::Connection& conn, std::string_view order_id,
                                                    std::string_view credit_note_id,
                                                    std::string_view credit_note_number,
                                                    const std::vector<std::string>& item_ids) {
  NoteLoyaltyGivenBack out;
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
    TRY(book_points_step(conn, {.figure_error = "Failed to update customer points for void: ",
                                .entry = {.customer_id = row.customer_id,
                                          .transaction_type = "restore",
                                          .points = n,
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
      TRY(book_points_step(conn, {.figure_error = "Failed to update customer points for void: ",
                                  .entry = {.customer_id = row.customer_id,
                                            .transaction_type = "reversal",
                                            .points = -k,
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
