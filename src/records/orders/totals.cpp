#include "records/orders/totals.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "common/log.hpp"
#include "common/time.hpp"
#include "models/orders/order.hpp"
#include "models/orders/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/loyalty/redemption.hpp"
#include "records/orders/order_store.hpp"
#include "tax/tax.hpp"

namespace tavolyn::orders {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";

// Everything a recalculation reads of the order's own row, in one read of
// it: each value is the order's snapshot, else the settings row's (bound
// from the settings' billing values, NULL without a settings row), else the
// default. The regime's default holds whenever it cannot be read; the
// charge settings (from service_charge_type on) fall back as a whole when
// any of them cannot be read; the rest must read.
//
// A flag is on only when it holds exactly 1; anything but an integer reads
// as NULL, which no flag accepts, so that the record holding it cannot be
// read.
#define EXACTLY_ONE(expr, name) "CASE WHEN typeof(" expr ") = 'integer' THEN (" expr ") = 1 END AS " name

constexpr const char* kOrderRow =
    "SELECT COALESCE(o.billing_tax_regime, ?2, 'india_gst') AS tax_regime, "
    EXACTLY_ONE("COALESCE(o.billing_tax_inclusive, ?3, 0)", "tax_inclusive") ", o.order_type, "
    "COALESCE(o.billing_vat_reduced_rate, ?4, 0) AS vat_reduced_rate, "
    "COALESCE(o.loyalty_points_redeemed, 0) AS loyalty_points_redeemed, COALESCE(o.source, 'pos') AS source, "
    "COALESCE(o.billing_service_charge_type, ?5, 'percent') AS service_charge_type, "
    "COALESCE(o.billing_service_charge_percent, ?6) AS service_charge_percent, "
    "COALESCE(o.billing_service_charge_amount, ?7, 0) AS service_charge_amount, "
    EXACTLY_ONE("COALESCE(o.billing_apply_sc_dine_in, ?8, 1)", "apply_sc_dine_in") ", "
    EXACTLY_ONE("COALESCE(o.billing_apply_sc_takeaway, ?9, 0)", "apply_sc_takeaway") ", "
    EXACTLY_ONE("COALESCE(o.billing_apply_sc_delivery, ?10, 0)", "apply_sc_delivery") ", "
    "COALESCE(o.billing_packaging_charge, ?11) AS packaging_charge, "
    EXACTLY_ONE("COALESCE(o.billing_apply_pkg_dine_in, ?12, 0)", "apply_pkg_dine_in") ", "
    EXACTLY_ONE("COALESCE(o.billing_apply_pkg_takeaway, ?13, 1)", "apply_pkg_takeaway") ", "
    EXACTLY_ONE("COALESCE(o.billing_apply_pkg_delivery, ?14, 1)", "apply_pkg_delivery") ", "
    EXACTLY_ONE("COALESCE(o.billing_skip_tax_for_aggregators, ?15, 1)", "skip_tax_for_aggregators") ", "
    "COALESCE(o.billing_default_gst_rate, ?16, 5.0) AS default_gst_rate, "
    "COALESCE(o.billing_vat_rate, ?17, 0) AS vat_rate, "
    "COALESCE(o.billing_state_tax_rate, ?18, 0) AS state_tax_rate, "
    "COALESCE(o.billing_city_tax_rate, ?19, 0) AS city_tax_rate, "
    "COALESCE(o.billing_county_tax_rate, ?20, 0) AS county_tax_rate, "
    "COALESCE(o.billing_alcohol_additional_tax_rate, ?21, 0) AS alcohol_additional_tax_rate, "
    "o.service_charge_override, o.packaging_charge_override, "
    "COALESCE(o.discount_amount, 0) AS discount_amount, "
    "COALESCE(o.offer_discount_amount, 0) AS offer_discount_amount FROM orders o WHERE o.id = ?1";

#undef EXACTLY_ONE

// ?2: 1 when prices include tax; ?3: the rate every food line is taxed at,
// or NULL for each line's own rate. `is_liquor` 0 or NULL is food, 1 liquor,
// anything else neither.
constexpr const char* kLineSums =
    "SELECT COALESCE(SUM(CASE WHEN COALESCE(is_liquor, 0) = 0 THEN total_price END), 0) AS food_gross, "
    "COALESCE(SUM(CASE WHEN is_liquor = 1 THEN total_price END), 0) AS liquor_gross, "
    "COALESCE(SUM(CASE WHEN COALESCE(is_liquor, 0) = 0 THEN CASE WHEN ?2 = 1 "
    "  THEN total_price * COALESCE(?3, tax_rate) / (100.0 + COALESCE(?3, tax_rate)) "
    "  ELSE total_price * COALESCE(?3, tax_rate) / 100.0 END END), 0) AS food_tax, "
    "COALESCE(SUM(CASE WHEN is_liquor = 1 THEN CASE WHEN ?2 = 1 "
    "  THEN total_price * tax_rate / (100.0 + tax_rate) ELSE total_price * tax_rate / 100.0 END END), 0) "
    "AS liquor_tax FROM order_items WHERE order_id = ?1";

// The order's row as a recalculation reads it (kOrderRow): each record
// read, or why it could not be.
struct OrderRow {
  std::string regime;
  db::DbResult<models::OrderPriceBasis> pricing;
  db::DbResult<models::OrderTotalsHeader> header;
  std::optional<models::OrderBillingRules> rules;  // none when it cannot be read
  db::DbResult<models::OrderDiscounts> discounts;
};

db::DbResult<OrderRow> read_order_row(db::Connection& conn, std::string_view order_id,
                                      const models::OrderBillingSettings& f) {
  auto stmt = TRY(conn.prepare_cached(kOrderRow));
  TRY(stmt.bind_all(order_id, f.tax_regime, f.tax_inclusive, f.vat_reduced_rate, f.service_charge_type,
                    f.service_charge_percent, f.service_charge_amount, f.apply_service_charge_dine_in,
                    f.apply_service_charge_takeaway, f.apply_service_charge_delivery, f.packaging_charge,
                    f.apply_packaging_charge_dine_in, f.apply_packaging_charge_takeaway,
                    f.apply_packaging_charge_delivery, f.skip_tax_for_aggregators, f.default_gst_rate, f.vat_rate,
                    f.state_tax_rate, f.city_tax_rate, f.county_tax_rate, f.alcohol_additional_tax_rate));
  if (!TRY(stmt.step())) return err(db::DbError::no_rows());
  const db::Row row = stmt.row();
  auto rules = models::RowReader<models::OrderBillingRules>{}(row);
  auto regime = models::RowReader<models::OrderTaxRegime>{}(row);
  return OrderRow{regime ? std::move(regime).value().tax_regime : std::string("india_gst"),
                  models::RowReader<models::OrderPriceBasis>{}(row),
                  models::RowReader<models::OrderTotalsHeader>{}(row),
                  rules ? std::optional<models::OrderBillingRules>(std::move(rules).value()) : std::nullopt,
                  models::RowReader<models::OrderDiscounts>{}(row)};
}

enum class Mode { OnConnection, InTransaction };

// What one recalculation works out, before it is stored.
struct OrderTotals {
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  double subtotal = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  double manual_discount = 0;  // capped
  double offer_discount = 0;   // capped
  double loyalty_redemption = 0;
  tax::OrderTaxResult taxes;
  double round_off = 0;
  double grand_total = 0;
};

// Numbers in log lines in their shortest form (1850, 12.5).
std::string shortest(double x) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The charge of an order type whose flag is on, from an override first.
double charge_for(std::string_view source, std::string_view order_type, std::optional<double> override_amount,
                  bool dine_in, bool takeaway, bool delivery, double flagged_amount) {
  if (override_amount) return floor_at_zero(*override_amount);
  if (source != models::kDefaultOrderSource) return 0;
  bool applies = (order_type == "dine_in" && dine_in) || (order_type == "takeaway" && takeaway) ||
                 (order_type == "delivery" && delivery);
  return applies ? flagged_amount : 0;
}

// The bill of `order_id` by its stored lines and columns, worked out: what
// `mode` writes of it is left to the caller, but for a capped discount,
// which InTransaction writes back at once (`write_capped`).
Result<OrderTotals> work_out(db::Connection& conn, std::string_view order_id, Mode mode, bool write_capped) {
  // The logger only where there is something to say: its look-up takes a
  // lock that every thread's logging shares.
  auto logger = [] { return log::get(kLogTarget); };

  // What an order without a snapshot of its own falls back to.
  const models::OrderBillingSettings fallback =
      TRY(models::find_settings<models::OrderBillingSettings>(conn)).value_or(models::OrderBillingSettings{});

  // 1. The regime falls back to "india_gst" whenever it cannot be read.
  // 2. Prices, the order type and the reduced VAT rate; an unknown order ends here.
  OrderRow order = TRY(read_order_row(conn, order_id, fallback));
  const std::string& regime = order.regime;
  auto pricing = TRY(std::move(order.pricing));

  // 3. Under simple VAT a takeaway or delivery order taxes its food at the reduced rate.
  std::optional<double> food_rate;
  if (regime == "simple_vat" && pricing.vat_reduced_rate > 0 &&
      (pricing.order_type == "takeaway" || pricing.order_type == "delivery")) {
    food_rate = pricing.vat_reduced_rate;
  }

  // 4. One aggregate over the lines.
  auto sums = TRY(conn.query_row(kLineSums, models::RowReader<models::OrderLineSums>{}, order_id,
                                 pricing.tax_inclusive ? 1 : 0, food_rate));

  // 5. Subtotals net of included tax, before discounts.
  OrderTotals t;
  t.food_subtotal = pricing.tax_inclusive ? sums.food_gross - sums.food_tax : sums.food_gross;
  t.liquor_subtotal = pricing.tax_inclusive ? sums.liquor_gross - sums.liquor_tax : sums.liquor_gross;
  t.subtotal = t.food_subtotal + t.liquor_subtotal;

  // 6. The header.
  auto header = TRY(std::move(order.header));

  // 7. The charge settings fall back as a whole when any of them cannot be read.
  const models::OrderBillingRules rules = std::move(order.rules).value_or(models::OrderBillingRules{});
  const models::OrderChargeSettings& charges = rules.charges;

  // 8, 9. Charges are worked out on the subtotal before any discount.
  double percent_charge = tax::round2(charges.service_charge_percent * t.subtotal / 100);
  t.service_charge = charge_for(header.source, header.order_type, rules.service_charge_override,
                                charges.apply_sc_dine_in, charges.apply_sc_takeaway, charges.apply_sc_delivery,
                                charges.service_charge_type == "fixed" ? charges.service_charge_amount : percent_charge);
  t.packaging_charge = charge_for(header.source, header.order_type, rules.packaging_charge_override,
                                  charges.apply_pkg_dine_in, charges.apply_pkg_takeaway, charges.apply_pkg_delivery,
                                  charges.packaging_charge);

  // 10. Discounts never exceed what the order can absorb.
  auto stored = TRY(std::move(order.discounts));
  double manual = stored.discount_amount;
  double offer = stored.offer_discount_amount;
  if (manual > 0 && offer > 0) {
    logger()->warn("Discount+offer stacking detected: order={}, manual={}, offer={}. These should be mutually exclusive.",
              order_id, shortest(manual), shortest(offer));
  }
  t.manual_discount = lesser(manual, t.subtotal);
  double remaining = t.subtotal - t.manual_discount;
  t.offer_discount = lesser(offer, remaining);
  bool manual_capped = manual > t.manual_discount;
  bool offer_capped = offer > t.offer_discount;
  if (manual_capped) {
    logger()->warn("Discount capped: order={}, manual discount {} -> {} (max {})", order_id, shortest(manual),
              shortest(t.manual_discount), shortest(t.subtotal));
  }
  if (offer_capped) {
    logger()->warn("Discount capped: order={}, offer discount {} -> {} (max remaining {})", order_id, shortest(offer),
              shortest(t.offer_discount), shortest(remaining));
  }
  if (write_capped) {
    if (manual_capped) TRY(store_capped_discount(conn, order_id, Discount::Manual, t.manual_discount));
    if (offer_capped) TRY(store_capped_discount(conn, order_id, Discount::Offer, t.offer_discount));
  }
  double total_discount = t.offer_discount + t.manual_discount;
  double food_discount = 0;
  double liquor_discount = 0;
  if (t.subtotal > 0 && total_discount > 0) {
    food_discount = tax::round2(t.food_subtotal * total_discount / t.subtotal);
    liquor_discount = tax::round2(total_discount - food_discount);
  }

  // 11. Taxes by the order's regime.
  const tax::TaxCalculator* calculator = TRY(tax::parse_tax_regime(regime));
  tax::OrderTaxInput input;
  input.order_type = header.order_type;
  input.source = header.source;
  input.food_subtotal = t.food_subtotal;
  input.liquor_subtotal = t.liquor_subtotal;
  input.food_tax = sums.food_tax;
  input.liquor_tax = sums.liquor_tax;
  input.food_discount = food_discount;
  input.liquor_discount = liquor_discount;
  input.service_charge = t.service_charge;
  input.packaging_charge = t.packaging_charge;
  input.default_gst_rate = rules.default_gst_rate;
  input.vat_rate = rules.rates.vat_rate;
  input.vat_reduced_rate = rules.rates.vat_reduced_rate;
  input.state_tax_rate = rules.rates.state_tax_rate;
  input.city_tax_rate = rules.rates.city_tax_rate;
  input.county_tax_rate = rules.rates.county_tax_rate;
  input.alcohol_additional_tax_rate = rules.rates.alcohol_additional_tax_rate;
  input.skip_tax_for_aggregators = rules.skip_tax_for_aggregators;
  t.taxes = calculator->compute_order_taxes(input);
  const auto& tx = t.taxes;

  // 12. Redeemed points, valued at most at the settings' share of the bill.
  if (header.loyalty_points_redeemed > 0) {
    auto settings = TRY(loyalty::load_loyalty_settings(conn));
    double before = t.subtotal + tx.tax_amount + tx.vat_amount + t.service_charge + t.packaging_charge -
                    t.manual_discount - t.offer_discount;
    t.loyalty_redemption = loyalty::redemption_value(settings, header.loyalty_points_redeemed, before);
  }

  // 13, 14. The total, and in "india_gst" the round-off to a whole unit.
  double total = tx.tax_amount + t.subtotal + tx.vat_amount + t.service_charge + t.packaging_charge -
                 t.manual_discount - t.offer_discount - t.loyalty_redemption;
  if (regime == "india_gst") {
    t.round_off = tax::bill_round_off(regime, total);
    t.grand_total = floor_at_zero(total + t.round_off);
  } else {
    t.round_off = 0;
    t.grand_total = mode == Mode::InTransaction ? floor_at_zero(tax::round2(total)) : floor_at_zero(total);
  }
  return t;
}

// The tax rows a bill stores: one per component that carries tax.
std::vector<tax::TaxComponent> tax_rows_of(const tax::OrderTaxResult& taxes) {
  std::vector<tax::TaxComponent> rows;
  for (const auto& c : taxes.components) {
    if (c.tax_amount != 0) rows.push_back(c);
  }
  return rows;
}

Status recalculate(db::Connection& conn, std::string_view order_id, SystemTime now, Mode mode) {
  const OrderTotals t = TRY(work_out(conn, order_id, mode, mode == Mode::InTransaction));
  const auto& tx = t.taxes;

  // 15. The header.
  OrderFigures figures{.subtotal = t.subtotal,
                       .tax_amount = tx.tax_amount,
                       .cgst_amount = tx.cgst_amount,
                       .sgst_amount = tx.sgst_amount,
                       .service_charge = t.service_charge,
                       .packaging_charge = t.packaging_charge,
                       .loyalty_redemption_amount = t.loyalty_redemption,
                       .round_off = t.round_off,
                       .grand_total = t.grand_total,
                       .vat_amount = tx.vat_amount,
                       .food_subtotal = t.food_subtotal,
                       .liquor_subtotal = t.liquor_subtotal,
                       .updated_at = format_local_rfc3339(now)};
  if (mode == Mode::InTransaction) {
    TRY(store_totals(conn, order_id, figures));
  } else {
    TRY(store_totals(conn, order_id, figures, StoredDiscounts{t.manual_discount, t.offer_discount}));
  }

  // 16. The tax rows, one per component that carries tax.
  TRY(replace_tax_breakdown(conn, order_id, tax_rows_of(tx)));
  return {};
}

}  // namespace

double lesser(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

double floor_at_zero(double x) { return x > 0 ? x : 0; }

Status recalculate_order_totals(db::Connection& conn, std::string_view order_id, SystemTime now) {
  return recalculate(conn, order_id, now, Mode::OnConnection);
}

Status recalculate_order_totals_in_tx(db::Connection& conn, std::string_view order_id, SystemTime now) {
  return recalculate(conn, order_id, now, Mode::InTransaction);
}

Result<double> bill_in_tx(db::Connection& conn, std::string_view order_id) {
  const OrderTotals t = TRY(work_out(conn, order_id, Mode::InTransaction, false));
  return t.grand_total;
}

Result<Bill> bill_of_lines_in_tx(db::Connection& conn, std::string_view order_id) {
  const OrderTotals t = TRY(work_out(conn, order_id, Mode::InTransaction, false));
  return Bill{t.grand_total, tax_rows_of(t.taxes)};
}

Result<std::vector<tax::TaxComponent>> tax_rows_of_bill(db::Connection& conn, std::string_view order_id) {
  return TRY(bill_of_lines_in_tx(conn, order_id)).tax_rows;
}

}  // namespace tavolyn::orders
