/*
 * Moves points in and out of a customer's balance and matches the tier to lifetime spend. Earning
 * turns a bill amount into points through the settings and the stored tier, then writes the
 * balance, the ledger row and the order's figure in that order. Redeeming takes the points first,
 * then records what is left. Both append their ledger row through one helper that reads it back.
 * An error can come after the balance has changed, so the caller must roll back its transaction or
 * savepoint when one is returned.
 */
#include "commands/loyalty/loyalty.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "commands/customers/customer_store.hpp"
#include "common/log.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::loyalty {
namespace {

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

// The reversals ask this before they write, to skip a step already booked. After a failed query
// they go on to the insert, which reports a reference id that is already present.
bool loyalty_reference_exists(db::Connection& conn, std::string_view reference_id) {
  return conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM loyalty_transactions WHERE reference_id = ?1)",
                              reference_id)
      .value_or(false);
}

Result<LoyaltyTransaction> record_loyalty_transaction(db::Connection& conn, const LedgerEntry& e) {
  const std::string id = TRY(insert_points_row(conn, e));
  // Read back by the new id, so the caller gets the row as stored, with its id and time stamp.
  auto row = conn.query_row(
      "SELECT id, customer_id, transaction_type, points, balance_after, order_id, description, created_by, "
      "created_at FROM loyalty_transactions WHERE id = ?1",
      models::RowReader<LoyaltyTransaction>{}, id);
  if (!row) return err("Failed to fetch created transaction: " + row.error().text());
  return std::move(row).value();
}

// Runs after the row is written, so a broken rule surfaces as an error that the caller must answer
// by rolling back.
Status keep_points_rules(db::Connection& conn, std::string_view customer_id, const std::string& row_id,
                         std::int64_t opening) {
  auto kept = check_points(conn, customer_id, {row_id}, opening);
  // Two layers: the outer result fails when the check could not run, the inner optional holds text
  // when a rule is broken.
  if (!kept) return err(kept.error());
  if (*kept) return err("Customer " + std::string(customer_id) + ": " + **kept);
  return {};
}

Result<std::int32_t> redeem_loyalty_points(db::Connection& conn, std::string_view customer_id,
                                           std::string_view order_id, std::int32_t points,
                                           const std::optional<std::string>& acting_user) {
  if (points < 1) return 0;
  // Must be read before the points are taken, since the rules check at the end compares against
  // the state before this redemption.
  const std::int64_t opening = TRY(opening_points(conn, customer_id));
  auto taken = customers::take_loyalty_points(conn, customer_id, points);
  if (!taken) return err("Failed to update customer points: " + taken.error().text());
  // Read after the take, so it is the balance left: 120 points less 50 gives 70, and the ledger
  // row holds -50 with 70 after it. When nothing was taken, the same read tells a missing customer
  // from one with too few points.
  auto balance = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id);
  if (*taken == 0) {
    if (!balance) return err("Customer not found: " + std::string(customer_id));
    return err("Insufficient points. Available: " + std::to_string(*balance) +
               ", Requested: " + std::to_string(points));
  }
  if (!balance) return err("Failed to fetch updated balance: " + balance.error().text());
  const LoyaltyTransaction redeemed =
      TRY(record_loyalty_transaction(conn, {.customer_id = std::string(customer_id),
                                            .transaction_type = "redeem",
                                            .points = -points,
                                            .balance_after = *balance,
                                            .order_id = std::string(order_id),
                                            .description = "Redeemed " + std::to_string(points) + " points on order",
                                            .created_by = acting_user}));
  TRY(keep_points_rules(conn, customer_id, redeemed.id, opening));
  log::get(kLogTarget)->info("Points redeemed: customer={}, order={}, points={}, balance={}", customer_id, order_id,
                             points, *balance);
  return *balance;
}

std::pair<std::string, double> lookup_customer_tier(db::Connection& conn, std::string_view customer_id) {
  auto tier = conn.query_one<std::string>("SELECT loyalty_tier FROM customers WHERE id = ?1", customer_id);
  std::string name = tier ? *tier : "Bronze";
  auto multiplier =
      conn.query_one<double>("SELECT points_multiplier FROM loyalty_tiers WHERE LOWER(name) = LOWER(?1)", name);
  // The name goes back as the customer row spells it, even where the tier table differs in case.
  return {name, multiplier ? *multiplier : 1.0};
}

