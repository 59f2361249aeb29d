// The customer bill's ticket and preview layouts and the helpers they share.

#include "printing/bill.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "printing/kot.hpp"

#include "printing/print_testing.hpp"

namespace tavolyn::printing {
namespace {

using testing::render;
using testing::ZoneFor;

models::OrderItem item(std::string name, int qty, double unit, double rate = 5,
                       std::optional<std::string> variant = std::nullopt) {
  models::OrderItem i;
  i.item_name = std::move(name);
  i.variant_name = std::move(variant);
  i.quantity = qty;
  i.unit_price = unit;
  i.total_price = unit * qty;
  i.tax_rate = rate;
  return i;
}

models::Payment payment(std::string method, double amount) {
  models::Payment p;
  p.payment_method = std::move(method);
  p.amount = amount;
  p.status = "completed";
  return p;
}

// A dine-in GST bill: 2 x Paneer Tikka at 280, paid in cash.
BillData gst_bill() {
  BillData d;
  d.settings.restaurant_name = "Cafe Ruby";
  d.settings.currency = "INR";
  d.settings.gst_number = "27ABCDE1234F1Z5";
  d.settings.sac_code = "996331";
  d.settings.bill_footer_text = "Authorized Signatory";
  d.order.order_number = "B-7";
  d.order.order_type = "dine_in";
  d.order.table_number = "T4";
  d.order.status = "completed";
  d.order.created_at = "2025-03-05 08:37:00";
  d.order.subtotal = 560;
  d.order.cgst_amount = 14;
  d.order.sgst_amount = 14;
  d.order.grand_total = 588;
  d.order.food_subtotal = 560;
  d.items = {item("Paneer Tikka", 2, 280)};
  auto cash = payment("cash", 588);
  cash.received_amount = 600;
  cash.change_amount = 12;
  d.payments = {cash};
  return d;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : lines_of(text)) {
    if (l == line) return true;
  }
  return false;
}

bool contains(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

class BillLayoutTest : public ::testing::Test {
 protected:
  ZoneFor zone_{"Asia/Kolkata"};
};

TEST_F(BillLayoutTest, PreviewOfADineInGstBillAt58mm) {
  auto d = gst_bill();
  d.settings.state_code = "27";
  EXPECT_EQ(build_bill_preview(d, paper_line_width(0)),
            "==============================\n"
            "          Cafe Ruby\n"
            "    GSTIN: 27ABCDE1234F1Z5\n"
            "         SAC: 996331\n"
            "Place of Supply: Maharashtra (27)\n"
            "         Tax Invoice\n"
            "==============================\n"
            "Bill No: B-250305-007\n"
            "Date:        05-Mar-2025 14:07\n"
            "Table: T4 | Dine-In\n"
            "------------------------------\n"
            "Item        Qty         Amount\n"
            "------------------------------\n"
            "Paneer Tikka         Rs.560.00\n"
            "  2 x Rs.280.00\n"
            "------------------------------\n"
            "Subtotal             Rs.560.00\n"
            "CGST (2.5%)           Rs.14.00\n"
            "SGST (2.5%)           Rs.14.00\n"
            "------------------------------\n"
            "*** TOTAL ***        Rs.588.00\n"
            "------------------------------\n"
            "Payment:\n"
            "  Cash: Rs.588.00 (Received: Rs.600.00, Change: Rs.12.00)\n"
            "------------------------------\n"
            "     Authorized Signatory\n"
            "    Thank you! Visit Again\n"
            "* GST calculated as per government rules\n"
            "==============================");
}

// The day closed at 18:55 on 31 December; the next bill, made a minute
// later, counts on the business day of 1 January but was issued on the 31st.
TEST_F(BillLayoutTest, ABillIsDatedWhenItWasIssuedNotByItsBusinessDay) {
  auto d = gst_bill();
  d.order.order_number = "T1-001";
  d.order.business_date = "2027-01-01";
  d.order.created_at = "2026-12-31T18:56:10+05:30";
  const std::string bill = build_bill_preview(d, paper_line_width(1));
  EXPECT_NE(bill.find("31-Dec-2026 18:56"), std::string::npos) << bill;
  EXPECT_EQ(bill.find("Jan-2027"), std::string::npos) << bill;
}

TEST_F(BillLayoutTest, TicketOfTheSameBillWritesItsSectionsWithEmphasis) {
  const std::string t = render(build_bill_ticket(gst_bill(), 0));
  const std::string expected =
      "{INIT}{B1}==============================\n{B0}"
      "{A1}{B1}{M30}Cafe Ruby\n{M00}{B0}"
      // The state of supply is the GST number's, 27, where no state is set.
      "GSTIN: 27ABCDE1234F1Z5\nSAC: 996331\nPlace of Supply: Maharashtra (27)\n"
      "{B1}Tax Invoice\n{B0}{B1}==============================\n{B0}{A0}"
      "Bill No: B-250305-007\nDate:        05-Mar-2025 14:07\n"
      "Table: T4 | Dine-In\n"
      "{B1}------------------------------\n{B0}{B1}Item        Qty         Amount\n{B0}"
      "{B1}------------------------------\n{B0}"
      "Paneer Tikka         Rs.560.00\n  2 x Rs.280.00\n"
      "{B1}------------------------------\n{B0}"
      "Subtotal             Rs.560.00\nCGST (2.5%)           Rs.14.00\nSGST (2.5%)           Rs.14.00\n"
      "{B1}------------------------------\n{B0}"
      "{B1}{M10}TOTAL                Rs.588.00\n{M00}{B0}"
      "{B1}------------------------------\n{B0}"
      "{B1}Payment:\n{B0}Cash: Rs.588.00 (Received: Rs.600.00, Change: Rs.12.00)\n"
      "{B1}------------------------------\n{B0}"
      "{A1}\nAuthorized Signatory\n\nThank you! Visit Again\n\n* GST calculated as per government rules\n"
      "{B1}==============================\n{B0}\n\n\n{CUT}";
  EXPECT_EQ(t, expected);
}

TEST_F(BillLayoutTest, PaperWidthChangesOnlyRulesAndColumnLines) {
  auto d = gst_bill();
  const std::string narrow = render(build_bill_ticket(d, 0));
  const std::string wide = render(build_bill_ticket(d, 1));
  EXPECT_NE(narrow, wide);
  auto a = lines_of(narrow), b = lines_of(wide);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Lines that differ are rules or two-column lines: same words, other spacing.
    auto squeeze = [](std::string s) {
      std::string out;
      for (char c : s) {
        if (c != ' ' && c != '-' && c != '=') out += c;
      }
      return out;
    };
    EXPECT_EQ(squeeze(a[i]), squeeze(b[i])) << a[i] << " | " << b[i];
  }
}

struct RegimeCase {
  const char* name;
  std::optional<std::string> regime;
  std::string source;
  std::string order_type;
  bool skip_for_aggregators;
  std::string title;
  bool sac_line;
  bool payments;
};

TEST_F(BillLayoutTest, TitleHeaderAndPaymentsFollowTheRegimeAndTheOrdersSource) {
  const RegimeCase cases[] = {
      {"no regime is GST", std::nullopt, "pos", "dine_in", true, "Tax Invoice", true, true},
      {"platform takeaway", "india_gst", "swiggy", "takeaway", true, "Bill of Supply", false, false},
      {"platform delivery, no skip", "india_gst", "zomato", "delivery", false, "Tax Invoice", true, true},
      {"pos takeaway", "india_gst", "pos", "takeaway", true, "Tax Invoice", true, true},
      {"platform dine-in", "india_gst", "swiggy", "dine_in", true, "Tax Invoice", true, true},
      {"vat", "simple_vat", "swiggy", "takeaway", true, "Invoice", false, true},
      {"us sales tax", "us_sales_tax", "pos", "dine_in", true, "Invoice", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = gst_bill();
    d.order.billing_tax_regime = c.regime;
    d.order.source = c.source;
    d.order.order_type = c.order_type;
    d.settings.skip_tax_for_aggregators = c.skip_for_aggregators;
    const std::string p = build_bill_preview(d, 48);
    EXPECT_TRUE(has_line(p, center_preview_text(48, c.title))) << p;
    EXPECT_EQ(contains(p, "SAC: 996331"), c.sac_line);
    EXPECT_EQ(contains(p, "Cash: Rs.588.00"), c.payments);
    const bool gst = !c.regime || *c.regime == "india_gst";
    EXPECT_EQ(contains(p, "GSTIN:"), gst);
    EXPECT_EQ(contains(render(build_bill_ticket(d, 1)), "* GST calculated"), gst);
  }
}

TEST_F(BillLayoutTest, OtherRegimesListTheirTaxLinesAndTaxIdInsteadOfGst) {
  auto d = gst_bill();
  d.order.billing_tax_regime = "simple_vat";
  d.settings.tax_identification_number = "VAT-998";
  d.settings.tax_region = "Dubai";
  d.items[0].hsn_code = "9963";
  models::OrderTaxBreakdown vat;
  vat.component_name = "VAT";
  vat.rate = 5;
  vat.tax_amount = 28;
  models::OrderTaxBreakdown tiny = vat;
  tiny.component_name = "Levy";
  tiny.rate = 0;
  tiny.tax_amount = 0.0009;
  models::OrderTaxBreakdown edge = tiny;
  edge.component_name = "Fee";
  edge.tax_amount = 0.001;
  d.tax_breakdown = {vat, tiny, edge};
  const std::string p = build_bill_preview(d, 48);
  EXPECT_TRUE(has_line(p, center_preview_text(48, "Tax ID: VAT-998")));
  EXPECT_TRUE(has_line(p, center_preview_text(48, "Dubai")));
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "VAT (5.0%)", "Rs.28.00")));
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "Fee", "Rs.0.00")));
  EXPECT_FALSE(contains(p, "Levy"));
  EXPECT_FALSE(contains(p, "CGST"));
  EXPECT_FALSE(contains(p, "HSN Summary"));
}

