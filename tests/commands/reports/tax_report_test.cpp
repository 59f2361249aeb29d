// The GSTR-1 data, the HSN summary, the tax summary and the extended tax
// report, through the command table, and the rate fragment they share.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/reports/tax_rate.hpp"
#include "json/json.hpp"
#include "models/reports/tax_report.hpp"
#include "reports_fixture.hpp"
#include "testing/hsn_by_supply.hpp"

namespace tavolyn::reports {
namespace {

using testing::Line;
using testing::ReportsTest;
using testing::Sale;

class TaxReportTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    exec("UPDATE settings SET gst_number = '27AAAAA0000A1Z5' WHERE id = 1");
    exec("UPDATE menu_items SET hsn_code = '996331' WHERE id = 'mi-paneer'");
    exec("UPDATE menu_items SET hsn_code = '2203' WHERE id = 'mi-beer'");
  }

  void credit_note(const std::string& id, const std::string& number, const std::string& order_id,
                   const std::string& order_number, const std::string& date, double subtotal, double cgst,
                   double sgst, double vat, const std::optional<std::string>& gstin, const std::string& created_at,
                   const std::string& status = "issued") {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
          "subtotal, cgst_amount, sgst_amount, vat_amount, total_amount, business_date, recipient_gstin, created_at, "
          "status) VALUES (?1, ?2, ?3, ?4, 'returned', ?5, ?6, ?7, ?8, ?5 + ?6 + ?7 + ?8, ?9, ?10, ?11, ?12)",
          id, number, order_id, order_number, subtotal, cgst, sgst, vat, date, gstin, created_at, status);
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }

  // A line a note gave back: its stored total holds its tax, as a partial refund stores it.
  void note_line(const std::string& note_id, const std::string& order_item_id, int quantity, double rate,
                 double total) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price, "
          "tax_rate, total_price, is_liquor, created_at) VALUES (?1 || ?2, ?1, ?2, ?2, ?3, ?5 / ?3, ?4, ?5, 0, "
          "'2025-04-05')",
          note_id, order_item_id, quantity, rate, total);
      ASSERT_TRUE(r.ok()) << note_id << ": " << r.error().text();
    });
  }

  // One day's invoices: a registered customer's bill with a service charge
  // and a beer, two walk-in bills, an aggregator's takeaway and a cancelled
  // bill.
  void seed_day() {
    sale({.id = "o1", .date = "2025-04-05", .subtotal = 1200, .service = 100, .tax = 112.2, .vat = 20,
          .food = 1000, .liquor = 200, .grand_total = 1432.2, .customer_gstin = "29ABCDE1234F1Z5",
          .order_number = "INV-2"});
    line({.id = "l1", .order_id = "o1", .item_id = "mi-paneer", .quantity = 2, .tax_rate = 5, .total = 600});
    line({.id = "l2", .order_id = "o1", .item_id = "mi-naan", .quantity = 4, .tax_rate = 18, .total = 400});
    line({.id = "l3", .order_id = "o1", .item_id = "mi-beer", .quantity = 2, .tax_rate = 18, .total = 200,
          .is_liquor = 1});
    exec("UPDATE order_items SET hsn_code = '1905' WHERE id = 'l2'");
    sale({.id = "o2", .date = "2025-04-05", .subtotal = 100, .tax = 5, .grand_total = 105, .order_number = "INV-10"});
    line({.id = "l4", .order_id = "o2", .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 100});
    sale({.id = "o3", .date = "2025-04-05", .type = "takeaway", .subtotal = 200, .grand_total = 200,
          .source = "zomato", .order_number = "INV-3"});
    line({.id = "l5", .order_id = "o3", .item_id = "mi-paneer", .quantity = 1, .tax_rate = 5, .total = 200});
    sale({.id = "o4", .date = "2025-04-05", .subtotal = 1, .tax = 0.05, .grand_total = 1.05, .order_number = "INV-4"});
    line({.id = "l6", .order_id = "o4", .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 1});
    sale({.id = "o5", .date = "2025-04-05", .status = "cancelled", .subtotal = 50, .grand_total = 50,
          .order_number = "INV-5"});
    credit_note("cn1", "CN-000002", "o1", "INV-2", "2025-04-05", 100, 2.5, 2.5, 0, std::nullopt,
                "2025-04-05T21:00:00+05:30", "voided");
    credit_note("cn2", "CN-000001", "o1", "INV-2", "2025-04-05", 50, 1.25, 1.25, 0, std::string(),
                "2025-04-05T20:00:00+05:30");
    note_line("cn2", "l1", 1, 5, 52.5);
  }
};

