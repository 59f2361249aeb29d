#pragma once
// The questions that the commands undoing or changing an order's money
// (cancellation of orders and lines, refunds, credit notes, charge
// overrides) ask of the order store before they act, and the row readers of
// the lists they copy. One statement each, on the caller's locked connection
// and inside whatever transaction it holds; nothing here writes.
//
// Single-row questions return the database layer's error unchanged:
// "Query returned no rows" for an id that matches nothing, "Invalid column
// type <kind> at index: N, name: C" for a column of the wrong kind (a NULL
// among them), the range error for an integer beyond 32 bits. Counts, sums
// and yes/no questions always find their row. The callers decide what a
// failure means (several count it as 0, false or a default).
//
// Value kinds: text and amounts (a stored integer is accepted) are required
// unless optional; integers are 32-bit; "flag (=1)" is true only for 1,
// "flag (!=0)" for anything but 0. An order's business date is its
// `business_date`, else the date part of `created_at`.
//
// List readers take a row of their statement; a list fails as a whole on its
// first unreadable row, and an empty result is an empty list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::orders {

template <class T>
using Answer = db::DbResult<T>;

// ---- Orders ----

struct OrderStatusRow {
  std::string status;
  std::string order_type;
  std::optional<std::string> table_number;
};
Answer<OrderStatusRow> query_order_status_in_cancel_order(db::Connection& conn, std::string_view order_id);
inline constexpr auto& query_order_status_in_cancel_order_item = query_order_status_in_cancel_order;

Answer<std::string> query_order_status_in_reset_order_charge(db::Connection& conn, std::string_view order_id);

struct OrderStatusAndSource {
  std::string status;
  std::string source;  // NULL reads as "pos"
};
Answer<OrderStatusAndSource> query_order_status_and_source_in_override_order_charge(db::Connection& conn,
                                                                                    std::string_view order_id);

Answer<double> query_order_grand_total_in_cancel_order(db::Connection& conn, std::string_view order_id);
inline constexpr auto& query_order_grand_total_in_cancel_order_item = query_order_grand_total_in_cancel_order;
inline constexpr auto& query_order_grand_total_in_cancel_order_item_2 = query_order_grand_total_in_cancel_order;

// The figures of an order for its credit note; NULL VAT reads as 0.
struct OrderCreditNoteFigures {
  std::string order_number;
  double subtotal = 0;
  double tax_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double vat_amount = 0;
  double grand_total = 0;
  std::string created_at;
  std::optional<std::string> customer_gstin;
  std::string business_date;
};
Answer<OrderCreditNoteFigures> query_order_for_credit_note_in_cancel_order(db::Connection& conn,
                                                                          std::string_view order_id);

struct OrderRefundFigures {
  std::string status;
  std::string order_type;
  std::optional<std::string> table_number;
  double grand_total = 0;
  std::string order_number;
  double subtotal = 0;
  double tax_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double vat_amount = 0;
  std::string created_at;
  std::optional<std::string> customer_gstin;
  std::string business_date;
};
Answer<OrderRefundFigures> query_order_for_refund_in_refund_order(db::Connection& conn, std::string_view order_id);

struct OrderPartialRefundHeader {
  std::string status;
  std::string order_number;
  std::string created_at;
  std::optional<std::string> customer_gstin;
  std::string source;
  std::string order_type;
  std::string business_date;
};
Answer<OrderPartialRefundHeader> query_order_for_partial_refund_in_partial_refund_order(db::Connection& conn,
                                                                                       std::string_view order_id);

Answer<std::string> query_order_business_date_in_partial_refund_order(db::Connection& conn,
                                                                      std::string_view order_id);
inline constexpr auto& query_order_business_date_in_issue_order_credit_note_and_refunds =
    query_order_business_date_in_partial_refund_order;

struct OrderChargeBase {
  std::string order_type;
  std::string source;
  double subtotal = 0;
};
Answer<OrderChargeBase> query_order_for_charges_in_compute_default_order_charges(db::Connection& conn,
                                                                                std::string_view order_id);