TEST_F(BillLayoutTest, GstRateLabelsNeedOneFoodRate) {
  struct Case {
    std::vector<double> food_rates;
    std::string cgst;
  };
  const Case cases[] = {{{5, 5.005}, "CGST (2.5%)"}, {{18}, "CGST (9.0%)"}, {{5, 18}, "CGST"}, {{}, "CGST"}};
  for (const auto& c : cases) {
    auto d = gst_bill();
    d.items.clear();
    for (double r : c.food_rates) d.items.push_back(item("Dish " + std::to_string(r), 1, 100, r));
    if (c.food_rates.empty()) {
      d.items.push_back(item("Beer", 1, 100, 10));
      d.items.back().is_liquor = true;
    }
    d.order.sgst_amount = 0;  // still printed next to a CGST above 0
    const std::string p = build_bill_preview(d, 48);
    EXPECT_TRUE(has_line(p, preview_two_column_line(48, c.cgst, "Rs.14.00"))) << c.cgst << "\n" << p;
    const std::string sgst = "S" + c.cgst.substr(1);
    EXPECT_TRUE(has_line(p, preview_two_column_line(48, sgst, "Rs.0.00"))) << p;
  }
}

// A bill of several rates prints each rate's taxable value and its halves,
// which add up to the bill's: the charges shared by value, the bill's
// discount off every line alike. A bill whose stored tax its rates do not
// make (above: CGST 14 where 5 % and 18 % of 100 each make 23) keeps its
// halves alone.
TEST_F(BillLayoutTest, ABillOfSeveralRatesPrintsEachRateWithItsTaxableValue) {
  auto d = gst_bill();
  d.items = {item("Dosa", 1, 350, 5), item("Cooler", 1, 150, 12)};
  d.order.subtotal = 500;
  d.order.food_subtotal = 500;
  d.order.cgst_amount = 17.75;
  d.order.sgst_amount = 17.75;
  std::string p = build_bill_preview(d, 48);
  for (const auto& [label, amount] : std::vector<std::pair<std::string, std::string>>{
           {"Taxable (5.0%)", "Rs.350.00"}, {"CGST (2.5%)", "Rs.8.75"}, {"SGST (2.5%)", "Rs.8.75"},
           {"Taxable (12.0%)", "Rs.150.00"}, {"CGST (6.0%)", "Rs.9.00"}, {"SGST (6.0%)", "Rs.9.00"}}) {
    EXPECT_TRUE(has_line(p, preview_two_column_line(48, label, amount))) << label << "\n" << p;
  }
  EXPECT_FALSE(contains(p, "Rs.17.75")) << p;

  // 100 off the bill and 50 of service charge: each rate keeps 4/5 of its
  // lines and takes its part of the charge, 280 + 35 and 120 + 15; the
  // rates' 15.75 and 16.20 make the bill's 31.95, the odd paisa of each
  // rate's half to CGST.
  d.order.discount_amount = 100;
  d.order.service_charge = 50;
  d.order.cgst_amount = 15.98;
  d.order.sgst_amount = 15.97;
  p = build_bill_preview(d, 48);
  for (const auto& [label, amount] : std::vector<std::pair<std::string, std::string>>{
           {"Taxable (5.0%)", "Rs.315.00"}, {"CGST (2.5%)", "Rs.7.88"}, {"SGST (2.5%)", "Rs.7.87"},
           {"Taxable (12.0%)", "Rs.135.00"}, {"CGST (6.0%)", "Rs.8.10"}, {"SGST (6.0%)", "Rs.8.10"}}) {
    EXPECT_TRUE(has_line(p, preview_two_column_line(48, label, amount))) << label << "\n" << p;
  }
}