TEST_F(TaxReportTest, TheReturnOfADaySplitsInvoicesRatesAndCodes) {
  seed_day();
  EXPECT_EQ(
      ok("get_gstr1_data", R"("startDate":"2025-04-05","endDate":"2025-04-05")"),
      R"({"gstin":"27AAAAA0000A1Z5","period":"042025",)"
      // 600 and 400 share the charge of 100 as 60 and 40; the beer is left out.
      // An invoice is filed under its serial: its number with its business date.
      R"("b2b":[{"customerGstin":"29ABCDE1234F1Z5","invoiceNumber":"INV-250405-002","invoiceDate":"2025-04-05",)"
      R"("taxableValue":660.0,"taxRate":5.0,"cgst":16.5,"sgst":16.5,"invoiceValue":1432.2},)"
      R"({"customerGstin":"29ABCDE1234F1Z5","invoiceNumber":"INV-250405-002","invoiceDate":"2025-04-05",)"
      R"("taxableValue":440.0,"taxRate":18.0,"cgst":39.6,"sgst":39.6,"invoiceValue":1432.2}],)"
      // The aggregator's takeaway at rate 0 is not here; a tax of 0.05 gives the odd paisa to CGST. The
      // note of a paneer to a buyer named without a GSTIN (50 + 2.50 at 5 %) comes off: 101 - 50.
      R"("b2cs":[{"taxRate":5.0,"taxableValue":51.0,"cgst":1.28,"sgst":1.27}],)"
      // The naan has no code of its own: the restaurant's SAC stands for it.
      // Each rate's CGST and SGST are its invoices' less its notes': 16.50 + 2.53 - 1.25 at 5 %.
      // A service (SAC 99...) is filed under "NA" with no quantity; goods by their count.
      R"("hsn":[{"hsnCode":"1905","description":"1905","uqc":"NOS","quantity":4,"taxableValue":440.0,)"
      R"("taxRate":18.0,"cgst":39.6,"sgst":39.6,"totalTax":79.2},)"
      R"({"hsnCode":"996331","description":"996331","uqc":"NA","quantity":0,"taxableValue":200.0,)"
      R"("taxRate":0.0,"cgst":0.0,"sgst":0.0,"totalTax":0.0},)"
      R"({"hsnCode":"996331","description":"996331","uqc":"NA","quantity":0,"taxableValue":711.0,)"
      R"("taxRate":5.0,"cgst":17.78,"sgst":17.77,"totalTax":35.55}],)"
      // The same by supply: the registered buyer's invoice (its two rates, the
      // beer left out), and the walk-ins' supplies net of their note, the
      // aggregator's at rate 0 among them.
      R"("hsnB2b":[{"hsnCode":"1905","description":"1905","uqc":"NOS","quantity":4,"taxableValue":440.0,)"
      R"("taxRate":18.0,"cgst":39.6,"sgst":39.6,"totalTax":79.2},)"
      R"({"hsnCode":"996331","description":"996331","uqc":"NA","quantity":0,"taxableValue":660.0,)"
      R"("taxRate":5.0,"cgst":16.5,"sgst":16.5,"totalTax":33.0}],)"
      R"("hsnB2c":[{"hsnCode":"996331","description":"996331","uqc":"NA","quantity":0,"taxableValue":200.0,)"
      R"("taxRate":0.0,"cgst":0.0,"sgst":0.0,"totalTax":0.0},)"
      R"({"hsnCode":"996331","description":"996331","uqc":"NA","quantity":0,"taxableValue":51.0,)"
      R"("taxRate":5.0,"cgst":1.28,"sgst":1.27,"totalTax":2.55}],)"
      R"("creditNotes":[{"creditNoteNumber":"CN-000001","originalOrderNumber":"INV-2","reason":"returned",)"
      R"("taxableValue":50.0,"cgst":1.25,"sgst":1.25,"vat":0.0,"totalAmount":52.5,)"
      // The voided CN-000002 is no note that takes tax off: it is among the
      // cancelled documents below. The note cites its invoice's serial and date.
      R"("issuedDate":"2025-04-05T20:00:00+05:30","recipientGstin":null,"noteType":"B2CS",)"
      R"("originalInvoiceSerial":"INV-250405-002","originalInvoiceDate":"2025-04-05",)"
      R"("items":[{"taxRate":5.0,"taxableValue":50.0,"cgst":1.25,"sgst":1.25}]}],)"
      // The serials range by their counts, 2 to 10, where the order numbers
      // ranged as text from INV-10 to INV-5.
      R"("docSummary":[{"docType":"Invoices","fromNumber":"INV-250405-002","toNumber":"INV-250405-010",)"
      R"("totalCount":5,"cancelledCount":1,"netIssued":4},{"docType":"Credit Notes","fromNumber":"CN-000001",)"
      R"("toNumber":"CN-000002","totalCount":2,"cancelledCount":1,"netIssued":1}],)"
      R"("totalTaxableValue":1151.0,"totalTax":114.75,"totalCgst":57.38,"totalSgst":57.37,"totalInvoices":4})");
}

