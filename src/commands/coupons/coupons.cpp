/*
 * Checks a coupon code against an order and moves its counted use on and off that order.
 * Validation and application share one chain of checks, so a coupon that is applied has passed the
 * same tests as one that was merely tried. Applying and removing each refuse paid or
 * payment-locked orders first, then change the order, the `coupon_usages` rows and the coupon's
 * `usage_count` in one transaction. The order is read back and broadcast after the commit, so
 * listeners are not told of a change that did not stand.
 */
#include "commands/coupons/coupons.hpp"

#include <cmath>

#include "commands/discounts/discount_rules.hpp"
#include "commands/offers/offers.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/payment_lock.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "models/row.hpp"
#include "records/coupons/coupon_rules.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::coupons {
namespace {

using discounts::plain_number;
using discounts::round2;

// The refused answer has a discount of 0. The coupon goes along when one was found, so the caller
// can tell which coupon failed.
CouponValidation refused(std::optional<models::Coupon> coupon, std::string message) {
  return CouponValidation{false, std::move(coupon), 0, std::move(message)};
}

// Gives back the order's counted use of `coupon_id`: the count lowered (not
// below 0) and the order's use rows deleted. Inside the caller's transaction.
Status release_use(db::Connection& conn, std::string_view order_id, std::string_view coupon_id,
                   bool every_coupon) {
  // The statement lowers the count by one: 7 becomes 6, while 0 or NULL ends at 0.
  auto lowered = conn.execute(
      "UPDATE coupons SET usage_count = MAX(COALESCE(usage_count, 0) - 1, 0), updated_at = datetime('now') "
      "WHERE id = ?1",
      coupon_id);
  if (!lowered) return err("Failed to decrement coupon usage_count: " + lowered.error().text());
  // `remove_coupon` passes true and drops the order's use rows whatever coupon they name;
  // `apply_coupon` passes false and drops those of the coupon being replaced.
  auto deleted = every_coupon
                     ? conn.execute("DELETE FROM coupon_usages WHERE order_id = ?1", order_id)
                     : conn.execute("DELETE FROM coupon_usages WHERE order_id = ?1 AND coupon_id = ?2", order_id,
                                    coupon_id);
  if (!deleted) return err("Failed to delete coupon usage record: " + deleted.error().text());
  return {};
}

// What a coupon is checked against on its order.
struct State {
  double subtotal = 0;
  std::string order_type;
  std::optional<std::string> phone;
  // When set, `apply_coupon` refuses: a promotional offer has to be removed before a coupon can go
  // on.
  std::optional<std::string> offer_id;
  // The coupon the order carries now, whose use is given back when another takes its place.
  std::optional<std::string> coupon_id;
};
constexpr auto json_record(std::type_identity<State>) {
  using models::column;
  // These names match the columns that `apply_coupon` selects, so a change to one side needs the
  // same change on the other.
  return json::record<State>("State", column("subtotal", &State::subtotal), column("order_type", &State::order_type),
                             column("customer_phone", &State::phone), column("offer_id", &State::offer_id),
                             column("coupon_id", &State::coupon_id));
}

}  // namespace

std::optional<CouponValidation> code_too_long(std::string_view code) {
  // The length is counted in code points, not bytes: 50 two-byte letters take 100 bytes and still
  // pass, while 51 characters of any width are refused.
  if (count_code_points(code) <= kMaxCodeLength) return std::nullopt;
  return refused(std::nullopt, "Coupon code is too long (max " + std::to_string(kMaxCodeLength) + " characters)");
}

double coupon_discount(const models::Coupon& coupon, double amount) {
  double base = coupon.discount_type == "percentage" ? coupon.discount_value / 100.0 * amount : coupon.discount_value;
  double d = round2(base);
  if (coupon.max_discount_amount) d = round2(discounts::at_most(d, *coupon.max_discount_amount));
  return round2(discounts::at_most(d, amount));
}

