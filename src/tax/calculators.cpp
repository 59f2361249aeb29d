#include <algorithm>
#include <cmath>

#include "tax/tax.hpp"

namespace tavolyn::tax {
namespace {

// Component codes and names as printed on bills; the display order is the
// position within a regime's breakdown.
struct ComponentKind {
  const char* code;
  const char* name;
  std::int32_t display_order;
};

constexpr ComponentKind kCgst{"CGST", "CGST", 1};
constexpr ComponentKind kSgst{"SGST", "SGST", 2};
constexpr ComponentKind kVatLiquor{"VAT_LIQUOR", "VAT (Liquor)", 3};
constexpr ComponentKind kVatStandard{"VAT_STANDARD", "VAT", 1};
constexpr ComponentKind kVatAlcohol{"VAT_ALCOHOL", "VAT (Alcohol)", 2};
constexpr ComponentKind kStateTax{"SALES_TAX_STATE", "State Tax", 1};
constexpr ComponentKind kCityTax{"SALES_TAX_CITY", "City Tax", 2};
constexpr ComponentKind kCountyTax{"SALES_TAX_COUNTY", "County Tax", 3};
constexpr ComponentKind kAlcoholTax{"ALCOHOL_TAX", "Alcohol Tax", 4};

TaxComponent make_component(const ComponentKind& kind, double rate, double taxable, double tax) {
  return TaxComponent{kind.code, kind.name, rate, taxable, tax, kind.display_order};
}

// Breakdowns list only components that carry tax.
void append_if_taxed(std::vector<TaxComponent>& out, const ComponentKind& kind, double rate, double taxable,
                     double tax) {
  if (tax != 0) out.push_back(make_component(kind, rate, taxable, tax));
}

// Net amounts after discount are never negative.
struct NetAmounts {
  double food;
  double liquor;
  double charges;
};

NetAmounts net_amounts(const OrderTaxInput& in) {
  return NetAmounts{std::max(in.food_subtotal - in.food_discount, 0.0),
                    std::max(in.liquor_subtotal - in.liquor_discount, 0.0), in.service_charge + in.packaging_charge};
}

OrderTaxResult result_for(const OrderTaxInput& in) {
  OrderTaxResult out;
  out.food_subtotal = in.food_subtotal;
  out.liquor_subtotal = in.liquor_subtotal;
  return out;
}

// The liquor lines' tax scaled down by the liquor discount (unrounded).
double discounted_liquor_tax(const OrderTaxInput& in, const NetAmounts& net) {
  return in.liquor_subtotal > 0 ? in.liquor_tax * net.liquor / in.liquor_subtotal : 0.0;
}

// The liquor lines' average rate, or 0 when nothing of them is left to tax.
double liquor_rate(const OrderTaxInput& in, const NetAmounts& net) {
  return net.liquor == 0 || in.liquor_subtotal <= 0 ? 0.0 : round2(in.liquor_tax / in.liquor_subtotal * 100);
}

// Orders from a delivery platform that are not eaten in may be left without
// GST when the restaurant says the platform collects it.
bool aggregator_exempt(std::string_view source, std::string_view order_type, bool skip_tax_for_aggregators) {
  return source != "pos" && skip_tax_for_aggregators && order_type != "dine_in";
}

// A line's own tax at its rate.
double line_tax(const TaxLine& line, bool tax_inclusive) {
  return tax_inclusive ? line.amount * line.rate / (line.rate + 100) : line.amount * line.rate / 100;
}

struct LineSums {
  double standard = 0;
  double liquor = 0;
};

LineSums sum_line_taxes(const LineTaxInput& in) {
  LineSums sums;
  for (const auto& line : in.lines) (line.is_liquor ? sums.liquor : sums.standard) += line_tax(line, in.tax_inclusive);
  sums.standard += in.charges_tax;
  return sums;
}

class IndiaGstCalculator final : public TaxCalculator {
 public:
  TaxRegime regime() const override { return TaxRegime::IndiaGst; }

  OrderTaxResult compute_order_taxes(const OrderTaxInput& in) const override {
    auto net = net_amounts(in);
    double gst = 0;
    if (in.food_subtotal > 0) {
      // The charges are taxed at the food lines' average rate.
      double average_rate = in.food_tax / in.food_subtotal * 100;
      gst = in.food_tax * net.food / in.food_subtotal + net.charges * average_rate / 100;
    } else if (net.charges > 0) {
      gst = net.charges * in.default_gst_rate / 100;
    }
    double total = round2(gst);
    double vat = round2(discounted_liquor_tax(in, net));
    if (aggregator_exempt(in.source, in.order_type, in.skip_tax_for_aggregators)) total = 0;
    // The halves are made to add up to the total exactly.
    double cgst = round2(0.5 * total);
    double sgst = round2(total - cgst);

    auto out = result_for(in);
    double gst_taxable = net.food + net.charges;
    double half_rate = gst_taxable > 0 ? round2(total / gst_taxable * 100 * 0.5) : 0.0;
    append_if_taxed(out.components, kCgst, half_rate, gst_taxable, cgst);
    append_if_taxed(out.components, kSgst, half_rate, gst_taxable, sgst);
    append_if_taxed(out.components, kVatLiquor, liquor_rate(in, net), net.liquor, vat);
    out.tax_amount = total;
    out.cgst_amount = cgst;
    out.sgst_amount = sgst;
    out.vat_amount = vat;
    return out;
  }