TEST_F(TaxReportTest, WithTheAggregatorRuleOffAndTaxInclusivePricesTheStoredRatesAndNetValuesCount) {
  exec("UPDATE settings SET skip_tax_for_aggregators = 0, tax_inclusive = 1 WHERE id = 1");
  sale({.id = "o1", .date = "2025-04-05", .type = "takeaway", .subtotal = 105, .grand_total = 105,
        .source = "swiggy"});
  line({.id = "l1", .order_id = "o1", .item_id = "mi-paneer", .quantity = 1, .tax_rate = 5, .total = 105});
  const std::string data = ok("get_gstr1_data", R"("startDate":"2025-04-05","endDate":"2025-04-30")");
  EXPECT_NE(data.find(R"("b2cs":[{"taxRate":5.0,"taxableValue":100.0,"cgst":2.5,"sgst":2.5}])"), std::string::npos)
      << data;
}

TEST_F(TaxReportTest, AnEmptyRangeAndAnotherRegime) {
  EXPECT_EQ(ok("get_gstr1_data", R"("startDate":"2024-03-25","endDate":"2024-04-05")"),
            R"({"gstin":"27AAAAA0000A1Z5","period":"032024","b2b":[],"b2cs":[],"hsn":[],"hsnB2b":[],"hsnB2c":[],)"
            R"("creditNotes":[],)"
            R"("docSummary":[],"totalTaxableValue":0.0,"totalTax":0.0,"totalCgst":0.0,"totalSgst":0.0,)"
            R"("totalInvoices":0})");
  EXPECT_EQ(ok("get_hsn_summary", R"("startDate":"2024-03-25","endDate":"2024-04-05")"),
            R"({"startDate":"2024-03-25","endDate":"2024-04-05","entries":[],"totalTaxableValue":0.0,"totalTax":0.0})");
  exec("UPDATE settings SET tax_regime = 'simple_vat' WHERE id = 1");
  EXPECT_EQ(refused("get_gstr1_data", R"("startDate":"2025-04-05","endDate":"2025-04-05")", owner_),
            R"("GSTR-1 report is only available for India GST regime")");
  EXPECT_EQ(refused("get_hsn_summary", R"("startDate":"2025-04-05","endDate":"2025-04-05")", owner_),
            R"("HSN summary report is only available for India GST regime")");
  // The range is checked first, the permission before the regime.
  const std::string waiter = session_for(testing::kKitchenId);
  for (const char* name : {"get_gstr1_data", "get_hsn_summary", "get_tax_report_extended"}) {
    EXPECT_EQ(refused(name, R"("startDate":"2025-04-06","endDate":"2025-04-05")", "no-such-token"),
              R"("Start date must not be after end date")");
    EXPECT_EQ(refused(name, R"("startDate":"2025-04-05","endDate":"2025-04-05")", waiter),
              R"("Permission denied: report:tax permission required")");
  }
  EXPECT_EQ(refused("get_tax_summary", R"("date":"2025-04-05")", waiter),
            R"("Permission denied: report:tax permission required")");
}

