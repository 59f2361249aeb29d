#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/sqlite.hpp"
#include "tax/tax.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::tax {
namespace {

std::string money(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string rate_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// "CODE(Name)#order rate% on taxable = tax", one per component, then the totals.
std::string describe_components(const std::vector<TaxComponent>& components) {
  std::string out;
  for (const auto& c : components) {
    out += c.component_code + "(" + c.component_name + ")#" + std::to_string(c.display_order) + " " +
           rate_text(c.rate) + "% on " + money(c.taxable_amount) + " = " + money(c.tax_amount) + "; ";
  }
  return out;
}

std::string describe(const OrderTaxResult& r) {
  return describe_components(r.components) + "tax " + money(r.tax_amount) + " cgst " + money(r.cgst_amount) +
         " sgst " + money(r.sgst_amount) + " vat " + money(r.vat_amount);
}

std::string describe(const LineTaxResult& r) {
  return describe_components(r.components) + "tax " + money(r.tax_amount) + " cgst " + money(r.cgst_amount) +
         " sgst " + money(r.sgst_amount) + " vat " + money(r.vat_amount);
}

const TaxCalculator& calculator(std::string_view regime) {
  auto calc = parse_tax_regime(regime);
  EXPECT_TRUE(calc.ok());
  return **calc;
}

OrderTaxInput dine_in() {
  OrderTaxInput in;
  in.order_type = "dine_in";
  in.source = "pos";
  return in;
}

struct OrderCase {
  const char* name;
  OrderTaxInput input;
  const char* expected;
};

OrderTaxInput with(OrderTaxInput in, auto&& change) {
  change(in);
  return in;
}

void run_order_cases(std::string_view regime, const std::vector<OrderCase>& cases) {
  const auto& calc = calculator(regime);
  for (const auto& c : cases) {
    auto result = calc.compute_order_taxes(c.input);
    EXPECT_EQ(describe(result), c.expected) << regime << ": " << c.name;
    EXPECT_EQ(result.food_subtotal, c.input.food_subtotal) << c.name;
    EXPECT_EQ(result.liquor_subtotal, c.input.liquor_subtotal) << c.name;
  }
}

TEST(IndiaGstOrder, Cases) {
  auto food100 = with(dine_in(), [](auto& in) {
    in.food_subtotal = 100;
    in.food_tax = 5;
  });
  auto food_and_liquor = with(food100, [](auto& in) {
    in.liquor_subtotal = 200;
    in.liquor_tax = 20;
  });
  auto platform_takeaway = with(food_and_liquor, [](auto& in) {
    in.source = "swiggy";
    in.order_type = "takeaway";
    in.skip_tax_for_aggregators = true;
  });
  run_order_cases("india_gst", {
    {"food at 5 %", food100,
     "CGST(CGST)#1 2.5% on 100.00 = 2.50; SGST(SGST)#2 2.5% on 100.00 = 2.50; tax 5.00 cgst 2.50 sgst 2.50 vat 0.00"},
    {"service charge taxed at the food's average rate", with(food100, [](auto& in) { in.service_charge = 10; }),
     "CGST(CGST)#1 2.5% on 110.00 = 2.75; SGST(SGST)#2 2.5% on 110.00 = 2.75; tax 5.50 cgst 2.75 sgst 2.75 vat 0.00"},
    {"charges only use the default rate", with(dine_in(), [](auto& in) {
       in.service_charge = 100;
       in.packaging_charge = 20;
       in.default_gst_rate = 5;
     }),
     "CGST(CGST)#1 2.5% on 120.00 = 3.00; SGST(SGST)#2 2.5% on 120.00 = 3.00; tax 6.00 cgst 3.00 sgst 3.00 vat 0.00"},
    {"liquor carries VAT, not GST", food_and_liquor,
     "CGST(CGST)#1 2.5% on 100.00 = 2.50; SGST(SGST)#2 2.5% on 100.00 = 2.50; "
     "VAT_LIQUOR(VAT (Liquor))#3 10% on 200.00 = 20.00; tax 5.00 cgst 2.50 sgst 2.50 vat 20.00"},
    {"platform takeaway with skip: no GST, liquor VAT stays", platform_takeaway,
     "VAT_LIQUOR(VAT (Liquor))#3 10% on 200.00 = 20.00; tax 0.00 cgst 0.00 sgst 0.00 vat 20.00"},
    {"platform dine-in is taxed", with(platform_takeaway, [](auto& in) { in.order_type = "dine_in"; }),
     "CGST(CGST)#1 2.5% on 100.00 = 2.50; SGST(SGST)#2 2.5% on 100.00 = 2.50; "
     "VAT_LIQUOR(VAT (Liquor))#3 10% on 200.00 = 20.00; tax 5.00 cgst 2.50 sgst 2.50 vat 20.00"},
    {"pos order is always taxed", with(platform_takeaway, [](auto& in) { in.source = "pos"; }),
     "CGST(CGST)#1 2.5% on 100.00 = 2.50; SGST(SGST)#2 2.5% on 100.00 = 2.50; "
     "VAT_LIQUOR(VAT (Liquor))#3 10% on 200.00 = 20.00; tax 5.00 cgst 2.50 sgst 2.50 vat 20.00"},
    {"platform without skip is taxed", with(platform_takeaway, [](auto& in) { in.skip_tax_for_aggregators = false; }),
     "CGST(CGST)#1 2.5% on 100.00 = 2.50; SGST(SGST)#2 2.5% on 100.00 = 2.50; "
     "VAT_LIQUOR(VAT (Liquor))#3 10% on 200.00 = 20.00; tax 5.00 cgst 2.50 sgst 2.50 vat 20.00"},
    {"a total of 0.01 has no SGST", with(dine_in(), [](auto& in) {
       in.food_subtotal = 0.2;
       in.food_tax = 0.01;
     }),
     "CGST(CGST)#1 2.5% on 0.20 = 0.01; tax 0.01 cgst 0.01 sgst 0.00 vat 0.00"},
    {"halves rounded away from zero still add up", with(dine_in(), [](auto& in) {
       in.food_subtotal = 2.5;
       in.food_tax = 0.125;
     }),
     "CGST(CGST)#1 2.6% on 2.50 = 0.07; SGST(SGST)#2 2.6% on 2.50 = 0.06; tax 0.13 cgst 0.07 sgst 0.06 vat 0.00"},
    {"discount larger than the food never goes negative", with(food100, [](auto& in) { in.food_discount = 150; }),
     "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"discount beyond the food leaves the charges taxed", with(food100, [](auto& in) {
       in.food_discount = 150;
       in.service_charge = 10;
     }),
     "CGST(CGST)#1 2.5% on 10.00 = 0.25; SGST(SGST)#2 2.5% on 10.00 = 0.25; tax 0.50 cgst 0.25 sgst 0.25 vat 0.00"},
    {"liquor discount scales the VAT", with(food_and_liquor, [](auto& in) {
       in.food_subtotal = 0;
       in.food_tax = 0;
       in.liquor_discount = 50;
     }),
     "VAT_LIQUOR(VAT (Liquor))#3 10% on 150.00 = 15.00; tax 0.00 cgst 0.00 sgst 0.00 vat 15.00"},
    {"fully discounted liquor has no VAT", with(food_and_liquor, [](auto& in) { in.liquor_discount = 250; }),
     "CGST(CGST)#1 2.5% on 100.00 = 2.50; SGST(SGST)#2 2.5% on 100.00 = 2.50; tax 5.00 cgst 2.50 sgst 2.50 vat 0.00"},
    {"zero-rated food", with(food100, [](auto& in) { in.food_tax = 0; }), "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"empty order", dine_in(), "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
  });
}

TEST(SimpleVatOrder, Cases) {
  auto takeaway = with(dine_in(), [](auto& in) {
    in.order_type = "takeaway";
    in.food_subtotal = 100;
    in.food_tax = 5;  // the caller taxed the food at the reduced rate
    in.service_charge = 10;
    in.vat_rate = 20;
    in.vat_reduced_rate = 5;
  });
  run_order_cases("simple_vat", {
    {"takeaway charges at the reduced rate", takeaway,
     "VAT_STANDARD(VAT)#1 5% on 110.00 = 5.50; tax 5.50 cgst 0.00 sgst 0.00 vat 0.00"},
    {"delivery charges at the reduced rate", with(takeaway, [](auto& in) { in.order_type = "delivery"; }),
     "VAT_STANDARD(VAT)#1 5% on 110.00 = 5.50; tax 5.50 cgst 0.00 sgst 0.00 vat 0.00"},
    {"dine-in charges at the standard rate", with(takeaway, [](auto& in) {
       in.order_type = "dine_in";
       in.food_tax = 20;
     }),
     "VAT_STANDARD(VAT)#1 20% on 110.00 = 22.00; tax 22.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"no reduced rate: takeaway charges at the standard rate", with(takeaway, [](auto& in) {
       in.vat_reduced_rate = 0;
       in.food_tax = 20;
     }),
     "VAT_STANDARD(VAT)#1 20% on 110.00 = 22.00; tax 22.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"alcohol VAT and a discount", with(takeaway, [](auto& in) {
       in.service_charge = 0;
       in.food_discount = 50;
       in.liquor_subtotal = 50;
       in.liquor_tax = 10;
     }),
     "VAT_STANDARD(VAT)#1 5% on 50.00 = 2.50; VAT_ALCOHOL(VAT (Alcohol))#2 20% on 50.00 = 10.00; "
     "tax 2.50 cgst 0.00 sgst 0.00 vat 10.00"},
    {"no exemption for delivery platforms", with(takeaway, [](auto& in) {
       in.source = "zomato";
       in.skip_tax_for_aggregators = true;
     }),
     "VAT_STANDARD(VAT)#1 5% on 110.00 = 5.50; tax 5.50 cgst 0.00 sgst 0.00 vat 0.00"},
    {"zero rates", with(dine_in(), [](auto& in) {
       in.food_subtotal = 100;
       in.service_charge = 10;
     }),
     "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
  });
}

