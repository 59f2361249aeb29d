// Cancellation, credit-note and prior-period reports, through the command table.

#include <gtest/gtest.h>

#include "operations_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::OperationsReportsTest;

// Seeds cancellations, credit notes and refunds, calls each report command by name and compares
// the JSON text it returns, so key order and number format count as well as values. The helpers
// write rows straight to the database. Credit notes go in against order o1 and refunds against
// payment p1, so a test adds that sale or payment first. The fixture's day is 2025-03-14, and
// kRange covers the 10th and 11th.
class AdjustmentReportsTest : public OperationsReportsTest {
 protected:
  // The creation time is fixed on the 14th, outside kRange, so a report that dated a cancellation
  // by its own row would find none of these. A null by_name is stored as NULL, a different input
  // from the text "Unknown".
  void cancellation(const std::string& id, const std::string& order_id, const std::string& type,
                    const std::string& reason, const char* by_name, double impact) {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO order_cancellations (id, order_id, cancelled_qty, cancel_type, reason, cancelled_by_name, "
          "auth_level, amount_impact, created_at) VALUES (?1, ?2, 1, ?3, ?4, ?5, 'manager', ?6, '2025-03-14 09:00:00')",
          id, order_id, type, reason, by_name ? std::optional<std::string>(by_name) : std::nullopt, impact);
      // ASSERT_TRUE returns from the lambda alone: a failed insert marks the test failed and names
      // the row, but the calling test runs on without it.
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }
  // The subtotal is derived so that it and the three taxes add up to the total: 100 with 2.5 CGST
  // and 2.5 SGST stores 95. A null issuer or invoice date is stored as NULL. The note starts on
  // order o1, and a test that needs another order must move it afterwards.
  void credit_note(const std::string& id, const std::string& date, double total, const char* issuer,
                   const std::string& created_at, double cgst = 0, double sgst = 0, double vat = 0,
                   const char* invoice_date = nullptr, const std::string& reason = "Returned") {
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
          "subtotal, cgst_amount, sgst_amount, vat_amount, total_amount, issued_by_name, business_date, created_at, "
          "original_invoice_date) VALUES (?1, 'CN-' || ?1, 'o1', 'N-o1', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
          id, reason, total - cgst - sgst - vat, cgst, sgst, vat, total,
          issuer ? std::optional<std::string>(issuer) : std::nullopt, date, created_at,
          invoice_date ? std::optional<std::string>(invoice_date) : std::nullopt);
      ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
    });
  }
  // The credit-note report reads a note with such a row as a Refund and one without as a Void, so
  // calling this or not picks the kind. The values are joined into the SQL text and must hold no
  // single quote.
  void note_refund(const std::string& id, const std::string& note_id, double amount, const std::string& method) {
    exec("INSERT INTO payment_refunds (id, original_payment_id, order_id, credit_note_id, amount, reason, "
         "refund_method) VALUES ('" + id + "', 'p1', 'o1', '" + note_id + "', " + std::to_string(amount) +
         ", 'returned', '" + method + "')");
  }
};

using tavolyn::testing::kRange;

