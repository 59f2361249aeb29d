// Two business days at one till, as an accountant reads them: the first is
// closed, then one of its sales is refunded whole on the second. The first
// day's sales, tax and GSTR-1 figures equal its Z before the refund and
// after it; the second day carries the credit note, once; a range over both
// is the sum of its days. The sums are worked out by hand beside each check.
//
// The menu of hand_day.hpp. Day 1:
//   A  Dosa 180 + 9 tax = 189 by card.
//   C  Paneer Tikka 300 less 30 off the line (270) and Naan 70: 340 + 17 tax
//      = 357 in cash.
//   Subtotal before the line's discount 550, discounts 30, tax 26, gross 576,
//   net 520; GST on 520 at 5 %: CGST 13, SGST 13 (A 4.50 each, C 8.50 each).
// Day 2:
//   D  Thali 200 + 10 tax = 210 in cash.
//   A refunded whole: credit note of 189, of which 180 taxable and 9 tax.

#include <gtest/gtest.h>

#include "hand_day.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/sales_report.hpp"
#include "models/reports/tax_report.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;

class LaterRefundTest : public HandDayTest {
 protected:
  std::string range(const std::string& from, const std::string& to) const {
    return R"("startDate":")" + from + R"(","endDate":")" + to + R"(")";
  }
  std::string on(const std::string& day) const { return R"("date":")" + day + R"(")"; }

  // What the accountant reads of a day or a range.
  struct Books {
    models::SalesReport sales;
    models::TaxReportExtended tax;
    models::Gstr1Report gstr1;
  };
  Books books(const std::string& from, const std::string& to) {
    return {read<models::SalesReport>("get_sales_report", range(from, to)),
            read<models::TaxReportExtended>("get_tax_report_extended", range(from, to)),
            read<models::Gstr1Report>("get_gstr1_data", range(from, to))};
  }

  // Every figure of the first day as its closed Z holds it.
  void expect_the_first_day(const Books& b, const models::ZReport& z) {
    EXPECT_EQ(b.sales.completed_orders, 2);
    EXPECT_EQ(b.sales.cancelled_orders, 0);
    EXPECT_EQ(b.sales.completed_orders, z.completed_orders);
    EXPECT_NEAR(b.sales.subtotal, 550, kPaisa);
    EXPECT_NEAR(b.sales.subtotal, z.subtotal, kPaisa);
    EXPECT_NEAR(b.sales.discounts, z.discount_total, kPaisa);
    EXPECT_NEAR(b.sales.gross_sales, z.gross_sales, kPaisa);
    EXPECT_NEAR(b.sales.net_sales, 520, kPaisa);
    EXPECT_NEAR(b.sales.net_sales, z.net_sales, kPaisa);
    // The subtotal is before the line's 30 off, which the discounts count once.
    EXPECT_NEAR(b.sales.subtotal - b.sales.discounts + b.sales.service_charge_collected +
                    b.sales.packaging_charge_collected,
                b.sales.net_sales, kPaisa);
    EXPECT_NEAR(b.sales.tax_collected, z.tax_total, kPaisa);
    EXPECT_NEAR(b.tax.total_tax, 26, kPaisa);
    EXPECT_NEAR(b.tax.total_tax, z.tax_total, kPaisa);
    EXPECT_NEAR(b.tax.total_cgst, z.cgst_total, kPaisa);
    EXPECT_NEAR(b.tax.cn_tax, 0, kPaisa);
    ASSERT_EQ(b.gstr1.b2cs.size(), 1u);
    EXPECT_NEAR(b.gstr1.b2cs[0].taxable_value, 520, kPaisa);
    EXPECT_NEAR(b.gstr1.total_cgst, 13, kPaisa);
    EXPECT_NEAR(b.gstr1.total_cgst + b.gstr1.total_sgst, z.tax_total, kPaisa);
    EXPECT_EQ(b.gstr1.total_invoices, z.completed_orders);
    EXPECT_TRUE(b.gstr1.credit_notes.empty());
    ASSERT_FALSE(b.gstr1.doc_summary.empty());
    EXPECT_EQ(b.gstr1.doc_summary[0].doc_type, "Invoices");
    EXPECT_EQ(b.gstr1.doc_summary[0].cancelled_count, 0);
    EXPECT_EQ(b.gstr1.doc_summary[0].net_issued, 2);
  }
};

