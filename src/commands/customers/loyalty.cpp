/*
 * Moves loyalty points between a customer's balance and an order, with a ledger row for each move
 * that holds the signed points and the balance after it. Redemption stops at the first failure and
 * hands the error to its caller. Reversal reads the order's own counters, then takes back earned
 * points and gives back redeemed ones as two steps, each in its own savepoint, so that one can
 * fail without undoing the other. Each step looks for its reference id in the ledger before it
 * writes, which is how a repeated cancellation is recognised.
 */
#include "commands/customers/loyalty.hpp"

#include <algorithm>
#include <cstdio>

#include "common/log.hpp"
#include "common/random.hpp"
#include "models/row.hpp"

namespace tavolyn::customers {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::loyalty";

// 12.5 becomes "12.50". `snprintf` cuts a text too long for the buffer instead of writing past it.
std::string two_decimals(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

// The order's side of a reversal. It is filled by position from the SELECT in
// `reverse_order_loyalty`, so the members must keep the order of its columns.
struct OrderLoyalty {
  std::optional<std::string> customer_id;
  std::int32_t earned = 0;
  std::int32_t reversed = 0;
  std::int32_t redeemed = 0;
  double redemption_amount = 0;
};

// One step of a reversal: its writes stand or fall together.
template <class F>
Status in_savepoint(db::Connection& conn, F&& step) {
  // The commit is reached only when the step succeeded; on an error TRY leaves with the savepoint
  // uncommitted. The two users run one after the other, so the name is not nested within itself.
  auto sp = TRY(conn.savepoint("loyalty_step"));
  TRY(step());
  TRY(sp.commit());
  return {};
}

// Takes back what is left of the points the order earned.
std::int32_t reverse_earned(db::Connection& conn, std::string_view order_id, const std::string& customer_id,
                            std::int32_t to_reverse) {
  auto log = log::get(kLogTarget);
  std::string reference = "reversal:" + std::string(order_id);
  // A failing lookup reads as "not there". A duplicate is then still refused by the ledger insert,
  // which fails the step together with its balance update.
  if (loyalty_reference_exists(conn, reference)) {
    log->warn("Loyalty reversal already exists for order {}, skipping (idempotent)", order_id);
    return 0;
  }
  auto standing = conn.query_row(
      "SELECT loyalty_points, lifetime_spent FROM customers WHERE id = ?1",
      [](const db::Row& row) -> db::DbResult<std::pair<std::int32_t, double>> {
        return std::pair{TRY(row.get<std::int32_t>(0)), TRY(row.get<double>(1))};
      },
      customer_id);
  if (!standing) {
    log->warn("Warning: Customer {} not found for loyalty reversal: {}", customer_id, standing.error().text());
    return 0;
  }
  auto [balance, lifetime] = *standing;
  // Leaves before any write, the reference row included, so a later call can still take the points
  // back once the customer has some.
  if (balance < 1) return 0;
  // Takes no more than the customer still holds: with 50 to reverse and a balance of 30, n is 30
  // and the balance ends at 0. The reference row written below then closes the matter, and a later
  // call does not collect the other 20.
  std::int32_t n = std::max(std::min(to_reverse, balance), 0);
  std::int32_t new_balance = balance - n;
  // Unreadable settings do not stop this step; the rate of 0.1 is used instead. The restore step,
  // in contrast, returns that error.
  double per_rupee = 0.1;
  if (auto settings = load_loyalty_settings(conn)) per_rupee = settings->points_per_rupee;
  // Turns points back into spend: 30 points at 0.1 per rupee lower the lifetime spend by 300. A
  // rate of 0 leaves it alone, which also avoids the division by zero.
  double new_lifetime = per_rupee > 0 ? lifetime - n / per_rupee : lifetime;
  if (new_lifetime < 0) new_lifetime = 0;

  auto done = in_savepoint(conn, [&]() -> Status {
    auto updated = conn.execute(
        "UPDATE customers SET loyalty_points = ?2, lifetime_spent = ?3, updated_at = datetime('now') WHERE id = ?1",
        customer_id, new_balance, new_lifetime);
    if (!updated) return err("Failed to update customer points for reversal: " + updated.error().text());
    // What leaves the balance is entered as a negative number, as in a redemption. `created_by`
    // stays empty because a reversal is not told who acts.
    TRY(record_loyalty_transaction(conn, {.customer_id = customer_id,
                                          .transaction_type = "reversal",
                                          .points = -n,
                                          .balance_after = new_balance,
                                          .order_id = std::string(order_id),
                                          .reference_id = reference,
                                          .description = "Reversed " + std::to_string(n) +
                                                         " points: Full order cancellation"}));
    // Added to what is there, not overwritten, since the caller works out what is left as earned
    // minus reversed: 50 earned and 20 reversed leave 30.
    auto order = conn.execute(
        "UPDATE orders SET loyalty_points_reversed = COALESCE(loyalty_points_reversed, 0) + ?2, "
        "updated_at = datetime('now') WHERE id = ?1",
        order_id, n);
    if (!order) return err("Failed to update order loyalty_points_reversed: " + order.error().text());
    return {};
  });
  // Reported as 0 instead of an error, so that `reverse_order_loyalty` still goes on to the
  // restore.
  if (!done) {
    log->warn("Warning: Failed to reverse earned points: {}", done.error());
    return 0;
  }
  log->info("Points reversed: customer={}, order={}, points={}, reason=Full order cancellation, balance={}",
            customer_id, order_id, n, new_balance);
  return n;
}

}  // namespace

Result<LoyaltySettings> load_loyalty_settings(db::Connection& conn) {
  auto settings = conn.query_row(
      "SELECT (loyalty_enabled = 1) AS loyalty_enabled, points_per_rupee, redemption_rate, max_redemption_percent, "
      "points_expiry_months FROM settings WHERE id = 1",
      models::RowReader<LoyaltySettings>{});
  if (!settings) return err("Failed to get loyalty settings: " + settings.error().text());
  return std::move(settings).value();
}

bool loyalty_reference_exists(db::Connection& conn, std::string_view reference_id) {
  // EXISTS yields a row whether or not there is a match, so the fallback is met only when the
  // query itself fails.
  return conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM loyalty_transactions WHERE reference_id = ?1)",
                              reference_id)
      .value_or(false);
}

