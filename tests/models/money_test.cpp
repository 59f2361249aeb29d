/*
 * Pins the JSON form of the money records: key names, key order, how nulls and numbers are
 * written, and the exact error text when a read is refused. A record is built in code, written,
 * and compared with a literal. Where the form is also read, it is read back and then tried with
 * missing keys, wrong values and arrays of other lengths. Command inputs take another path,
 * through input_error, which parses to a tree before reading. Sample builders and their literals
 * are pairs, so a change to one needs the same change in the other, and the refund and credit note
 * pairs are used again inside the refund results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "models/money/credit_note.hpp"
#include "models/money/daily_aggregate.hpp"
#include "models/money/payment.hpp"
#include "models/money/settlement.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "models/orders/results.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

// Every key of R but the nullable ones the Part names.
template <class R>
std::vector<std::string> required_but(std::initializer_list<std::string_view> nullable) {
  // The names passed in are the keys a read may do without, which covers more than nulls: roundOff
  // of a refund is a plain number and is still listed by its caller. SyncCreditNoteItem has 11
  // keys, so naming variantName and hsnCode leaves 9 that have to be present.
  std::vector<std::string> out;
  for (std::string_view key : json::Codec<R>::keys) {
    // A name that matches no key is passed over without notice. A misspelt exception therefore
    // leaves the real key in the result, and the test then demands an error for a key that may be
    // absent.
    if (std::find(nullable.begin(), nullable.end(), key) == nullable.end()) out.emplace_back(key);
  }
  return out;
}

// Reads R from a tree under the CommandArguments policy and gives back one string for either
// outcome, so a table of cases can hold "(read)" or the expected error in the same column.
template <class R>
std::string input_error(std::string_view text) {
  auto tree = json::parse(text);
  // Broken JSON gets its own prefix, so a typing slip in a test literal can't pass for a refusal
  // by the record's own rules.
  if (!tree.ok()) return "parse: " + tree.error();
  // Changes the tree in place, so it has to run before from_value. The tests that expect a
  // duplicate field error use text_error on the raw text instead of this function.
  json::merge_keys(*tree);
  auto r = json::from_value<R>(*tree, json::TreePolicy::CommandArguments);
  return r.ok() ? "(read)" : r.error();
}

// ---- payments and refunds ----

constexpr const char* kPayment =
    R"({"id":"p1","orderId":"o1","amount":263.0,"paymentMethod":"card","referenceNumber":null,"status":"completed",)"
    R"("receivedAmount":null,"changeAmount":null,"idempotencyKey":"k-1","gatewayName":"Razorpay",)"
    R"("cardLastFour":"4242","cardType":"credit","cardNetwork":"visa","bankReference":null,)"
    R"("authorizationCode":"A1","shiftId":null,"createdAt":"2026-03-01 13:00:00","terminalId":"T2"})";

// Has to agree with kPayment field by field. The fields not set here (reference number, received
// and change amounts, bank reference, shift) are the nulls of that text. The struct has 19
// elements but the text 18 keys, because the drawer's shift is not written at all while unset.
Payment sample_payment() {
  Payment p;
  p.id = "p1";
  p.order_id = "o1";
  // A whole number in a floating field is written with its decimal, as 263.0. Integer fields
  // elsewhere are written without one.
  p.amount = 263;
  p.payment_method = "card";
  p.status = "completed";
  p.idempotency_key = "k-1";
  p.gateway_name = "Razorpay";
  p.card_last_four = "4242";
  p.card_type = "credit";
  p.card_network = "visa";
  p.authorization_code = "A1";
  p.created_at = "2026-03-01 13:00:00";
  p.terminal_id = "T2";
  return p;
}

TEST(PaymentRecord, WrittenWholeReadBackAndRefused) {
  expect_written_and_read_back(sample_payment(), kPayment);
  // The required list is spelled out, so the card and gateway keys may be absent although the
  // sample fills them. loyaltyReversed is not a key of kPayment, and its presence must not stop
  // the read. In array form 17 elements are too few and 18 or 19 are read. With 20 the reader
  // stops after the nineteenth and reports the rest as trailing characters.
  expect_read_rules<Payment>(
      kPayment,
      {.required = {"id", "orderId", "amount", "paymentMethod", "status", "createdAt"},
       .values = {{"amount", "null", "invalid type: null, expected f64"},
                  {"referenceNumber", "null", "(read)"},
                  {"loyaltyReversed", "1", "(read)"}},
       // The drawer's shift, last, may be left out: a payment of an earlier release names none.
       .lengths = {{17, "invalid length 17, expected struct Payment with 19 elements"},
                   {18, "(read)"},
                   {19, "(read)"},
                   {20, "trailing characters"}}});
  // With two required keys gone, the error names the one that comes first in field order, here
  // orderId before createdAt.
  EXPECT_EQ(text_error<Payment>(without_key(without_key(kPayment, "orderId"), "createdAt")),
            "missing field `orderId`");
  // JSON has no NaN, so the writer puts null in its place. Reading that back is refused, which
  // means a broken amount surfaces as an error and does not turn into zero.
  Payment broken = sample_payment();
  broken.amount = std::nan("");
  EXPECT_EQ(text_error<Payment>(json::to_json(broken)), "invalid type: null, expected f64");
}

TEST(PaymentRecord, CreatePaymentInput) {
  struct Case {
    const char* input;
    const char* result;
  };
  // An optional key may be absent or null with the same outcome, but a value of the wrong type is
  // refused and not converted. The array cases give fields by position: 14 elements fail even
  // though the missing last one could have been null, and 15 are read.
  const Case cases[] = {
      {R"({"orderId":"o1","amount":100,"paymentMethod":"cash"})", "(read)"},
      {R"({"orderId":"o1","amount":100,"paymentMethod":"cash","skipKotCheck":null})", "(read)"},
      {R"({"orderId":"o1","amount":100,"paymentMethod":"cash","skipKotCheck":"yes"})",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"({"orderId":"o1","paymentMethod":"cash"})", "missing field `amount`"},
      {R"(["o1",100,"cash",null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 14, expected struct CreatePaymentInput with 15 elements"},
      {R"(["o1",100,"cash",null,null,null,"k",true,null,null,null,null,null,null,"tab"])", "(read)"},
  };
  // The error is compared as a whole string, so its wording is fixed too. Streaming the input
  // names the failing row, since all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(input_error<CreatePaymentInput>(c.input), c.result) << c.input;
}

constexpr const char* kRefund =
    R"({"id":"r1","originalPaymentId":"p1","orderId":"o1","creditNoteId":null,"amount":100.0,"reason":"cold food",)"
    R"("refundMethod":"cash","authorizedBy":"u2","authorizedByName":"Meera","status":"completed","terminalId":"T1",)"
    R"("createdAt":"2026-03-01 14:00:00","refundType":"refund","cgstRefunded":2.38,"sgstRefunded":2.38,)"
    R"("vatRefunded":0.0,"roundOff":0.2})";

// Values go in by position, so they follow the declaration order of the struct. Adding a member in
// the middle shifts what comes after it, and neighbouring strings or numbers would still compile.
// Seventeen values are given for 18 members: the drawer's shift stays unset and is therefore
// missing from kRefund.
PaymentRefund sample_refund() {
  return PaymentRefund{"r1",        "p1", "o1",   std::nullopt, 100, "cold food", "cash", "u2", "Meera",
                       "completed", "T1", "2026-03-01 14:00:00", "refund", 2.38, 2.38, 0, 0.2};
}

TEST(PaymentRefundRecords, RefundAndItsTaxRows) {
  expect_written_and_read_back(sample_refund(), kRefund);
  // Two trailing fields may be dropped here, against one for a payment, so 16, 17 and 18 elements
  // are read and 15 are refused. New fields have to go at the end for this to hold, because an
  // array carries no names to tell its positions apart.
  expect_read_rules<PaymentRefund>(
      kRefund, {.required = required_but<PaymentRefund>({"creditNoteId", "authorizedBy", "authorizedByName",
                                                         "terminalId", "roundOff", "drawerShiftId"}),
                .values = {{"vatRefunded", "null", "invalid type: null, expected f64"}},
                // The round-off and the drawer's shift, last, may be left out: a refund of an
                // earlier release has neither.
                .lengths = {{15, "invalid length 15, expected struct PaymentRefund with 18 elements"},
                            {16, "(read)"},
                            {17, "(read)"},
                            {18, "(read)"},
                            {19, "trailing characters"}}});
  EXPECT_EQ(text_error<PaymentRefund>(without_key(without_key(kRefund, "reason"), "vatRefunded")),
            "missing field `reason`");
  // A refund from a terminal of an earlier release names no round-off: it had none.
  auto older = json::from_json<PaymentRefund>(without_key(kRefund, "roundOff"));
  // An assertion that stops the test, because the lines below look inside the result and there is
  // no record there if the read failed.
  ASSERT_TRUE(older.ok()) << older.error();
  // The missing round-off reads as zero, not as an error, while the drawer's shift stays empty, so
  // it can be told apart from a named one.
  EXPECT_EQ(older->round_off, 0);
  EXPECT_FALSE(older->drawer_shift_id.has_value());

  // The figures fit together: 2.5 percent of 95.24 is 2.381, which gives the 2.38 shown.
  constexpr const char* kTax =
      R"({"id":"rt1","paymentRefundId":"r1","componentCode":"CGST","componentName":"Central GST","rate":2.5,)"
      R"("taxableAmount":95.24,"taxAmount":2.38,"displayOrder":1})";
  expect_written_and_read_back(PaymentRefundTaxBreakdown{"rt1", "r1", "CGST", "Central GST", 2.5, 95.24, 2.38, 1},
                               kTax);
  // No exception is named, so all eight keys are required. 4294967296 is 2 to the power 32, which
  // cut down to 32 bits would become 0. The read has to refuse it and not wrap it.
  expect_read_rules<PaymentRefundTaxBreakdown>(
      kTax, {.required = required_but<PaymentRefundTaxBreakdown>({}),
             .values = {{"displayOrder", "4294967296", "invalid value: integer `4294967296`, expected i32"}},
             .lengths = strict_lengths<PaymentRefundTaxBreakdown>(
                 "invalid length 7, expected struct PaymentRefundTaxBreakdown with 8 elements")});
}

// ---- credit notes ----

CreditNote sample_credit_note() {
  // The amounts add up: 2.38 and 2.38 make the tax of 4.76, and 95.24 plus 4.76 makes 100. The VAT
  // amount and the two charge refunds are not set and are expected as 0.0, while unset names and
  // dates are expected as null.
  CreditNote c;
  c.id = "cn1";
  c.credit_note_number = "CN-000001";
  c.original_order_id = "o1";
  c.original_order_number = "42";
  c.reason = "cold food";
  c.subtotal = 95.24;
  c.tax_amount = 4.76;
  c.cgst_amount = 2.38;
  c.sgst_amount = 2.38;
  c.total_amount = 100;
  c.status = "issued";
  c.issued_by = "u2";
  c.created_at = "2026-03-01 14:00:00";
  c.business_date = "2026-03-01";
  c.reason_code = "01";
  return c;
}

// Holds 26 keys for a struct of 27 elements. originalInvoiceSerial is left out of the text while
// unset, unlike the void fields before it, which are written as null. The refund result tests
// embed this same text, so a new key here changes their expected output too.
constexpr const char* kCreditNote =
    R"({"id":"cn1","creditNoteNumber":"CN-000001","originalOrderId":"o1","originalOrderNumber":"42",)"
    R"("reason":"cold food","subtotal":95.24,"taxAmount":4.76,"cgstAmount":2.38,"sgstAmount":2.38,"vatAmount":0.0,)"
    R"("totalAmount":100.0,"status":"issued","issuedBy":"u2","issuedByName":null,"terminalId":null,)"
    R"("createdAt":"2026-03-01 14:00:00","businessDate":"2026-03-01","originalInvoiceDate":null,"reasonCode":"01",)"
    R"("recipientGstin":null,"serviceChargeRefund":0.0,"packagingChargeRefund":0.0,"voidedAt":null,)"
    R"("voidedBy":null,"voidedByName":null,"voidReason":null})";

TEST(CreditNoteRecords, NoteTaxRowsAndLines) {
  expect_written_and_read_back(sample_credit_note(), kCreditNote);
  // The object form may lack originalInvoiceSerial, yet an array of 26 elements is refused:
  // leaving a key out and leaving an array position out are separate rules. The quoted "95" shows
  // that text holding a number is not converted.
  expect_read_rules<CreditNote>(
      kCreditNote,
      {.required = required_but<CreditNote>({"issuedBy", "issuedByName", "terminalId", "businessDate",
                                             "originalInvoiceDate", "reasonCode", "recipientGstin", "voidedAt",
                                             "voidedBy", "voidedByName", "voidReason", "originalInvoiceSerial"}),
       .values = {{"subtotal", R"("95")", R"(invalid type: string "95", expected f64)"}},
       .lengths = strict_lengths<CreditNote>("invalid length 26, expected struct CreditNote with 27 elements")});
  EXPECT_EQ(text_error<CreditNote>(without_key(without_key(kCreditNote, "subtotal"), "status")),
            "missing field `subtotal`");

  // The first piece uses the delimiter x because its text contains a closing bracket followed by a
  // quote, in "VAT (Liquor)". With the plain form the literal would end there. The second piece
  // has no such pair and needs no delimiter.
  constexpr const char* kTax =
      R"x({"id":"ct1","creditNoteId":"cn1","componentCode":"VAT_LIQUOR","componentName":"VAT (Liquor)","rate":0.0,)x"
      R"("taxableAmount":0.0,"taxAmount":12.0,"displayOrder":3})";
  // A tax of 12 on a rate and taxable amount of zero is written just as given. The writer copies
  // the figures and does not work one out from the others.
  expect_written_and_read_back(CreditNoteTaxBreakdown{"ct1", "cn1", "VAT_LIQUOR", "VAT (Liquor)", 0, 0, 12, 3}, kTax);
  // A whole value is not enough for an integer field: 2.0 is refused because it is written with a
  // decimal point.
  expect_read_rules<CreditNoteTaxBreakdown>(
      kTax, {.required = required_but<CreditNoteTaxBreakdown>({}),
             .values = {{"displayOrder", "2.0", "invalid type: floating point `2.0`, expected i32"}},
             .lengths = strict_lengths<CreditNoteTaxBreakdown>(
                 "invalid length 7, expected struct CreditNoteTaxBreakdown with 8 elements")});

  constexpr const char* kLine =
      R"({"id":"cl1","creditNoteId":"cn1","orderItemId":"i1","itemName":"Dal Makhani","variantName":null,)"
      R"("quantity":1,"unitPrice":95.24,"taxRate":5.0,"totalPrice":95.24,"hsnCode":"996331",)"
      R"("createdAt":"2026-03-01 14:00:00"})";
  // The type of the field decides the number's form: the quantity stays 1, while the tax rate
  // given as 5 becomes 5.0.
  expect_written_and_read_back(SyncCreditNoteItem{"cl1", "cn1", "i1", "Dal Makhani", std::nullopt, 1, 95.24, 5, 95.24,
                                                  "996331", "2026-03-01 14:00:00"},
                               kLine);
  // isLiquor is not among the 11 keys of this record, so a sender that adds it is still understood
  // and the value is dropped.
  expect_read_rules<SyncCreditNoteItem>(
      kLine, {.required = required_but<SyncCreditNoteItem>({"variantName", "hsnCode"}),
              .values = {{"isLiquor", "true", "(read)"}},
              .lengths = strict_lengths<SyncCreditNoteItem>(
                  "invalid length 10, expected struct SyncCreditNoteItem with 11 elements")});
}

// ---- refund results and the partial refund input ----

TEST(RefundResults, WrittenWholeWithNullCreditNoteAndEmptyLists) {
  // Two stages on one object: first with no credit note and no refunds, then with both filled in.
  // The first stage shows that they are written as null and as an empty list and are not left out.
  RefundOrderResult r;
  r.order.id = "o1";
  // The order's text comes from the writer itself, so this test fixes what surrounds the order and
  // says nothing about the order's own keys.
  std::string order = json::to_json(r.order);
  r.payments_cancelled = 1;
  r.refund_amount = 263;
  expect_written(r, R"({"order":)" + order +
                        R"(,"paymentsCancelled":1,"refundAmount":263.0,"tableReleased":false,"wastageRecorded":false,)"
                        R"("creditNote":null,"paymentRefunds":[]})");
  r.credit_note = sample_credit_note();
  r.payment_refunds.push_back(sample_refund());
  // The nested records must come out exactly as they do alone, which is why the standalone
  // literals can be spliced in.
  expect_written(r, R"({"order":)" + order +
                        R"(,"paymentsCancelled":1,"refundAmount":263.0,"tableReleased":false,"wastageRecorded":false,)"
                        R"("creditNote":)" + std::string(kCreditNote) + R"(,"paymentRefunds":[)" + kRefund + "]}");

  // The partial result has its own key order: the credit note comes before the lists and
  // wastageRecorded after them. It shares the order, the credit note and the refund rows with the
  // full result, but the two texts can't be derived from each other.
  PartialRefundResult partial;
  partial.order = r.order;
  partial.refund_amount = 52.5;
  partial.refund_type = "refund";
  partial.credit_note = sample_credit_note();
  partial.refunded_service_charge = 2.5;
  expect_written(partial, R"({"order":)" + order + R"(,"refundAmount":52.5,"refundType":"refund","creditNote":)" +
                              kCreditNote + R"(,"refundedItems":[],"paymentRefunds":[],"wastageRecorded":false,)"
                              R"("refundedServiceCharge":2.5,"refundedPackagingCharge":0.0})");

  // One item at 200 with 5 percent tax gives 10 of tax and 210 in total. The missing variant is
  // written as null.
  expect_written(RefundedItem{"i1", "Dal Makhani", std::nullopt, 1, 200, 5, 200, 10, 210, false},
                 R"({"orderItemId":"i1","itemName":"Dal Makhani","variantName":null,"quantity":1,"unitPrice":200.0,)"
                 R"("taxRate":5.0,"subtotal":200.0,"taxAmount":10.0,"total":210.0,"isLiquor":false})");
}

TEST(RefundResults, PartialRefundInput) {
  struct Case {
    const char* input;
    const char* result;
  };
  // The read checks shape and type, not sense: an empty item list and a quantity of 0 both pass.
  // The quantity is an unsigned 16-bit number, so 70000 is over the limit of 65535 and would wrap
  // to 4464 if cut down, and -1 would become 65535. Both are refused. Items may themselves be
  // arrays, and the same length rule applies inside them: one element of two fails.
  const Case cases[] = {
      {R"({"reason":"r","managerPin":"2580","items":[]})", "(read)"},
      {R"({"reason":"r","managerPin":"2580","items":[{"orderItemId":"i1","quantity":0}],"reasonCode":null})",
       "(read)"},
      {R"({"reason":"r","items":[]})", "missing field `managerPin`"},
      {R"({"reason":"r","managerPin":"1","items":[],"refundServiceCharge":"yes"})",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"({"reason":"r","managerPin":"1","items":[],"refundPackagingCharge":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"reason":"r","managerPin":"1","items":[{"orderItemId":"i1","quantity":70000}]})",
       "invalid value: integer `70000`, expected u16"},
      {R"({"reason":"r","managerPin":"1","items":[{"orderItemId":"i1","quantity":-1}]})",
       "invalid value: integer `-1`, expected u16"},
      {R"({"reason":"r","managerPin":"1","items":[{"orderItemId":"i1","quantity":1.5}]})",
       "invalid type: floating point `1.5`, expected u16"},
      {R"({"reason":"r","managerPin":"1","items":[["i1"]]})",
       "invalid length 1, expected struct PartialRefundItem with 2 elements"},
      {R"(["r","1",[["i1",2]],null,null,null])", "invalid length 6, expected struct PartialRefundInput with 7 elements"},
      {R"(["r","1",[["i1",2]],null,true,null,"cash"])", "(read)"},
  };
  for (const auto& c : cases) EXPECT_EQ(input_error<PartialRefundInput>(c.input), c.result) << c.input;
  // The repeated key is reported although managerPin and items are missing as well, so the
  // duplicate is found before the check for absent fields.
  EXPECT_EQ(text_error<PartialRefundInput>(R"({"reason":"r","reason":"s"})"), "duplicate field `reason`");

  auto read = json::from_json<PartialRefundInput>(R"({"reason":"r","managerPin":"1","items":[]})");
  ASSERT_TRUE(read.ok());
  // The four options left out of the text have to test as empty. One condition covers them all, so
  // a failure here does not say which one was filled.
  EXPECT_FALSE(read->reason_code || read->refund_service_charge || read->refund_packaging_charge ||
               read->refund_method);
}

// ---- Z reports ----

ZReport sample_z_report() {
  // Pairs with kZReport. Totals not set here are expected as 0.0 or 0 and unset texts as null.
  // Giving a new field another default therefore changes the expected text even if this function
  // stays the same.
  ZReport z;
  z.id = "z1";
  z.report_date = "2026-03-01";
  z.opening_cash = 2000;
  z.total_orders = 12;
  z.completed_orders = 11;
  z.cancelled_orders = 1;
  z.gross_sales = 5400.5;
  z.no_shift_opened = true;
  // A string that happens to hold JSON, not a nested object. It is written with its quotes
  // escaped, and the reader refuses a real object in its place.
  z.payment_breakdown = R"({"cash":3000.0})";
  z.expected_cash = 5000;
  // Declared cash and variance are among the keys a read may do without. They are set to zero here
  // because the text expects 0.0 for both.
  z.declared_cash = 0;
  z.cash_variance = 0;
  z.status = "open";
  z.terminal_id = "T1";
  z.created_at = "2026-03-01 23:00:00";
  return z;
}

// All 65 keys are present, with null for the texts that are unset. This record leaves nothing out
// when writing, so the text also serves as the full list of keys in order.
constexpr const char* kZReport =
    R"({"id":"z1","reportDate":"2026-03-01","openingCash":2000.0,"closingCash":0.0,"totalOrders":12,)"
    R"("completedOrders":11,"cancelledOrders":1,"voidCount":0,"refundCount":0,"refundAmount":0.0,)"
    R"("sameDayRefundCount":0,"sameDayRefundAmount":0.0,"priorPeriodRefundCount":0,"priorPeriodRefundAmount":0.0,)"
    R"("grossSales":5400.5,"subtotal":0.0,"serviceChargeTotal":0.0,"packagingChargeTotal":0.0,"discountTotal":0.0,)"
    R"("manualDiscountTotal":0.0,"offerDiscountTotal":0.0,"loyaltyRedemptionTotal":0.0,"noShiftOpened":true,)"
    R"("netSales":0.0,"taxTotal":0.0,"cgstTotal":0.0,"sgstTotal":0.0,"directOrderTax":0.0,"aggregatorOrderTax":0.0,)"
    R"("exemptOrderCount":0,"exemptOrderAmount":0.0,"vatTotal":0.0,"roundOffTotal":0.0,"foodSubtotal":0.0,)"
    R"("liquorSubtotal":0.0,"unsettledOrders":0,"activeOrders":0,"heldOrders":0,)"
    R"("paymentBreakdown":"{\"cash\":3000.0}","expectedCash":5000.0,"declaredCash":0.0,"cashVariance":0.0,)"
    R"("status":"open","closedBy":null,"closedByName":null,"closedAt":null,"notes":null,"terminalId":"T1",)"
    R"("createdAt":"2026-03-01 23:00:00","amendmentCount":0,"cashInTotal":0.0,"cashOutTotal":0.0,)"
    R"("denominationBreakdown":null,"cashSalesTotal":0.0,"cashRefundTotal":0.0,"refundTaxTotal":0.0,)"
    R"("netAfterRefunds":0.0,"taxAfterRefunds":0.0,"overpaidTotal":0.0,"cashBeforeFirstShift":0.0,)"
    R"("refundsOffSalesCount":0,)"
    R"("refundsOffSalesAmount":0.0,"refundsOffSalesRoundOff":0.0,"paymentRefundBreakdown":null,"shiftBreakdown":null})";

TEST(ZReportRecords, ReportWrittenWholeAndRead) {
  expect_written_and_read_back(sample_z_report(), kZReport);
  // Most of the exceptions are totals and breakdowns from the end of the record, which a sender
  // may omit. total_orders in snake case is not taken for totalOrders: it is an unknown key and is
  // skipped. A 0 is not accepted as false.
  expect_read_rules<ZReport>(
      kZReport,
      {.required = required_but<ZReport>({"paymentBreakdown", "declaredCash", "cashVariance", "closedBy",
                                          "closedByName", "closedAt", "notes", "terminalId", "denominationBreakdown",
                                          "cashSalesTotal", "cashRefundTotal", "refundTaxTotal", "netAfterRefunds",
                                          "taxAfterRefunds", "overpaidTotal", "cashBeforeFirstShift", "refundsOffSalesCount",
                                          "refundsOffSalesAmount", "refundsOffSalesRoundOff", "paymentRefundBreakdown",
                                          "shiftBreakdown"}),
       .values = {{"noShiftOpened", "0", "invalid type: integer `0`, expected a boolean"},
                  {"paymentBreakdown", R"({"cash":1})", "invalid type: map, expected a string"},
                  {"total_orders", "1", "(read)"}},
       .lengths = strict_lengths<ZReport>("invalid length 64, expected struct ZReport with 65 elements")});
  EXPECT_EQ(text_error<ZReport>(without_key(without_key(kZReport, "openingCash"), "netSales")),
            "missing field `openingCash`");
  ZReport broken = sample_z_report();
  // Infinity goes the same way as NaN: written as null, then refused on reading.
  broken.gross_sales = INFINITY;
  EXPECT_EQ(text_error<ZReport>(json::to_json(broken)), "invalid type: null, expected f64");
}

TEST(ZReportRecords, TaxRowsAndAmendments) {
  constexpr const char* kTax =
      R"x({"id":"zt1","zReportId":"z1","componentCode":"VAT","componentName":"VAT (Liquor)","rate":5.0,)x"
      R"("taxableAmount":1000.0,"taxAmount":50.0,"displayOrder":3})";
  // Tax of 5 percent on 1000 is 50. The three numbers are stored side by side and written as
  // given.
  expect_written_and_read_back(ZReportTaxBreakdown{"zt1", "z1", "VAT", "VAT (Liquor)", 5, 1000, 50, 3}, kTax);
  expect_read_rules<ZReportTaxBreakdown>(
      kTax, {.required = required_but<ZReportTaxBreakdown>({}),
             .values = {},
             .lengths = strict_lengths<ZReportTaxBreakdown>(
                 "invalid length 7, expected struct ZReportTaxBreakdown with 8 elements")});

  // Raising the declared cash from 5000 to 5100 moves the variance from 0 to 100, the same step.
  // The amendment carries old and new values both, so the change can be read from this one row.
  // Just its written form is checked.
  expect_written(ZReportAmendment{"za1", "z1", "2026-03-01", 1, 5000, 5100, 0, 100, "recount", "u1", "owner", "T1",
                                  "2026-03-02 09:00:00", std::nullopt},
                 R"({"id":"za1","zReportId":"z1","reportDate":"2026-03-01","amendmentNumber":1,)"
                 R"("oldDeclaredCash":5000.0,"newDeclaredCash":5100.0,"oldCashVariance":0.0,"newCashVariance":100.0,)"
                 R"("reason":"recount","amendedBy":"u1","amendedByName":"owner","terminalId":"T1",)"
                 R"("createdAt":"2026-03-02 09:00:00","denominationBreakdown":null})");
}

TEST(ZReportRecords, ConsolidatedDay) {
  ConsolidatedZReport c;
  c.report_date = "2026-03-01";
  c.currency_symbol = "INR";
  c.payment_breakdown = "{}";
  // Ends right after the terminalSummaries key, so both expectations can share it: the first
  // appends an empty list and the second a list with one terminal. The refund breakdown appears as
  // "{}" although the test does not set it, so that is its default.
  constexpr const char* kHead =
      R"({"reportDate":"2026-03-01","currencySymbol":"INR","totalOrders":0,"completedOrders":0,"cancelledOrders":0,)"
      R"("grossSales":0.0,"subtotal":0.0,"serviceChargeTotal":0.0,"packagingChargeTotal":0.0,"discountTotal":0.0,)"
      R"("netSales":0.0,"taxTotal":0.0,"cgstTotal":0.0,"sgstTotal":0.0,"vatTotal":0.0,"roundOffTotal":0.0,)"
      R"("foodSubtotal":0.0,"liquorSubtotal":0.0,"refundsOffSalesCount":0,"refundsOffSalesAmount":0.0,)"
      R"("refundTaxTotal":0.0,"refundsOffSalesRoundOff":0.0,"netAfterRefunds":0.0,"taxAfterRefunds":0.0,)"
      R"("paymentBreakdown":"{}","paymentRefundBreakdown":"{}","invoicesDatedApart":[],"totalOpeningCash":0.0,)"
      R"("totalCashSales":0.0,"totalCashRefunds":0.0,)"
      R"("totalExpectedCash":0.0,"totalDeclaredCash":0.0,"totalCashVariance":0.0,"totalCashIn":0.0,)"
      R"("totalCashOut":0.0,"totalCashBeforeFirstShift":0.0,"terminalSummaries":)";
  expect_written(c, std::string(kHead) + R"([],"allTerminalsClosed":false,"terminalsCount":0,)"
                                         R"("closedTerminalsCount":0})");
  // With two fields set, the rest shows the defaults of a terminal without a report: status
  // not_generated, both breakdowns "{}", and null for declared cash and variance. Those nulls keep
  // "nothing declared" apart from a declared zero.
  TerminalDaySummary not_generated;
  not_generated.terminal_id = "unknown";
  not_generated.total_orders = 2;
  c.terminal_summaries.push_back(not_generated);
  // The count is set by hand because the record does not derive it from the list. The same holds
  // for the totals, which stay 0 next to a terminal with two orders.
  c.terminals_count = 1;
  c.total_cash_variance = std::nan("");
  std::string expected = std::string(kHead) +
                         R"([{"terminalId":"unknown","totalOrders":2,"completedOrders":0,"grossSales":0.0,)"
                         R"("netSales":0.0,"taxTotal":0.0,"vatTotal":0.0,"discountTotal":0.0,)"
                         R"("paymentBreakdown":"{}","paymentRefundBreakdown":"{}","openingCash":0.0,)"
                         R"("cashSalesTotal":0.0,"cashRefundTotal":0.0,)"
                         R"("expectedCash":0.0,"declaredCash":null,"cashVariance":null,"cashInTotal":0.0,)"
                         R"("cashOutTotal":0.0,"status":"not_generated","closedByName":null,"closedAt":null}],)"
                         R"("allTerminalsClosed":false,"terminalsCount":1,"closedTerminalsCount":0})";
  // Turns the shared head's variance into the null that a NaN is written as. 23 is the length of
  // the text searched for: 19 for the quoted key, 1 for the colon and 3 for 0.0. The terminal's
  // own cashVariance does not match, since the search includes the opening quote and "total". If
  // the key were renamed, find would return npos and replace would throw.
  expected.replace(expected.find(R"("totalCashVariance":0.0)"), 23, R"("totalCashVariance":null)");
  expect_written(c, expected);

  // 2.5 percent of 1000 is 25. The keys are totalTaxable and totalAmount here, not the
  // taxableAmount and taxAmount of the stored tax rows.
  expect_written(TaxComponentTotal{"CGST", "Central GST", 2.5, 1000, 25},
                 R"({"componentCode":"CGST","componentName":"Central GST","rate":2.5,"totalTaxable":1000.0,)"
                 R"("totalAmount":25.0})");
}

// ---- shifts and cash ----

TEST(ShiftRecords, CommandAndSyncFormsDiffer) {
  // An open shift: the end time and the three closing figures are empty and written as null, so a
  // shift still running is not mistaken for one closed with zero cash.
  Shift open{"s1",         "u1",         "Asha", "2026-03-01 09:00:00", std::nullopt, 2000,
             std::nullopt, std::nullopt, std::nullopt, "open", std::nullopt, "T1", "2026-03-01 09:00:00",
             "2026-03-01 09:00:00", "2026-03-01"};
  constexpr const char* kOpen =
      R"({"id":"s1","userId":"u1","userName":"Asha","startAt":"2026-03-01 09:00:00","endAt":null,)"
      R"("openingCash":2000.0,"closingCash":null,"expectedCash":null,"cashVariance":null,"status":"open",)"
      R"("notes":null,"terminalId":"T1","createdAt":"2026-03-01 09:00:00","updatedAt":"2026-03-01 09:00:00",)"
      R"("businessDate":"2026-03-01"})";
  expect_written(open, kOpen);
  ShiftSummary summary;
  summary.shift = open;
  // The amounts by method are written as JSON objects with one key per method. The separate totals
  // stay 0.0 although 120 by card and 300 in cash are given, so filling them is up to whoever
  // builds the summary.
  summary.taken_by_method = {{"card", 120}, {"cash", 300}};
  summary.refunded_by_method = {{"card", 20}};
  expect_written(summary, R"({"shift":)" + std::string(kOpen) +
                              R"(,"totalOrders":0,"totalSales":0.0,"cashSales":0.0,"cardSales":0.0,"upiSales":0.0,)"
                              R"("otherSales":0.0,"discountTotal":0.0,"refundTotal":0.0,"cashInTotal":0.0,)"
                              R"("cashOutTotal":0.0,"cashRefundTotal":0.0,"takenByMethod":{"card":120.0,"cash":300.0},)"
                              R"("refundedByMethod":{"card":20.0}})");

  // The sync form may have no update time, which the command form carries as a plain value.
  // Starting from kOpen and changing one key shows that the rest of the text is the same in both.
  std::string sync_text = with_value(kOpen, "updatedAt", "null");
  SyncShift sync{"s1",         "u1",         "Asha", "2026-03-01 09:00:00", std::nullopt, 2000,
                 std::nullopt, std::nullopt, std::nullopt, "open", std::nullopt, "T1", "2026-03-01 09:00:00",
                 std::nullopt, "2026-03-01"};
  expect_written_and_read_back(sync, sync_text);
  // Works from kOpen, so the update time is present in this text, while the round trip above
  // covers it as null. 15 or 16 elements are read, because the sixteenth is optional and is not
  // written while unset.
  expect_read_rules<SyncShift>(
      kOpen, {.required = {"id", "userId", "userName", "startAt", "openingCash", "status", "createdAt"},
              .values = {{"openingCash", "null", "invalid type: null, expected f64"}},
              // The figures it closed with, last, may be left out: a shift of an earlier release kept none.
              .lengths = {{14, "invalid length 14, expected struct SyncShift with 16 elements"},
                          {15, "(read)"},
                          {16, "(read)"},
                          {17, "trailing characters"}}});
  // A terminal of an earlier release sends no business day: the receiver places the shift.
  SyncShift older = sync;
  older.business_date.reset();
  // The missing business day has to survive the round trip as null. The record does not fill it
  // from the start time, which leaves the gap visible to the receiver.
  expect_written_and_read_back(older, with_value(sync_text, "businessDate", "null"));
}

TEST(ShiftRecords, OpenShiftInput) {
  struct Case {
    const char* input;
    const char* result;
  };
  // With a single field, an array of one number is read but a bare number is not. Too many
  // elements give a different message here than for the synced records: a tree knows its array's
  // length and says "expected fewer elements", while a read from text reports trailing characters.
  const Case cases[] = {
      {R"({"openingCash":2000})", "(read)"},
      {"[2000.5]", "(read)"},
      {"[]", "invalid length 0, expected struct OpenShiftInput with 1 element"},
      {"[1,2]", "invalid length 2, expected fewer elements in array"},
      {R"({"openingCash":"2000"})", R"(invalid type: string "2000", expected f64)"},
      {"2000", "invalid type: integer `2000`, expected struct OpenShiftInput"},
      {"{}", "missing field `openingCash`"},
  };
  for (const auto& c : cases) EXPECT_EQ(input_error<OpenShiftInput>(c.input), c.result) << c.input;
}

TEST(ShiftRecords, CashEntriesAndDeclarations) {
  // The command form ends with the creation time and then the business day. The sync form below
  // has these two the other way round, and both are strings, so values copied from one initializer
  // to the other would compile and land in the wrong fields.
  expect_written(CashEntry{"c1", "cash_in", 500, "float top-up", std::nullopt, "u1", "Asha", "T1",
                           "2026-03-01 10:00:00", "2026-03-01"},
                 R"({"id":"c1","entryType":"cash_in","amount":500.0,"reason":"float top-up","notes":null,)"
                 R"("userId":"u1","userName":"Asha","terminalId":"T1","createdAt":"2026-03-01 10:00:00",)"
                 R"("businessDate":"2026-03-01"})");
  constexpr const char* kSyncEntry =
      R"({"id":"c1","entryType":"cash_out","amount":50.0,"reason":"milk","notes":null,"userId":"u1",)"
      R"("userName":"Asha","terminalId":null,"businessDate":null,"createdAt":"2026-03-01 10:00:00"})";
  expect_written_and_read_back(SyncCashEntry{"c1", "cash_out", 50, "milk", std::nullopt, "u1", "Asha", std::nullopt,
                                             std::nullopt, "2026-03-01 10:00:00"},
                               kSyncEntry);
  // The drawer's shift is the eleventh element and not part of the text while unset. Ten elements
  // are therefore as acceptable as eleven, while nine lack the creation time, which is required.
  expect_read_rules<SyncCashEntry>(
      kSyncEntry, {.required = required_but<SyncCashEntry>({"notes", "terminalId", "businessDate", "drawerShiftId"}),
                   .values = {},
                   // The drawer's shift, last, may be left out: an entry of an earlier release names none.
                   .lengths = {{9, "invalid length 9, expected struct SyncCashEntry with 11 elements"},
                               {10, "(read)"},
                               {11, "(read)"},
                               {12, "trailing characters"}}});

  // Four notes of 500 and three of 100 make 2300. Against 2310 expected, that is a variance of
  // -10, so a shortage is negative. The time keeps its offset of +05:30 as written and is not
  // converted.
  constexpr const char* kDeclaration =
      R"({"id":"d1","declarationDate":"2026-03-01","denominations":"{\"500\":4,\"100\":3}","declaredTotal":2300.0,)"
      R"("expectedCash":2310.0,"variance":-10.0,"notes":null,"createdBy":null,)"
      R"("createdAt":"2026-03-01T23:10:00+05:30","terminalId":"T2"})";
  expect_written_and_read_back(SyncCashDeclaration{"d1", "2026-03-01", R"({"500":4,"100":3})", 2300, 2310, -10,
                                                   std::nullopt, std::nullopt, "2026-03-01T23:10:00+05:30", "T2"},
                               kDeclaration);
  // The denominations have to arrive as a string holding JSON. The same content sent as a real
  // object is refused.
  expect_read_rules<SyncCashDeclaration>(
      kDeclaration, {.required = required_but<SyncCashDeclaration>({"notes", "createdBy", "terminalId"}),
                     .values = {{"denominations", R"({"500":4})", "invalid type: map, expected a string"}},
                     .lengths = strict_lengths<SyncCashDeclaration>(
                         "invalid length 9, expected struct SyncCashDeclaration with 10 elements")});
}

// ---- settlements and gateway rates ----

TEST(SettlementRecords, CommandAndSyncFormsOrderTheirFeesApart) {
  // Of 1000 taken, 980 settled and 18 in fees leave a difference of 2. The expected fees of 20 are
  // a separate figure and play no part in that sum.
  SettlementRecord r{"st1", "2026-03-01", "card", "Razorpay", 1000, 980, 18, 2, "settled", "UTR1", std::nullopt,
                     "u1",  "Asha",       "T1",   "2026-03-02 10:00:00", "2026-03-02 10:00:00", R"(["HIGH_FEE_PERCENT"])",
                     20,    std::nullopt};
  expect_written(r, R"({"id":"st1","settlementDate":"2026-03-01","paymentMethod":"card","gatewayName":"Razorpay",)"
                    R"("posAmount":1000.0,"settledAmount":980.0,"gatewayFees":18.0,"difference":2.0,"status":"settled",)"
                    R"("bankReference":"UTR1","notes":null,"settledBy":"u1","settledByName":"Asha","terminalId":"T1",)"
                    R"("createdAt":"2026-03-02 10:00:00","updatedAt":"2026-03-02 10:00:00",)"
                    R"("warningsAcknowledged":"[\"HIGH_FEE_PERCENT\"]","expectedFees":20.0,)"
                    R"("expectedFeeBreakdown":null})");
  // In the sync form the expected fees come before the creation time, where the command form has
  // them at the very end. The acknowledged warnings are absent. The order matters beyond looks,
  // because a record sent as an array is read by position.
  constexpr const char* kSync =
      R"({"id":"st1","settlementDate":"2026-03-01","paymentMethod":"card","gatewayName":null,"posAmount":1000.0,)"
      R"("settledAmount":980.0,"gatewayFees":18.0,"difference":2.0,"status":"settled","bankReference":null,)"
      R"("notes":null,"settledBy":null,"settledByName":null,"terminalId":null,"expectedFees":20.0,)"
      R"("expectedFeeBreakdown":null,"createdAt":"2026-03-02 10:00:00","updatedAt":null})";
  SyncSettlementRecord s;
  s.id = "st1";
  s.settlement_date = "2026-03-01";
  s.payment_method = "card";
  s.pos_amount = 1000;
  s.settled_amount = 980;
  s.gateway_fees = 18;
  s.difference = 2;
  s.status = "settled";
  s.expected_fees = 20;
  s.created_at = "2026-03-02 10:00:00";
  expect_written_and_read_back(s, kSync);
  // warningsAcknowledged belongs to the command form alone, so the sync reader skips it. Update
  // time and expected fees may be missing, but an array still needs all 18 positions.
  expect_read_rules<SyncSettlementRecord>(
      kSync,
      {.required = required_but<SyncSettlementRecord>({"gatewayName", "bankReference", "notes", "settledBy",
                                                       "settledByName", "terminalId", "expectedFees",
                                                       "expectedFeeBreakdown", "updatedAt"}),
       .values = {{"warningsAcknowledged", R"(["X"])", "(read)"}},
       .lengths = strict_lengths<SyncSettlementRecord>(
           "invalid length 17, expected struct SyncSettlementRecord with 18 elements")});
}

TEST(SettlementRecords, ReportValidationAndSaveResults) {
  // A day's takings with no settlement recorded against them: the status is "pending" by default,
  // and the settled amount, fees and record id are null and not zero.
  SettlementReportRow unrecorded;
  unrecorded.settlement_date = "2026-03-01";
  unrecorded.payment_method = "upi";
  unrecorded.txn_count = 7;
  unrecorded.pos_amount = 1400.5;
  constexpr const char* kRow =
      R"({"settlementDate":"2026-03-01","paymentMethod":"upi","gatewayName":null,"txnCount":7,"posAmount":1400.5,)"
      R"("settledAmount":null,"gatewayFees":null,"difference":null,"status":"pending","bankReference":null,)"
      R"("notes":null,"recordId":null,"settledByName":null,"warningsAcknowledged":null,"expectedFees":null,)"
      R"("expectedFeeBreakdown":null})";
  expect_written(unrecorded, kRow);
  // The summary is left at its defaults and is written as zeros, even beside a pending line of
  // 1400.5. The report holds the figures it is given and does not add up its lines.
  SettlementReport report{"2026-03-01", "2026-03-01", {}, {unrecorded}, {"PhonePe", "Razorpay"}};
  expect_written(report, R"({"startDate":"2026-03-01","endDate":"2026-03-01","summary":{"totalPosAmount":0.0,)"
                         R"("totalSettledAmount":0.0,"totalGatewayFees":0.0,"totalDifference":0.0,"pendingCount":0,)"
                         R"("settledCount":0,"disputedCount":0,"avgFeePercent":0.0,"flaggedCount":0,)"
                         R"("totalExpectedFees":0.0,"feeDeviation":0.0},"lines":[)" +
                             std::string(kRow) + R"(],"gateways":["PhonePe","Razorpay"]})");
  // The transaction count comes last, after two empty fee fields. An empty warning list is written
  // as [], not null.
  expect_written(SettlementValidation{1000, 2, {}, std::nullopt, std::nullopt, 3},
                 R"({"posAmount":1000.0,"difference":2.0,"warnings":[],"expectedFees":null,)"
                 R"("expectedFeeBreakdown":null,"txnCount":3})");
  // A refused save still returns the record, here with an empty id, together with the warning that
  // explains it. The saved flag is false without being set.
  SettlementSaveResult unsaved;
  unsaved.record.settlement_date = "2026-03-01";
  unsaved.record.payment_method = "card";
  unsaved.record.status = "settled";
  unsaved.warnings.push_back({"SETTLED_EXCEEDS_POS", "Settled amount exceeds POS total"});
  std::string text = json::to_json(unsaved);
  // The start and the tail of the text are checked, since the middle is the settlement record that
  // the earlier test already spells out in full.
  EXPECT_TRUE(text.starts_with(R"({"record":{"id":"","settlementDate":"2026-03-01","paymentMethod":"card",)")) << text;
  // The closing quote in the search is needed: the record inside also has a warningsAcknowledged
  // key, which a search without the quote would hit first.
  EXPECT_EQ(text.substr(text.find(R"(,"warnings")")),
            R"(,"warnings":[{"code":"SETTLED_EXCEEDS_POS","message":"Settled amount exceeds POS total"}],)"
            R"("saved":false})");

  // 1.77 percent of 1000 would give the 17.7, one transaction at 2 gives 2, and together they make
  // 19.7.
  ExpectedFeeBreakdown b{"", 2, 17.7, 1.77, 19.7, 2, 1};
  // Writing directly and writing by way of a value tree have to give the same text. This record's
  // keys are in snake case and in alphabetical order, unlike the camel case records around it, so
  // its members need to stay in that order.
  EXPECT_EQ(json::to_json(b), json::to_string(json::to_value(b)));
  EXPECT_EQ(json::to_json(b), R"({"card_network":"","per_txn_fee":2.0,"rate_component":17.7,"rate_percent":1.77,)"
                              R"("total":19.7,"txn_component":2.0,"txn_count":1})");
}

TEST(SettlementRecords, RecordSettlementInputAndGatewayRate) {
  struct Case {
    const char* input;
    const char* result;
  };
  // gatewayFees has to be given even when it is 0, while the gateway name may be left out.
  // Acknowledged warnings are a list of strings here: a number inside or a lone string is refused.
  // The date "d" passes, so the read does not check date formats. With nine elements, both 8 and
  // 10 fail, with different messages.
  const Case cases[] = {
      {R"({"settlementDate":"d","paymentMethod":"card","settledAmount":1,"gatewayFees":0})", "(read)"},
      {R"({"settlementDate":"d","paymentMethod":"card","settledAmount":1})", "missing field `gatewayFees`"},
      {R"({"settlementDate":"d","paymentMethod":"card","settledAmount":1,"gatewayFees":0,)"
       R"("warningsAcknowledged":["LARGE_DIFFERENCE"]})",
       "(read)"},
      {R"({"settlementDate":"d","paymentMethod":"card","settledAmount":1,"gatewayFees":0,)"
       R"("warningsAcknowledged":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"settlementDate":"d","paymentMethod":"card","settledAmount":1,"gatewayFees":0,)"
       R"("warningsAcknowledged":"LARGE_DIFFERENCE"})",
       R"(invalid type: string "LARGE_DIFFERENCE", expected a sequence)"},
      {R"(["d","card",null,1,0,null,null,null])",
       "invalid length 8, expected struct RecordSettlementInput with 9 elements"},
      {R"(["d","card",null,1,0,null,null,null,null,null])", "invalid length 10, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(input_error<RecordSettlementInput>(c.input), c.result) << c.input;
  EXPECT_EQ(text_error<RecordSettlementInput>(R"({"notes":"a","notes":"b"})"), "duplicate field `notes`");

  // An empty gateway or card network is written as an empty string and not as null, so both keys
  // carry text in either case.
  expect_written(GatewayRate{"g1", "card", "", 1.75, 0, "", false, "2026-03-01 10:00:00", "2026-03-02 10:00:00"},
                 R"({"id":"g1","paymentMethod":"card","gatewayName":"","ratePercent":1.75,"perTxnFee":0.0,)"
                 R"("cardNetwork":"","isActive":false,"createdAt":"2026-03-01 10:00:00",)"
                 R"("updatedAt":"2026-03-02 10:00:00"})");
}

// ---- daily aggregates and the dashboard ----

TEST(DailyAggregateRecords, SyncRowAndCommandForm) {
  // Most counts and sums are left at their defaults and expected as zero, whereas the breakdowns
  // and the peak hour are expected as null. The times keep their milliseconds unchanged.
  SyncDailyAggregate a;
  a.id = "a1";
  a.aggregate_date = "2026-03-01";
  a.total_orders = 3;
  a.gross_sales = 900;
  a.computed_at = "2026-03-01T23:00:00.125";
  a.created_at = "2026-03-01T23:00:00.125";
  constexpr const char* kSync =
      R"({"id":"a1","aggregateDate":"2026-03-01","totalOrders":3,"completedOrders":0,"cancelledOrders":0,)"
      R"("grossSales":900.0,"netSales":0.0,"discountAmount":0.0,"taxCollected":0.0,"cgstAmount":0.0,)"
      R"("sgstAmount":0.0,"serviceCharge":0.0,"packagingCharge":0.0,"totalItemsSold":0,"byPaymentMethod":null,)"
      R"("byOrderType":null,"byCategory":null,"hourlySales":null,"peakHour":null,"peakHourSales":null,)"
      R"("computedAt":"2026-03-01T23:00:00.125","createdAt":"2026-03-01T23:00:00.125"})";
  expect_written_and_read_back(a, kSync);
  // 1e1 is refused for an integer field although it equals ten: the exponent makes it a floating
  // point number, and the message shows it as 10.0. The computed time may be missing but the
  // created time may not.
  expect_read_rules<SyncDailyAggregate>(
      kSync,
      {.required = required_but<SyncDailyAggregate>({"byPaymentMethod", "byOrderType", "byCategory", "hourlySales",
                                                     "peakHour", "peakHourSales", "computedAt"}),
       .values = {{"peakHour", "13.0", "invalid type: floating point `13.0`, expected i32"},
                  {"totalItemsSold", "1e1", "invalid type: floating point `10.0`, expected i32"}},
       .lengths = strict_lengths<SyncDailyAggregate>(
           "invalid length 21, expected struct SyncDailyAggregate with 22 elements")});

  // The command form has 17 of the 22 keys: the three breakdowns, the hourly sales and the created
  // time are gone. Its written form is pinned separately because the two structs can drift apart.
  DailyAggregate d;
  d.id = "a1";
  d.aggregate_date = "2026-03-01";
  d.total_orders = 3;
  d.gross_sales = 900;
  d.computed_at = "2026-03-01T23:00:00.125";
  expect_written(d, R"({"id":"a1","aggregateDate":"2026-03-01","totalOrders":3,"completedOrders":0,)"
                    R"("cancelledOrders":0,"grossSales":900.0,"netSales":0.0,"discountAmount":0.0,"taxCollected":0.0,)"
                    R"("cgstAmount":0.0,"sgstAmount":0.0,"serviceCharge":0.0,"packagingCharge":0.0,)"
                    R"("totalItemsSold":0,"peakHour":null,"peakHourSales":null,)"
                    R"("computedAt":"2026-03-01T23:00:00.125"})");
}

TEST(DailyAggregateRecords, DashboardOnAQuietDay) {
  // Everything but the update time is a default, so this shows what a day without business looks
  // like: zeros, empty lists instead of nulls, and a "flat" trend for all three comparisons.
  DashboardSummary s;
  s.last_updated = "2026-03-01T10:00:00.000";
  constexpr const char* kMetric = R"({"value":0.0,"changePercent":0.0,"trend":"flat"})";
  expect_written(s, std::string(R"({"today":{"totalOrders":0,"completedOrders":0,"cancelledOrders":0,)"
                                R"("activeOrders":0,"netSales":0.0,"grossSales":0.0,"discountAmount":0.0,)"
                                R"("taxCollected":0.0,"averageOrderValue":0.0,"totalItemsSold":0,"pendingKots":0,)"
                                R"("refunds":0.0,"itemsRefunded":0,"netAfterRefunds":0.0,"taxAfterRefunds":0.0},)"
                                R"("comparisons":{"vsYesterday":)") +
                        kMetric + R"(,"vsLastWeek":)" + kMetric + R"(,"vsLastMonth":)" + kMetric +
                        R"(},"topSellers":[],"hourlySales":[],"alerts":[],"lastUpdated":"2026-03-01T10:00:00.000"})");
  s.top_sellers.push_back({"m1", "Dal", 4, 800});
  s.hourly_sales.push_back({13, 2, 400});
  s.alerts.push_back({"k1", "overdue_kot", "critical", "KOT K-7 waiting 40 min", "k1", "K-7", 40});
  std::string text = json::to_json(s);
  // The search covers the three lists as one unbroken stretch, so it also fixes their order and
  // that no key stands between them. Counts, hours and minutes are integers, while revenue and
  // amount carry a decimal.
  EXPECT_NE(text.find(R"("topSellers":[{"itemId":"m1","itemName":"Dal","quantity":4,"revenue":800.0}],)"
                      R"("hourlySales":[{"hour":13,"orderCount":2,"amount":400.0}],)"
                      R"("alerts":[{"id":"k1","alertType":"overdue_kot","severity":"critical",)"
                      R"("message":"KOT K-7 waiting 40 min","entityId":"k1","entityName":"K-7","minutesElapsed":40}])"),
            std::string::npos);
}

}  // namespace
}  // namespace tavolyn::models::testing