struct OrderChargeRefunds {
  double service_charge = 0;
  double packaging_charge = 0;
  bool sc_refunded = false;
  bool pkg_refunded = false;
};
Answer<OrderChargeRefunds> query_order_charge_refunds_in_partial_refund_order(db::Connection& conn,
                                                                             std::string_view order_id);

// The order's snapshot value, else the settings row's, else the default.
Answer<std::string> query_order_tax_regime_in_issue_order_credit_note_and_refunds(db::Connection& conn,
                                                                                  std::string_view order_id);

struct OrderTaxFlags {
  bool tax_inclusive = false;
  bool skip_tax_for_aggregators = true;
  std::string tax_regime;
  double vat_rate = 0;
  double vat_reduced_rate = 0;
  double state_tax_rate = 0;
  double city_tax_rate = 0;
  double county_tax_rate = 0;
  double alcohol_additional_tax_rate = 0;
};
Answer<OrderTaxFlags> query_order_tax_flags_in_partial_refund_order(db::Connection& conn, std::string_view order_id);

// No default for the service charge percent and the packaging charge: NULL on
// the order and in the settings fails the question.
struct OrderChargeSettings {
  std::string service_charge_type;
  double service_charge_percent = 0;
  double service_charge_amount = 0;
  bool apply_sc_dine_in = false;
  bool apply_sc_takeaway = false;
  bool apply_sc_delivery = false;
  double packaging_charge = 0;
  bool apply_pkg_dine_in = false;
  bool apply_pkg_takeaway = false;
  bool apply_pkg_delivery = false;
};
Answer<OrderChargeSettings> query_charge_settings_in_compute_default_order_charges(db::Connection& conn,
                                                                                  std::string_view order_id);

Answer<bool> query_auto_deduction_enabled_in_cancel_order(db::Connection& conn);
inline constexpr auto& query_auto_deduction_enabled_in_refund_order = query_auto_deduction_enabled_in_cancel_order;

// ---- Lines ----

// The line only when it belongs to the order.
struct OrderItemForCancel {
  std::string item_name;
  std::string item_id;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
};
Answer<OrderItemForCancel> query_order_item_for_cancel_in_cancel_order_item(db::Connection& conn,
                                                                           std::string_view order_item_id,
                                                                           std::string_view order_id);

// The line whatever order it belongs to; the caller compares `order_id`.
struct OrderItemForRefund {
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  std::int32_t refunded_qty = 0;
  std::string order_id;
  bool is_liquor = false;
  std::optional<std::string> hsn_code;
};
Answer<OrderItemForRefund> query_order_item_for_refund_in_partial_refund_order(db::Connection& conn,
                                                                              std::string_view order_item_id);

Answer<std::string> query_order_item_menu_item_in_partial_refund_order(db::Connection& conn,
                                                                       std::string_view order_item_id);
Answer<std::int32_t> query_order_item_count_in_cancel_order_item(db::Connection& conn, std::string_view order_id);

// ---- KOTs, payments, credit notes ----

// KOTs of the order that the kitchen started: "preparing", "ready", "served", "completed".
Answer<std::int32_t> query_kitchen_started_kot_count_in_cancel_order(db::Connection& conn, std::string_view order_id);
inline constexpr auto& query_kitchen_started_kot_count_in_refund_order =
    query_kitchen_started_kot_count_in_cancel_order;
// KOT lines of the order line on such KOTs, and the id of one such KOT.
Answer<std::int32_t> query_item_kitchen_started_kot_count_in_cancel_order_item(db::Connection& conn,
                                                                               std::string_view order_item_id);
Answer<std::string> query_kitchen_started_kots_of_item_in_cancel_order_item(db::Connection& conn,
                                                                            std::string_view order_item_id);
// For refunds a cancelled KOT counts as having reached the kitchen and a
// served one does not: "preparing", "ready", "completed", "cancelled".
Answer<bool> query_item_in_kitchen_in_partial_refund_order(db::Connection& conn, std::string_view order_item_id);
Answer<std::string> query_kitchen_started_kot_of_item_in_partial_refund_order(db::Connection& conn,
                                                                              std::string_view order_item_id);

