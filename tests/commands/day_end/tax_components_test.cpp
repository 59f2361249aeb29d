// The India GST components derived from a day's totals.

#include "commands/day_end/tax_components.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace tavolyn::day_end {
namespace {

TEST(GstComponentsFromTotals, RatesAreTaxOverTaxableInPercentToTwoDecimals) {
  struct Case {
    const char* name;
    // CGST and SGST are measured against food, VAT against liquor; the two bases are never added
    // together.
    double food, cgst, sgst, liquor, vat;
    const char* components;
  };
  // A rate is tax / taxable * 100: 25 on 1000 gives 2.5, and 10 on 300 gives 3.333, kept as 3.33.
  // Either half of GST above zero brings out both, the missing one at 0, while VAT appears only
  // with an amount of its own. A zero base gives rate 0 instead of a division by zero, and the
  // amount is still listed. Taxable value without tax lists nothing.
  const Case cases[] = {
      {"both halves of GST", 1000, 25, 25, 0, 0,
       R"x([{"componentCode":"CGST","componentName":"Central GST","rate":2.5,"totalTaxable":1000.0,"totalAmount":25.0},)x"
       R"x({"componentCode":"SGST","componentName":"State GST","rate":2.5,"totalTaxable":1000.0,"totalAmount":25.0}])x"},
      {"VAT alone", 0, 0, 0, 200, 30,
       R"x([{"componentCode":"VAT","componentName":"VAT (Liquor)","rate":15.0,"totalTaxable":200.0,"totalAmount":30.0}])x"},
      {"one half of GST brings the other", 500, 0, 12.5, 0, 0,
       R"x([{"componentCode":"CGST","componentName":"Central GST","rate":0.0,"totalTaxable":500.0,"totalAmount":0.0},)x"
       R"x({"componentCode":"SGST","componentName":"State GST","rate":2.5,"totalTaxable":500.0,"totalAmount":12.5}])x"},
      {"no taxable value gives rate 0", 0, 10, 10, 0, 5,
       R"x([{"componentCode":"CGST","componentName":"Central GST","rate":0.0,"totalTaxable":0.0,"totalAmount":10.0},)x"
       R"x({"componentCode":"SGST","componentName":"State GST","rate":0.0,"totalTaxable":0.0,"totalAmount":10.0},)x"
       R"x({"componentCode":"VAT","componentName":"VAT (Liquor)","rate":0.0,"totalTaxable":0.0,"totalAmount":5.0}])x"},
      {"rounded to two decimals", 300, 10, 2, 0, 0,
       R"x([{"componentCode":"CGST","componentName":"Central GST","rate":3.33,"totalTaxable":300.0,"totalAmount":10.0},)x"
       R"x({"componentCode":"SGST","componentName":"State GST","rate":0.67,"totalTaxable":300.0,"totalAmount":2.0}])x"},
      {"no tax at all", 800, 0, 0, 100, 0, "[]"},
  };
  for (const auto& k : cases) {
    // Compares the whole JSON text, so the order of components, their key names and the way
    // numbers are written (1000.0, not 1000) are held too.
    EXPECT_EQ(json::to_json(gst_components_from_totals(k.food, k.cgst, k.sgst, k.liquor, k.vat)), k.components)
        << k.name;
  }
}

}  // namespace
}  // namespace tavolyn::day_end