// Amounts whose rounding drifts: bills of three lines at 9.90, each bill's
// tax rounded once, and a registered buyer's bill whose two codes share a
// rate and a service charge. Every amount of the return is to the paisa, and
// the HSN rows' CGST and SGST at each rate are those of the invoices they
// summarise; the restaurant's SAC stands for an item without a code.
TEST_F(TaxReportTest, EveryAmountIsToThePaisaAndTheHsnRowsAddUpToTheInvoices) {
  for (int n = 0; n < 7; ++n) {
    const std::string id = "w" + std::to_string(n);
    sale({.id = id, .date = "2025-04-05", .subtotal = 29.7, .tax = 1.49, .grand_total = 31.19});
    for (int k = 0; k < 3; ++k) {
      line({.id = id + "-" + std::to_string(k), .order_id = id, .item_id = k == 0 ? "mi-paneer" : "mi-naan",
            .quantity = 1, .tax_rate = 5, .total = 9.9});
    }
  }
  sale({.id = "b1", .date = "2025-04-05", .subtotal = 100.1, .service = 10.01, .tax = 5.51, .grand_total = 115.62,
        .customer_gstin = "29AAACA1234A1Z5"});
  line({.id = "b1-a", .order_id = "b1", .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 33.37});
  line({.id = "b1-b", .order_id = "b1", .item_id = "mi-naan", .quantity = 2, .tax_rate = 5, .total = 66.73});
  exec("UPDATE order_items SET hsn_code = '1905' WHERE id = 'b1-b'");

  const auto read = [&] {
    auto report = json::from_json<models::Gstr1Report>(ok("get_gstr1_data", R"("startDate":"2025-04-05","endDate":"2025-04-05")"));
    EXPECT_TRUE(report.ok());
    return report.ok() ? *report : models::Gstr1Report{};
  };
  const auto to_the_paisa = [](double v) { return std::abs(v * 100 - std::round(v * 100)) < 1e-6; };
  const auto r = read();
  std::vector<double> amounts = {r.total_taxable_value, r.total_tax, r.total_cgst, r.total_sgst};
  for (const auto& b : r.b2b) amounts.insert(amounts.end(), {b.taxable_value, b.cgst, b.sgst, b.invoice_value});
  for (const auto& b : r.b2cs) amounts.insert(amounts.end(), {b.taxable_value, b.cgst, b.sgst});
  for (const auto& h : r.hsn) amounts.insert(amounts.end(), {h.taxable_value, h.cgst, h.sgst, h.total_tax});
  for (double v : amounts) EXPECT_TRUE(to_the_paisa(v)) << v;

  double invoices_cgst = 0, invoices_sgst = 0, hsn_cgst = 0, hsn_sgst = 0, hsn_tax = 0;
  for (const auto& b : r.b2b) invoices_cgst += b.cgst, invoices_sgst += b.sgst;
  for (const auto& b : r.b2cs) invoices_cgst += b.cgst, invoices_sgst += b.sgst;
  for (const auto& h : r.hsn) hsn_cgst += h.cgst, hsn_sgst += h.sgst, hsn_tax += h.total_tax;
  // Seven bills of 29.70 taxed 1.49 each (0.75 + 0.74), and the buyer's
  // 110.11 taxed 5.51 (2.76 + 2.75): line by line the 21 lines of 9.90 would
  // have given 0.25 + 0.25 each, 5.25 and 5.25 in all.
  EXPECT_NEAR(invoices_cgst, 7 * 0.75 + 2.76, 1e-9);
  EXPECT_NEAR(invoices_sgst, 7 * 0.74 + 2.75, 1e-9);
  EXPECT_NEAR(hsn_cgst, invoices_cgst, 1e-9);
  EXPECT_NEAR(hsn_sgst, invoices_sgst, 1e-9);
  EXPECT_NEAR(hsn_tax, r.total_tax, 1e-9);
  EXPECT_NEAR(r.total_tax, r.total_cgst + r.total_sgst, 1e-9);
  std::vector<std::string> codes;
  for (const auto& h : r.hsn) codes.push_back(h.hsn_code);
  EXPECT_EQ(codes, (std::vector<std::string>{"1905", "996331"}));

  // Another service code in the settings stands for the items without one;
  // with none, they are unassigned.
  exec("UPDATE settings SET sac_code = '996332' WHERE id = 1");
  codes.clear();
  for (const auto& h : read().hsn) codes.push_back(h.hsn_code);
  EXPECT_EQ(codes, (std::vector<std::string>{"1905", "996331", "996332"}));  // the paneer's own code stays
  exec("UPDATE settings SET sac_code = '' WHERE id = 1");
  codes.clear();
  for (const auto& h : read().hsn) codes.push_back(h.hsn_code);
  EXPECT_EQ(codes, (std::vector<std::string>{"1905", "996331", "UNASSIGNED"}));
  const std::string summary = ok("get_hsn_summary", R"("startDate":"2025-04-05","endDate":"2025-04-05")");
  EXPECT_NE(summary.find(R"("hsnCode":"UNASSIGNED")"), std::string::npos) << summary;
}

