/*
 * Works out an order's bill from database rows and stores it. Both public functions go through
 * recalculate, which makes one pass: regime and pricing, line sums, subtotals, charges, discounts,
 * taxes, loyalty, total, then the header and tax rows. The order matters because later amounts are
 * built on earlier ones: charges need the subtotal, taxes need charges and discounts, and the
 * value of redeemed points needs the taxes. Small row readers turn query columns into structs by
 * position. No state is kept here between calls.
 */
#include "commands/orders/totals.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "commands/loyalty/loyalty.hpp"
#include "commands/orders/order_store.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "models/orders/order.hpp"
#include "tax/tax.hpp"

namespace tavolyn::orders {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";

// Each value is the order's snapshot, else the settings row's, else the default.
constexpr const char* kRegime =
    "SELECT COALESCE(o.billing_tax_regime, s.tax_regime, 'india_gst') "
    "FROM orders o LEFT JOIN settings s ON s.id = 1 WHERE o.id = ?1";

// The LEFT JOIN keeps the order's row when there is no settings row, so the literals at the end of
// COALESCE apply. Getting no row therefore means an unknown order, and that stops the
// recalculation.
constexpr const char* kPricing =
    "SELECT COALESCE(o.billing_tax_inclusive, s.tax_inclusive, 0), o.order_type, "
    "COALESCE(o.billing_vat_reduced_rate, s.vat_reduced_rate, 0) "
    "FROM orders o LEFT JOIN settings s ON s.id = 1 WHERE o.id = ?1";

// ?2: 1 when prices include tax; ?3: the rate every food line is taxed at,
// or NULL for each line's own rate. `is_liquor` 0 or NULL is food, 1 liquor,
// anything else neither.
constexpr const char* kLineSums =
    "SELECT COALESCE(SUM(CASE WHEN COALESCE(is_liquor, 0) = 0 THEN total_price END), 0), "
    "COALESCE(SUM(CASE WHEN is_liquor = 1 THEN total_price END), 0), "
    "COALESCE(SUM(CASE WHEN COALESCE(is_liquor, 0) = 0 THEN CASE WHEN ?2 = 1 "
    "  THEN total_price * COALESCE(?3, tax_rate) / (100.0 + COALESCE(?3, tax_rate)) "
    "  ELSE total_price * COALESCE(?3, tax_rate) / 100.0 END END), 0), "
    "COALESCE(SUM(CASE WHEN is_liquor = 1 THEN CASE WHEN ?2 = 1 "
    "  THEN total_price * tax_rate / (100.0 + tax_rate) ELSE total_price * tax_rate / 100.0 END END), 0) "
    "FROM order_items WHERE order_id = ?1";

constexpr const char* kHeader =
    "SELECT order_type, COALESCE(loyalty_points_redeemed, 0), COALESCE(source, 'pos') FROM orders WHERE id = ?1";

// The column order is a contract with read_charge_settings, which reads by index 0 to 19; a column
// put in the middle shifts the indexes after it. The service charge percent and the packaging
// charge have no literal at the end, so they come out NULL when neither the order nor the settings
// row has them. The two overrides come from the order alone.
constexpr const char* kCharges =
    "SELECT COALESCE(o.billing_service_charge_type, s.service_charge_type, 'percent'), "
    "COALESCE(o.billing_service_charge_percent, s.service_charge_percent), "
    "COALESCE(o.billing_service_charge_amount, s.service_charge_amount, 0), "
    "COALESCE(o.billing_apply_sc_dine_in, s.apply_service_charge_dine_in, 1), "
    "COALESCE(o.billing_apply_sc_takeaway, s.apply_service_charge_takeaway, 0), "
    "COALESCE(o.billing_apply_sc_delivery, s.apply_service_charge_delivery, 0), "
    "COALESCE(o.billing_packaging_charge, s.packaging_charge), "
    "COALESCE(o.billing_apply_pkg_dine_in, s.apply_packaging_charge_dine_in, 0), "
    "COALESCE(o.billing_apply_pkg_takeaway, s.apply_packaging_charge_takeaway, 1), "
    "COALESCE(o.billing_apply_pkg_delivery, s.apply_packaging_charge_delivery, 1), "
    "COALESCE(o.billing_skip_tax_for_aggregators, s.skip_tax_for_aggregators, 1), "
    "COALESCE(o.billing_default_gst_rate, s.default_gst_rate, 5.0), "
    "COALESCE(o.billing_vat_rate, s.vat_rate, 0), "
    "COALESCE(o.billing_vat_reduced_rate, s.vat_reduced_rate, 0), "
    "COALESCE(o.billing_state_tax_rate, s.state_tax_rate, 0), "
    "COALESCE(o.billing_city_tax_rate, s.city_tax_rate, 0), "
    "COALESCE(o.billing_county_tax_rate, s.county_tax_rate, 0), "
    "COALESCE(o.billing_alcohol_additional_tax_rate, s.alcohol_additional_tax_rate, 0), "
    "o.service_charge_override, o.packaging_charge_override "
    "FROM orders o LEFT JOIN settings s ON s.id = 1 WHERE o.id = ?1";

constexpr const char* kDiscounts =
    "SELECT COALESCE(discount_amount, 0), COALESCE(offer_discount_amount, 0) FROM orders WHERE id = ?1";

// Tells recalculate which entry point called it. The mode decides how capped discounts are
// written, whether the total is rounded outside "india_gst" and which form of store_totals is
// called; the other amounts come out the same either way.
enum class Mode { OnConnection, InTransaction };

// What one recalculation works out, before it is stored.
struct OrderTotals {
  // Net of tax even when prices include it, so the total can add tax on top under both pricing
  // styles.
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  double subtotal = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  double manual_discount = 0;  // capped
  double offer_discount = 0;   // capped
  double loyalty_redemption = 0;
  tax::OrderTaxResult taxes;
  // Signed: negative when the total was rounded down.
  double round_off = 0;
  double grand_total = 0;
};

// These defaults repeat the literals in kCharges and take over when that query cannot be read, so
// a change to one belongs in the other as well.
struct ChargeSettings {
  std::string service_charge_type = "percent";
  double service_charge_percent = 0;
  double service_charge_amount = 0;
  bool sc_dine_in = true;
  bool sc_takeaway = false;
  bool sc_delivery = false;
  double packaging_charge = 0;
  bool pkg_dine_in = false;
  bool pkg_takeaway = true;
  bool pkg_delivery = true;
  bool skip_tax_for_aggregators = true;
  double default_gst_rate = 5.0;
  double vat_rate = 0;
  double vat_reduced_rate = 0;
  double state_tax_rate = 0;
  double city_tax_rate = 0;
  double county_tax_rate = 0;
  double alcohol_additional_tax_rate = 0;
  std::optional<double> service_charge_override;
  std::optional<double> packaging_charge_override;
};

// A flag is on only when it holds exactly 1.
db::DbResult<bool> flag_at(const db::Row& row, int index) { return TRY(row.get<std::int64_t>(index)) == 1; }

db::DbResult<ChargeSettings> read_charge_settings(const db::Row& row) {
  ChargeSettings c;
  c.service_charge_type = TRY(row.get<std::string>(0));
  c.service_charge_percent = TRY(row.get<double>(1));
  c.service_charge_amount = TRY(row.get<double>(2));
  c.sc_dine_in = TRY(flag_at(row, 3));
  c.sc_takeaway = TRY(flag_at(row, 4));
  c.sc_delivery = TRY(flag_at(row, 5));
  c.packaging_charge = TRY(row.get<double>(6));
  c.pkg_dine_in = TRY(flag_at(row, 7));
  c.pkg_takeaway = TRY(flag_at(row, 8));
  c.pkg_delivery = TRY(flag_at(row, 9));
  c.skip_tax_for_aggregators = TRY(flag_at(row, 10));
  c.default_gst_rate = TRY(row.get<double>(11));
  c.vat_rate = TRY(row.get<double>(12));
  c.vat_reduced_rate = TRY(row.get<double>(13));
  c.state_tax_rate = TRY(row.get<double>(14));
  c.city_tax_rate = TRY(row.get<double>(15));
  c.county_tax_rate = TRY(row.get<double>(16));
  c.alcohol_additional_tax_rate = TRY(row.get<double>(17));
  c.service_charge_override = TRY(row.get<std::optional<double>>(18));
  c.packaging_charge_override = TRY(row.get<std::optional<double>>(19));
  return c;
}

struct LineSums {
  double food_gross = 0;
  double liquor_gross = 0;
  double food_tax = 0;
  double liquor_tax = 0;
};

// An aggregate query yields one row even for an order without lines, and COALESCE turns its NULL
// sums into 0. Such an order gets a subtotal of 0, not an error.
db::DbResult<LineSums> read_line_sums(const db::Row& row) {
  return LineSums{TRY(row.get<double>(0)), TRY(row.get<double>(1)), TRY(row.get<double>(2)),
                  TRY(row.get<double>(3))};
}

struct Pricing {
  bool tax_inclusive = false;
  std::string order_type;
  double vat_reduced_rate = 0;
};

db::DbResult<Pricing> read_pricing(const db::Row& row) {
  return Pricing{TRY(flag_at(row, 0)), TRY(row.get<std::string>(1)), TRY(row.get<double>(2))};
}

struct Header {
  std::string order_type;
  std::int32_t points_redeemed = 0;
  std::string source;
};

db::DbResult<Header> read_header(const db::Row& row) {
  return Header{TRY(row.get<std::string>(0)), TRY(row.get<std::int32_t>(1)), TRY(row.get<std::string>(2))};
}

db::DbResult<std::pair<double, double>> read_discounts(const db::Row& row) {
  return std::pair{TRY(row.get<double>(0)), TRY(row.get<double>(1))};
}

// Numbers in log lines in their shortest form (1850, 12.5).
std::string shortest(double x) {
  // The shortest form of a double fits in 32 characters, so the error code is not looked at. Large
  // round values may carry an exponent: 100000 comes out as 1e+05.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The charge of an order type whose flag is on, from an override first.
double charge_for(std::string_view source, std::string_view order_type, std::optional<double> override_amount,
                  bool dine_in, bool takeaway, bool delivery, double flagged_amount) {
  // An override wins over source and flags, so it charges even a takeaway order whose flag is off.
  // An override of 0 waives the charge, which an empty one does not; a negative one or NaN counts
  // as 0.
  if (override_amount) return floor_at_zero(*override_amount);
  if (source != models::kDefaultOrderSource) return 0;
  bool applies = (order_type == "dine_in" && dine_in) || (order_type == "takeaway" && takeaway) ||
                 (order_type == "delivery" && delivery);
  return applies ? flagged_amount : 0;
}

Status recalculate(db::Connection& conn, std::string_view order_id, SystemTime now, Mode mode) {
  auto log = log::get(kLogTarget);

  // 1. The regime falls back to "india_gst" whenever it cannot be read.
  std::string regime = conn.query_one<std::string>(kRegime, order_id).value_or("india_gst");

  // 2. Prices, the order type and the reduced VAT rate; an unknown order ends here.
  auto pricing = TRY(conn.query_row(kPricing, read_pricing, order_id));

  // 3. Under simple VAT a takeaway or delivery order taxes its food at the reduced rate.
  std::optional<double> food_rate;
  // A reduced rate of 0 counts as not set. food_rate then stays empty, is bound as NULL, and the
  // food lines keep their own tax_rate. Liquor lines do so in either case, since their sum does
  // not use ?3.
  if (regime == "simple_vat" && pricing.vat_reduced_rate > 0 &&
      (pricing.order_type == "takeaway" || pricing.order_type == "delivery")) {
    food_rate = pricing.vat_reduced_rate;
  }

  // 4. One aggregate over the lines.
  auto sums = TRY(conn.query_row(kLineSums, read_line_sums, order_id, pricing.tax_inclusive ? 1 : 0, food_rate));

  // 5. Subtotals net of included tax, before discounts.
  OrderTotals t;
  // Example with inclusive prices: a food line of 105 at 5 percent holds 105 * 5 / 105 = 5 of tax,
  // so the net is 100. With exclusive prices the 105 is already net and its tax of 5.25 comes on
  // top.
  t.food_subtotal = pricing.tax_inclusive ? sums.food_gross - sums.food_tax : sums.food_gross;
  t.liquor_subtotal = pricing.tax_inclusive ? sums.liquor_gross - sums.liquor_tax : sums.liquor_gross;
  t.subtotal = t.food_subtotal + t.liquor_subtotal;

  // 6. The header.
  auto header = TRY(conn.query_row(kHeader, read_header, order_id));

  // 7. The charge settings fall back as a whole when any of them cannot be read.
  ChargeSettings charges = conn.query_row(kCharges, read_charge_settings, order_id).value_or(ChargeSettings{});

  // 8, 9. Charges are worked out on the subtotal before any discount.
  double percent_charge = tax::round2(charges.service_charge_percent * t.subtotal / 100);
  // Type "fixed" takes the set amount and any other type the percentage: 10 percent of a subtotal
  // of 850 gives 85. With an override neither figure is used.
  t.service_charge = charge_for(header.source, header.order_type, charges.service_charge_override,
                                charges.sc_dine_in, charges.sc_takeaway, charges.sc_delivery,
                                charges.service_charge_type == "fixed" ? charges.service_charge_amount : percent_charge);
  t.packaging_charge = charge_for(header.source, header.order_type, charges.packaging_charge_override,
                                  charges.pkg_dine_in, charges.pkg_takeaway, charges.pkg_delivery,
                                  charges.packaging_charge);

  // 10. Discounts never exceed what the order can absorb.
  auto [manual, offer] = TRY(conn.query_row(kDiscounts, read_discounts, order_id));
  // Two discounts at once are logged but still both deducted, the offer from what the manual one
  // leaves.
  if (manual > 0 && offer > 0) {
    log->warn("Discount+offer stacking detected: order={}, manual={}, offer={}. These should be mutually exclusive.",
              order_id, shortest(manual), shortest(offer));
  }
  // With a subtotal of 500, a manual discount of 450 and an offer of 100, the manual one stays
  // 450, remaining is 50 and the offer shrinks to 50.
  t.manual_discount = lesser(manual, t.subtotal);
  double remaining = t.subtotal - t.manual_discount;
  t.offer_discount = lesser(offer, remaining);
  bool manual_capped = manual > t.manual_discount;
  bool offer_capped = offer > t.offer_discount;
  if (manual_capped) {
    log->warn("Discount capped: order={}, manual discount {} -> {} (max {})", order_id, shortest(manual),
              shortest(t.manual_discount), shortest(t.subtotal));
  }
  if (offer_capped) {
    log->warn("Discount capped: order={}, offer discount {} -> {} (max remaining {})", order_id, shortest(offer),
              shortest(t.offer_discount), shortest(remaining));
  }
  if (mode == Mode::InTransaction) {
    if (manual_capped) TRY(store_capped_discount(conn, order_id, Discount::Manual, t.manual_discount));
    if (offer_capped) TRY(store_capped_discount(conn, order_id, Discount::Offer, t.offer_discount));
  }
  double total_discount = t.offer_discount + t.manual_discount;
  double food_discount = 0;
  double liquor_discount = 0;
  if (t.subtotal > 0 && total_discount > 0) {
    // The discount is spread by share of the subtotal: food 100, liquor 200 and a discount of 50
    // give food 16.67. Liquor takes the remainder, 33.33, rather than a rounded share of its own,
    // so that the two add up to the whole discount.
    food_discount = tax::round2(t.food_subtotal * total_discount / t.subtotal);
    liquor_discount = tax::round2(total_discount - food_discount);
  }

  // 11. Taxes by the order's regime.
  const tax::TaxCalculator* calculator = TRY(tax::parse_tax_regime(regime));
  // Subtotals and line taxes go in undiscounted with the discounts beside them, so working the
  // discounts into the tax is left to the calculator.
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
  input.default_gst_rate = charges.default_gst_rate;
  input.vat_rate = charges.vat_rate;
  input.vat_reduced_rate = charges.vat_reduced_rate;
  input.state_tax_rate = charges.state_tax_rate;
  input.city_tax_rate = charges.city_tax_rate;
  input.county_tax_rate = charges.county_tax_rate;
  input.alcohol_additional_tax_rate = charges.alcohol_additional_tax_rate;
  input.skip_tax_for_aggregators = charges.skip_tax_for_aggregators;
  t.taxes = calculator->compute_order_taxes(input);
  const auto& tx = t.taxes;

  // 12. Redeemed points, valued at most at the settings' share of the bill.
  if (header.points_redeemed > 0) {
    auto settings = TRY(loyalty::load_loyalty_settings(conn));
    // The same terms as the total below, without the redemption itself. A term added to one
    // belongs in the other, or the points would be valued against a different bill.
    double before = t.subtotal + tx.tax_amount + tx.vat_amount + t.service_charge + t.packaging_charge -
                    t.manual_discount - t.offer_discount;
    t.loyalty_redemption = loyalty::redemption_value(settings, header.points_redeemed, before);
  }

  // 13, 14. The total, and in "india_gst" the round-off to a whole unit.
  double total = tx.tax_amount + t.subtotal + tx.vat_amount + t.service_charge + t.packaging_charge -
                 t.manual_discount - t.offer_discount - t.loyalty_redemption;
  // std::round takes halves away from zero: 1850.40 gives a round-off of -0.40 and a total of
  // 1850, while 1850.50 gives 0.50 and 1851. round2 clears floating-point noise from the
  // difference.
  if (regime == "india_gst") {
    t.round_off = tax::round2(std::round(total) - total);
    t.grand_total = floor_at_zero(total + t.round_off);
  } else {
    t.round_off = 0;
    t.grand_total = mode == Mode::InTransaction ? floor_at_zero(tax::round2(total)) : floor_at_zero(total);
  }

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
  TRY(replace_tax_breakdown(conn, order_id, tx.components));
  return {};
}

}  // namespace

// Two NaN sides still give NaN. With std::min the result would depend on which argument holds the
// NaN.
double lesser(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

// The comparison is false for NaN, so such a value ends up as 0 along with the negatives.
double floor_at_zero(double x) { return x > 0 ? x : 0; }

Status recalculate_order_totals(db::Connection& conn, std::string_view order_id, SystemTime now) {
  return recalculate(conn, order_id, now, Mode::OnConnection);
}

Status recalculate_order_totals_in_tx(db::Connection& conn, std::string_view order_id, SystemTime now) {
  return recalculate(conn, order_id, now, Mode::InTransaction);
}

}  // namespace tavolyn::orders
