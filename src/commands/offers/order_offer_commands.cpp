// The order's offer as the billing screen changes it: apply, remove, the
// read-back that both return, and the use recorded on request.
#include <tuple>

#include "commands/offers/evaluation.hpp"
#include "commands/offers/offers.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/payment_lock.hpp"
#include "common/random.hpp"
#include "json/json.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::offers {
namespace {

// The fields the order-level commands return; the rest of the record stays
// empty. Charges may be NULL in older rows and read as 0.
constexpr const char* kReadBack =
    "SELECT id, order_number, order_type, status, payment_mode, table_number, customer_id, customer_name, "
    "customer_phone, customer_gstin, subtotal, tax_amount, cgst_amount, sgst_amount, "
    "COALESCE(discount_amount, 0) AS discount_amount, discount_type, discount_reason, coupon_id, coupon_code, "
    "COALESCE(offer_discount_amount, 0) AS offer_discount_amount, offer_id, "
    "COALESCE(loyalty_points_redeemed, 0) AS loyalty_points_redeemed, "
    "COALESCE(loyalty_redemption_amount, 0) AS loyalty_redemption_amount, "
    "COALESCE(loyalty_points_earned, 0) AS loyalty_points_earned, "
    "COALESCE(loyalty_points_reversed, 0) AS loyalty_points_reversed, "
    "COALESCE(loyalty_amount_restored, 0) AS loyalty_amount_restored, "
    "COALESCE(service_charge, 0) AS service_charge, COALESCE(packaging_charge, 0) AS packaging_charge, round_off, "
    "grand_total, notes, cancel_reason, created_by, terminal_id, version, (synced = 1) AS synced, synced_at, "
    "picked_up_at, created_at, updated_at, "
    "CASE WHEN typeof(COALESCE(source, 'pos')) = 'text' THEN COALESCE(source, 'pos') ELSE 'pos' END AS source, "
    "token_number, COALESCE(vat_amount, 0) AS vat_amount, COALESCE(food_subtotal, 0) AS food_subtotal, "
    "COALESCE(liquor_subtotal, 0) AS liquor_subtotal, "
    "NULL AS service_charge_override, NULL AS service_charge_override_reason, NULL AS packaging_charge_override, "
    "NULL AS packaging_charge_override_reason, NULL AS covers, NULL AS reservation_id, 0 AS sc_refunded, "
    "0 AS pkg_refunded, NULL AS shift_id, NULL AS business_date, 0 AS payment_locked, "
    "NULL AS billing_tax_inclusive, NULL AS billing_liquor_vat_rate, NULL AS billing_service_charge_type, "
    "NULL AS billing_service_charge_percent, NULL AS billing_service_charge_amount, NULL AS billing_apply_sc_dine_in, "
    "NULL AS billing_apply_sc_takeaway, NULL AS billing_apply_sc_delivery, NULL AS billing_packaging_charge, "
    "NULL AS billing_apply_pkg_dine_in, NULL AS billing_apply_pkg_takeaway, NULL AS billing_apply_pkg_delivery, "
    "NULL AS billing_skip_tax_for_aggregators, NULL AS billing_default_gst_rate, NULL AS billing_tax_regime, "
    "NULL AS billing_vat_rate, NULL AS billing_vat_reduced_rate, NULL AS billing_state_tax_rate, "
    "NULL AS billing_city_tax_rate, NULL AS billing_county_tax_rate, NULL AS billing_alcohol_additional_tax_rate, "
    TAVOLYN_INVOICE_SERIAL("") " AS invoice_serial, " TAVOLYN_INVOICE_DATE("") " AS invoice_date "
    "FROM orders WHERE id = ?1";

struct OrderOfferState {
  double subtotal = 0;
  std::string order_type;
  std::optional<std::string> customer_phone;
  double discount_amount = 0;
  std::optional<std::string> coupon_id;
  std::optional<std::string> offer_id;
};

constexpr auto json_record(std::type_identity<OrderOfferState>) {
  using models::column;
  using R = OrderOfferState;
  return json::record<R>("OrderOfferState", column("subtotal", &R::subtotal), column("order_type", &R::order_type),
                         column("customer_phone", &R::customer_phone), column("discount_amount", &R::discount_amount),
                         column("coupon_id", &R::coupon_id), column("offer_id", &R::offer_id));
}

// After the commit: the order as returned, and the one message for the other
// terminals, sent only when the read succeeded.
Result<Order> announce(db::Connection& conn, const Services& services, std::string_view order_id) {
  auto order = TRY(read_back_order(conn, order_id));
  sync::broadcast_order_updated(services.sync(), order.id, {"offer"}, std::nullopt, std::nullopt, std::nullopt);
  return order;
}

}  // namespace