Result<LoyaltyTransaction> record_loyalty_transaction(db::Connection& conn, const LedgerEntry& e) {
  // The id is made here, not by the database, so that the new row can be fetched by it below.
  std::string id = "lt_" + new_uuid_v4();
  auto inserted = conn.execute(
      "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
      "reference_id, description, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      id, e.customer_id, e.transaction_type, e.points, e.balance_after, e.order_id, e.reference_id, e.description,
      e.created_by);
  if (!inserted) return err("Failed to create loyalty transaction: " + inserted.error().text());
  // The insert leaves `created_at` out, and this read brings back what the table stored for it.
  // When the read fails the row is already in, so undoing it is up to the caller's transaction or
  // savepoint.
  auto row = conn.query_row(
      "SELECT id, customer_id, transaction_type, points, balance_after, order_id, description, created_by, "
      "created_at FROM loyalty_transactions WHERE id = ?1",
      models::RowReader<LoyaltyTransaction>{}, id);
  if (!row) return err("Failed to fetch created transaction: " + row.error().text());
  return std::move(row).value();
}

Result<std::int32_t> redeem_loyalty_points(db::Connection& conn, std::string_view customer_id,
                                           std::string_view order_id, std::int32_t points,
                                           const std::optional<std::string>& acting_user) {
  if (points < 1) return 0;
  // The balance is tested and lowered in one statement, so it cannot go below zero here: a balance
  // of 40 does not match a request for 50, and no row changes.
  auto taken = conn.execute(
      "UPDATE customers SET loyalty_points = loyalty_points - ?2, last_loyalty_activity_at = datetime('now'), "
      "updated_at = datetime('now') WHERE id = ?1 AND loyalty_points >= ?2",
      customer_id, points);
  if (!taken) return err("Failed to update customer points: " + taken.error().text());
  // Read before the outcome is judged because both branches need it. After a match it is the
  // balance left; after none it is the untouched balance for the message, or its absence shows
  // that the customer does not exist.
  auto balance = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id);
  if (*taken == 0) {
    if (!balance) return err("Customer not found: " + std::string(customer_id));
    return err("Insufficient points. Available: " + std::to_string(*balance) +
               ", Requested: " + std::to_string(points));
  }
  if (!balance) return err("Failed to fetch updated balance: " + balance.error().text());
  TRY(record_loyalty_transaction(conn, {.customer_id = std::string(customer_id),
                                        .transaction_type = "redeem",
                                        .points = -points,
                                        .balance_after = *balance,
                                        .order_id = std::string(order_id),
                                        .description = "Redeemed " + std::to_string(points) + " points on order",
                                        .created_by = acting_user}));
  log::get(kLogTarget)->info("Points redeemed: customer={}, order={}, points={}, balance={}", customer_id, order_id,
                             points, *balance);
  return *balance;
}