// The HSN summary reads the rows of GSTR-1's HSN table: each line under its
// own code, else its menu item's, and net of the notes.
TEST_F(TaxReportTest, TheHsnSummaryCodesEachLineAsTheReturnDoes) {
  seed_day();
  // A second item under the paneer's code; the naan of o1 keeps its own code, 1905.
  exec("UPDATE menu_items SET hsn_code = '996331' WHERE id = 'mi-naan'");
  const std::string summary = ok("get_hsn_summary", R"("startDate":"2025-04-05","endDate":"2025-04-05")");
  EXPECT_EQ(summary,
            R"({"startDate":"2025-04-05","endDate":"2025-04-05","entries":[)"
            R"({"hsnCode":"1905","itemCount":1,"quantitySold":4,"taxableValue":440.0,"taxRate":18.0,)"
            R"("cgst":39.6,"sgst":39.6,"totalTax":79.2},)"
            R"({"hsnCode":"996331","itemCount":1,"quantitySold":1,"taxableValue":200.0,"taxRate":0.0,"cgst":0.0,)"
            R"("sgst":0.0,"totalTax":0.0},)"
            R"({"hsnCode":"996331","itemCount":2,"quantitySold":3,"taxableValue":711.0,"taxRate":5.0,)"
            R"("cgst":17.78,"sgst":17.77,"totalTax":35.55}],"totalTaxableValue":1351.0,"totalTax":114.75})");
  // Code for code, rate for rate, the figures of GSTR-1's HSN table, which
  // files a service with no quantity.
  auto summary_rows = json::from_json<models::HsnSummary>(summary);
  auto gstr1 = json::from_json<models::Gstr1Report>(
      ok("get_gstr1_data", R"("startDate":"2025-04-05","endDate":"2025-04-05")"));
  ASSERT_TRUE(summary_rows.ok() && gstr1.ok());
  ASSERT_EQ(summary_rows->entries.size(), gstr1->hsn.size());
  for (std::size_t i = 0; i < gstr1->hsn.size(); ++i) {
    const auto& a = summary_rows->entries[i];
    const auto& b = gstr1->hsn[i];
    const bool service = b.hsn_code.starts_with("99");
    EXPECT_EQ(a.hsn_code + "/" + std::to_string(service ? 0 : a.quantity_sold),
              b.hsn_code + "/" + std::to_string(b.quantity));
    EXPECT_DOUBLE_EQ(a.taxable_value, b.taxable_value);
    EXPECT_DOUBLE_EQ(a.cgst, b.cgst);
    EXPECT_DOUBLE_EQ(a.sgst, b.sgst);
  }
}