TEST_F(BillLayoutTest, ChargesDiscountsRoundOffAndNegativeAmounts) {
  auto d = gst_bill();
  d.order.discount_amount = 50;
  d.order.discount_reason = "Staff";
  d.order.round_off = 0.001;
  std::string p = build_bill_preview(d, 48);
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "Discount (Staff)", "-Rs.50.00")));
  EXPECT_FALSE(contains(p, "Round Off"));
  d.order.round_off = 0.0011;
  d.order.discount_reason.reset();
  p = build_bill_preview(d, 48);
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "Round Off", "Rs.0.00")));
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "Discount", "-Rs.50.00")));

  EXPECT_EQ(format_bill_amount(125.5, "Rs."), "Rs.125.50");
  EXPECT_EQ(format_bill_amount(-10, "Rs."), "-Rs.10.00");
  EXPECT_EQ("-" + format_bill_amount(-5, "Rs."), "--Rs.5.00");
}

TEST_F(BillLayoutTest, PaymentLinesOnTheTicket) {
  struct Case {
    models::Payment pay;
    std::string line;
  };
  auto cash = payment("cash", 450);
  cash.received_amount = 500;
  cash.change_amount = 50;
  auto exact = cash;
  exact.change_amount = 0;
  auto cash_ref = payment("cash", 450);
  cash_ref.reference_number = "R9";
  auto card = payment("card", 450);
  card.reference_number = "A1";
  auto empty_ref = payment("upi", 450);
  empty_ref.reference_number = "";
  const Case cases[] = {
      {cash, "Cash: Rs.450.00 (Received: Rs.500.00, Change: Rs.50.00)"},
      {exact, "Cash: Rs.450.00"},
      {cash_ref, "Cash: Rs.450.00"},
      {card, "Card: Rs.450.00 (Ref: A1)"},
      {empty_ref, "UPI: Rs.450.00"},
      {payment("Card", 450), "Card: Rs.450.00"},
  };
  for (const auto& c : cases) {
    auto d = gst_bill();
    d.payments = {c.pay};
    const std::string t = render(build_bill_ticket(d, 1));
    EXPECT_TRUE(contains(t, "{B0}" + c.line + "\n{B1}")) << c.line << "\n" << t;
    // The preview shows the same line.
    EXPECT_TRUE(has_line(build_bill_preview(d, 48), "  " + c.line));
  }
}