Result<std::int32_t> points_for_amount(db::Connection& conn, std::string_view customer_id, double amount) {
  // Written as a negation so that NaN is refused along with zero and negative amounts.
  if (!(amount > 0)) return 0;
  auto settings = TRY(load_loyalty_settings(conn));
  if (!settings.loyalty_enabled) return 0;
  double multiplier = lookup_customer_tier(conn, customer_id).second;
  // Same double floor as earn_order_loyalty, so that a partial reversal counts points the way
  // earning did. A single floor would differ: 99.99 x 0.1 x 1.25 is 12.49 and would give 12
  // instead of 11.
  return points_of(double(points_of(amount * settings.points_per_rupee)) * multiplier);
}

Result<std::int32_t> earn_order_loyalty(db::Connection& conn, std::string_view customer_id,
                                        std::string_view order_id, double amount,
                                        const std::optional<std::string>& acting_user) {
  // Loaded before the amount is looked at, so a settings error is reported even for a zero amount,
  // unlike in points_for_amount.
  auto settings = TRY(load_loyalty_settings(conn));
  if (!(amount > 0) || !settings.loyalty_enabled) return 0;
  auto [tier, multiplier] = lookup_customer_tier(conn, customer_id);
  // The multiplier applies to the already floored base: 99.99 gives 9, and 11 at x1.25.
  std::int32_t base = points_of(amount * settings.points_per_rupee);
  std::int32_t points = points_of(double(base) * multiplier);
  if (points < 1) return 0;

  // The new balance is stored as a total, not as an increment, so nothing may change the
  // customer's points between this read and the write below. The caller's locked connection
  // provides for that.
  auto balance = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id);
  if (!balance) return err("Customer not found: " + balance.error().text());
  std::int32_t new_balance = *balance + points;
  auto stored = customers::set_earned_loyalty_balance(conn, customer_id, new_balance);
  if (!stored) return err("Failed to update customer points: " + stored.error().text());
  std::string m = fmt::format("{}", multiplier);
  TRY(record_loyalty_transaction(
      conn, {.customer_id = std::string(customer_id),
             .transaction_type = "earn",
             .points = points,
             .balance_after = new_balance,
             .order_id = std::string(order_id),
             .description = "Earned " + std::to_string(points) + " points (" + tier + " tier, " + m + "x multiplier)",
             .created_by = acting_user}));
  // Last of the three writes: a failure here leaves the new balance and the ledger row in place
  // until the caller rolls back.
  auto on_order = orders::set_loyalty_points_earned(conn, order_id, points);
  if (!on_order) return err("Failed to update order points earned: " + on_order.error().text());
  log::get(kLogTarget)
      ->info("Points earned: customer={}, order={}, points={}, tier={}, multiplier={}, balance={}", customer_id,
             order_id, points, tier, m, new_balance);
  return points;
}

namespace {
// A tier's name and one number of it: the customer's lifetime spend, or the tier's multiplier.
struct NameAndNumber {
  std::string name;
  double number = 0;
};
// RowReader matches columns by these names, so a query read into this type must alias its columns
// to name and number.
constexpr auto json_record(std::type_identity<NameAndNumber>) {
  using models::column;
  return json::record<NameAndNumber>("NameAndNumber", column("name", &NameAndNumber::name),
                                     column("number", &NameAndNumber::number));
}
}  // namespace

// Reads the stored lifetime spend, so a new bill must be added to it before this call. Earning
// uses the stored tier, so the order of the two calls decides which multiplier a bill gets.
Result<std::optional<LoyaltyTierUpgrade>> update_customer_tier(db::Connection& conn, std::string_view customer_id) {
  auto standing = conn.query_row("SELECT loyalty_tier AS name, lifetime_spent AS number FROM customers WHERE id = ?1",
                                 models::RowReader<NameAndNumber>{}, customer_id);
  if (!standing) return err("Customer not found: " + standing.error().text());
  auto [old_tier, lifetime] = *standing;
  // With thresholds 0, 1000 and 5000, a spend of 1200 matches the first two, and the descending
  // order picks 1000.
  auto reached = conn.query_row(
      "SELECT name, points_multiplier AS number FROM loyalty_tiers WHERE min_lifetime_spent <= ?1 "
      "ORDER BY min_lifetime_spent DESC LIMIT 1",
      models::RowReader<NameAndNumber>{}, lifetime);
  auto [new_tier, multiplier] = reached ? *reached : NameAndNumber{"Bronze", 1.0};
  // A difference in case alone is no change, so the stored spelling stays and no upgrade is
  // reported.
  if (lower(old_tier) == lower(new_tier)) return std::optional<LoyaltyTierUpgrade>{};
  auto set = customers::set_loyalty_tier(conn, customer_id, new_tier);
  if (!set) return err("Failed to update customer tier: " + set.error().text());
  return std::optional<LoyaltyTierUpgrade>(LoyaltyTierUpgrade{std::string(customer_id), old_tier, new_tier, multiplier});
}

}  // namespace tavolyn::loyalty
