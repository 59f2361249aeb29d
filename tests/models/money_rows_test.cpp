/*
 * Reads rows of the money tables into their records and compares the JSON of each with a fixed
 * text. The fixture fills all tables from one SQL batch before each test, after checking that the
 * migrated columns exist. Since the inserts name few columns, the texts mostly pin column defaults
 * and the handling of NULL. Several tables are read twice, once into a command form and once into
 * a sync form, to show which keys, which key order and which NULLs differ between them.
 */
#include <gtest/gtest.h>

#include "models/money/credit_note.hpp"
#include "models/money/daily_aggregate.hpp"
#include "models/money/payment.hpp"
#include "models/money/settlement.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "models/record_checks.hpp"
#include "models/row.hpp"

namespace tavolyn::models::testing {
namespace {

// Rows as the money commands leave them, with every column the insert does
// not name at its default.
constexpr const char* kMoneyRows = R"sql(
INSERT INTO orders (id, order_number, created_at, updated_at) VALUES ('o1', '42', 't0', 't0');
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price)
  VALUES ('i1', 'o1', 'item-1', 'Paneer Tikka', 1, 150, 5, 150);
INSERT INTO payments (id, order_id, amount, payment_method, created_at, idempotency_key, loyalty_reversed,
                      card_network)
  VALUES ('p1', 'o1', 263, 'card', '2026-03-01 13:00:00', 'k-1', 1, 'visa');
INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, total_amount,
                          created_at, business_date)
  VALUES ('cn1', 'CN-000001', 'o1', '42', 'cold food', 100, '2026-03-01 14:00:00', '2026-03-01');
INSERT INTO credit_note_tax_breakdown VALUES ('ct1', 'cn1', 'SGST', 'State GST', 2.5, 95.24, 2.38, 2);
INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price, created_at,
                               is_liquor)
  VALUES ('cl1', 'cn1', 'i1', 'Paneer Tikka', 1, 150, '2026-03-01 14:00:00', 1);
INSERT INTO payment_refunds (id, original_payment_id, order_id, credit_note_id, amount, reason, refund_method,
                             created_at)
  VALUES ('r1', 'p1', 'o1', 'cn1', 100, 'cold food', 'cash', '2026-03-01 14:00:00');
INSERT INTO payment_refund_tax_breakdown VALUES ('rt1', 'r1', 'CGST', 'Central GST', 2.5, 95.24, 2.38, 1);
INSERT INTO z_reports (id, report_date, created_at, no_shift_opened, payment_breakdown)
  VALUES ('z1', '2026-03-01', '2026-03-01 23:00:00', 1, '{"cash":0}');
INSERT INTO z_report_tax_breakdown VALUES ('zt1', 'z1', 'CGST', 'Central GST', 2.5, 1000, 25, 1);
INSERT INTO z_report_amendments (id, z_report_id, report_date, amendment_number, old_declared_cash, new_declared_cash,
                                 old_cash_variance, new_cash_variance, reason, created_at)
  VALUES ('za1', 'z1', '2026-03-01', 1, 0, 100, 0, 100, 'recount', '2026-03-02 09:00:00');
INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, created_at, updated_at, business_date)
  VALUES ('s1', 'u1', 'Asha', '2026-03-01 09:00:00', 2000, '2026-03-01 09:00:00', NULL, NULL),
         ('s2', 'u1', 'Asha', '2026-03-02 09:00:00', 2000, '2026-03-02 09:00:00', '2026-03-02 09:00:00',
          '2026-03-02');
INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, created_at, business_date)
  VALUES ('c1', 'cash_in', 500, 'float', 'u1', 'Asha', '2026-03-01 10:00:00', NULL),
         ('c2', 'cash_out', 50, 'milk', 'u1', 'Asha', '2026-03-01 11:00:00', '2026-03-01');
INSERT INTO cash_declarations (id, declaration_date, denominations, declared_total, expected_cash, variance, notes,
                               created_by, created_at, terminal_id)
  VALUES ('d1', '2026-03-01', '{"500":4}', 2000, 2010, -10, NULL, NULL, '2026-03-01T23:10:00+05:30', 'T2');
INSERT INTO settlement_records (id, settlement_date, payment_method, created_at, updated_at, warnings_acknowledged)
  VALUES ('st1', '2026-03-01', 'card', '2026-03-02 10:00:00', '2026-03-02 10:00:00', '["X"]');
INSERT INTO gateway_rates (id, payment_method, created_at, updated_at)
  VALUES ('g1', 'upi', '2026-03-01 10:00:00', '2026-03-01 10:00:00');