// What a line's own discount or a comp took off prints under the line, on
// paper and in the preview alike, and a comped item never merges with a
// charged one.
TEST_F(BillLayoutTest, LineDiscountsAndCompsPrintAsTheirOwnLines) {
  auto d = gst_bill();
  auto chai = item("Masala Chai", 1, 350);
  chai.discount_percent = 10;
  chai.discount_amount = 35;
  chai.total_price = 315;
  auto free_chai = item("Masala Chai", 1, 350);
  free_chai.is_comp = true;
  free_chai.discount_amount = 350;
  free_chai.total_price = 0;
  d.items = {chai, free_chai};
  const std::string ticket = render(build_bill_ticket(d, 1));
  const std::string preview = build_bill_preview(d, 48);
  for (const std::string line : {"  Item Discount -Rs.35.00", "  Complimentary -Rs.350.00"}) {
    EXPECT_TRUE(contains(ticket, line + "\n")) << line << "\n" << ticket;
    EXPECT_TRUE(has_line(preview, line)) << line << "\n" << preview;
  }
  EXPECT_EQ(merge_bill_item_lines({&d.items[0], &d.items[1]}).size(), 2u);
}

TEST_F(BillLayoutTest, EqualItemsMergeIntoOneLine) {
  auto a = item("Tea", 1, 100);
  a.notes = "no onion";
  auto b = item("Tea", 2, 100.005);
  b.notes = "extra spicy";
  auto c = item("Tea", 1, 100.02);
  auto v = item("Tea", 1, 100, 5, "Large");
  auto h = item("Tea", 1, 100);
  h.hsn_code = "";
  auto lines = merge_bill_item_lines({&a, &b, &c, &v, &h});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].quantity, 3);
  EXPECT_DOUBLE_EQ(lines[0].amount, 100 + 200.01);
  EXPECT_DOUBLE_EQ(lines[0].unit_price, 100);
  EXPECT_EQ(lines[0].notes, "no onion; extra spicy");
  EXPECT_DOUBLE_EQ(lines[1].unit_price, 100.02);
  EXPECT_EQ(lines[2].variant, "Large");
  EXPECT_EQ(lines[3].hsn_code, "");

  auto d = gst_bill();
  d.items = {a, b, h};
  d.items[0].refunded_qty = 1;
  const std::string p = build_bill_preview(d, 48);
  EXPECT_TRUE(has_line(p, "  3 x Rs.100.00"));
  EXPECT_TRUE(has_line(p, "  (1 refunded)"));
  EXPECT_TRUE(has_line(p, "  >> no onion; extra spicy"));
  EXPECT_TRUE(has_line(p, "  HSN: "));  // an empty code still prints its line
}

