#pragma once
// Tax regimes and their calculators.
//
// Three regimes, each chosen by its text as stored in the settings column
// `tax_regime` and, per order, in `orders.billing_tax_regime`:
//   "india_gst"    GST split into CGST and SGST halves, state VAT on liquor
//   "simple_vat"   one VAT rate (a reduced rate for takeaway and delivery) and VAT on alcohol
//   "us_sales_tax" state, city and county sales tax plus an extra tax on alcohol
//
// The calculators only compute: they read and write nothing, hold no state and
// may be used from any thread. Every amount they return is rounded to 2
// decimals, half away from zero. Rates are percentages (2.5 means 2.5 %).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::db {
class Connection;
}

namespace tavolyn::tax {

enum class TaxRegime { IndiaGst, SimpleVat, UsSalesTax };

// "india_gst", "simple_vat" or "us_sales_tax".
std::string_view regime_text(TaxRegime regime);

// One line of a tax breakdown, as stored in the *_tax_breakdown tables.
struct TaxComponent {
  std::string component_code;
  std::string component_name;
  double rate = 0;
  double taxable_amount = 0;
  double tax_amount = 0;
  std::int32_t display_order = 0;

  bool operator==(const TaxComponent&) const = default;
};

// The whole order as the order-total recalculation sees it.
struct OrderTaxInput {
  std::string order_type;  // "dine_in", "takeaway", "delivery"
  std::string source;      // "pos" for orders taken at a terminal
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  double food_tax = 0;    // the food lines' own taxes before discount
  double liquor_tax = 0;  // the liquor lines' own taxes before discount
  double food_discount = 0;
  double liquor_discount = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  double default_gst_rate = 0;
  double vat_rate = 0;
  double vat_reduced_rate = 0;
  double state_tax_rate = 0;
  double city_tax_rate = 0;
  double county_tax_rate = 0;
  double alcohol_additional_tax_rate = 0;
  bool skip_tax_for_aggregators = false;
};

struct OrderTaxResult {
  std::vector<TaxComponent> components;  // non-zero components, in display order
  double tax_amount = 0;                 // GST total, standard VAT or combined sales tax
  double cgst_amount = 0;
  double sgst_amount = 0;
  double vat_amount = 0;  // liquor VAT, alcohol VAT or alcohol tax
  double food_subtotal = 0;
  double liquor_subtotal = 0;
};

// One refunded line.
struct TaxLine {
  double amount = 0;
  double rate = 0;
  bool is_liquor = false;
};

struct LineTaxInput {
  std::vector<TaxLine> lines;
  std::string order_type;
  std::string source;
  double charges_tax = 0;  // tax (or, for US sales tax, taxable base) of refunded charges
  double state_tax_rate = 0;
  double city_tax_rate = 0;
  double county_tax_rate = 0;
  double alcohol_additional_tax_rate = 0;
  bool skip_tax_for_aggregators = false;
  bool tax_inclusive = false;
};

struct LineTaxResult {
  std::vector<TaxComponent> components;  // each with rate 0 and taxable amount 0
  double tax_amount = 0;
  double vat_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
};

class TaxCalculator {
 public:
  virtual ~TaxCalculator() = default;
  virtual TaxRegime regime() const = 0;
  // The order's breakdown, used whenever an order's totals are recalculated.
  virtual OrderTaxResult compute_order_taxes(const OrderTaxInput& input) const = 0;
  // The tax contained in a set of refunded lines.
  virtual LineTaxResult compute_line_taxes(const LineTaxInput& input) const = 0;
};

// The program-wide calculator of a regime text (exact, case-sensitive), or
// "Unknown tax regime: '<text>'. Valid values: india_gst, simple_vat, us_sales_tax".
// The reference stays valid for the life of the program.
Result<const TaxCalculator*> parse_tax_regime(std::string_view text);

// The installation's regime text from the settings row; "india_gst" when the
// column is NULL or the row cannot be read. Never fails.
std::string tax_regime_from_settings(db::Connection& conn);

// x rounded to 2 decimals, half away from zero.
double round2(double x);

// What rounds `total` to the whole unit the way a bill under `regime` is
// rounded: under "india_gst" to the nearest whole rupee, halves away from
// zero; under any other regime nothing (0). The bill and a cash refund
// both take it, so that the drawer only ever moves by whole coins.
double bill_round_off(std::string_view regime, double total);

}  // namespace tavolyn::tax