// Table 12 by supply, as the return takes it from the May 2025 period on.
// Prices include tax, so every invoice's taxable value has a tail: a
// registered buyer's four bills of 100 at 5 % file 95.24 each in b2b, one
// given back on a note: 285.72 left, where the exact sum of three rounds to
// 285.71. Each part of the HSN table is its
// tables to the paisa, rate by rate: b2b less the notes of cdnr, and b2cs,
// which already stands net of the walk-ins' notes.
TEST_F(TaxReportTest, EachPartOfTheHsnTableIsItsTablesToThePaisa) {
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  for (const char* id : {"b1", "b2", "b3", "b4"}) {
    sale({.id = id, .date = "2025-06-10", .subtotal = 100, .tax = 4.76, .grand_total = 100,
          .customer_gstin = "29ABCDE1234F1Z5", .order_number = std::string("INV-") + id});
    line({.id = std::string(id) + "-l", .order_id = id, .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 100});
  }
  // A walk-in's two Paneer Tikkas under a goods code of their own, and a Naan at 18 %.
  sale({.id = "w1", .date = "2025-06-10", .subtotal = 330, .tax = 14.93, .grand_total = 330, .order_number = "INV-w1"});
  line({.id = "w1-a", .order_id = "w1", .item_id = "mi-paneer", .quantity = 2, .tax_rate = 5, .total = 210});
  line({.id = "w1-b", .order_id = "w1", .item_id = "mi-naan", .quantity = 1, .tax_rate = 18, .total = 120});
  exec("UPDATE order_items SET hsn_code = '2106' WHERE id = 'w1-a'");
  // The registered buyer's note of b1's Naan, and the walk-in's of a Tikka.
  credit_note("cn1", "CN-000001", "b1", "INV-b1", "2025-06-10", 95.24, 2.38, 2.38, 0, std::nullopt,
              "2025-06-10T20:00:00+05:30");
  note_line("cn1", "b1-l", 1, 5, 100);
  credit_note("cn2", "CN-000002", "w1", "INV-w1", "2025-06-10", 100, 2.5, 2.5, 0, std::nullopt,
              "2025-06-10T20:30:00+05:30");
  note_line("cn2", "w1-a", 1, 5, 105);
  exec("UPDATE credit_note_items SET hsn_code = '2106' WHERE credit_note_id = 'cn2'");  // as the refund copies it

  auto read = json::from_json<models::Gstr1Report>(ok("get_gstr1_data", R"("startDate":"2025-06-01","endDate":"2025-06-30")"));
  ASSERT_TRUE(read.ok());
  const models::Gstr1Report& r = *read;
  const auto paise = [](double v) { return std::llround(v * 100); };
  const auto parts = testing::hsn_against_tables(r);
  EXPECT_EQ(parts.registered_hsn, parts.registered_tables);
  EXPECT_EQ(parts.other_hsn, parts.other_tables);
  ASSERT_EQ(r.b2b.size(), 4u);
  EXPECT_EQ(parts.registered_tables.at(5)[0], 4 * 9524 - paise(r.credit_notes.at(0).items.at(0).taxable_value));
  // Both notes are one of each kind; each part names its codes.
  ASSERT_EQ(r.credit_notes.size(), 2u);
  EXPECT_EQ(r.credit_notes[0].note_type, "B2B");
  EXPECT_EQ(r.credit_notes[1].note_type, "B2CS");
  ASSERT_FALSE(r.hsn_b2b.empty());
  for (const auto& h : r.hsn_b2b) EXPECT_EQ(h.hsn_code, "996331");
  // A service is filed under "NA" with no quantity, goods by their count
  // (two Tikkas less the one given back).
  for (const auto* part : {&r.hsn, &r.hsn_b2b, &r.hsn_b2c}) {
    for (const auto& h : *part) {
      const bool service = h.hsn_code.starts_with("99");
      EXPECT_EQ(h.uqc, service ? "NA" : "NOS") << h.hsn_code;
      if (service) {
        EXPECT_EQ(h.quantity, 0) << h.hsn_code;
      }
    }
  }
  const auto goods = std::find_if(r.hsn_b2c.begin(), r.hsn_b2c.end(), [](const auto& h) { return h.hsn_code == "2106"; });
  ASSERT_NE(goods, r.hsn_b2c.end());
  EXPECT_EQ(goods->quantity, 1);
}

