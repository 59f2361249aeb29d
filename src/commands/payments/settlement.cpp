/*
 * Turns an order into a settled one once its completed payments match the grand total, and does
 * nothing to it before that. Control runs through tickets, order status and tables first, then
 * loyalty, then the checks of offer and coupon, and last the offer's use and the token number.
 * Mandatory steps return their error to the caller, while optional ones pass through one helper
 * that confines their writes to a savepoint. The returned Settlement gathers what happened, for
 * the caller to act on after its commit.
 */
#include "commands/payments/settlement.hpp"

#include <cmath>
#include <ctime>

#include "commands/customers/customers.hpp"
#include "commands/loyalty/loyalty.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/payments/tokens.hpp"
#include "common/log.hpp"
#include "models/orders/projections.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_rules.hpp"
#include "records/orders/order_store.hpp"
#include "records/payments/payment_store.hpp"
#include "records/table_state.hpp"

namespace tavolyn::payments {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::payments";

// The local date as offers and coupons store theirs.
std::string local_date(SystemTime now) { return format_local(now).substr(0, 10); }

// A step that may fail alone: its writes are kept on success and undone on
// failure; only the savepoint statements themselves fail the payment.
template <class T, class F>
Result<std::optional<T>> optional_step(db::Connection& conn, const char* name, F&& step,
                                       const std::string& warning_prefix) {
  // The name is joined into the SQL text because a savepoint name cannot be a bound parameter. The
  // callers pass fixed literals, and new ones must do the same.
  std::string n(name);
  auto opened = conn.execute("SAVEPOINT " + n);
  if (!opened) return err(opened.error().text());
  Result<T> done = step();
  // An empty optional means that the step failed and was undone, a filled one that its writes were
  // kept. ROLLBACK TO leaves the savepoint itself open, so the failure path has to release it as
  // well.
  if (done) {
    auto released = conn.execute("RELEASE SAVEPOINT " + n);
    if (!released) return err(released.error().text());
    return std::optional<T>(std::move(done).value());
  }
  (void)conn.execute("ROLLBACK TO SAVEPOINT " + n);
  (void)conn.execute("RELEASE SAVEPOINT " + n);
  log::get(kLogTarget)->warn("{}{} (payment still valid)", warning_prefix, done.error());
  return std::optional<T>{};
}

// Whether a discount (offer or coupon) with its limits is still valid on
// `today`. The order's own use is already counted (a coupon at applying, an
// offer once recorded, and kept after a split cancellation), so it is left
// out of the limit: else the order holding the last permitted use could
// never be paid in full.
bool still_valid(db::Connection& conn, const char* table, const char* own_use_sql, const std::string& id,
                 const std::string& order_id, const std::string& today) {
  // Parameter ?1 is the discount, ?2 today and ?3 the order, and own_use_sql must use the same
  // numbers. With a limit of 5, a count of 5 and one use by this order, 5 > 5 - 1 holds and the
  // discount stays valid; a count of 6 would give 5 > 5 and end it. A limit of null or 0 means no
  // limit.
  std::string sql = std::string("SELECT EXISTS(SELECT 1 FROM ") + table +
                    " WHERE id = ?1 AND is_active = 1 AND (valid_from IS NULL OR valid_from <= ?2) "
                    "AND (valid_until IS NULL OR valid_until >= ?2) AND (usage_limit IS NULL OR usage_limit = 0 "
                    "OR usage_limit > usage_count - (" + own_use_sql + ")))";
  auto valid = conn.query_one<std::int64_t>(sql, id, today, order_id);
  // A query that fails counts as not valid, which refuses the payment.
  return valid.ok() && *valid != 0;
}

struct LoyaltyOutcome {
  std::int32_t points = 0;
  std::optional<models::LoyaltyTierUpgrade> tier_change;
};

// Needs an order with a customer, which the caller checks first. All writes here share one
// savepoint, so an error in a late step also undoes the statistics and points of the earlier ones.
Result<LoyaltyOutcome> earn_loyalty(db::Connection& conn, const commands::Services& services,
                                    const OrderToSettle& order, const std::optional<std::string>& cashier_id) {
  const std::string& customer = *order.customer_id;
  TRY(customers::update_customer_order_stats(conn, services, customer, order.grand_total));
  auto settings = TRY(loyalty::load_loyalty_settings(conn));
  // Tested after the statistics, so that a customer's orders are counted even with the programme
  // switched off.
  if (!settings.loyalty_enabled) return LoyaltyOutcome{};
  // The grand total is already net of the redeemed value: deducting it again
  // would pay a customer who redeems 100 on a 1000 bill for 800, not 900.
  double eligible = std::max(order.grand_total, 0.0);
  LoyaltyOutcome out;
  out.points = TRY(loyalty::earn_order_loyalty(conn, customer, order.id, eligible, cashier_id));
  // What the order earned stays within what the programme gives on its bill.
  auto bounded = loyalty::check_order_points(conn, order.id);
  if (!bounded) return err(bounded.error());
  // A text in the result means that the points break the bound; returned as an error, it takes
  // them back.
  if (*bounded) return err("Order " + order.id + ": " + **bounded);
  out.tier_change = TRY(loyalty::update_customer_tier(conn, customer));
  return out;
}

}  // namespace