TEST_F(BillLayoutTest, FoodAndLiquorGroupsOnlyWhenBothArePresent) {
  auto d = gst_bill();
  d.order.liquor_subtotal = 300;
  std::string p = build_bill_preview(d, 48);
  EXPECT_FALSE(contains(p, "FOOD & BEVERAGES"));
  EXPECT_FALSE(contains(p, "Food Subtotal"));
  auto beer = item("Beer", 1, 300, 18);
  beer.is_liquor = true;
  d.items.push_back(beer);
  d.order.vat_amount = 54;
  p = build_bill_preview(d, 48);
  EXPECT_TRUE(has_line(p, center_preview_text(48, "── FOOD & BEVERAGES ──")));
  EXPECT_TRUE(has_line(p, center_preview_text(48, "── ALCOHOLIC DRINKS ──")));
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "  Liquor Subtotal", "Rs.300.00")));
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "VAT @18.0% (Liquor)", "Rs.54.00")));
  EXPECT_LT(p.find("Paneer Tikka"), p.find("ALCOHOLIC"));
}

models::CreditNote credit_note() {
  models::CreditNote cn;
  cn.id = "cn-1";
  cn.credit_note_number = "CN-3";
  cn.reason = "Cold food";
  cn.created_at = "2025-03-05 09:00:00";
  cn.subtotal = 280;
  cn.cgst_amount = 7;
  cn.sgst_amount = 7;
  cn.total_amount = 294;
  cn.issued_by_name = "Asha";
  return cn;
}

TEST_F(BillLayoutTest, CancelledAndPartlyRefundedBills) {
  auto d = gst_bill();
  d.order.status = "cancelled";
  d.credit_note = credit_note();
  d.credit_note->original_invoice_date = "2025-03-05";
  std::string p = build_bill_preview(d, 48);
  EXPECT_TRUE(has_line(p, center_preview_text(48, "*** CANCELLED ***")));
  // The note gave the money back: a refund, on the invoice's own day too.
  EXPECT_TRUE(has_line(p, preview_two_column_line(48, "Refund: CN-3", "05-Mar-2025 14:30")));
  EXPECT_TRUE(has_line(p, center_preview_text(48, "THIS BILL HAS BEEN CANCELLED")));
  EXPECT_TRUE(has_line(p, center_preview_text(48, "Cancelled by: Asha")));
  EXPECT_FALSE(contains(p, "PARTIAL REFUND"));
  EXPECT_FALSE(contains(p, "Thank you"));
  d.credit_note->original_invoice_date = "2025-03-04";
  EXPECT_TRUE(contains(build_bill_preview(d, 48), "Refund: CN-3"));

  // Cancelled without a credit note: no banner, no footer at all.
  d.credit_note.reset();
  p = build_bill_preview(d, 48);
  EXPECT_FALSE(contains(p, "CANCELLED"));
  EXPECT_FALSE(contains(p, "Thank you"));
  const std::string tail = "Payment:\n  Cash: Rs.588.00 (Received: Rs.600.00, Change: Rs.12.00)\n" +
                           std::string(48, '-') + "\n" + std::string(48, '=');
  EXPECT_EQ(p.substr(p.size() - tail.size()), tail);

  // A credit note on an order that stands: the refund block and the usual footer.
  d.order.status = "completed";
  d.credit_note = credit_note();
  const std::string t = render(build_bill_ticket(d, 1));
  EXPECT_TRUE(contains(t, "{A1}{B1}PARTIAL REFUND\n{B0}{A0}"));
  EXPECT_TRUE(contains(t, "Refund Subtotal" + std::string(21, ' ') + "-Rs.280.00\n"));
  EXPECT_TRUE(contains(t, "{B1}REFUND TOTAL" + std::string(24, ' ') + "-Rs.294.00\n{B0}Reason: Cold food\n"));
  EXPECT_FALSE(contains(t, "VAT (Liquor)"));
  EXPECT_TRUE(contains(t, "Thank you! Visit Again"));
}

TEST_F(BillLayoutTest, TokenPlatformCustomerLoyaltyAndAccountBlocks) {
  auto d = gst_bill();
  d.order.token_number = 12;
  d.order.aggregator_platform = "swiggy";
  d.order.aggregator_order_number = "4411";
  d.order.customer_name = "Ravi";
  d.loyalty_points = 120;
  d.credit_balance = 1500;
  std::string p = build_bill_preview(d, 32);
  EXPECT_TRUE(has_line(p, center_preview_text(32, "TOKEN #12")));
  EXPECT_TRUE(has_line(p, "Swiggy #4411"));
  EXPECT_TRUE(has_line(p, "Customer: Ravi"));
  EXPECT_TRUE(has_line(p, center_preview_text(32, "Your balance: 120 pts")));
  EXPECT_FALSE(contains(p, "Points earned"));
  EXPECT_TRUE(has_line(p, "Account                     Ravi"));
  EXPECT_TRUE(has_line(p, "Outstanding Balance   Rs.1500.00"));
  d.settings.token_slip_mode = "separate_slip";
  d.order.loyalty_points_earned = 30;
  p = build_bill_preview(d, 32);
  EXPECT_FALSE(contains(p, "TOKEN"));
  EXPECT_TRUE(has_line(p, center_preview_text(32, "Points earned: +30")));
}