TEST_F(AdjustmentReportsTest, CancellationsCountUnderTheirOrdersBusinessDate) {
  sale({.id = "o1", .date = "2025-03-10", .status = "cancelled"});
  sale({.id = "o2", .date = "2025-03-11"});
  sale({.id = "o3", .date = "2025-03-09"});
  // Made on the 14th, counted under their orders' dates.
  cancellation("c1", "o1", "full_order", "Guest left", "Asha", 500);
  cancellation("c2", "o2", "full_item", "Guest left", nullptr, 40);
  cancellation("c3", "o2", "partial_qty", "Cold", "Unknown", 10.5);
  // Kept by the owner's sign-in name: read by the name the owner goes by.
  exec("UPDATE users SET display_name = 'Asha' WHERE username = 'owner'");
  // The sign-in name is matched to a user when the report is read, so c4 joins c1 under Asha: 500
  // + 60 = 560.
  cancellation("c4", "o2", "full_item", "Wrong item", "owner", 60);
  cancellation("c-out", "o3", "full_order", "Guest left", "Asha", 999);

  // People are grouped as they read: no name and the stored text "Unknown" are one.
  const std::string json = ok("get_cancellation_report", kRange);
  // The total is 500 + 40 + 10.5 + 60 = 610.5, without the 999 of c-out, whose order is a day too
  // early. Cold comes before Wrong item though it is worth less, so equal counts are not ordered
  // by amount.
  EXPECT_EQ(json,
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","totalCancellations":4,"totalAmountImpact":610.5,)"
            R"("byType":[{"cancelType":"full_item","count":2,"totalAmount":100.0},)"
            R"({"cancelType":"full_order","count":1,"totalAmount":500.0},)"
            R"({"cancelType":"partial_qty","count":1,"totalAmount":10.5}],)"
            R"("byUser":[{"userName":"Asha","count":2,"totalAmount":560.0},)"
            R"({"userName":"Unknown","count":2,"totalAmount":50.5}],)"
            R"("byReason":[{"reason":"Guest left","count":2,"totalAmount":540.0},)"
            R"({"reason":"Cold","count":1,"totalAmount":10.5},{"reason":"Wrong item","count":1,"totalAmount":60.0}],)"
            R"("dailyBreakdown":[{"date":"2025-03-10","count":1,"totalAmount":500.0},)"
            R"({"date":"2025-03-11","count":3,"totalAmount":110.5}]})");
}

TEST_F(AdjustmentReportsTest, OnlyTheTenMostFrequentReasonsAreListed) {
  sale({.id = "o1", .date = "2025-03-10"});
  for (int r = 0; r < 12; ++r) {
    // Runs twice for reasons 0 to 9 and once for 10 and 11, which makes 10 * 2 + 2 = 22 rows. The
    // total below keeps all 22 although the ten listed reasons cover 20.
    for (int i = 0; i <= (r < 10 ? 1 : 0); ++i) {
      cancellation("c" + std::to_string(r) + "-" + std::to_string(i), "o1", "full_item",
                   "reason " + std::to_string(r), "Asha", 1);
    }
  }
  const std::string json = ok("get_cancellation_report", kRange);
  EXPECT_NE(json.find(R"("totalCancellations":22,)"), std::string::npos);
  // Sorted as text, reason 10 and reason 11 would come ahead of reason 2, so their absence shows
  // that the count decides before the name.
  EXPECT_EQ(json.find("reason 10"), std::string::npos) << json;
  EXPECT_EQ(json.find("reason 11"), std::string::npos);
  EXPECT_NE(json.find("reason 9"), std::string::npos);
}