INSERT INTO daily_aggregates (id, aggregate_date, total_orders, gross_sales, peak_hour, peak_hour_sales, computed_at,
                              created_at)
  VALUES ('a1', '2026-03-01', 3, 900, 13, 400, '2026-03-01T23:00:00.125', '2026-03-01T23:00:00.125');
)sql";

// Gives every test its own run of the batch, so the tests can rely on the exact rows in it and
// don't depend on one another.
class MoneyRows : public RowTest {
 protected:
  // The order matters: the base class prepares the connection, the probe uses it, and the batch is
  // run last, when the columns it names are known to exist.
  void SetUp() override {
    RowTest::SetUp();
    // A skip or a fatal failure inside the base SetUp just returns from that function. Without
    // this check the code would go on and use a connection that may not have been set up.
    if (IsSkipped() || HasFatalFailure()) return;
    // Names one column from each of eleven tables in a single statement, so one absent table or
    // column is enough to skip the test. The tables are joined without a condition, which does no
    // harm as it comes before the inserts; it is the names that matter here and not the rows.
    if (!has_columns("SELECT p.card_network, r.vat_refunded, n.void_reason, m.is_liquor, z.no_shift_opened, "
                     "d.denomination_breakdown, s.user_name, e.entry_type, t.expected_fee_breakdown, "
                     "g.card_network, a.peak_hour FROM payments p, payment_refunds r, credit_notes n, "
                     "credit_note_items m, z_reports z, z_report_amendments d, shifts s, cash_entries e, "
                     "settlement_records t, gateway_rates g, daily_aggregates a")) {
      GTEST_SKIP() << "the money tables arrive with the migrations";
    }
    // The statements run in order, and rows that others refer to come first: the order before its
    // items and payments, the credit note before the refund that names it, the Z report before its
    // tax lines and amendments.
    auto batch = conn().execute_batch(kMoneyRows);
    // A fatal check in SetUp keeps the test body from running, so a broken insert is reported once
    // with the database's own text and not as a series of mismatches.
    ASSERT_TRUE(batch.ok()) << batch.error().text();
  }

  // The record type is given explicitly, since it can't be deduced from the two strings. The same
  // SQL can thus be read into different records.
  template <class R>
  void expect_row(std::string_view sql, std::string_view expected) {
    // The whole list is compared with a list of one, so no row and two rows both fail. That is why
    // queries on tables with a single row need no condition, while shifts and cash_entries, with
    // two rows each, are filtered by id. The SQL is added to the message because many calls share
    // this line.
    EXPECT_EQ(rows_as_json<R>(conn(), sql), std::vector<std::string>{std::string(expected)}) << sql;
  }
};