Result<Order> read_back_order(db::Connection& conn, std::string_view order_id) {
  auto order = conn.query_row(kReadBack, models::RowReader<Order>{}, order_id);
  if (!order) return err("Order not found: " + order.error().text());
  return std::move(order).value();
}

Result<Order> apply_offer(db::Connection& conn, const Services& services, const Actor&, std::string_view order_id,
                          std::string_view offer_id) {
  TRY(ensure_no_completed_payments(conn, order_id));
  TRY(orders::ensure_order_not_payment_locked(conn, order_id));
  auto offer = TRY(load_offer_detail(conn, offer_id));
  if (!offer.is_active) return err("Offer is not active");
  auto state = conn.query_row(
      "SELECT subtotal, order_type, customer_phone, COALESCE(discount_amount, 0) AS discount_amount, coupon_id, offer_id "
      "FROM orders WHERE id = ?1",
      models::RowReader<OrderOfferState>{}, order_id);
  if (!state) return err("Order not found: " + state.error().text());
  if (state->offer_id) return err("Order already has an offer applied. Remove it before applying another.");
  auto discounted = conn.query_one<std::int64_t>(
      "SELECT EXISTS(SELECT 1 FROM order_items WHERE order_id = ?1 AND (discount_amount > 0 OR is_comp = 1))",
      order_id);
  if (discounted.ok() && *discounted != 0) {
    return err("Some items have individual discounts. Remove item discounts before applying an offer.");
  }
  if (offer.new_customers_only) {
    auto first = is_first_time_customer(conn, state->customer_phone);
    if (!first) return err("Phone number is required to apply first-time customer offers");
    if (!*first) return err("This offer is only available for first-time customers");
  }
  auto items = TRY(load_order_cart_items(conn, order_id));
  auto [met, affected] = offer_rules_satisfied(offer.rules, items, state->subtotal);
  if (!met) return err("Order does not meet offer requirements");
  double discount = compute_offer_discount(offer.rewards, items, state->subtotal, offer.max_discount_amount);
  if (!(discount > 0)) return err("No discount applicable");

  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  auto applied = orders::set_offer(conn, order_id, discount, offer_id);
  if (!applied) return err("Failed to apply offer: " + applied.error().text());
  TRY(orders::recalculate_order_totals_in_tx(conn, order_id, services.now()));
  auto recorded = conn.execute(
      "INSERT INTO order_offers (id, order_id, offer_id, offer_name, discount_amount, applied_automatically, "
      "items_affected) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
      new_uuid_v4(), order_id, offer_id, offer.name, discount, json::to_json(affected));
  if (!recorded) return err("Failed to record offer usage: " + recorded.error().text());
  if (auto done = tx->commit(); !done) return err("Failed to commit: " + done.error().text());
  return announce(conn, services, order_id);
}

Result<Order> remove_offer(db::Connection& conn, const Services& services, const Actor&, std::string_view order_id) {
  TRY(ensure_no_completed_payments(conn, order_id));
  TRY(orders::ensure_order_not_payment_locked(conn, order_id));
  auto exists = conn.query_one<std::string>("SELECT id FROM orders WHERE id = ?1", order_id);
  if (!exists) return err("Order not found: " + exists.error().text());

  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  auto cleared = orders::clear_offer(conn, order_id);
  if (!cleared) return err("Failed to remove offer: " + cleared.error().text());
  TRY(orders::recalculate_order_totals_in_tx(conn, order_id, services.now()));
  auto removed = conn.execute("DELETE FROM order_offers WHERE order_id = ?1", order_id);
  if (!removed) return err("Failed to remove offer record: " + removed.error().text());
  if (auto done = tx->commit(); !done) return err("Failed to commit: " + done.error().text());
  return announce(conn, services, order_id);
}

Result<bool> record_offer_usage(db::Connection& conn, const Services&, const Actor&, std::string_view order_id) {
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  bool recorded = TRY(record_offer_usage_for_order(conn, order_id));
  if (auto done = tx->commit(); !done) return err("Failed to commit: " + done.error().text());
  return recorded;
}

}  // namespace tavolyn::offers