TEST_F(LaterRefundTest, AClosedDayKeepsItsSaleAndTheNextDayCarriesTheRefundOnce) {
  const std::string dosa = new_order().id;
  add_line(dosa, "m-dosa", 1);
  pay(dosa, "card");
  const std::string paneer_and_naan = new_order().id;
  const std::string paneer = add_line(paneer_and_naan, "m-paneer", 1);
  add_line(paneer_and_naan, "m-naan", 1);
  ok(invoke("apply_item_discount", R"("orderItemId":")" + paneer +
                                       R"(","input":{"discountType":"fixed","discountValue":30,"reasonId":"dr_1"})"));
  pay(paneer_and_naan, "cash");
  ASSERT_FALSE(HasFatalFailure());

  const std::string day1 = today_, day2 = tomorrow_;
  const auto open_z = read<models::ZReport>("generate_z_report", on(day1));
  expect_the_first_day(books(day1, day1), open_z);
  ok(invoke("close_z_report", on(day1) + R"(,"input":{"declaredCash":)" + std::to_string(open_z.expected_cash) + "}"));
  const auto z1 = read<models::ZReport>("get_z_report", on(day1));
  ASSERT_EQ(z1.status, "closed");

  // The next day, also by the calendar, which dates its invoices and notes: a
  // sale, and the first day's Dosa refunded whole.
  move_clock_to(clock_.now() + std::chrono::hours(24));
  const auto thali = new_order();
  ASSERT_EQ(thali.business_date, day2);
  add_line(thali.id, "m-thali", 1);
  pay(thali.id, "cash");
  ok(invoke("refund_order", R"("id":")" + dosa + R"(","input":{"reason":"Complaint","managerPin":"1234"})"));
  ASSERT_EQ(text("SELECT business_date FROM credit_notes WHERE original_order_id = ?1", dosa), day2);

  // The first day reads as it was filed, to the paisa, and as its Z.
  const Books first = books(day1, day1);
  expect_the_first_day(first, z1);
  const auto kept = read<models::ZReport>("get_z_report", on(day1));
  EXPECT_EQ(kept.completed_orders, z1.completed_orders);
  EXPECT_DOUBLE_EQ(kept.net_sales, z1.net_sales);
  EXPECT_DOUBLE_EQ(kept.tax_total, z1.tax_total);

  // The second: its sale of 200 at 5 %, and the note of 180 + 9 against it.
  const Books second = books(day2, day2);
  const auto z2 = read<models::ZReport>("generate_z_report", on(day2));
  EXPECT_EQ(z2.completed_orders, 1);
  EXPECT_EQ(z2.refund_count, 1);
  EXPECT_EQ(z2.refunds_off_sales_count, 1);
  EXPECT_NEAR(z2.refunds_off_sales_amount, 189, kPaisa);
  EXPECT_NEAR(z2.refund_tax_total, 9, kPaisa);
  EXPECT_NEAR(z2.net_after_refunds, 200 - 180, kPaisa);
  EXPECT_NEAR(z2.tax_after_refunds, 10 - 9, kPaisa);
  EXPECT_EQ(second.sales.completed_orders, 1);
  EXPECT_NEAR(second.sales.net_sales, z2.net_sales, kPaisa);
  EXPECT_NEAR(second.tax.total_tax, 10, kPaisa);
  EXPECT_NEAR(second.tax.cn_tax, 9, kPaisa);
  EXPECT_NEAR(second.tax.cn_tax, z2.refund_tax_total, kPaisa);
  const auto summary = read<models::TaxSummary>("get_tax_summary", on(day2));
  EXPECT_NEAR(summary.cn_tax, 9, kPaisa);
  EXPECT_NEAR(summary.cn_gst_taxable, 180, kPaisa);
  ASSERT_EQ(second.gstr1.credit_notes.size(), 1u);
  EXPECT_NEAR(second.gstr1.credit_notes[0].taxable_value, 180, kPaisa);
  EXPECT_NEAR(second.gstr1.credit_notes[0].cgst + second.gstr1.credit_notes[0].sgst, 9, kPaisa);
  // A walk-in's note comes off the walk-ins' supplies of its rate: 200 - 180.
  ASSERT_EQ(second.gstr1.b2cs.size(), 1u);
  EXPECT_NEAR(second.gstr1.b2cs[0].taxable_value, 200 - 180, kPaisa);
  EXPECT_NEAR(second.gstr1.b2cs[0].cgst + second.gstr1.b2cs[0].sgst, 10 - 9, kPaisa);
  EXPECT_EQ(second.gstr1.total_invoices, 1);
  // The refunded card payment goes back on the day it was given back.
  double card_refunded = 0;
  for (const auto& m : second.sales.by_payment_method) {
    if (m.method == "card") card_refunded = m.refunded;
  }
  EXPECT_NEAR(card_refunded, 189, kPaisa);

  // Over both days: each figure the sum of the days', the note once.
  const Books both = books(day1, day2);
  EXPECT_EQ(both.sales.completed_orders, first.sales.completed_orders + second.sales.completed_orders);
  EXPECT_NEAR(both.sales.net_sales, first.sales.net_sales + second.sales.net_sales, kPaisa);
  EXPECT_NEAR(both.tax.total_tax, first.tax.total_tax + second.tax.total_tax, kPaisa);
  EXPECT_NEAR(both.tax.cn_tax, first.tax.cn_tax + second.tax.cn_tax, kPaisa);
  EXPECT_NEAR(both.tax.total_tax - both.tax.cn_tax, 26 + 10 - 9, kPaisa);
  EXPECT_NEAR(both.gstr1.total_taxable_value, 720 - 180, kPaisa);
  EXPECT_NEAR(both.gstr1.total_tax, 36 - 9, kPaisa);
  EXPECT_NEAR(both.gstr1.total_tax, both.tax.total_tax - both.tax.cn_tax, kPaisa);
  EXPECT_EQ(both.gstr1.total_invoices, 3);
  EXPECT_EQ(both.gstr1.credit_notes.size(), 1u);
  ASSERT_FALSE(both.gstr1.doc_summary.empty());
  EXPECT_EQ(both.gstr1.doc_summary[0].cancelled_count, 0);
}

