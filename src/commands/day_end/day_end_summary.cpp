/*
 * Computes the figures of one business date from the orders of all terminals, and separately the
 * refunds that come off its sales. compute_day_end_summary runs one query for the money of settled
 * orders and one for the counts by status, derives net sales and rounds the amounts.
 * get_day_end_summary checks the date first, then wraps those figures in the model and adds the
 * tax components. refunds_off_sales_of is called by neither, so its amounts are not subtracted
 * from their figures.
 */
#include "commands/day_end/day_end_summary.hpp"

#include "commands/day_end/refunds_off_sales.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/day_end/tax_components.hpp"
#include "commands/day_end/z_reports.hpp"
#include "commands/reports/sale_figures.hpp"
#include "records/money.hpp"
#include "records/orders/merged_away.hpp"
#include "tax/tax.hpp"

namespace tavolyn::day_end {
namespace {

// Held and active orders lie outside the total: 8 completed, 2 paid, 1 cancelled and 3 held orders
// give a total of 11. A cancelled order that was refunded after its day still counts in the total
// but not under cancelled.
struct OrderCounts {
  std::int32_t total = 0;
  std::int32_t completed = 0;
  std::int32_t cancelled = 0;
  std::int32_t held = 0;
  std::int32_t active = 0;
};

constexpr auto json_record(std::type_identity<OrderCounts>) {
  using C = OrderCounts;
  // Each name has to match an AS alias in kCounts, so rename the two together.
  return json::record<C>("OrderCounts", models::column("total", &C::total), models::column("completed", &C::completed),
                         models::column("cancelled", &C::cancelled), models::column("held", &C::held),
                         models::column("active", &C::active));
}

// The sums over the settled orders, named as DayEndFigures names them.
struct DaySums {
  // The line discounts are added back to the subtotals. An order stored with food 600, liquor 300
  // and subtotal 900, after line discounts of 100 of which 40 on liquor, adds 1000 to subtotal,
  // 660 to food_subtotal and 340 to liquor_subtotal. SUM over a day without settled orders is
  // NULL, which the outer COALESCE turns into 0.
  double gross_sales = 0, subtotal = 0, service_charges = 0, packaging_charges = 0, discounts = 0,
         manual_discounts = 0, offer_discounts = 0, tax = 0, cgst = 0, sgst = 0, vat = 0, round_off = 0,
         food_subtotal = 0, liquor_subtotal = 0, gst_taxable = 0, vat_taxable = 0;
};

constexpr auto json_record(std::type_identity<DaySums>) {
  using S = DaySums;
  using models::column;
  return json::record<S>("DaySums", column("gross_sales", &S::gross_sales), column("subtotal", &S::subtotal),
                         column("service_charges", &S::service_charges),
                         column("packaging_charges", &S::packaging_charges), column("discounts", &S::discounts),
                         column("manual_discounts", &S::manual_discounts),
                         column("offer_discounts", &S::offer_discounts), column("tax", &S::tax),
                         column("cgst", &S::cgst), column("sgst", &S::sgst), column("vat", &S::vat),
                         column("round_off", &S::round_off), column("food_subtotal", &S::food_subtotal),
                         column("liquor_subtotal", &S::liquor_subtotal), column("gst_taxable", &S::gst_taxable),
                         column("vat_taxable", &S::vat_taxable));
}

// An order merged into another counts nowhere (merged_away.hpp).
constexpr const char* kCounts =
    "SELECT COUNT(CASE WHEN status IN ('completed', 'paid', 'cancelled') THEN 1 END) AS total, "
    "COUNT(CASE WHEN " TAVOLYN_SETTLED("orders.") " THEN 1 END) AS completed, "
    "COUNT(CASE WHEN status = 'cancelled' AND NOT " TAVOLYN_REFUNDED_AFTER_ITS_DAY("orders.") " THEN 1 END) AS "
    "cancelled, COUNT(CASE WHEN status = 'held' THEN 1 END) AS held, "
    "COUNT(CASE WHEN status = 'active' THEN 1 END) AS active FROM orders WHERE business_date = ?1 AND NOT "
    TAVOLYN_MERGED_AWAY("orders.");

// The day's sale figures as every report sums them (reports/sale_figures.hpp).
constexpr const char* kSums =
    "SELECT COALESCE(SUM(" TAVOLYN_SALE_GROSS("", "line_discount") "), 0) AS gross_sales, "
    "COALESCE(SUM(subtotal + line_discount), 0) AS subtotal, COALESCE(SUM(service_charge), 0) AS service_charges, "
    "COALESCE(SUM(packaging_charge), 0) AS packaging_charges, "
    "COALESCE(SUM(" TAVOLYN_SALE_DISCOUNT("", "line_discount") "), 0) AS discounts, "
    "COALESCE(SUM(" TAVOLYN_SALE_MANUAL_DISCOUNT("", "line_discount") "), 0) AS manual_discounts, "
    "COALESCE(SUM(offer_discount_amount), 0) AS offer_discounts, COALESCE(SUM(tax_amount), 0) AS tax, "
    "COALESCE(SUM(cgst_amount), 0) AS cgst, COALESCE(SUM(sgst_amount), 0) AS sgst, "
    "COALESCE(SUM(vat_amount), 0) AS vat, COALESCE(SUM(round_off), 0) AS round_off, "
    "COALESCE(SUM(COALESCE(food_subtotal, 0) + line_discount - liquor_line_discount), 0) AS food_subtotal, "
    "COALESCE(SUM(COALESCE(liquor_subtotal, 0) + liquor_line_discount), 0) AS liquor_subtotal, "
    "COALESCE(SUM(" TAVOLYN_SALE_GST_TAXABLE("") "), 0) AS gst_taxable, "
    "COALESCE(SUM(" TAVOLYN_SALE_VAT_TAXABLE("") "), 0) AS vat_taxable "
    "FROM (SELECT o.*, " TAVOLYN_LINE_DISCOUNTS("o.") " AS line_discount, " TAVOLYN_LIQUOR_LINE_DISCOUNTS("o.")
    " AS liquor_line_discount FROM orders o "
    "WHERE o.business_date = ?1 AND " TAVOLYN_SETTLED("o.") ")";

}  // namespace

// Without a terminal, ?2 is bound as NULL and the filter lets the notes of all terminals through;
// with one, only that terminal's notes count. The day is the business date of the credit note
// itself, not that of the order it refunds.
RefundsOffSales refunds_off_sales_of(db::Connection& conn, const std::string& date,
                                     const std::optional<std::string>& terminal) {
  // GST and VAT go into one tax figure. The inner COALESCEs matter because NULL plus a number is
  // NULL and SUM skips it: a note with tax 50 and no VAT would otherwise add nothing instead of
  // 50.
  auto row = conn.query_row(
      "SELECT COUNT(*) AS notes, COALESCE(SUM(n.total_amount), 0) AS amount, "
      "COALESCE(SUM(COALESCE(n.tax_amount, 0) + COALESCE(n.vat_amount, 0)), 0) AS tax, "
      "COALESCE(SUM(" + note_round_off_sql("n") + "), 0) AS round_off FROM credit_notes n "
      "WHERE n.business_date = ?1 AND (?2 IS NULL OR n.terminal_id = ?2) AND " + refund_off_sales_sql("n"),
      [](const db::Row& r) { return models::from_row<RefundsOffSales>(r); }, date, terminal);
  // An aggregate without GROUP BY yields one row even when no note matches, so a missing row means
  // the query failed. The caller then gets zeros, the same as for a day without refunds.
  return row ? *row : RefundsOffSales{};
}

DayEndFigures compute_day_end_summary(db::Connection& conn, const std::string& date) {
  // A query that cannot be run leaves zeros here, so the caller cannot tell a failure from a day
  // without sales.
  const auto sums = sums_or_zero<DaySums>(conn, kSums, date);
  DayEndFigures f;
  f.gross_sales = sums.gross_sales;
  f.subtotal = sums.subtotal;
  f.service_charges = sums.service_charges;
  f.packaging_charges = sums.packaging_charges;
  f.discounts = sums.discounts;
  f.manual_discounts = sums.manual_discounts;
  f.offer_discounts = sums.offer_discounts;
  f.tax = sums.tax;
  f.cgst = sums.cgst;
  f.sgst = sums.sgst;
  f.vat = sums.vat;
  f.round_off = sums.round_off;
  f.food_subtotal = sums.food_subtotal;
  f.liquor_subtotal = sums.liquor_subtotal;
  f.gst_taxable = sums.gst_taxable;
  f.vat_taxable = sums.vat_taxable;
  // Counted by a query of its own, because the sums see settled orders only, while held, active
  // and cancelled ones are needed here too.
  const auto counts = sums_or_zero<OrderCounts>(conn, kCounts, date);
  f.total_orders = counts.total;
  f.completed_orders = counts.completed;
  f.cancelled_orders = counts.cancelled;
  f.held_orders = counts.held;
  f.active_orders = counts.active;
  // Has to come after the sums are copied and before the rounding loop, which covers net_sales
  // too. With subtotal 1000, discounts 100 and tax 45, gross is 1045 and net 1045 - 45 - 100 =
  // 900.
  f.net_sales = reports::net_sales(f.gross_sales, f.tax, f.vat, f.discounts);
  // The amounts summed are whole paise, and so is each figure.
  for (double* figure : {&f.gross_sales, &f.subtotal, &f.service_charges, &f.packaging_charges, &f.discounts,
                         &f.manual_discounts, &f.offer_discounts, &f.tax, &f.cgst, &f.sgst, &f.vat, &f.round_off,
                         &f.food_subtotal, &f.liquor_subtotal, &f.gst_taxable, &f.vat_taxable, &f.net_sales}) {
    *figure = commands::whole_paise(*figure);
  }
  return f;
}

Result<models::DayEndSummary> get_day_end_summary(db::Connection& conn, const Services& services, const Actor&,
                                                  const std::string& date) {
  // A refused date returns here, before the orders are queried.
  TRY(check_report_date(conn, services, date));
  const DayEndFigures f = compute_day_end_summary(conn, date);
  // The values are matched by position, so their order must follow the members of DayEndSummary;
  // two swapped amounts would still compile. The closing empty braces are the tax components,
  // filled in below.
  models::DayEndSummary s{date,
                          f.total_orders,
                          f.completed_orders,
                          f.cancelled_orders,
                          f.held_orders,
                          f.active_orders,
                          f.gross_sales,
                          f.subtotal,
                          f.service_charges,
                          f.packaging_charges,
                          f.discounts,
                          f.manual_discounts,
                          f.offer_discounts,
                          f.net_sales,
                          f.tax,
                          f.cgst,
                          f.sgst,
                          f.vat,
                          f.round_off,
                          f.food_subtotal,
                          f.liquor_subtotal,
                          tax::tax_regime_from_settings(conn),
                          {}};
  if (s.tax_regime == "india_gst") {
    // Works from the day's rounded totals, and is the one place here where the two taxable amounts
    // are used, as the summary does not list them itself.
    s.tax_components = gst_components_from_totals(f.gst_taxable, f.cgst, f.sgst, f.vat_taxable, f.vat);
  } else {
    // The query takes a range of dates, so the same date is passed as both its start and its end.
    s.tax_components = query_tax_components_by_date(conn, date, date);
  }
  return s;
}

}  // namespace tavolyn::day_end