Answer<std::int32_t> query_completed_payment_count_in_cancel_order(db::Connection& conn, std::string_view order_id);
// Cancelled payments that no payment refund repays yet.
Answer<std::int32_t> query_unrefunded_cancelled_payment_count_in_cancel_order(db::Connection& conn,
                                                                              std::string_view order_id);
// Credit still in force against the order ("issued" notes); 0 without any.
Answer<double> query_issued_credit_total_in_partial_refund_order(db::Connection& conn, std::string_view order_id);
Answer<std::string> query_credit_note_status_in_void_credit_note(db::Connection& conn,
                                                                 std::string_view credit_note_id);

// One Z report by id; `statement` is the report's column list and FROM
// clause, to which " WHERE id = ?1" is added.
Answer<models::ZReport> query_z_report_by_id(db::Connection& conn, std::string_view statement,
                                             std::string_view report_id);

// ---- List readers ----

// Credit notes as the credit-note commands read them; `businessDate` stays
// absent. By id, or between two business dates (inclusive, newest first),
// or without dates the 100 newest.
Answer<models::CreditNote> credit_note_by_id(db::Connection& conn, std::string_view credit_note_id);
Answer<std::vector<models::CreditNote>> credit_notes_between(db::Connection& conn,
                                                             const std::optional<std::string>& start_date,
                                                             const std::optional<std::string>& end_date);
Answer<models::CreditNote> credit_note_from_row(const db::Row& row);

// Payment refunds of orders whose business date lies between the two dates
// (inclusive), newest first; a refund type that cannot be read is "refund".
Answer<std::vector<models::PaymentRefund>> get_refund_report_rows(db::Connection& conn, std::string_view start_date,
                                                                  std::string_view end_date);

// An order's tax rows by display order: code, name, rate, taxable amount,
// tax amount, display order.
using TaxRow = std::tuple<std::string, std::string, double, double, double, std::int32_t>;
Answer<std::vector<TaxRow>> issue_order_credit_note_and_refunds_tax_rows(db::Connection& conn,
                                                                         std::string_view order_id);

// The order's KOTs in status "ready": id, station, number.
struct ReadyKot {
  std::string id;
  std::string station;
  std::string kot_number;
};
Answer<ReadyKot> mark_order_picked_up_rows(const db::Row& row);
// As the pickup reads them: a statement that cannot be prepared or bound is
// an error; an unreadable row is left out and a failing step ends the list.
Result<std::vector<ReadyKot>> ready_kots_of_order(db::Connection& conn, std::string_view order_id);

// A payment to refund: id, amount, method.
struct PaymentLine {
  std::string id;
  double amount = 0;
  std::string payment_method;
};
Answer<PaymentLine> read_payment_row(const db::Row& row);
// The order's completed payments, and its cancelled payments without a
// refund, oldest first.
Answer<std::vector<PaymentLine>> completed_payments_of_order(db::Connection& conn, std::string_view order_id);
Answer<std::vector<PaymentLine>> unrefunded_cancelled_payments_of_order(db::Connection& conn,
                                                                        std::string_view order_id);

// A line as a credit note copies it; NULL HSN code reads as "", `is_liquor`
// as flag (!=0) with NULL as false.
struct CreditNoteLine {
  std::string id;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  double total_price = 0;
  std::string hsn_code;
  bool is_liquor = false;
};
Answer<CreditNoteLine> read_credit_note_line_row(const db::Row& row);
Answer<std::vector<CreditNoteLine>> credit_note_lines_of_order(db::Connection& conn, std::string_view order_id);

// The order's food lines (`is_liquor` 0 or NULL): total price and tax rate.
Answer<std::pair<double, double>> read_food_tax_line_row(const db::Row& row);
Answer<std::vector<std::pair<double, double>>> query_food_item_tax_lines(db::Connection& conn,
                                                                         std::string_view order_id);

}  // namespace tavolyn::orders