// A whole refund on the sale's own day takes the sale back before the day
// is counted: the order is cancelled on that day, and its note comes off no
// day's sales and is in no return, so the refund is not counted twice.
TEST_F(LaterRefundTest, AWholeRefundOnTheSalesOwnDayLeavesTheDayAndTheReturn) {
  const std::string dosa = new_order().id;
  add_line(dosa, "m-dosa", 1);
  pay(dosa, "card");
  const std::string thali = new_order().id;
  add_line(thali, "m-thali", 1);
  pay(thali, "cash");
  ok(invoke("refund_order", R"("id":")" + dosa + R"(","input":{"reason":"Cold","managerPin":"1234"})"));
  ASSERT_FALSE(HasFatalFailure());
  const Books day = books(today_, today_);
  const auto z = read<models::ZReport>("generate_z_report", on(today_));
  EXPECT_EQ(day.sales.completed_orders, 1);
  EXPECT_EQ(day.sales.cancelled_orders, 1);
  EXPECT_EQ(z.cancelled_orders, 1);
  EXPECT_NEAR(day.sales.net_sales, 200, kPaisa);
  EXPECT_NEAR(day.tax.cn_tax, 0, kPaisa);
  EXPECT_EQ(z.refunds_off_sales_count, 0);
  EXPECT_TRUE(day.gstr1.credit_notes.empty());
  EXPECT_NEAR(day.gstr1.total_taxable_value, 200, kPaisa);
}

}  // namespace
}  // namespace tavolyn::testing
