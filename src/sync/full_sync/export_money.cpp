// The money's lists of the export: payments and their refunds, credit
// notes, Z reports and the tax breakdowns of each.
#include "sync/full_sync/export.hpp"

#include "sync/full_sync/export_rows.hpp"

namespace tavolyn::sync::full_sync {
using namespace export_rows;

// ---------------------------------------------------------------- money

const std::string& export_rows::payments_select() {
  // Built on the first call and kept, so callers may hold the reference. There is no WHERE because
  // filtered() appends one: the dated export filters by the order's dates, the one-order export by
  // p.order_id. The inner join supplies those dates and leaves out a payment that has no order
  // row.
  static const std::string select =
      "SELECT " + select_list<models::Payment>("p.") + " FROM payments p JOIN orders o ON o.id = p.order_id";
  return select;
}

// Payments follow their order's dates, not their own: one taken earlier is read again when its
// order matches the filter.
Result<std::vector<models::Payment>> export_payments(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = payments_select();
  return filtered<models::Payment>(
      conn, mode, "payments", select,
      of_others_orders(mode, date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc),
                       "p.order_id"));
}

// NULLs are replaced before the row reader sees them: a refund without a refund_type reads as
// 'full', and a NULL cgst_refunded as 0. The replacement expressions carry pr. themselves, since
// select_list puts the alias only before columns it copies.
const std::string& export_rows::payment_refunds_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::PaymentRefund>("pr.", {{"refund_type", "COALESCE(pr.refund_type, 'full')"},
                                                 {"cgst_refunded", zero_if_null("pr.cgst_refunded")},
                                                 {"sgst_refunded", zero_if_null("pr.sgst_refunded")},
                                                 {"vat_refunded", zero_if_null("pr.vat_refunded")},
                                                 {"round_off", zero_if_null("pr.round_off")}}) +
      " FROM payment_refunds pr JOIN orders o ON o.id = pr.order_id";
  return select;
}

Result<std::vector<models::PaymentRefund>> export_payment_refunds(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = payment_refunds_select();
  return filtered<models::PaymentRefund>(
      conn, mode, "payment_refunds", select,
      of_others_orders(mode, date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc),
                       "pr.order_id"));
}

// No join and no alias, because a note holds its own business_date and original_order_id; a filter
// added to this select must use bare column names.
const std::string& export_rows::credit_notes_select() {
  static const std::string select =
      "SELECT " +
      select_list<models::CreditNote>("", {{"vat_amount", zero_if_null("vat_amount")},
                                           {"service_charge_refund", zero_if_null("service_charge_refund")},
                                           {"packaging_charge_refund", zero_if_null("packaging_charge_refund")}}) +
      " FROM credit_notes";
  return select;
}

// A note is dated by its own row, with created_at in the place where the order-based lists pass
// updated_at.
Result<std::vector<models::CreditNote>> export_credit_notes(db::Connection& conn, const ExportMode& mode) {
  const std::string& select = credit_notes_select();
  return filtered<models::CreditNote>(
      conn, mode, "credit_notes", select,
      of_others_orders(mode, date_or_since_filter(mode, conn, "business_date", "created_at", NaiveTimes::utc),
                       "original_order_id"));
}

// Serves the one-order export, which needs cn.original_order_id to get from a line to its order.
// The dated export below builds its own select without the join, so an expression added here does
// not reach it.
const std::string& export_rows::credit_note_items_select() {
  static const std::string select = "SELECT " + select_list<models::SyncCreditNoteItem>("ci.") +
                                    " FROM credit_note_items ci JOIN credit_notes cn ON cn.id = ci.credit_note_id";
  return select;
}

// A note's lines are stamped with the till's local wall clock (no offset):
// read as UTC, an Indian evening's lines fell after the day's end and a day's
// push carried its notes without them.
Result<std::vector<models::SyncCreditNoteItem>> export_credit_note_items(db::Connection& conn, const ExportMode& mode) {
  return by_calendar_day<models::SyncCreditNoteItem>(conn, mode, "credit_note_items", NaiveTimes::local);
}