// A note is one refund or one void however many payments it was returned through; the split by
// method counts the refund rows instead.
TEST_F(AdjustmentReportsTest, CreditNotesSplitRefundsFromVoidsCountingEachNoteOnce) {
  sale({.id = "o1", .date = "2025-03-10"});
  payment("p1", "o1", "cash", 500);
  credit_note("n1", "2025-03-10", 100, "Asha", "2025-03-10T20:00:00+05:30", 2.5, 2.5);
  credit_note("n2", "2025-03-10", 50, nullptr, "2025-03-10T21:00:00+05:30", 0, 0, 4, nullptr, "Spoilt");
  exec("UPDATE users SET display_name = 'Asha' WHERE username = 'owner'");
  credit_note("n3", "2025-03-11", 30, "owner", "2025-03-11T10:00:00+05:30", 0.7, 0.7);  // her sign-in name
  credit_note("n-out", "2025-03-12", 999, "Asha", "2025-03-12T10:00:00+05:30");
  // Two part payments, 60 and 40, settle the 100 of n1. A plain join from notes to refunds would
  // count the note twice and make it 200.
  note_refund("r1", "n1", 60, "cash");
  note_refund("r2", "n1", 40, "upi");

  // Voids are n2 and n3, 50 + 30 = 80. The tax reversed, 6.4, is CGST 3.2 plus SGST 3.2, with the
  // VAT of 4 kept apart. The item rate is not worked out from the note's figures: 1.4 on 28.6 is
  // about 4.9 % and 5 on 95 about 5.3 %, yet both are filed at 5.0. One piece uses the x delimiter
  // because the bracket and quote after Liquor would end a plain raw string.
  EXPECT_EQ(ok("get_credit_note_report", kRange),
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","totalCreditNotes":3,"totalAmount":180.0,)"
            R"("totalVoids":2,"voidAmount":80.0,"totalRefunds":1,"refundAmount":100.0,"totalTaxReversed":6.4,)"
            R"("cgstReversed":3.2,"sgstReversed":3.2,"vatReversed":4.0,)"
            R"("byReason":[{"reason":"Returned","count":2,"totalAmount":130.0},)"
            R"({"reason":"Spoilt","count":1,"totalAmount":50.0}],)"
            R"("byMethod":[{"refundMethod":"cash","count":1,"totalAmount":60.0},)"
            R"({"refundMethod":"upi","count":1,"totalAmount":40.0}],)"
            R"("byAuthorizer":[{"authorizerName":"Asha","count":2,"totalAmount":130.0},)"
            R"({"authorizerName":"Unknown","count":1,"totalAmount":50.0}],)"
            // Each note cites its bill by its serial and date; a note of GST
            // whose bill names no lines to read its rates from is filed at its
            // tax's rate, and one of liquor's VAT alone has no GST item.
            R"("register":[{"creditNoteNumber":"CN-n3","createdAt":"2025-03-11T10:00:00+05:30",)"
            R"("originalOrderNumber":"N-o1","reason":"Returned","subtotal":28.6,"cgstAmount":0.7,"sgstAmount":0.7,)"
            R"("vatAmount":0.0,"totalAmount":30.0,"noteType":"Void","authorizedBy":"Asha","status":"issued",)"
            R"("originalInvoiceSerial":"N-o250310-001","originalInvoiceDate":"2025-03-10",)"
            R"("items":[{"taxRate":5.0,"taxableValue":28.6,"cgst":0.7,"sgst":0.7}]},)"
            R"({"creditNoteNumber":"CN-n2","createdAt":"2025-03-10T21:00:00+05:30","originalOrderNumber":"N-o1",)"
            R"("reason":"Spoilt","subtotal":46.0,"cgstAmount":0.0,"sgstAmount":0.0,"vatAmount":4.0,)"
            R"("totalAmount":50.0,"noteType":"Void","authorizedBy":"Unknown","status":"issued",)"
            R"("originalInvoiceSerial":"N-o250310-001","originalInvoiceDate":"2025-03-10","items":[]},)"
            R"({"creditNoteNumber":"CN-n1","createdAt":"2025-03-10T20:00:00+05:30","originalOrderNumber":"N-o1",)"
            R"("reason":"Returned","subtotal":95.0,"cgstAmount":2.5,"sgstAmount":2.5,"vatAmount":0.0,)"
            R"("totalAmount":100.0,"noteType":"Refund","authorizedBy":"Asha","status":"issued",)"
            R"("originalInvoiceSerial":"N-o250310-001","originalInvoiceDate":"2025-03-10",)"
            R"("items":[{"taxRate":5.0,"taxableValue":95.0,"cgst":2.5,"sgst":2.5}]}],)"
            R"("dailyBreakdown":[{"date":"2025-03-10","count":2,"totalAmount":150.0},)"
            R"({"date":"2025-03-11","count":1,"totalAmount":30.0}],"taxRegime":"india_gst",)"
            R"("taxComponents":[{"componentCode":"CGST","componentName":"Central GST","rate":0.0,"totalTaxable":0.0,)"
            R"("totalAmount":3.2},{"componentCode":"SGST","componentName":"State GST","rate":0.0,"totalTaxable":0.0,)"
            R"x("totalAmount":3.2},{"componentCode":"VAT","componentName":"VAT (Liquor)","rate":0.0,"totalTaxable":0.0,)x"
            R"("totalAmount":4.0}]})");

  // An empty range: zeros, empty lists and no component.
  EXPECT_EQ(ok("get_credit_note_report", R"("startDate":"2025-01-01","endDate":"2025-01-02")"),
            R"({"startDate":"2025-01-01","endDate":"2025-01-02","totalCreditNotes":0,"totalAmount":0.0,)"
            R"("totalVoids":0,"voidAmount":0.0,"totalRefunds":0,"refundAmount":0.0,"totalTaxReversed":0.0,)"
            R"("cgstReversed":0.0,"sgstReversed":0.0,"vatReversed":0.0,"byReason":[],"byMethod":[],)"
            R"("byAuthorizer":[],"register":[],"dailyBreakdown":[],"taxRegime":"india_gst","taxComponents":[]})");
}

