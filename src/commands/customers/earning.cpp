/*
 * Applies a paid order to its customer in three separate calls: the order and spend counters, the
 * loyalty credit, and the tier. They share no state but the database rows, so their order matters.
 * The credit is multiplied by the tier stored at that moment, and the tier is chosen from
 * `lifetime_spent`, which the counters' update raises. A tier update that runs before the counters
 * therefore judges the old spend, and a credit that runs after the tier update is paid at the new
 * multiplier.
 */
#include "commands/customers/earning.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "commands/customers/loyalty.hpp"
#include "common/log.hpp"

namespace tavolyn::customers {
namespace {

// floor(x) as a point count: NaN is 0, the 32-bit range clamps.
std::int32_t points_of(double x) {
  // NaN compares false with both bounds below and would reach the cast, which is undefined for it.
  if (std::isnan(x)) return 0;
  double f = std::floor(x);
  // Clamped while still a double, because casting a value outside the 32-bit range is undefined.
  // Both limits are exact as doubles.
  if (f >= double(INT32_MAX)) return INT32_MAX;
  if (f <= double(INT32_MIN)) return INT32_MIN;
  return static_cast<std::int32_t>(f);
}

// Works byte by byte. The lambda takes `unsigned char` because `std::tolower` is undefined for
// negative values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

Status update_customer_order_stats(db::Connection& conn, std::string_view customer_id, double amount,
                                   SystemTime now) {
  // COALESCE lets a NULL counter start from 0, where NULL + 1 would stay NULL. Both dates come
  // from the caller's `now`, not from the database clock that the loyalty statements use.
  auto done = conn.execute(
      "UPDATE customers SET total_orders = COALESCE(total_orders, 0) + 1, total_spent = COALESCE(total_spent, 0) + ?1, "
      "lifetime_spent = COALESCE(lifetime_spent, 0) + ?1, last_order_at = ?2, updated_at = ?2 "
      "WHERE id = ?3 AND is_active = 1",
      amount, format_local(now), customer_id);
  if (!done) return err(done.error().text());
  return {};
}

std::pair<std::string, double> lookup_customer_tier(db::Connection& conn, std::string_view customer_id) {
  // The two lookups fall back separately: a stored tier with no row in `loyalty_tiers` keeps its
  // name and gets 1.0.
  auto tier = conn.query_one<std::string>("SELECT loyalty_tier FROM customers WHERE id = ?1", customer_id);
  std::string name = tier ? *tier : "Bronze";
  auto multiplier =
      conn.query_one<double>("SELECT points_multiplier FROM loyalty_tiers WHERE LOWER(name) = LOWER(?1)", name);
  return {name, multiplier ? *multiplier : 1.0};
}

Result<std::int32_t> earn_order_loyalty(db::Connection& conn, std::string_view customer_id,
                                        std::string_view order_id, double amount,
                                        const std::optional<std::string>& acting_user) {
  auto settings = TRY(load_loyalty_settings(conn));
  // Written as a negated comparison so that a NaN amount is turned away too.
  if (!(amount > 0) || !settings.loyalty_enabled) return 0;
  auto [tier, multiplier] = lookup_customer_tier(conn, customer_id);
  // Rounded down twice, and the order shows in the result: 255 at 0.1 per rupee is 25.5, so 25;
  // times 1.5 is 37.5, so 37. A single floor at the end would give 38.
  std::int32_t base = points_of(amount * settings.points_per_rupee);
  std::int32_t points = points_of(double(base) * multiplier);
  if (points < 1) return 0;

  auto balance = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id);
  if (!balance) return err("Customer not found: " + balance.error().text());
  std::int32_t new_balance = *balance + points;
  auto stored = conn.execute(
      "UPDATE customers SET loyalty_points = ?1, last_loyalty_activity_at = datetime('now'), "
      "updated_at = datetime('now') WHERE id = ?2",
      new_balance, customer_id);
  if (!stored) return err("Failed to update customer points: " + stored.error().text());
  std::string m = fmt::format("{}", multiplier);
  LedgerEntry entry;
  entry.customer_id = std::string(customer_id);
  entry.transaction_type = "earn";
  entry.points = points;
  entry.balance_after = new_balance;
  entry.order_id = std::string(order_id);
  entry.created_by = acting_user;
  entry.description = "Earned " + std::to_string(points) + " points (" + tier + " tier, " + m + "x multiplier)";
  TRY(record_loyalty_transaction(conn, entry));
  // `reverse_order_loyalty` starts from this column when the order is cancelled, so it must hold
  // the points really credited.
  auto on_order = conn.execute(
      "UPDATE orders SET loyalty_points_earned = ?1, updated_at = datetime('now') WHERE id = ?2", points, order_id);
  if (!on_order) return err("Failed to update order points earned: " + on_order.error().text());
  log::get("tavolyn_lib::commands::loyalty")
      ->info("Points earned: customer={}, order={}, points={}, tier={}, multiplier={}, balance={}", customer_id,
             order_id, points, tier, m, new_balance);
  return points;
}

Result<std::optional<LoyaltyTierUpgrade>> update_customer_tier(db::Connection& conn, std::string_view customer_id) {
  auto standing = conn.query_row(
      "SELECT loyalty_tier, lifetime_spent FROM customers WHERE id = ?1",
      [](const db::Row& r) -> db::DbResult<std::pair<std::string, double>> {
        return std::pair{TRY(r.get<std::string>(0)), TRY(r.get<double>(1))};
      },
      customer_id);
  if (!standing) return err("Customer not found: " + standing.error().text());
  auto [old_tier, lifetime] = *standing;
  // With thresholds 0, 5000 and 20000, a lifetime spend of 7000 qualifies for the first two and
  // takes 5000.
  auto reached = conn.query_row(
      "SELECT name, points_multiplier FROM loyalty_tiers WHERE min_lifetime_spent <= ?1 "
      "ORDER BY min_lifetime_spent DESC LIMIT 1",
      [](const db::Row& r) -> db::DbResult<std::pair<std::string, double>> {
        return std::pair{TRY(r.get<std::string>(0)), TRY(r.get<double>(1))};
      },
      lifetime);
  // A failed query lands here just like an empty result. The move can go down as well as up, since
  // a reversal lowers `lifetime_spent`.
  auto [new_tier, multiplier] = reached ? *reached : std::pair<std::string, double>{"Bronze", 1.0};
  if (lower(old_tier) == lower(new_tier)) return std::optional<LoyaltyTierUpgrade>{};
  auto set = conn.execute("UPDATE customers SET loyalty_tier = ?1, updated_at = datetime('now') WHERE id = ?2",
                          new_tier, customer_id);
  if (!set) return err("Failed to update customer tier: " + set.error().text());
  return std::optional<LoyaltyTierUpgrade>(LoyaltyTierUpgrade{std::string(customer_id), old_tier, new_tier, multiplier});
}

}  // namespace tavolyn::customers