// A tax invoice to a registered buyer names the buyer, its GSTIN and the state
// the GSTIN was issued in, on the paper as on the preview; a buyer without a
// GSTIN, or a bill of another regime, shows the name alone.
TEST_F(BillLayoutTest, ABillToARegisteredBuyerNamesItsGstinAndState) {
  auto d = gst_bill();
  d.order.customer_name = "Acme Traders";
  d.order.customer_gstin = "29AAACA1234A1Z5";
  const std::string p = build_bill_preview(d, 32);
  const auto lines = lines_of(p);
  const auto at = std::find(lines.begin(), lines.end(), "Customer: Acme Traders");
  ASSERT_NE(at, lines.end()) << p;
  ASSERT_LT(at + 2, lines.end());
  EXPECT_EQ(*(at + 1), "Customer GSTIN: 29AAACA1234A1Z5");
  EXPECT_EQ(*(at + 2), "Customer State: Karnataka (29)");
  // The restaurant's own GSTIN stays in the header.
  EXPECT_TRUE(has_line(p, center_preview_text(32, "GSTIN: 27ABCDE1234F1Z5")));
  const std::string ticket = render(build_bill_ticket(d, 0));
  for (const char* line : {"Customer: Acme Traders", "Customer GSTIN: 29AAACA1234A1Z5", "Customer State: Karnataka (29)"}) {
    EXPECT_TRUE(contains(ticket, line)) << line << "\n" << ticket;
  }

  struct Case {
    const char* why;
    std::optional<std::string> gstin;
    std::optional<std::string> regime;
  };
  for (const Case& c : {Case{"no GSTIN", std::nullopt, std::nullopt}, Case{"an empty GSTIN", "", std::nullopt},
                        Case{"another regime", "29AAACA1234A1Z5", "simple_vat"}}) {
    auto other = d;
    other.order.customer_gstin = c.gstin;
    other.order.billing_tax_regime = c.regime;
    const std::string shown = build_bill_preview(other, 32);
    EXPECT_TRUE(has_line(shown, "Customer: Acme Traders")) << c.why;
    EXPECT_FALSE(contains(shown, "Customer GSTIN")) << c.why << "\n" << shown;
    EXPECT_FALSE(contains(shown, "Customer State")) << c.why;
  }
  // A GSTIN that does not begin with a state's digits names no state.
  auto odd = d;
  odd.order.customer_gstin = "X9AAACA1234A1Z5";
  EXPECT_FALSE(contains(build_bill_preview(odd, 32), "Customer State"));
}

TEST_F(BillLayoutTest, HsnSummaryTaxesExclusiveLinesOnTopOfTheirAmount) {
  auto d = gst_bill();
  d.items = {item("Paneer Tikka", 2, 280), item("Naan", 2, 50), item("Water", 1, 20, 18)};
  d.items[0].hsn_code = "996331";
  d.items[1].hsn_code = "996331";
  d.items[2].hsn_code = "2201";
  auto totals = hsn_summary(d);
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0].code, "2201");  // byte order
  EXPECT_DOUBLE_EQ(totals[0].taxable, 20);
  EXPECT_DOUBLE_EQ(totals[0].tax, 3.6);
  EXPECT_DOUBLE_EQ(totals[1].taxable, 660);
  EXPECT_DOUBLE_EQ(totals[1].tax, 33);
  const std::string p = build_bill_preview(d, 32);
  EXPECT_TRUE(has_line(p, "HSN               Taxable        Tax"));
  EXPECT_TRUE(has_line(p, "996331          Rs.660.00   Rs.33.00"));

  d.prices_include_tax = true;
  totals = hsn_summary(d);
  EXPECT_NEAR(totals[1].taxable, 660 / 1.05, 1e-9);
  EXPECT_NEAR(totals[1].tax, 660 - 660 / 1.05, 1e-9);
}

TEST_F(BillLayoutTest, PreviewWrapsLongLabelsWhereThePaperDoesAndNeverCutsNames) {
  auto d = gst_bill();
  d.settings.restaurant_name = std::string(40, 'r');
  d.items = {item(std::string(40, 'a'), 1, 10000)};  // Rs.10000.00 is 11 columns: 18 beside it
  d.order.customer_name = std::string(40, 'c');
  d.credit_balance = 5;
  const auto p = build_bill_preview(d, paper_line_width(0));
  EXPECT_TRUE(has_line(p, std::string(40, 'r')));  // as the paper has it, not padded, not cut
  const std::string first = std::string(18, 'a') + " Rs.10000.00";
  const std::string rest = "  " + std::string(22, 'a');
  EXPECT_TRUE(contains(p, first + "\n" + rest + "\n")) << p;
  EXPECT_TRUE(has_line(p, "Account " + std::string(40, 'c')));
  EXPECT_TRUE(has_line(p, "Outstanding Balance" + std::string(4, ' ') + "Rs.5.00"));
  const auto paper = testing::paper_lines(build_bill_ticket(d, 0));
  EXPECT_NE(std::find(paper.begin(), paper.end(), first), paper.end());
  EXPECT_NE(std::find(paper.begin(), paper.end(), rest), paper.end());
}