Result<Settlement> settle_order_on_full_payment(db::Connection& conn, const commands::Services& services,
                                                const OrderToSettle& order,
                                                const std::optional<std::string>& cashier_id,
                                                const std::string& recorded_at) {
  auto log = log::get(kLogTarget);
  Settlement out;
  double paid = TRY(completed_total(conn, order.id));
  // The comparison works in both directions: an order paid short and one overpaid by the tolerance
  // or more both return here with fully_paid false and nothing written. The negated form also
  // returns when the sum is not a number.
  if (!(std::abs(paid - order.grand_total) < kMoneyTolerance)) return out;
  out.fully_paid = true;

  out.completed_kots = TRY(kots::complete_handed_over_kots(conn, order.id, recorded_at));
  if (!out.completed_kots.empty()) {
    log->info("[PAYMENT] Auto-completed {} KOTs for order {} on payment", out.completed_kots.size(), order.id);
  }

  // Read after the handed-over tickets were completed, so these no longer count as open and only
  // the remaining work keeps the order at Paid instead of Completed.
  auto open_kots = conn.query_one<std::int64_t>(
      "SELECT EXISTS(SELECT 1 FROM kots WHERE order_id = ?1 AND status NOT IN ('completed', 'cancelled'))", order.id);
  auto pending_items = conn.query_one<std::int64_t>(
      "SELECT EXISTS(SELECT 1 FROM order_items WHERE order_id = ?1 AND status = 'pending')", order.id);
  bool open_work = (open_kots.ok() && *open_kots != 0) || (pending_items.ok() && *pending_items != 0);
  auto updated = orders::mark_paid(conn, order.id, open_work ? orders::Settled::Paid : orders::Settled::Completed,
                                  recorded_at);
  if (!updated) return err(updated.error().text());
  TRY(orders::check_settled(conn, order.id));

  auto freed = commands::table_state::free_tables_of_paid_order(conn, order.id, recorded_at);
  if (!freed) return err(freed.error().text());
  out.freed_tables = std::move(freed).value();

  if (order.customer_id) {
    // TRY passes on only a failure of the savepoint statements; a failed loyalty step arrives as
    // an empty optional, and the points and tier stay unset.
    auto loyalty = TRY(optional_step<LoyaltyOutcome>(
        conn, "loyalty_earning", [&] { return earn_loyalty(conn, services, order, cashier_id); },
        "Loyalty earning failed for customer " + *order.customer_id + " on order " + order.id + ": "));
    if (loyalty) {
      if (loyalty->points > 0) out.points_earned = loyalty->points;
      out.tier_change = std::move(loyalty->tier_change);
    }
  }

  // An offer or coupon refused below returns an error although the loyalty savepoint is already
  // released. Those writes are then undone by the caller's rollback of the whole transaction.
  std::string today = local_date(services.now());
  auto offer = conn.query_one<std::optional<std::string>>("SELECT offer_id FROM orders WHERE id = ?1", order.id)
                   .value_or(std::nullopt);
  if (offer && !still_valid(conn, "offers",
                            "SELECT MIN(COUNT(*), 1) FROM offer_usages WHERE offer_id = ?1 AND order_id = ?3", *offer,
                            order.id, today)) {
    return err(kOfferLapsedText);
  }
  auto coupon = conn.query_row(
      "SELECT coupon_code, coupon_id FROM orders WHERE id = ?1 AND coupon_code IS NOT NULL",
      models::RowReader<models::OrderCoupon>{}, order.id);
  if (coupon && !still_valid(conn, "coupons",
                             "SELECT MIN(COUNT(*), 1) FROM coupon_usages WHERE coupon_id = ?1 AND order_id = ?3",
                             coupon->coupon_id, order.id, today)) {
    return err("Coupon '" + coupon->coupon_code +
               "' is no longer valid (expired or usage limit reached). Please remove the coupon from the order and "
               "retry payment.");
  }

  // Three outcomes: empty when the step failed, false when it recorded nothing, true when a use
  // was recorded.
  auto used = TRY(optional_step<bool>(
      conn, "offer_usage", [&] { return offers::record_offer_usage_for_order(conn, order.id); },
      "Offer usage recording failed for order " + order.id + ": "));
  if (used && *used) log->info("Recorded offer usage for order {}", order.id);

  auto token = TRY(optional_step<std::optional<std::int32_t>>(
      conn, "token_assignment",
      [&] { return assign_token_number(conn, services.now(), order.order_type, order.id); },
      "Token assignment failed for order " + order.id + ": "));
  // The outer optional tells whether the step succeeded, the inner one whether a number was
  // assigned. Both must be filled before the double dereference.
  if (token && *token) {
    out.token_number = **token;
    log->info("Assigned token #{} to order {}", **token, order.id);
  }
  return out;
}

}  // namespace tavolyn::payments
