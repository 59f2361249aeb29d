/*
 * Computes loyalty figures by reading the customers, orders and loyalty_tiers tables and the
 * programme settings, without changing a row. Small private structs receive the query rows, and
 * the public functions turn them into the result models. The order preview and the redemption
 * check load the settings first and stop early when the programme is off, while the customer's
 * standing does not consult them. The functions share no state, so they can be called in any
 * order.
 */
#include "commands/loyalty/standing.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "commands/loyalty/loyalty.hpp"
#include "commands/loyalty/loyalty_store.hpp"
#include "models/row.hpp"

namespace tavolyn::loyalty {
namespace {

// floor(x) as a 64-bit count: NaN is 0, the top clamps.
std::int64_t count_of(double x) {
  // NaN has to be caught first: it fails both range tests below and would reach the cast. Casting
  // a double outside the 64-bit range is undefined, so the limits sit just inside it, at 9.2e18
  // against a maximum of about 9.223e18.
  if (std::isnan(x)) return 0;
  double f = std::floor(x);
  if (f >= 9.2e18) return INT64_MAX;
  if (f <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(f);
}

using models::column;

// The customer's standing as the customers table holds it.
struct Standing {
  std::int32_t points = 0;
  std::string tier;
  double lifetime = 0;
};
constexpr auto json_record(std::type_identity<Standing>) {
  return json::record<Standing>("Standing", column("loyalty_points", &Standing::points),
                                column("loyalty_tier", &Standing::tier), column("lifetime_spent", &Standing::lifetime));
}

// A tier's id or name with one of its numbers.
struct TierAndNumber {
  // Both tier queries alias their columns to these two names, so one struct serves for id with
  // multiplier and for name with spend threshold.
  std::string tier;
  double number = 0;
};
constexpr auto json_record(std::type_identity<TierAndNumber>) {
  return json::record<TierAndNumber>("TierAndNumber", column("tier", &TierAndNumber::tier),
                                     column("number", &TierAndNumber::number));
}

// What an order's points are earned on.
struct OrderForPoints {
  double grand_total = 0;
  // Empty for an order with no customer attached; the preview then keeps its default tier.
  std::optional<std::string> customer_id;
};
constexpr auto json_record(std::type_identity<OrderForPoints>) {
  return json::record<OrderForPoints>("OrderForPoints", column("grand_total", &OrderForPoints::grand_total),
                                      column("customer_id", &OrderForPoints::customer_id));
}

}  // namespace

// Only the customer read and the ledger read can fail the call. A tier lookup that finds nothing
// falls back to defaults, and a missing next tier leaves its three fields unset.
Result<models::CustomerLoyalty> build_customer_loyalty(db::Connection& conn, std::string_view customer_id) {
  auto standing = conn.query_row("SELECT loyalty_points, loyalty_tier, lifetime_spent FROM customers WHERE id = ?1",
                                 models::RowReader<Standing>{}, customer_id);
  if (!standing) return err("Customer not found: " + standing.error().text());
  models::CustomerLoyalty out;
  out.customer_id = std::string(customer_id);
  out.points = standing->points;
  out.tier_name = standing->tier;
  out.lifetime_spent = standing->lifetime;
  auto tier = conn.query_row(
      "SELECT id AS tier, points_multiplier AS number FROM loyalty_tiers WHERE LOWER(name) = LOWER(?1)",
      models::RowReader<TierAndNumber>{}, standing->tier);
  // The fallback covers the id and the multiplier only; tier_name keeps the text stored on the
  // customer.
  out.tier_id = tier ? tier->tier : "tier_bronze";
  out.multiplier = tier ? tier->number : 1.0;
  // The next tier follows from the spend, not from the stored tier name. The comparison is strict,
  // so a threshold already reached is skipped: with tiers at 5000 and 20000, a spend of exactly
  // 5000 gives 20000 as next and 15000 to go.
  auto next = conn.query_row(
      "SELECT name AS tier, min_lifetime_spent AS number FROM loyalty_tiers WHERE min_lifetime_spent > ?1 "
      "ORDER BY min_lifetime_spent ASC, display_order ASC LIMIT 1",
      models::RowReader<TierAndNumber>{}, standing->lifetime);
  if (next) {
    out.next_tier_name = next->tier;
    out.next_tier_threshold = next->number;
    out.amount_to_next_tier = std::max(next->number - standing->lifetime, 0.0);
  }
  auto recent = conn.query_map(kCustomerLedgerSql, models::RowReader<models::LoyaltyTransaction>{}, customer_id, 10);
  if (!recent) return err(recent.error().text());
  out.recent_transactions = std::move(*recent);
  return out;
}

Result<models::PointsPreview> preview_order_points(db::Connection& conn, std::string_view order_id) {
  auto settings = TRY(load_loyalty_settings(conn));
  models::PointsPreview out{.order_id = std::string(order_id), .tier_name = "Bronze"};
  if (!settings.loyalty_enabled) return out;
  auto order =
      conn.query_row("SELECT grand_total, customer_id FROM orders WHERE id = ?1", models::RowReader<OrderForPoints>{},
                     order_id);
  if (!order) return err("Order not found: " + order.error().text());
  auto [grand_total, customer_id] = *order;
  if (customer_id) std::tie(out.tier_name, out.multiplier) = lookup_customer_tier(conn, *customer_id);
  // The grand total is already net of the discounts and the redemption:
  // deducting them again would promise less than the payment then earns.
  std::int64_t base = count_of(settings.points_per_rupee * std::max(grand_total, 0.0));
  // Rounds down twice, once before the multiplier and once after. At 0.1 points per unit a total
  // of 255 gives 25.5, so base 25; times 1.5 is 37.5, so total 37 and bonus 12. A single rounding
  // would give 38.
  std::int64_t total = count_of(double(base) * out.multiplier);
  out.base_points = std::int32_t(std::min<std::int64_t>(base, INT32_MAX));
  out.total_points = std::int32_t(std::min<std::int64_t>(total, INT32_MAX));
  // Taken from the two clamped figures, so base plus bonus equals the total shown even at the
  // 32-bit limit.
  out.bonus_points = out.total_points - out.base_points;
  return out;
}

Result<models::RedemptionEligibility> check_redemption_allowed(db::Connection& conn, std::string_view customer_id,
                                                               std::int32_t points_to_redeem, double order_total) {
  auto settings = TRY(load_loyalty_settings(conn));
  models::RedemptionEligibility out;
  if (!settings.loyalty_enabled) {
    out.reason = "Loyalty program is not enabled";
    return out;
  }
  auto balance = conn.query_one<std::int32_t>("SELECT loyalty_points FROM customers WHERE id = ?1", customer_id);
  if (!balance) return err("Customer not found: " + balance.error().text());
  out.available_points = *balance;
  // Turns the share of the bill that points may pay into a number of points: 20 percent of 500 is
  // 100, which at 0.25 per point makes 400.
  out.max_redeemable_points =
      points_of(settings.max_redemption_percent * order_total / 100 / settings.redemption_rate);
  // Asking for too much lowers the number rather than refusing: a balance of 300, a request for
  // 350 and a cap of 400 give 300.
  out.actual_points_to_redeem = std::min({*balance, points_to_redeem, out.max_redeemable_points});
  // The order of the tests picks the reason. An empty balance is reported before a bad request,
  // and what remains below 1 comes from the cap or a balance under zero.
  if (*balance == 0) {
    out.reason = "No points available";
  } else if (points_to_redeem < 1) {
    out.reason = "Points to redeem must be positive";
  } else if (out.actual_points_to_redeem < 1) {
    out.reason = "Cannot redeem points on this order";
  } else {
    out.eligible = true;
  }
  // Filled in for refusals too, so read it together with eligible.
  out.discount_amount = settings.redemption_rate * out.actual_points_to_redeem;
  return out;
}

}  // namespace tavolyn::loyalty