// The tests run in a fixed order and the first that fails gives the message, so an inactive coupon
// that has also expired is reported as not active. Nothing is written here; counting the use is
// left to `apply_coupon`.
CouponValidation check_coupon(db::Connection& conn, std::string_view code, double order_amount,
                              std::string_view order_type, const std::optional<std::string>& phone,
                              std::string_view today) {
  // Repeated here because `apply_coupon` reaches this function without the early length check of
  // the validate command.
  if (auto too_long = code_too_long(code)) return *too_long;
  // NOCASE makes the lookup ignore the case of ASCII letters, so "save10" finds "SAVE10".
  auto found = conn.query_row(
      "SELECT id, code, description, discount_type, discount_value, min_order_amount, max_discount_amount, "
      "usage_limit, usage_count, per_customer_limit, valid_from, valid_until, (is_active = 1) AS is_active, "
      "applicable_order_types, applicable_days, applicable_hours, created_at, updated_at "
      "FROM coupons WHERE code = ?1 COLLATE NOCASE LIMIT 1",
      models::RowReader<models::Coupon>{}, code);
  if (!found) return refused(std::nullopt, "Coupon code not found");
  const auto& c = *found;
  if (!c.is_active) return refused(c, "Coupon is not active");
  // Dates are compared as text, which works because year, month and day stand in that order. Both
  // ends are inclusive: a coupon whose `valid_until` equals `today` still passes.
  if (c.valid_from > today) return refused(c, "Coupon is not yet valid");
  if (c.valid_until && *c.valid_until < today) return refused(c, "Coupon has expired");
  // The count holds uses already made, so with a limit of 100 a count of 99 passes and 100 is
  // refused. No limit set means no check.
  if (c.usage_limit && c.usage_count >= *c.usage_limit) return refused(c, "Coupon usage limit exceeded");
  // An amount equal to the minimum passes.
  if (c.min_order_amount > order_amount) {
    return refused(c, "Minimum order amount is " + plain_number(c.min_order_amount));
  }
  if (c.applicable_order_types && c.applicable_order_types->find(order_type) == std::string::npos) {
    return refused(c, "Coupon not valid for " + std::string(order_type) + " orders");
  }
  // A limit of 0 skips this block, and then no phone is needed. Otherwise uses are matched by the
  // exact phone text; a use given back has had its row deleted and no longer counts.
  if (c.per_customer_limit > 0) {
    if (!phone || phone->empty()) return refused(c, "Phone number required to use this coupon");
    auto uses = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM coupon_usages WHERE coupon_id = ?1 AND customer_phone = ?2", c.id, *phone);
    if ((uses.ok() ? *uses : 0) >= c.per_customer_limit) return refused(c, "You have already used this coupon");
  }
  double discount = coupon_discount(c, order_amount);
  return CouponValidation{true, c, discount, std::nullopt};
}

CouponValidation validate_coupon(db::Connection& conn, const Services& services, const Actor&,
                                 std::string_view code, double order_amount, std::string_view order_type,
                                 const std::optional<std::string>& phone) {
  // The first ten characters of the local time are the date, so a coupon starts and ends at local
  // midnight.
  return check_coupon(conn, code, order_amount, order_type, phone, format_local(services.now()).substr(0, 10));
}

