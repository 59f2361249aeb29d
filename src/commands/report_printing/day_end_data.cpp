#include "commands/report_printing/day_end_data.hpp"

#include "commands/day_end/day_end_summary.hpp"
#include "commands/day_end/drawer_cash.hpp"
#include "commands/day_end/refunds_off_sales.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "commands/report_printing/tax_lines.hpp"
#include "records/money.hpp"
#include "tax/tax.hpp"

namespace tavolyn::report_printing {

printing::report::DayEndReportPrintData fetch_day_end_report_print_data(db::Connection& conn,
                                                                        std::string_view date) {
  printing::report::DayEndReportPrintData d;
  d.header = read_report_header(conn);
  d.date = std::string(date);
  const auto f = day_end::compute_day_end_summary(conn, d.date);
  d.total_orders = f.total_orders;
  d.completed_orders = f.completed_orders;
  d.cancelled_orders = f.cancelled_orders;
  d.held_orders = f.held_orders;
  d.active_orders = f.active_orders;
  d.gross_sales = f.gross_sales;
  d.subtotal = f.subtotal;
  d.service_charge_collected = f.service_charges;
  d.packaging_charge_collected = f.packaging_charges;
  d.discounts = f.discounts;
  d.manual_discounts = f.manual_discounts;
  d.offer_discounts = f.offer_discounts;
  d.net_sales = f.net_sales;
  d.tax_collected = f.tax;
  d.cgst = f.cgst;
  d.sgst = f.sgst;
  d.vat_collected = f.vat;
  d.round_off_total = f.round_off;
  d.food_subtotal = f.food_subtotal;
  d.liquor_subtotal = f.liquor_subtotal;
  for (const auto& m : day_end::money_by_method(conn, d.date, d.date, std::nullopt)) {
    if (m.taken != 0) d.payments_taken.push_back({m.method, m.taken});
    if (m.refunded != 0) d.payments_refunded.push_back({m.method, m.refunded});
  }
  // The notes of every terminal that came off the day's sales, as each
  // terminal's Z takes its own off.
  const auto notes = day_end::refunds_off_sales_of(conn, d.date, std::nullopt);
  d.credit_notes.notes = static_cast<std::int32_t>(notes.notes);
  d.credit_notes.amount = commands::whole_paise(notes.amount);
  d.credit_notes.tax = commands::whole_paise(notes.tax);
  d.credit_notes.round_off = commands::whole_paise(notes.round_off);
  d.credit_notes.net_sales = d.net_sales;
  d.credit_notes.sales_tax = commands::whole_paise(d.tax_collected + d.vat_collected);
  d.credit_notes.net_after_refunds = commands::whole_paise(d.net_sales - (d.credit_notes.amount - d.credit_notes.tax));
  d.credit_notes.tax_after_refunds = commands::whole_paise(d.credit_notes.sales_tax - d.credit_notes.tax);
  d.tax_regime = tax::tax_regime_from_settings(conn);
  d.tax_components = d.tax_regime == "india_gst" ? gst_tax_lines(d.cgst, d.sgst, d.vat_collected)
                                                 : order_tax_lines(conn, d.date, std::nullopt);
  return d;
}

}  // namespace tavolyn::report_printing