TEST_F(AdjustmentReportsTest, OtherRegimesTakeTheStoredComponentsAndAnUnreadableRowEmptiesOnlyItsList) {
  sale({.id = "o1", .date = "2025-03-10"});
  // The note's own CGST, SGST and VAT stay zero, so the 10 of tax expected below can come from the
  // breakdown row and nowhere else.
  credit_note("n1", "2025-03-10", 110, "Asha", "2025-03-10T20:00:00+05:30");
  exec("UPDATE settings SET tax_regime = 'simple_vat' WHERE id = 1");
  exec("INSERT INTO credit_note_tax_breakdown (id, credit_note_id, component_code, component_name, rate, "
       "taxable_amount, tax_amount, display_order) VALUES ('b1', 'n1', 'VAT_STD', 'VAT', 10, 100, 10, 1)");
  // A note without its creation time cannot be read into the register.
  credit_note("n2", "2025-03-10", 5, "Asha", "2025-03-10T20:00:00+05:30");
  exec("UPDATE credit_notes SET created_at = NULL WHERE id = 'n2'");
  const std::string json = ok("get_credit_note_report", kRange);
  // One unreadable row empties the whole register, n1 included, while the command still answers
  // and the daily figures keep both notes: 110 + 5 = 115.
  EXPECT_NE(json.find(R"("register":[],"dailyBreakdown":[{"date":"2025-03-10","count":2,"totalAmount":115.0}],)"
                      R"("taxRegime":"simple_vat","taxComponents":[{"componentCode":"VAT_STD","componentName":"VAT",)"
                      R"("rate":10.0,"totalTaxable":100.0,"totalAmount":10.0}]})"),
            std::string::npos)
      << json;
}

TEST_F(AdjustmentReportsTest, PermissionComesBeforeTheRange) {
  const std::string waiter = session_with(testing::kWaiterId, "role_waiter", {"perm_report_sales"});
  // This session lacks report:tax and the start date is bad as well, so the answer shows which
  // check runs first.
  EXPECT_EQ(call("get_credit_note_report", R"("startDate":"bad","endDate":"2025-03-11")", waiter).json,
            R"("Permission denied: report:tax permission required")");
  // The same session is allowed this report, so the call gets as far as the range, whose start is
  // one day after its end.
  EXPECT_EQ(call("get_cancellation_report", R"("startDate":"2025-03-12","endDate":"2025-03-11")", waiter).json,
            R"("Start date must not be after end date")");
  EXPECT_EQ(call("get_cancellation_report", R"("startDate":"bad","endDate":"2025-03-11")",
                 std::string("no-such-token"))
                .json,
            R"("Invalid or expired session")");
}