// Takes no mode, so closed reports of every date are read at each call. whole_table gives collect
// no stream, so they come back as a vector. A report in another status is left out.
Result<std::vector<models::ZReport>> export_z_reports(db::Connection& conn) {
  // The names must match the record's columns exactly: select_list looks them up by column and
  // ignores one that matches nothing, without an error. vat_total, for example, becomes
  // COALESCE(vat_total, 0) AS vat_total.
  static const std::vector<std::string_view> kZeroIfNull = {
      "subtotal",          "service_charge_total",       "packaging_charge_total",     "vat_total",
      "round_off_total",   "unsettled_orders",           "active_orders",              "held_orders",
      "food_subtotal",     "liquor_subtotal",            "amendment_count",            "same_day_refund_count",
      "same_day_refund_amount", "prior_period_refund_count", "prior_period_refund_amount", "cash_in_total",
      "cash_out_total",    "manual_discount_total",      "offer_discount_total",       "direct_order_tax",
      "aggregator_order_tax", "exempt_order_count",      "exempt_order_amount",        "loyalty_redemption_total",
      "no_shift_opened",   "cash_sales_total",           "cash_refund_total",          "refund_tax_total",
      "net_after_refunds", "tax_after_refunds", "overpaid_total", "cash_before_first_shift", "refunds_off_sales_count",
      "refunds_off_sales_amount"};
  // The lambda reads kZeroIfNull, so that static has to be initialised first and the two must stay
  // in this order.
  static const std::string sql = [] {
    std::vector<Expr> exprs;
    for (auto c : kZeroIfNull) exprs.push_back({c, zero_if_null(c)});
    return "SELECT " + select_list<models::ZReport>("", exprs) + " FROM z_reports WHERE status = 'closed'";
  }();
  return whole_table<models::ZReport>(conn, "z_reports", sql);
}

// A NULL or infinite tb.tax_amount fails the <= 1e300 test and becomes 0, while 12.5 passes
// unchanged. The tb. is required: orders has a tax_amount too, and a bare name would be ambiguous.
const std::string& export_rows::order_tax_select() {
  static const std::string select = breakdown_select<models::OrderTaxBreakdown>(
      "order_tax_breakdown tb JOIN orders o ON o.id = tb.order_id",
      {{"taxable_amount", finite_or_zero("tb.taxable_amount")}, {"tax_amount", finite_or_zero("tb.tax_amount")}});
  return select;
}

Result<std::vector<models::OrderTaxBreakdown>> export_order_tax_breakdowns(db::Connection& conn,
                                                                          const ExportMode& mode) {
  const std::string& select = order_tax_select();
  return filtered<models::OrderTaxBreakdown>(
      conn, mode, "order_tax_breakdown", select,
      of_others_orders(mode, date_or_since_filter(mode, conn, "o.business_date", "o.updated_at", NaiveTimes::utc),
                       "tb.order_id"));
}

// The joined note supplies the dates for the export below and original_order_id for the one-order
// export.
const std::string& export_rows::cn_tax_select() {
  static const std::string select = breakdown_select<models::CreditNoteTaxBreakdown>(
      "credit_note_tax_breakdown tb JOIN credit_notes cn ON cn.id = tb.credit_note_id");
  return select;
}

// Only payment_refunds is joined, so a filter may name tb. and pr. columns but none of the orders
// table.
const std::string& export_rows::refund_tax_select() {
  static const std::string select = breakdown_select<models::PaymentRefundTaxBreakdown>(
      "payment_refund_tax_breakdown tb JOIN payment_refunds pr ON pr.id = tb.payment_refund_id");
  return select;
}

Result<std::vector<models::CreditNoteTaxBreakdown>> export_credit_note_tax_breakdowns(db::Connection& conn,
                                                                                     const ExportMode& mode) {
  const std::string& select = cn_tax_select();
  // The failure texts call this list cn_tax_breakdown, which is not the table's name; the
  // one-order export passes the same word, so both report it alike.
  return filtered<models::CreditNoteTaxBreakdown>(
      conn, mode, "cn_tax_breakdown", select,
      date_or_since_filter(mode, conn, "cn.business_date", "cn.created_at", NaiveTimes::utc));
}

Result<std::vector<models::PaymentRefundTaxBreakdown>> export_payment_refund_tax_breakdowns(db::Connection& conn,
                                                                                           const ExportMode& mode) {
  const std::string& select = refund_tax_select();
  return filtered<models::PaymentRefundTaxBreakdown>(
      conn, mode, "payment_refund_tax_breakdown", select,
                                                     today_or_since_filter(mode, "pr.created_at", NaiveTimes::utc));
}

Result<std::vector<models::ZReportTaxBreakdown>> export_z_report_tax_breakdowns(db::Connection& conn) {
  // With their reports, which travel once closed: a draft's rows would reach
  // a terminal that holds no report for them.
  static const std::string sql = breakdown_select<models::ZReportTaxBreakdown>(
      "z_report_tax_breakdown tb JOIN z_reports zr ON zr.id = tb.z_report_id WHERE zr.status = 'closed'");
  // The select already has its WHERE, so it goes through whole_table; filtered() would append a
  // second one and the statement would not prepare.
  return whole_table<models::ZReportTaxBreakdown>(conn, "z_report_tax_breakdown", sql);
}

}  // namespace tavolyn::sync::full_sync

TAVOLYN_FULL_SYNC_WRITERS(TAVOLYN_FULL_SYNC_MONEY_RECORDS)