TEST_F(MoneyRows, PaymentsRefundsAndCreditNotes) {
  // The row also has loyalty_reversed set to 1, but no key for it appears: reading a row ignores
  // columns the record doesn't have. The status is not in the insert and comes from the column
  // default.
  expect_row<Payment>("SELECT * FROM payments",
                      R"({"id":"p1","orderId":"o1","amount":263.0,"paymentMethod":"card","referenceNumber":null,)"
                      R"("status":"completed","receivedAmount":null,"changeAmount":null,"idempotencyKey":"k-1",)"
                      R"("gatewayName":null,"cardLastFour":null,"cardType":null,"cardNetwork":"visa",)"
                      R"("bankReference":null,"authorizationCode":null,"shiftId":null,)"
                      R"("createdAt":"2026-03-01 13:00:00","terminalId":null})");
  // The status, the refund type and the four zero amounts at the end come from column defaults.
  // The amount of 100 is not split into tax parts on reading, so the tax fields stay at 0.0.
  expect_row<PaymentRefund>(
      "SELECT * FROM payment_refunds",
      R"({"id":"r1","originalPaymentId":"p1","orderId":"o1","creditNoteId":"cn1","amount":100.0,)"
      R"("reason":"cold food","refundMethod":"cash","authorizedBy":null,"authorizedByName":null,"status":"completed",)"
      R"("terminalId":null,"createdAt":"2026-03-01 14:00:00","refundType":"refund","cgstRefunded":0.0,)"
      R"("sgstRefunded":0.0,"vatRefunded":0.0,"roundOff":0.0})");
  // The insert for this table lists no columns, so the text also confirms their order. The numbers
  // fit together: 2.5 percent of 95.24 is 2.381, stored as 2.38.
  expect_row<PaymentRefundTaxBreakdown>(
      "SELECT * FROM payment_refund_tax_breakdown",
      R"({"id":"rt1","paymentRefundId":"r1","componentCode":"CGST","componentName":"Central GST","rate":2.5,)"
      R"("taxableAmount":95.24,"taxAmount":2.38,"displayOrder":1})");
  // The total is 100 while subtotal and taxes are 0.0, because the insert sets just the total and
  // the reader derives nothing. The four voided fields are null for a note that was never voided,
  // but their keys are still written.
  expect_row<CreditNote>(
      "SELECT * FROM credit_notes",
      R"({"id":"cn1","creditNoteNumber":"CN-000001","originalOrderId":"o1","originalOrderNumber":"42",)"
      R"("reason":"cold food","subtotal":0.0,"taxAmount":0.0,"cgstAmount":0.0,"sgstAmount":0.0,"vatAmount":0.0,)"
      R"("totalAmount":100.0,"status":"issued","issuedBy":null,"issuedByName":null,"terminalId":null,)"
      R"("createdAt":"2026-03-01 14:00:00","businessDate":"2026-03-01","originalInvoiceDate":null,)"
      R"("reasonCode":"07","recipientGstin":null,"serviceChargeRefund":0.0,"packagingChargeRefund":0.0,)"
      R"("voidedAt":null,"voidedBy":null,"voidedByName":null,"voidReason":null})");
  // Has the same shape as the refund's tax line but refers to a credit note. The displayOrder of 2
  // and the SGST code tell it apart from the other breakdown row.
  expect_row<CreditNoteTaxBreakdown>(
      "SELECT * FROM credit_note_tax_breakdown",
      R"({"id":"ct1","creditNoteId":"cn1","componentCode":"SGST","componentName":"State GST","rate":2.5,)"
      R"("taxableAmount":95.24,"taxAmount":2.38,"displayOrder":2})");
  // The total price is 0.0 although one piece at 150 would make 150, which shows that the stored
  // column is passed on and not recalculated. The row's is_liquor is set to 1, yet the sync form
  // has no key for it.
  expect_row<SyncCreditNoteItem>(
      "SELECT * FROM credit_note_items",
      R"({"id":"cl1","creditNoteId":"cn1","orderItemId":"i1","itemName":"Paneer Tikka","variantName":null,)"
      R"("quantity":1,"unitPrice":150.0,"taxRate":0.0,"totalPrice":0.0,"hsnCode":null,)"
      R"("createdAt":"2026-03-01 14:00:00"})");
}

// The shift breakdown is the last key of a Z report and is null when the report is read from its
// row.
TEST_F(MoneyRows, ZReportRowsCarryNoShiftBreakdown) {
  // The insert gives five columns, so almost all of this text is defaults. Amounts default to 0.0,
  // but declaredCash and cashVariance are null, which keeps "not declared" apart from a declared
  // zero. The payment breakdown is a string that contains JSON: its quotes are escaped and it is
  // not nested as an object. The terminal is T1 by column default, unlike in the other tables
  // here, where it is null.
  expect_row<ZReport>(
      "SELECT * FROM z_reports",
      R"({"id":"z1","reportDate":"2026-03-01","openingCash":0.0,"closingCash":0.0,"totalOrders":0,)"
      R"("completedOrders":0,"cancelledOrders":0,"voidCount":0,"refundCount":0,"refundAmount":0.0,)"
      R"("sameDayRefundCount":0,"sameDayRefundAmount":0.0,"priorPeriodRefundCount":0,)"
      R"("priorPeriodRefundAmount":0.0,"grossSales":0.0,"subtotal":0.0,"serviceChargeTotal":0.0,)"
      R"("packagingChargeTotal":0.0,"discountTotal":0.0,"manualDiscountTotal":0.0,"offerDiscountTotal":0.0,)"
      R"("loyaltyRedemptionTotal":0.0,"noShiftOpened":true,"netSales":0.0,"taxTotal":0.0,"cgstTotal":0.0,)"
      R"("sgstTotal":0.0,"directOrderTax":0.0,"aggregatorOrderTax":0.0,"exemptOrderCount":0,)"
      R"("exemptOrderAmount":0.0,"vatTotal":0.0,"roundOffTotal":0.0,"foodSubtotal":0.0,"liquorSubtotal":0.0,)"
      R"("unsettledOrders":0,"activeOrders":0,"heldOrders":0,"paymentBreakdown":"{\"cash\":0}",)"
      R"("expectedCash":0.0,"declaredCash":null,"cashVariance":null,"status":"open","closedBy":null,)"
      R"("closedByName":null,"closedAt":null,"notes":null,"terminalId":"T1","createdAt":"2026-03-01 23:00:00",)"
      R"("amendmentCount":0,"cashInTotal":0.0,"cashOutTotal":0.0,"denominationBreakdown":null,)"
      R"("cashSalesTotal":0.0,"cashRefundTotal":0.0,"refundTaxTotal":0.0,"netAfterRefunds":0.0,)"
      R"("taxAfterRefunds":0.0,"overpaidTotal":0.0,"cashBeforeFirstShift":0.0,"refundsOffSalesCount":0,)"
      R"("refundsOffSalesAmount":0.0,)"
      R"("refundsOffSalesRoundOff":0.0,"paymentRefundBreakdown":null,"shiftBreakdown":null})");
  // The sample follows the same rule as the other tax lines: 2.5 percent of 1000 is 25, and both
  // amounts are written with a fraction.
  expect_row<ZReportTaxBreakdown>(
      "SELECT * FROM z_report_tax_breakdown",
      R"({"id":"zt1","zReportId":"z1","componentCode":"CGST","componentName":"Central GST","rate":2.5,)"
      R"("taxableAmount":1000.0,"taxAmount":25.0,"displayOrder":1})");
  // Old and new figures are stored side by side. Declaring 100 in place of 0 moves the variance
  // from 0 to 100, and each value is read from its own column.
  expect_row<ZReportAmendment>(
      "SELECT * FROM z_report_amendments",
      R"({"id":"za1","zReportId":"z1","reportDate":"2026-03-01","amendmentNumber":1,"oldDeclaredCash":0.0,)"
      R"("newDeclaredCash":100.0,"oldCashVariance":0.0,"newCashVariance":100.0,"reason":"recount",)"
      R"("amendedBy":null,"amendedByName":null,"terminalId":null,"createdAt":"2026-03-02 09:00:00",)"
      R"("denominationBreakdown":null})");
}

