/*
 * Reads stored Z reports through one shared SELECT text, so that a single row mapper fits every
 * reader. A caller appends its own WHERE, ORDER BY and LIMIT to kReportSelection, whose text ends
 * in a space for that purpose, and hands each row to z_report_from_row. The two readers below do
 * this for one row, by date or by id, and turn a database error into user text. The selection
 * calls a function while it is built, so it is filled during static initialization and another
 * source's static initializer must not rely on it.
 */
#include "commands/day_end/z_report_store.hpp"

#include "commands/day_end/refunds_off_sales.hpp"
#include "commands/kit/person_name.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"

namespace tavolyn::day_end {

// The closer is named as every screen names people (kit/person_name.hpp).
const std::string kReportSelection =
    "SELECT id, report_date, opening_cash, closing_cash, total_orders, completed_orders, cancelled_orders, "
    "void_count, refund_count, refund_amount, gross_sales, discount_total, net_sales, tax_total, cgst_total, "
    "sgst_total, payment_breakdown, expected_cash, declared_cash, cash_variance, status, closed_by, "
    TAVOLYN_PERSON_NAME("closed_by", "closed_by_name") " AS closed_by_name, closed_at, notes, terminal_id, created_at, "
    "COALESCE(subtotal, 0) AS subtotal, COALESCE(service_charge_total, 0) AS service_charge_total, "
    "COALESCE(packaging_charge_total, 0) AS packaging_charge_total, COALESCE(vat_total, 0) AS vat_total, "
    "COALESCE(round_off_total, 0) AS round_off_total, COALESCE(unsettled_orders, 0) AS unsettled_orders, "
    "COALESCE(active_orders, 0) AS active_orders, COALESCE(held_orders, 0) AS held_orders, "
    "COALESCE(food_subtotal, 0) AS food_subtotal, COALESCE(liquor_subtotal, 0) AS liquor_subtotal, "
    "COALESCE(amendment_count, 0) AS amendment_count, "
    "COALESCE(same_day_refund_count, 0) AS same_day_refund_count, "
    "COALESCE(same_day_refund_amount, 0) AS same_day_refund_amount, "
    "COALESCE(prior_period_refund_count, 0) AS prior_period_refund_count, "
    "COALESCE(prior_period_refund_amount, 0) AS prior_period_refund_amount, "
    "COALESCE(cash_in_total, 0) AS cash_in_total, COALESCE(cash_out_total, 0) AS cash_out_total, "
    "COALESCE(manual_discount_total, 0) AS manual_discount_total, "
    "COALESCE(offer_discount_total, 0) AS offer_discount_total, "
    "COALESCE(direct_order_tax, 0) AS direct_order_tax, COALESCE(aggregator_order_tax, 0) AS aggregator_order_tax, "
    "COALESCE(exempt_order_count, 0) AS exempt_order_count, "
    "COALESCE(exempt_order_amount, 0) AS exempt_order_amount, "
    "COALESCE(loyalty_redemption_total, 0) AS loyalty_redemption_total, "
    "COALESCE(no_shift_opened, 0) AS no_shift_opened, denomination_breakdown, "
    "COALESCE(cash_sales_total, 0) AS cash_sales_total, COALESCE(cash_refund_total, 0) AS cash_refund_total, "
    "COALESCE(refund_tax_total, 0) AS refund_tax_total, COALESCE(net_after_refunds, 0) AS net_after_refunds, "
    "COALESCE(tax_after_refunds, 0) AS tax_after_refunds, COALESCE(overpaid_total, 0) AS overpaid_total, "
    "COALESCE(cash_before_first_shift, 0) AS cash_before_first_shift, "
    "COALESCE(refunds_off_sales_count, 0) AS refunds_off_sales_count, "
    "COALESCE(refunds_off_sales_amount, 0) AS refunds_off_sales_amount, payment_refund_breakdown, " +
    refunds_off_sales_round_off_sql("z_reports") + " AS refunds_off_sales_round_off FROM z_reports ";

// Maps the row in two steps: the general mapper fills the report first, then the one computed
// column is copied in by hand.
db::DbResult<ZReport> z_report_from_row(const db::Row& row) {
  auto report = TRY(models::from_row<ZReport>(row));
  // The notes' round-off is no column of the report: kReportSelection reads it from the notes.
  for (int i = row.column_count() - 1; i >= 0; --i) {
    // The column stands last in the selection, so the backward scan meets it on its first pass;
    // the name test keeps this right if columns are added after it.
    if (row.column_name_view(i) != "refunds_off_sales_round_off") continue;
    report.refunds_off_sales_round_off = row.is_null(i) ? 0 : TRY(row.get<double>(i));
    break;
  }
  return report;
}

// The date reader, generation, closing and the history all take the terminal id from here, so they
// agree on whose rows they touch.
std::string report_terminal_id(db::Connection& conn) { return db::get_terminal_id_or_default(conn); }

Result<ZReport> read_z_report(db::Connection& conn, std::string_view date) {
  auto report = conn.query_row(kReportSelection + "WHERE report_date = ?1 AND terminal_id = ?2 LIMIT 1",
                               z_report_from_row, std::string(date), report_terminal_id(conn));
  // get_z_report drops this text and answers with no report, while generate_z_report passes it on.
  if (!report) return err("Failed to read Z-report for date " + std::string(date) + ": " + report.error().text());
  return std::move(report).value();
}

// Has no terminal condition, because generation and closing pass the id of a row they have just
// worked on. Both call it before their commit, so a failed read makes them return without
// committing.
Result<ZReport> read_z_report_by_id(db::Connection& conn, std::string_view id) {
  auto report = conn.query_row(kReportSelection + "WHERE id = ?1 LIMIT 1", z_report_from_row, std::string(id));
  if (!report) return err("Failed to read Z-report: " + report.error().text());
  return std::move(report).value();
}

}  // namespace tavolyn::day_end