TEST(BillHelpers, LabelsAndStateNames) {
  EXPECT_EQ(gst_state_name("27"), "Maharashtra");
  EXPECT_EQ(gst_state_name("07"), "Delhi");
  EXPECT_EQ(gst_state_name("7"), "Other Territory");
  EXPECT_EQ(gst_state_name("97"), "Other Territory");
  EXPECT_EQ(capitalize_first("swiggy"), "Swiggy");
  EXPECT_EQ(capitalize_first("éclair"), "Éclair");
  EXPECT_EQ(capitalize_first(""), "");
  EXPECT_EQ(payment_method_label("upi"), "UPI");
  EXPECT_EQ(payment_method_label("gift"), "gift");
}

TEST(BillHelpers, UpiLinkEncodesPayeeNameAndNumber) {
  EXPECT_EQ(upi_percent_encode("Café 9"), "Caf%C3%A9%209");
  EXPECT_EQ(upi_percent_encode("a-b.c_d~e@f"), "a-b.c_d~e%40f");
  BillData d;
  d.settings.upi_id = "ruby@okbank";
  d.settings.restaurant_name = "Cafe Ruby";
  d.order.grand_total = 588;
  d.order.order_number = "B 7";
  EXPECT_EQ(build_upi_payment_link(d), "upi://pay?pa=ruby%40okbank&pn=Cafe%20Ruby&am=588.00&cu=INR&tn=Bill B%207");
}

TEST(BillHelpers, QrRasterHasThreeDotsAModuleAndAQuietZone) {
  // 74 bytes: version 5 at level M, 37 modules, (37 + 8) x 3 = 135 dots.
  const std::string link(74, 'x');
  auto image = qr_raster_image(link);
  ASSERT_TRUE(image);
  const Document header = {0x1D, 0x76, 0x30, 0x00, 0x11, 0x00, 0x87, 0x00};
  ASSERT_EQ(Document(image->begin(), image->begin() + 8), header);
  ASSERT_EQ(image->size(), 8u + 135 * 17);
  auto dot = [&](int x, int y) { return ((*image)[8 + y * 17 + x / 8] >> (7 - x % 8)) & 1; };
  // The quiet zone is light; the finder pattern's corner module is 3 x 3 dark dots.
  for (int x = 0; x < 135; ++x) EXPECT_EQ(dot(x, 11), 0);
  for (int y = 12; y < 15; ++y) {
    for (int x = 12; x < 15; ++x) EXPECT_EQ(dot(x, y), 1);
  }
  EXPECT_EQ(dot(11, 12), 0);
  // Too long for any version: no image.
  EXPECT_FALSE(qr_raster_image(std::string(3000, 'x')));
}

TEST_F(BillLayoutTest, UpiSectionNeedsTheFlagAndAPayee) {
  auto d = gst_bill();
  d.settings.upi_qr_on_bill = true;
  d.settings.upi_id = "";
  EXPECT_FALSE(contains(render(build_bill_ticket(d, 1)), "Scan to Pay"));
  EXPECT_FALSE(contains(build_bill_preview(d, 48), "Scan to Pay"));
  d.settings.upi_id = "ruby@okbank";
  const std::string t = render(build_bill_ticket(d, 1));
  EXPECT_TRUE(contains(t, "{A1}{B1}Scan to Pay\n{B0}{1D}v0{00}"));
  EXPECT_TRUE(has_line(build_bill_preview(d, 48), center_preview_text(48, "[Scan to Pay - UPI QR]")));
}

models::OrderItemAddon addon(std::string line, std::string name, double price) {
  return models::OrderItemAddon{std::move(line), "addon-" + name, std::move(name), price};
}