// Each table holds one row with NULL in a column the command form needs and one row without. The
// sync form must read the first, and the command form must read the second and refuse the first.
TEST_F(MoneyRows, CommandFormsRefuseTheNullsThatSyncFormsCarry) {
  // Row s1 has neither updated_at nor business_date, and the sync form writes null for both.
  expect_row<SyncShift>("SELECT * FROM shifts WHERE id = 's1'",
                        R"({"id":"s1","userId":"u1","userName":"Asha","startAt":"2026-03-01 09:00:00","endAt":null,)"
                        R"("openingCash":2000.0,"closingCash":null,"expectedCash":null,"cashVariance":null,)"
                        R"("status":"open","notes":null,"terminalId":null,"createdAt":"2026-03-01 09:00:00",)"
                        R"("updatedAt":null,"businessDate":null})");
  // Row s2 has both values. Reading it successfully shows that the refusal below is caused by the
  // NULLs and not by the table or the query.
  expect_row<Shift>("SELECT * FROM shifts WHERE id = 's2'",
                    R"({"id":"s2","userId":"u1","userName":"Asha","startAt":"2026-03-02 09:00:00","endAt":null,)"
                    R"("openingCash":2000.0,"closingCash":null,"expectedCash":null,"cashVariance":null,)"
                    R"("status":"open","notes":null,"terminalId":null,"createdAt":"2026-03-02 09:00:00",)"
                    R"("updatedAt":"2026-03-02 09:00:00","businessDate":"2026-03-02"})");
  // Calls query_map directly, because the expected outcome is a failed result and expect_row can
  // just compare rows that were read. The failure has to reach the caller instead of turning into
  // an empty string or a skipped row.
  EXPECT_FALSE(conn().query_map("SELECT * FROM shifts WHERE id = 's1'", models::RowReader<Shift>{}).ok());

  // In the sync form businessDate stands before createdAt, and in the command form below it comes
  // last. The two texts therefore can't be exchanged, even for a row without NULLs.
  expect_row<SyncCashEntry>("SELECT * FROM cash_entries WHERE id = 'c1'",
                            R"({"id":"c1","entryType":"cash_in","amount":500.0,"reason":"float","notes":null,)"
                            R"("userId":"u1","userName":"Asha","terminalId":null,"businessDate":null,)"
                            R"("createdAt":"2026-03-01 10:00:00"})");
  expect_row<CashEntry>("SELECT * FROM cash_entries WHERE id = 'c2'",
                        R"({"id":"c2","entryType":"cash_out","amount":50.0,"reason":"milk","notes":null,)"
                        R"("userId":"u1","userName":"Asha","terminalId":null,"createdAt":"2026-03-01 11:00:00",)"
                        R"("businessDate":"2026-03-01"})");
  // Here business_date is the one NULL that the command form refuses; notes and terminal_id are
  // NULL in both rows and are accepted.
  EXPECT_FALSE(conn().query_map("SELECT * FROM cash_entries WHERE id = 'c1'", models::RowReader<CashEntry>{}).ok());

  // The denominations stay the stored text with escaped quotes. The variance is the stored -10,
  // which agrees with 2000 declared against 2010 expected, and the timestamp keeps its offset.
  expect_row<SyncCashDeclaration>(
      "SELECT * FROM cash_declarations",
      R"({"id":"d1","declarationDate":"2026-03-01","denominations":"{\"500\":4}","declaredTotal":2000.0,)"
      R"("expectedCash":2010.0,"variance":-10.0,"notes":null,"createdBy":null,)"
      R"("createdAt":"2026-03-01T23:10:00+05:30","terminalId":"T2"})");
}