TEST_F(TaxReportTest, TheTaxSummarySplitsFoodFromLiquorAndTheCreditNotesAsTheirOrders) {
  sale({.id = "o1", .date = "2025-04-05", .subtotal = 1000, .service = 50, .tax = 32.5, .vat = 40, .food = 600,
        .liquor = 400, .grand_total = 1122.5});
  exec("UPDATE orders SET cgst_amount = 16.25, sgst_amount = 16.25 WHERE id = 'o1'");
  sale({.id = "o2", .date = "2025-04-04", .subtotal = 1000, .liquor = 250, .grand_total = 1000});
  credit_note("cn1", "CN-000001", "o2", "o2", "2025-04-05", 100, 1.5, 1.5, 2.5, std::nullopt,
              "2025-04-05T20:00:00+05:30");
  EXPECT_EQ(ok("get_tax_summary", R"("date":"2025-04-05")"),
            R"({"gstTaxable":650.0,"vatTaxable":400.0,"totalTax":32.5,"cgst":16.25,"sgst":16.25,"vat":40.0,)"
            R"("cnGstTaxable":75.0,"cnVatTaxable":25.0,"cnTax":3.0,"cnCgst":1.5,"cnSgst":1.5,"cnVat":2.5,)"
            R"("taxRegime":"india_gst","taxComponents":[)"
            R"({"componentCode":"CGST","componentName":"Central GST","rate":2.5,"totalTaxable":650.0,)"
            R"("totalAmount":16.25},{"componentCode":"SGST","componentName":"State GST","rate":2.5,)"
            R"j("totalTaxable":650.0,"totalAmount":16.25},{"componentCode":"VAT","componentName":"VAT (Liquor)",)j"
            R"("rate":10.0,"totalTaxable":400.0,"totalAmount":40.0}]})");
  // A date in no form at all is no error.
  const std::string none = ok("get_tax_summary", R"("date":"5 April")");
  EXPECT_EQ(none.rfind(R"({"gstTaxable":0.0,"vatTaxable":0.0,"totalTax":0.0,)", 0), 0u) << none;
  EXPECT_NE(none.find(R"("taxComponents":[])"), std::string::npos) << none;
}