// Checks the order and coupon first, then writes: old use released, discount set on the order,
// totals recalculated, new use recorded and counted, log written. Each failure returns before the
// commit.
Result<Order> apply_coupon(db::Connection& conn, const Services& services, const Actor& actor,
                           std::string_view order_id, const commands::ApplyCouponInput& input) {
  TRY(offers::ensure_no_completed_payments(conn, order_id));
  TRY(orders::ensure_order_not_payment_locked(conn, order_id));
  auto state = conn.query_row("SELECT subtotal, order_type, customer_phone, offer_id, coupon_id FROM orders WHERE id = ?1",
                               models::RowReader<State>{}, order_id);
  if (!state) return err("Order not found: " + state.error().text());
  if (state->offer_id) return err("Order has a promotional offer applied. Remove the offer before applying a coupon.");
  // An empty phone given by the caller stands: it does not fall back to the order's.
  auto phone = input.customer_phone ? input.customer_phone : state->phone;
  // The subtotal and order type come from the stored order, not from the caller, so the discount
  // is worked out on what the order really holds.
  auto checked = validate_coupon(conn, services, actor, input.coupon_code, state->subtotal, state->order_type, phone);
  if (!checked.is_valid || !checked.coupon) return err(checked.error_message.value_or("Invalid coupon"));
  const auto& coupon = *checked.coupon;
  std::string reason = "Coupon: " + input.coupon_code;

  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  // A coupon already on the order gives its use back before the new one
  // counts, so that no count stays raised for an order that dropped it.
  if (state->coupon_id) TRY(release_use(conn, order_id, *state->coupon_id, false));
  auto updated = orders::apply_coupon(conn, order_id, checked.discount_amount, reason, coupon.id, input.coupon_code);
  if (!updated) return err(updated.error().text());
  // Comes after the discount is on the order, since the totals have to take it into account.
  TRY(orders::recalculate_order_totals_in_tx(conn, order_id, services.now()));
  const std::string use_id = new_uuid_v4();
  auto used = conn.execute(
      "INSERT INTO coupon_usages (id, coupon_id, order_id, customer_phone, discount_applied, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'))",
      use_id, coupon.id, order_id, phone, checked.discount_amount);
  if (!used) return err(used.error().text());
  // The check finds the use by its id, so the row must be inserted first. It has three outcomes:
  // the check itself failed, it returned a message that refuses the use, or it returned nothing
  // and the work goes on.
  auto named = coupons::check_use(conn, use_id);
  if (!named) return err(named.error());
  if (*named) return err(**named);
  auto counted = conn.execute(
      "UPDATE coupons SET usage_count = usage_count + 1, updated_at = datetime('now') WHERE id = ?1", coupon.id);
  if (!counted) return err(counted.error().text());
  discounts::DiscountLog log{std::string(order_id), std::nullopt, "coupon",  coupon.discount_value,
                             checked.discount_amount, std::nullopt, reason,  coupon.id, false};
  TRY(discounts::write_discount_log(conn, log));
  if (auto done = tx->commit(); !done) return err("Failed to commit transaction: " + done.error().text());

  auto order = TRY(offers::read_back_order(conn, order_id));
  sync::broadcast_order_updated(services.sync(), order.id, {"coupon"}, std::nullopt, std::nullopt, std::nullopt);
  return order;
}

// An order without a coupon is not refused: the release is skipped, but the discount columns are
// still cleared and both messages are sent.
Result<Order> remove_coupon(db::Connection& conn, const Services& services, const Actor& actor,
                            std::string_view order_id) {
  TRY(offers::ensure_no_completed_payments(conn, order_id));
  TRY(orders::ensure_order_not_payment_locked(conn, order_id));
  // The result has two layers: the outer one tells whether the query gave a row, the inner one
  // whether that row holds a coupon. A missing order is reported by the next query.
  auto coupon_id = conn.query_one<std::optional<std::string>>("SELECT coupon_id FROM orders WHERE id = ?1", order_id);
  auto exists = conn.query_one<std::string>("SELECT id FROM orders WHERE id = ?1", order_id);
  if (!exists) return err("Order not found: " + exists.error().text());

  // The use given back and the order cleared commit together: an order never
  // shows a coupon whose use was already given back.
  auto tx = conn.transaction();
  if (!tx) {
    // The error text depends on whether a coupon's use was about to be given back.
    if (coupon_id.ok() && *coupon_id) {
      return err("Failed to start transaction for coupon usage decrement: " + tx.error().text());
    }
    return err(tx.error().text());
  }
  if (coupon_id.ok() && *coupon_id) TRY(release_use(conn, order_id, **coupon_id, true));
  TRY(discounts::clear_discount_columns(conn, services, actor, order_id));
  if (auto done = tx->commit(); !done) return err("Failed to commit coupon usage decrement: " + done.error().text());

  auto order = TRY(offers::read_back_order(conn, order_id));
  sync::broadcast_order_updated(services.sync(), order.id, {"discount"}, std::nullopt, std::nullopt, std::nullopt);
  sync::broadcast_order_updated(services.sync(), order.id, {"coupon"}, std::nullopt, std::nullopt, std::nullopt);
  return order;
}

}  // namespace tavolyn::coupons