TEST(UsSalesTaxOrder, Cases) {
  auto base = with(dine_in(), [](auto& in) {
    in.food_subtotal = 10.5;
    in.food_tax = 99;  // the lines' own taxes are not used
    in.state_tax_rate = 1.5;
    in.city_tax_rate = 1.5;
    in.county_tax_rate = 1.5;
  });
  run_order_cases("us_sales_tax", {
    {"total rounded once on the combined rate", base,
     "SALES_TAX_STATE(State Tax)#1 1.5% on 10.50 = 0.16; SALES_TAX_CITY(City Tax)#2 1.5% on 10.50 = 0.16; "
     "SALES_TAX_COUNTY(County Tax)#3 1.5% on 10.50 = 0.16; tax 0.47 cgst 0.00 sgst 0.00 vat 0.00"},
    {"alcohol, charges and discounts", with(dine_in(), [](auto& in) {
       in.food_subtotal = 100;
       in.food_discount = 20;
       in.liquor_subtotal = 50;
       in.service_charge = 5;
       in.packaging_charge = 5;
       in.state_tax_rate = 6;
       in.alcohol_additional_tax_rate = 10;
     }),
     "SALES_TAX_STATE(State Tax)#1 6% on 140.00 = 8.40; ALCOHOL_TAX(Alcohol Tax)#4 10% on 50.00 = 5.00; "
     "tax 8.40 cgst 0.00 sgst 0.00 vat 5.00"},
    {"no exemption for delivery platforms", with(base, [](auto& in) {
       in.source = "swiggy";
       in.order_type = "delivery";
       in.skip_tax_for_aggregators = true;
       in.city_tax_rate = 0;
       in.county_tax_rate = 0;
     }),
     "SALES_TAX_STATE(State Tax)#1 1.5% on 10.50 = 0.16; tax 0.16 cgst 0.00 sgst 0.00 vat 0.00"},
    {"zero rates", with(base, [](auto& in) {
       in.state_tax_rate = in.city_tax_rate = in.county_tax_rate = 0;
     }),
     "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
  });
}

struct LineCase {
  const char* regime;
  const char* name;
  LineTaxInput input;
  const char* expected;
};

LineTaxInput refund(std::vector<TaxLine> lines, auto&& change) {
  LineTaxInput in;
  in.lines = std::move(lines);
  in.order_type = "dine_in";
  in.source = "pos";
  change(in);
  return in;
}

TEST(LineTaxes, Cases) {
  auto none = [](auto&) {};
  auto platform_takeaway = [](LineTaxInput& in) {
    in.source = "swiggy";
    in.order_type = "takeaway";
    in.skip_tax_for_aggregators = true;
    in.charges_tax = 1;
  };
  auto us_rates = [](LineTaxInput& in) {
    in.state_tax_rate = 1.5;
    in.county_tax_rate = 1.5;
    in.alcohol_additional_tax_rate = 10;
  };
  std::vector<LineCase> cases = {
    {"india_gst", "exclusive lines and liquor", refund({{100, 5, false}, {200, 10, true}}, none),
     "CGST(CGST)#1 0% on 0.00 = 2.50; SGST(SGST)#2 0% on 0.00 = 2.50; VAT_LIQUOR(VAT (Liquor))#3 0% on 0.00 = 20.00; "
     "tax 5.00 cgst 2.50 sgst 2.50 vat 20.00"},
    {"india_gst", "inclusive lines", refund({{105, 5, false}, {220, 10, true}}, [](auto& in) { in.tax_inclusive = true; }),
     "CGST(CGST)#1 0% on 0.00 = 2.50; SGST(SGST)#2 0% on 0.00 = 2.50; VAT_LIQUOR(VAT (Liquor))#3 0% on 0.00 = 20.00; "
     "tax 5.00 cgst 2.50 sgst 2.50 vat 20.00"},
    {"india_gst", "exemption drops GST and the charges' tax", refund({{100, 5, false}, {200, 10, true}}, platform_takeaway),
     "VAT_LIQUOR(VAT (Liquor))#3 0% on 0.00 = 20.00; tax 0.00 cgst 0.00 sgst 0.00 vat 20.00"},
    {"india_gst", "no lines, no charges", refund({}, none), "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"india_gst", "no lines, charges' tax only", refund({}, [](auto& in) { in.charges_tax = 1.234; }),
     "CGST(CGST)#1 0% on 0.00 = 0.62; SGST(SGST)#2 0% on 0.00 = 0.61; tax 1.23 cgst 0.62 sgst 0.61 vat 0.00"},
    {"simple_vat", "inclusive lines and charges", refund({{120, 20, false}, {60, 20, true}}, [](auto& in) {
       in.tax_inclusive = true;
       in.charges_tax = 1.5;
     }),
     "VAT_STANDARD(VAT)#1 0% on 0.00 = 21.50; VAT_ALCOHOL(VAT (Alcohol))#2 0% on 0.00 = 10.00; "
     "tax 21.50 cgst 0.00 sgst 0.00 vat 10.00"},
    {"simple_vat", "no exemption", refund({{100, 5, false}}, platform_takeaway),
     "VAT_STANDARD(VAT)#1 0% on 0.00 = 6.00; tax 6.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"simple_vat", "no lines, charges' tax only", refund({}, [](auto& in) { in.charges_tax = 2; }),
     "VAT_STANDARD(VAT)#1 0% on 0.00 = 2.00; tax 2.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"us_sales_tax", "configured rates only, alcohol on liquor", refund({{7, 99, false}, {3.5, 99, true}}, us_rates),
     "SALES_TAX_STATE(State Tax)#1 0% on 0.00 = 0.16; SALES_TAX_COUNTY(County Tax)#3 0% on 0.00 = 0.16; "
     "ALCOHOL_TAX(Alcohol Tax)#4 0% on 0.00 = 0.35; tax 0.32 cgst 0.00 sgst 0.00 vat 0.35"},
    {"us_sales_tax", "a rate whose tax rounds to 0 still shows", refund({{0.1, 0, false}}, us_rates),
     "SALES_TAX_STATE(State Tax)#1 0% on 0.00 = 0.00; SALES_TAX_COUNTY(County Tax)#3 0% on 0.00 = 0.00; "
     "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"us_sales_tax", "charges' tax joins the taxable base", refund({}, [](auto& in) {
       in.charges_tax = 10;
       in.state_tax_rate = 10;
     }),
     "SALES_TAX_STATE(State Tax)#1 0% on 0.00 = 1.00; tax 1.00 cgst 0.00 sgst 0.00 vat 0.00"},
    {"us_sales_tax", "no lines, no charges", refund({}, us_rates), "tax 0.00 cgst 0.00 sgst 0.00 vat 0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(calculator(c.regime).compute_line_taxes(c.input)), c.expected) << c.regime << ": " << c.name;
  }
}