TEST_F(TaxReportTest, TheExtendedReportTotalsRatesAndDaysWithCreditNoteReversals) {
  seed_day();
  exec("UPDATE orders SET cgst_amount = ROUND(tax_amount / 2, 2), sgst_amount = tax_amount - ROUND(tax_amount / 2, 2)");
  sale({.id = "o6", .date = "2025-04-06", .subtotal = 100, .tax = 5, .grand_total = 105});
  exec("UPDATE orders SET cgst_amount = 2.5, sgst_amount = 2.5 WHERE id = 'o6'");
  line({.id = "l7", .order_id = "o6", .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 100});
  credit_note("cn3", "CN-000003", "o6", "o6", "2025-04-07", 10, 0.25, 0.25, 0, std::nullopt,
              "2025-04-07T20:00:00+05:30");
  note_line("cn3", "l7", 1, 5, 10.5);
  const std::string report = ok("get_tax_report_extended", R"("startDate":"2025-04-05","endDate":"2025-04-07")");
  EXPECT_EQ(report,
            R"({"startDate":"2025-04-05","endDate":"2025-04-07","totalTaxableAmount":1501.0,"totalTax":122.25,)"
            // The voided CN-000002 (100, tax 5) takes nothing off.
            // Every figure to the paisa, as the return has it.
            R"("totalCgst":61.13,"totalSgst":61.12,"totalVat":20.0,"cnTaxable":60.0,"cnTax":3.0,"cnCgst":1.5,)"
            R"("cnSgst":1.5,"cnVat":0.0,"byTaxRate":[)"
            R"({"taxRate":0.0,"taxableAmount":200.0,"cgst":0.0,"sgst":0.0,"totalTax":0.0,"orderCount":1},)"
            R"({"taxRate":5.0,"taxableAmount":861.0,"cgst":21.53,"sgst":21.52,"totalTax":43.05,"orderCount":4},)"
            R"({"taxRate":18.0,"taxableAmount":440.0,"cgst":39.6,"sgst":39.6,"totalTax":79.2,"orderCount":1}],)"
            R"("dailyBreakdown":[{"date":"2025-04-05","taxableAmount":1401.0,"taxCollected":117.25,)"
            R"("vatCollected":20.0,"cnTax":2.5,"cnVat":0.0},{"date":"2025-04-06","taxableAmount":100.0,)"
            R"("taxCollected":5.0,"vatCollected":0.0,"cnTax":0.0,"cnVat":0.0}],"taxRegime":"india_gst",)"
            // o3, Zomato's takeaway billed without tax, is in no taxable value;
            // CGST and SGST come at half of each rate on that rate's value.
            R"("taxComponents":[{"componentCode":"CGST","componentName":"Central GST","rate":2.5,)"
            R"("totalTaxable":861.0,"totalAmount":21.53},{"componentCode":"CGST","componentName":"Central GST",)"
            R"("rate":9.0,"totalTaxable":440.0,"totalAmount":39.6},{"componentCode":"SGST",)"
            R"("componentName":"State GST","rate":2.5,"totalTaxable":861.0,"totalAmount":21.52},)"
            R"({"componentCode":"SGST","componentName":"State GST","rate":9.0,"totalTaxable":440.0,)"
            R"("totalAmount":39.6},{"componentCode":"VAT",)"
            R"j("componentName":"VAT (Liquor)","rate":0.0,"totalTaxable":0.0,"totalAmount":20.0}]})j");
}

// The rate fragment as each value of the setting picks it.
TEST_F(ReportsTest, TheAggregatorRuleIsOnOnlyForExactlyOneOrAnUnreadableSetting) {
  EXPECT_EQ(kStoredRate, "oi.tax_rate");
  EXPECT_EQ(kAggregatorRate,
            "CASE WHEN COALESCE(o.source, 'pos') != 'pos' AND o.order_type != 'dine_in' THEN 0 ELSE oi.tax_rate END");
  struct Case {
    const char* value;
    bool on;
  };
  for (const Case c : {Case{"1", true}, Case{"NULL", true}, Case{"0", false}, Case{"2", false}, Case{"-1", false},
                       Case{"'yes'", true}, Case{"1.5", true}}) {
    exec(std::string("UPDATE settings SET skip_tax_for_aggregators = ") + c.value + " WHERE id = 1");
    with_conn([&](db::Connection& conn) {
      EXPECT_EQ(aggregator_tax_rate_sql(conn), c.on ? kAggregatorRate : kStoredRate) << c.value;
    });
  }
  exec("DELETE FROM settings");
  with_conn([&](db::Connection& conn) { EXPECT_EQ(aggregator_tax_rate_sql(conn), kAggregatorRate); });
}

// Which lines the fragment reports at 0.
TEST_F(ReportsTest, TheAggregatorFragmentZeroesOnlyAPlatformsOrdersThatAreNotDineIn) {
  struct Case {
    const char* source;
    const char* type;
    double rate;
  };
  for (const Case c : {Case{"pos", "takeaway", 5}, Case{"zomato", "takeaway", 0}, Case{"zomato", "dine_in", 5},
                       Case{"swiggy", "delivery", 0}, Case{"POS", "delivery", 0}}) {
    with_conn([&](db::Connection& conn) {
      auto rate = conn.query_one<double>(
          std::string("SELECT ") + std::string(kAggregatorRate) +
              " FROM (SELECT ?1 AS source, ?2 AS order_type) o, (SELECT 5.0 AS tax_rate) oi",
          std::string(c.source), std::string(c.type));
      ASSERT_TRUE(rate.ok()) << rate.error().text();
      EXPECT_EQ(*rate, c.rate) << c.source << " " << c.type;
    });
  }
}

}  // namespace
}  // namespace tavolyn::reports