  LineTaxResult compute_line_taxes(const LineTaxInput& in) const override {
    auto sums = sum_line_taxes(in);
    if (aggregator_exempt(in.source, in.order_type, in.skip_tax_for_aggregators)) sums.standard = 0;
    LineTaxResult out;
    out.tax_amount = round2(sums.standard);
    out.vat_amount = round2(sums.liquor);
    out.cgst_amount = round2(0.5 * out.tax_amount);
    out.sgst_amount = round2(out.tax_amount - out.cgst_amount);
    append_if_taxed(out.components, kCgst, 0, 0, out.cgst_amount);
    append_if_taxed(out.components, kSgst, 0, 0, out.sgst_amount);
    append_if_taxed(out.components, kVatLiquor, 0, 0, out.vat_amount);
    return out;
  }
};

class SimpleVatCalculator final : public TaxCalculator {
 public:
  TaxRegime regime() const override { return TaxRegime::SimpleVat; }

  OrderTaxResult compute_order_taxes(const OrderTaxInput& in) const override {
    auto net = net_amounts(in);
    double food_vat = in.food_subtotal > 0 ? in.food_tax * net.food / in.food_subtotal : 0.0;
    bool reduced = in.vat_reduced_rate > 0 && (in.order_type == "takeaway" || in.order_type == "delivery");
    double charge_rate = reduced ? in.vat_reduced_rate : in.vat_rate;
    double standard = round2(food_vat + net.charges * charge_rate / 100);
    double alcohol = round2(discounted_liquor_tax(in, net));

    auto out = result_for(in);
    double base = net.food + net.charges;
    append_if_taxed(out.components, kVatStandard, base > 0 ? round2(standard / base * 100) : 0.0, base, standard);
    append_if_taxed(out.components, kVatAlcohol, liquor_rate(in, net), net.liquor, alcohol);
    out.tax_amount = standard;
    out.vat_amount = alcohol;
    return out;
  }

  LineTaxResult compute_line_taxes(const LineTaxInput& in) const override {
    auto sums = sum_line_taxes(in);
    LineTaxResult out;
    out.tax_amount = round2(sums.standard);
    out.vat_amount = round2(sums.liquor);
    append_if_taxed(out.components, kVatStandard, 0, 0, out.tax_amount);
    append_if_taxed(out.components, kVatAlcohol, 0, 0, out.vat_amount);
    return out;
  }
};

class UsSalesTaxCalculator final : public TaxCalculator {
 public:
  TaxRegime regime() const override { return TaxRegime::UsSalesTax; }

  // The lines' own taxes play no part: everything is taxed at the configured rates.
  OrderTaxResult compute_order_taxes(const OrderTaxInput& in) const override {
    auto net = net_amounts(in);
    double base = net.food + net.liquor + net.charges;
    auto out = result_for(in);
    append_if_taxed(out.components, kStateTax, in.state_tax_rate, base, round2(base * in.state_tax_rate / 100));
    append_if_taxed(out.components, kCityTax, in.city_tax_rate, base, round2(base * in.city_tax_rate / 100));
    append_if_taxed(out.components, kCountyTax, in.county_tax_rate, base, round2(base * in.county_tax_rate / 100));
    double alcohol = round2(net.liquor * in.alcohol_additional_tax_rate / 100);
    append_if_taxed(out.components, kAlcoholTax, in.alcohol_additional_tax_rate, net.liquor, alcohol);
    // Rounded once on the combined rate, so it may differ by a cent from the
    // sum of the rounded components.
    out.tax_amount = round2(base * (in.state_tax_rate + in.city_tax_rate + in.county_tax_rate) / 100);
    out.vat_amount = alcohol;
    return out;
  }

  LineTaxResult compute_line_taxes(const LineTaxInput& in) const override {
    double food = 0;
    double liquor = 0;
    for (const auto& line : in.lines) (line.is_liquor ? liquor : food) += line.amount;
    double base = food + liquor + in.charges_tax;
    LineTaxResult out;
    // A configured rate shows on the refund even when its tax rounds to 0.
    for (auto [kind, rate] : {std::pair{kStateTax, in.state_tax_rate}, std::pair{kCityTax, in.city_tax_rate},
                              std::pair{kCountyTax, in.county_tax_rate}}) {
      if (rate > 0 && base > 0) out.components.push_back(make_component(kind, 0, 0, round2(rate * base / 100)));
    }
    out.vat_amount = round2(liquor * in.alcohol_additional_tax_rate / 100);
    append_if_taxed(out.components, kAlcoholTax, 0, 0, out.vat_amount);
    out.tax_amount = round2(base * (in.state_tax_rate + in.city_tax_rate + in.county_tax_rate) / 100);
    return out;
  }
};

const IndiaGstCalculator kIndiaGst;
const SimpleVatCalculator kSimpleVat;
const UsSalesTaxCalculator kUsSalesTax;

}  // namespace

double round2(double x) { return std::round(x * 100) / 100; }

double bill_round_off(std::string_view regime, double total) {
  return regime == "india_gst" ? round2(std::round(total) - total) : 0;
}

std::string_view regime_text(TaxRegime regime) {
  switch (regime) {
    case TaxRegime::IndiaGst: return "india_gst";
    case TaxRegime::SimpleVat: return "simple_vat";
    case TaxRegime::UsSalesTax: return "us_sales_tax";
  }
  return "india_gst";
}

Result<const TaxCalculator*> parse_tax_regime(std::string_view text) {
  for (const TaxCalculator* calc : {static_cast<const TaxCalculator*>(&kIndiaGst),
                                    static_cast<const TaxCalculator*>(&kSimpleVat),
                                    static_cast<const TaxCalculator*>(&kUsSalesTax)}) {
    if (text == regime_text(calc->regime())) return calc;
  }
  return err("Unknown tax regime: '" + std::string(text) + "'. Valid values: india_gst, simple_vat, us_sales_tax");
}

}  // namespace tavolyn::tax