TEST(Round2, HalfAwayFromZero) {
  EXPECT_EQ(round2(0.125), 0.13);
  EXPECT_EQ(round2(-0.125), -0.13);
  EXPECT_EQ(round2(2.5049), 2.5);
  EXPECT_EQ(round2(0.005), 0.01);
}

TEST(ParseTaxRegime, ExactNamesOnly) {
  for (auto regime : {TaxRegime::IndiaGst, TaxRegime::SimpleVat, TaxRegime::UsSalesTax}) {
    auto calc = parse_tax_regime(regime_text(regime));
    ASSERT_TRUE(calc.ok());
    EXPECT_EQ((*calc)->regime(), regime);
  }
  for (std::string text : {"INDIA_GST", "", "india_gst ", "vat"}) {
    auto calc = parse_tax_regime(text);
    ASSERT_FALSE(calc.ok()) << text;
    EXPECT_EQ(calc.error(),
              "Unknown tax regime: '" + text + "'. Valid values: india_gst, simple_vat, us_sales_tax");
  }
}

TEST(TaxRegimeFromSettings, FallsBackToIndiaGst) {
  auto t = testing::open_fresh_database();
  auto conn = t->db->lock();
  ASSERT_TRUE(conn.ok());
  auto& c = conn->connection();
  EXPECT_EQ(tax_regime_from_settings(c), "india_gst");
  ASSERT_TRUE(c.execute("UPDATE settings SET tax_regime = ?1 WHERE id = 1", "us_sales_tax").ok());
  EXPECT_EQ(tax_regime_from_settings(c), "us_sales_tax");
  ASSERT_TRUE(c.execute("UPDATE settings SET tax_regime = NULL WHERE id = 1").ok());
  EXPECT_EQ(tax_regime_from_settings(c), "india_gst");
  ASSERT_TRUE(c.execute("DELETE FROM settings").ok());
  EXPECT_EQ(tax_regime_from_settings(c), "india_gst");
}

}  // namespace
}  // namespace tavolyn::tax