// "Butter Naan" at 60 with "Extra Butter" at 20 is billed at 80, and says why.
TEST_F(BillLayoutTest, AddOnsStandUnderTheirLineWithTheirPrice) {
  auto d = gst_bill();
  d.items = {item("Butter Naan", 2, 80), item("Butter Naan", 1, 80), item("Butter Naan", 1, 80),
             item("Butter Naan", 1, 60)};
  for (std::size_t i = 0; i < d.items.size(); ++i) d.items[i].id = "oi-" + std::to_string(i);
  d.addons["oi-0"] = {addon("oi-0", "Extra Butter", 20)};
  d.addons["oi-1"] = {addon("oi-1", "Extra Butter", 20)};
  d.addons["oi-2"] = {addon("oi-2", "Extra Cheese", 20), addon("oi-2", "No Onion", 0)};
  const std::string lines = "Butter Naan" + std::string(26, ' ') + "Rs.240.00\n  + Extra Butter Rs.20.00\n"
                            "  3 x Rs.80.00\n"
                            "Butter Naan" + std::string(27, ' ') + "Rs.80.00\n  + Extra Cheese Rs.20.00\n"
                            "  + No Onion\n  1 x Rs.80.00\n"
                            "Butter Naan" + std::string(27, ' ') + "Rs.60.00\n  1 x Rs.60.00\n";
  EXPECT_TRUE(contains(render(build_bill_ticket(d, 1)), lines)) << render(build_bill_ticket(d, 1));
  const std::string narrow = "Butter Naan" + std::string(10, ' ') + "Rs.240.00\n  + Extra Butter Rs.20.00\n";
  EXPECT_TRUE(contains(render(build_bill_ticket(d, 0)), narrow));
  const std::string p = build_bill_preview(d, 32);
  EXPECT_TRUE(contains(p, preview_two_column_line(32, "Butter Naan", "Rs.240.00") +
                              "\n  + Extra Butter Rs.20.00\n  3 x Rs.80.00\n"))
      << p;
  EXPECT_TRUE(contains(p, "\n  + Extra Cheese Rs.20.00\n  + No Onion\n  1 x Rs.80.00\n"));

  // Lines merge only when their add-ons are the same.
  std::vector<const models::OrderItem*> all;
  for (const auto& i : d.items) all.push_back(&i);
  EXPECT_EQ(merge_bill_item_lines(all, d.addons).size(), 3u);
  EXPECT_EQ(merge_bill_item_lines(all).size(), 2u);
}

// The paper's lines, with the print styles that the preview writes as text.
std::vector<std::string> paper_as_preview(const Document& doc) {
  auto lines = testing::reading_of(testing::paper_lines(doc));
  for (auto& line : lines) {
    if (line.rfind("TOTAL ", 0) == 0) line = "*** TOTAL ***" + line.substr(5);
    if (line == "Scan to Pay") line = "[Scan to Pay - UPI QR]";
  }
  return lines;
}

// Print and preview of the same bill read alike, line for line, at both
// widths, for a bill that holds nearly every section.
TEST_F(BillLayoutTest, TicketReadsAsItsPreview) {
  auto full = gst_bill();
  full.settings.address = "12 MG Road";
  full.settings.phone = "98450 00000";
  full.settings.state_code = "29";
  full.settings.upi_qr_on_bill = true;
  full.settings.upi_id = "ruby@okbank";
  full.order.token_number = 7;
  full.order.customer_name = "Ravi";
  full.order.discount_amount = 20;
  full.order.service_charge = 30;
  full.order.round_off = -0.4;
  full.order.loyalty_points_earned = 12;
  full.order.liquor_subtotal = 300;
  full.order.vat_amount = 54;
  full.loyalty_points = 112;
  full.credit_balance = 250;
  full.items = {item("Butter Naan", 2, 80), item("Paneer Tikka", 2, 280)};
  full.items[0].id = "oi-1";
  full.items[0].hsn_code = "996331";
  full.items[1].notes = "less spicy";
  full.addons["oi-1"] = {addon("oi-1", "Extra Butter", 20)};
  auto beer = item("Kingfisher ★ Premium", 1, 300, 18);
  beer.is_liquor = true;
  full.items.push_back(beer);
  auto card = payment("card", 100);
  card.reference_number = "A1";
  full.payments.push_back(card);
  auto refunded = full;
  refunded.credit_note = credit_note();

  auto vat = gst_bill();
  vat.order.billing_tax_regime = "simple_vat";
  vat.settings.tax_identification_number = "VAT-998";
  models::OrderTaxBreakdown line;
  line.component_name = "VAT";
  line.rate = 5;
  line.tax_amount = 28;
  vat.tax_breakdown = {line};
  auto cancelled = gst_bill();
  cancelled.order.status = "cancelled";
  cancelled.credit_note = credit_note();

  for (const BillData* d : {&full, &vat, &cancelled, &refunded}) {
    for (std::uint8_t width : {0, 1}) {
      SCOPED_TRACE(width);
      const auto paper = paper_as_preview(build_bill_ticket(*d, width));
      const auto screen = testing::reading_of(testing::split_lines(build_bill_preview(*d, paper_line_width(width))));
      EXPECT_EQ(paper, screen);
    }
  }
  const std::string p = build_bill_preview(full, 48);
  EXPECT_TRUE(has_line(p, center_preview_text(48, "* LOYALTY POINTS *"))) << p;
  EXPECT_TRUE(contains(p, "Kingfisher * Premium"));
}

}  // namespace
}  // namespace tavolyn::printing