// Reads the same settlement and the same aggregate into two forms each, so that a difference in
// the texts can come from the record type alone.
TEST_F(MoneyRows, SettlementsRatesAndAggregates) {
  // The acknowledged warnings are written as a string that contains a JSON list. This form puts
  // them and the expected fees behind the two timestamps.
  expect_row<SettlementRecord>(
      "SELECT * FROM settlement_records",
      R"({"id":"st1","settlementDate":"2026-03-01","paymentMethod":"card","gatewayName":null,"posAmount":0.0,)"
      R"("settledAmount":0.0,"gatewayFees":0.0,"difference":0.0,"status":"settled","bankReference":null,)"
      R"("notes":null,"settledBy":null,"settledByName":null,"terminalId":null,"createdAt":"2026-03-02 10:00:00",)"
      R"("updatedAt":"2026-03-02 10:00:00","warningsAcknowledged":"[\"X\"]","expectedFees":null,)"
      R"("expectedFeeBreakdown":null})");
  // The sync form leaves out the acknowledged warnings, although the row has them, and moves the
  // expected fees in front of createdAt.
  expect_row<SyncSettlementRecord>(
      "SELECT * FROM settlement_records",
      R"({"id":"st1","settlementDate":"2026-03-01","paymentMethod":"card","gatewayName":null,"posAmount":0.0,)"
      R"("settledAmount":0.0,"gatewayFees":0.0,"difference":0.0,"status":"settled","bankReference":null,)"
      R"("notes":null,"settledBy":null,"settledByName":null,"terminalId":null,"expectedFees":null,)"
      R"("expectedFeeBreakdown":null,"createdAt":"2026-03-02 10:00:00","updatedAt":"2026-03-02 10:00:00"})");
  // The insert names neither the rate, the fee nor the active flag, so 0.0, 0.0 and true are the
  // column defaults.
  expect_row<GatewayRate>("SELECT * FROM gateway_rates",
                          R"({"id":"g1","paymentMethod":"upi","gatewayName":"","ratePercent":0.0,"perTxnFee":0.0,)"
                          R"("cardNetwork":"","isActive":true,"createdAt":"2026-03-01 10:00:00",)"
                          R"("updatedAt":"2026-03-01 10:00:00"})");
  // The sync form carries the four breakdown columns, null here, and both timestamps. The fraction
  // .125 survives because the time is kept as text.
  expect_row<SyncDailyAggregate>(
      "SELECT * FROM daily_aggregates",
      R"({"id":"a1","aggregateDate":"2026-03-01","totalOrders":3,"completedOrders":0,"cancelledOrders":0,)"
      R"("grossSales":900.0,"netSales":0.0,"discountAmount":0.0,"taxCollected":0.0,"cgstAmount":0.0,)"
      R"("sgstAmount":0.0,"serviceCharge":0.0,"packagingCharge":0.0,"totalItemsSold":0,"byPaymentMethod":null,)"
      R"("byOrderType":null,"byCategory":null,"hourlySales":null,"peakHour":13,"peakHourSales":400.0,)"
      R"("computedAt":"2026-03-01T23:00:00.125","createdAt":"2026-03-01T23:00:00.125"})");
  // The command form of the same row drops five keys: the three breakdowns by method, type and
  // category, hourlySales, and createdAt. The keys that remain keep their order.
  expect_row<DailyAggregate>(
      "SELECT * FROM daily_aggregates",
      R"({"id":"a1","aggregateDate":"2026-03-01","totalOrders":3,"completedOrders":0,"cancelledOrders":0,)"
      R"("grossSales":900.0,"netSales":0.0,"discountAmount":0.0,"taxCollected":0.0,"cgstAmount":0.0,)"
      R"("sgstAmount":0.0,"serviceCharge":0.0,"packagingCharge":0.0,"totalItemsSold":0,"peakHour":13,)"
      R"("peakHourSales":400.0,"computedAt":"2026-03-01T23:00:00.125"})");
}

}  // namespace
}  // namespace tavolyn::models::testing