// The earned points go first and the redeemed ones second. Most early returns hand back a
// successful result with zeros for what was not done, so a caller has to look at the numbers to
// learn what moved.
Result<LoyaltyReversalResult> reverse_order_loyalty(db::Connection& conn, std::string_view order_id) {
  auto log = log::get(kLogTarget);
  auto order = conn.query_row(
      "SELECT customer_id, COALESCE(loyalty_points_earned, 0), COALESCE(loyalty_points_reversed, 0), "
      "COALESCE(loyalty_points_redeemed, 0), COALESCE(loyalty_redemption_amount, 0) FROM orders WHERE id = ?1",
      [](const db::Row& row) -> db::DbResult<OrderLoyalty> {
        return OrderLoyalty{TRY(row.get<std::optional<std::string>>(0)), TRY(row.get<std::int32_t>(1)),
                            TRY(row.get<std::int32_t>(2)), TRY(row.get<std::int32_t>(3)), TRY(row.get<double>(4))};
      },
      order_id);
  LoyaltyReversalResult result;
  if (!order) {
    log->warn("Warning: Order {} not found for loyalty reversal: {}", order_id, order.error().text());
    return result;
  }
  // Without a customer there is no balance to move points from or to.
  if (!order->customer_id) return result;
  const std::string& customer_id = *order->customer_id;

  if (std::int32_t to_reverse = order->earned - order->reversed; to_reverse > 0) {
    result.points_reversed = reverse_earned(conn, order_id, customer_id, to_reverse);
  }

  if (order->redeemed < 1) return result;
  // Counts what ledger rows with a "partial_restore:" reference already gave back: 100 redeemed
  // less 40 leaves 60. The underscore is escaped because a bare one in LIKE matches any character.
  // Rows with a plain "restore:" reference do not match and are caught by the reference check
  // below.
  std::int32_t already =
      conn.query_one<std::int32_t>(
              "SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE order_id = ?1 "
              "AND reference_id LIKE 'partial\\_restore:%' ESCAPE '\\'",
              order_id)
          .value_or(0);
  std::int32_t remaining = order->redeemed - already;
  if (remaining < 1) return result;
  // Loaded only once something is left to give back, so an order without redeemed points cannot
  // fail on the settings.
  auto settings = TRY(load_loyalty_settings(conn));
  // 60 points at a rate of 0.5 are worth 30. This is the rate in the settings now; only when it is
  // not above 0 does the amount stored on the order count, and then in full.
  double amount = settings.redemption_rate > 0 ? remaining * settings.redemption_rate : order->redemption_amount;
  std::string reference = "restore:" + std::string(order_id);
  if (loyalty_reference_exists(conn, reference)) {
    log->warn("Loyalty restore already exists for order {}, skipping (idempotent)", order_id);
    return result;
  }
  // Read afresh, since the reversal step above may just have lowered it.
  auto balance = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id);
  if (!balance) {
    log->warn("Warning: Customer {} not found for loyalty restore: {}", customer_id, balance.error().text());
    return result;
  }
  std::int32_t new_balance = *balance + remaining;
  auto done = in_savepoint(conn, [&]() -> Status {
    auto updated = conn.execute(
        "UPDATE customers SET loyalty_points = ?2, updated_at = datetime('now') WHERE id = ?1", customer_id,
        new_balance);
    if (!updated) return err("Failed to update customer points for restore: " + updated.error().text());
    TRY(record_loyalty_transaction(conn, {.customer_id = customer_id,
                                          .transaction_type = "restore",
                                          .points = remaining,
                                          .balance_after = new_balance,
                                          .order_id = std::string(order_id),
                                          .reference_id = reference,
                                          .description = "Restored " + std::to_string(remaining) + " points (" +
                                                         two_decimals(amount) + " redemption cancelled)"}));
    // This column takes the money value, not the points.
    auto order_update = conn.execute(
        "UPDATE orders SET loyalty_amount_restored = COALESCE(loyalty_amount_restored, 0) + ?2, "
        "updated_at = datetime('now') WHERE id = ?1",
        order_id, amount);
    if (!order_update) return err("Failed to update order loyalty_amount_restored: " + order_update.error().text());
    return {};
  });
  if (!done) {
    log->warn("Warning: Failed to restore redeemed points: {}", done.error());
    return result;
  }
  log->info("Points restored: customer={}, order={}, points={}, amount={}, balance={}", customer_id, order_id,
            remaining, two_decimals(amount), new_balance);
  // Filled in only after the savepoint is committed, so a failed step leaves the zeros.
  result.points_restored = remaining;
  result.amount_restored = amount;
  return result;
}

}  // namespace tavolyn::customers