// A note adjusts a prior period when the sale it refunds is of an earlier
// business day, whatever calendar date its invoice bears.
TEST_F(AdjustmentReportsTest, PriorPeriodAdjustmentsAreTheDatesNotesForAnotherDaysSale) {
  sale({.id = "o1", .date = "2025-03-01"});
  credit_note("n1", "2025-03-10", 100, "Asha", "2025-03-10T12:00:00+05:30", 0, 0, 0, "2025-03-01T19:00:00+05:30");
  credit_note("n0", "2025-03-10", 40, "Asha", "2025-03-10T09:00:00+05:30", 0, 0, 0, "2025-02-27");
  credit_note("n-same", "2025-03-10", 7, "Asha", "2025-03-10T13:00:00+05:30", 0, 0, 0, "2025-03-10 08:00:00");
  // Its order is of the 1st, yet with no invoice date it stays off the list.
  credit_note("n-none", "2025-03-10", 9, "Asha", "2025-03-10T14:00:00+05:30");
  credit_note("n-other", "2025-03-11", 11, "Asha", "2025-03-11T14:00:00+05:30", 0, 0, 0, "2025-03-01");
  // A sale of the 10th rung after the 9th closed early is invoiced on the
  // 9th; refunded on the 10th, it adjusts no other day.
  sale({.id = "o-early", .date = "2025-03-10", .created_at = "2025-03-09T10:00:00+05:30"});
  // By invoice date alone this would be a prior-period note, since the 9th comes before the 10th;
  // the order's business date keeps it out.
  credit_note("n-early", "2025-03-10", 44.8, "Asha", "2025-03-10T15:00:00+05:30", 0, 0, 0, "2025-03-09T10:00:00+05:30");
  sale({.id = "o-10", .date = "2025-03-10", .created_at = "2025-03-10T08:00:00+05:30"});
  // Both moves must follow the inserts and the two new sales, because the helper writes o1. Left
  // there, the two notes would refund a sale of the 1st.
  exec("UPDATE credit_notes SET original_order_id = 'o-early' WHERE id = 'n-early';"
       "UPDATE credit_notes SET original_order_id = 'o-10' WHERE id = 'n-same'");

  // Any signed-in user may ask.
  const std::string waiter = session_with(testing::kWaiterId, "role_waiter", {});
  auto r = call("get_prior_period_adjustments", R"("date":"2025-03-10")", waiter);
  EXPECT_TRUE(r.ok) << r.json;
  // Two of the six notes remain, ordered by creation time although n1 was stored first: 40 + 100 =
  // 140.
  EXPECT_EQ(r.json, R"({"adjustments":[{"creditNoteNumber":"CN-n0","originalOrderNumber":"N-o1",)"
                    R"("originalInvoiceDate":"2025-02-27","totalAmount":40.0,"reason":"Returned",)"
                    R"("createdAt":"2025-03-10T09:00:00+05:30"},{"creditNoteNumber":"CN-n1",)"
                    R"("originalOrderNumber":"N-o1","originalInvoiceDate":"2025-03-01T19:00:00+05:30",)"
                    R"("totalAmount":100.0,"reason":"Returned","createdAt":"2025-03-10T12:00:00+05:30"}],)"
                    R"("totalCount":2,"totalAmount":140.0})");
  EXPECT_EQ(call("get_prior_period_adjustments", R"("date":"2025-03-15")").json,
            R"("Cannot generate reports for future dates")");
  EXPECT_EQ(call("get_prior_period_adjustments", R"("date":"2025-03-15")", std::string("no-such-token")).json,
            R"("Invalid or expired session")");
  // An unreadable row is treated more strictly here than in the credit-note report: the call fails
  // and returns no partial list.
  exec("UPDATE credit_notes SET created_at = NULL WHERE id = 'n0'");
  r = call("get_prior_period_adjustments", R"("date":"2025-03-10")");
  EXPECT_FALSE(r.ok);
  // rfind with position 0 tests for a prefix, so the wording after the colon is left open.
  EXPECT_EQ(r.json.rfind(R"("Failed to parse prior period adjustments: )", 0), 0u) << r.json;
}

}  // namespace
}  // namespace tavolyn::reports
