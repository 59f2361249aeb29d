#include "commands/reports/tax_report.hpp"

#include <cstdint>
#include <optional>

#include "commands/day_end/report_rows.hpp"
#include "commands/day_end/tax_components.hpp"
#include "commands/reports/tax_rate.hpp"
#include "models/row.hpp"
#include "tax/tax.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::sums_or_zero;
using day_end::UnreadRow;

constexpr std::string_view kIndiaGst = "india_gst";

struct RestaurantGstin {
  std::optional<std::string> gst_number;
};
constexpr auto json_record(std::type_identity<RestaurantGstin>) {
  return json::record<RestaurantGstin>("RestaurantGstin", models::column("gst_number", &RestaurantGstin::gst_number));
}

struct PricesWithTax {
  std::optional<std::int64_t> tax_inclusive;
};
constexpr auto json_record(std::type_identity<PricesWithTax>) {
  return json::record<PricesWithTax>("PricesWithTax", models::column("tax_inclusive", &PricesWithTax::tax_inclusive));
}

struct InvoiceCount {
  std::int32_t invoices = 0;
};
constexpr auto json_record(std::type_identity<InvoiceCount>) {
  return json::record<InvoiceCount>("InvoiceCount", models::column("invoices", &InvoiceCount::invoices));
}

// A document series; SUM over no row is NULL, so an empty range reads as none.
struct DocumentSeries {
  std::optional<std::string> first_number;
  std::optional<std::string> last_number;
  std::int32_t documents = 0;
  std::int32_t cancelled = 0;
};
constexpr auto json_record(std::type_identity<DocumentSeries>) {
  using S = DocumentSeries;
  return json::record<S>("DocumentSeries", models::column("first_number", &S::first_number),
                         models::column("last_number", &S::last_number), models::column("documents", &S::documents),
                         models::column("cancelled", &S::cancelled));
}

struct CreditNoteTaxes {
  double cn_gst_taxable = 0;
  double cn_vat_taxable = 0;
  double cn_cgst = 0;
  double cn_sgst = 0;
  double cn_vat = 0;
};
constexpr auto json_record(std::type_identity<CreditNoteTaxes>) {
  using T = CreditNoteTaxes;
  return json::record<T>("CreditNoteTaxes", models::column("cn_gst_taxable", &T::cn_gst_taxable),
                         models::column("cn_vat_taxable", &T::cn_vat_taxable), models::column("cn_cgst", &T::cn_cgst),
                         models::column("cn_sgst", &T::cn_sgst), models::column("cn_vat", &T::cn_vat));
}

struct RangeTaxTotals {
  double taxable = 0;
  double total_tax = 0;
  double cgst = 0;
  double sgst = 0;
  double vat = 0;
};
constexpr auto json_record(std::type_identity<RangeTaxTotals>) {
  using T = RangeTaxTotals;
  return json::record<T>("RangeTaxTotals", models::column("taxable", &T::taxable),
                         models::column("total_tax", &T::total_tax), models::column("cgst", &T::cgst),
                         models::column("sgst", &T::sgst), models::column("vat", &T::vat));
}

// What a line is worth before tax: with tax-inclusive prices (?3 = 1) its
// total less the tax its own stored rate put in.
#define LINE_TAXABLE "CASE WHEN ?3 = 1 THEN oi.total_price / (1 + oi.tax_rate / 100.0) ELSE oi.total_price END"
#define NOT_LIQUOR "COALESCE(oi.is_liquor, 0) = 0"
#define SALE_IN_RANGE "o.business_date BETWEEN ?1 AND ?2 AND o.status IN ('completed', 'paid')"
#define CHARGES "COALESCE(o.service_charge, 0) + COALESCE(o.packaging_charge, 0)"
// Each group (or line) takes its share of the order's charges by taxable
// value over the order's kept lines; the tax is rounded per group, CGST is
// half of it rounded and SGST the rest, so SGST takes the odd paisa.
#define SHARED_AND_TAXED(PART)                                                                              \
  "rated AS (SELECT *, " PART " + CASE WHEN order_taxable > 0 THEN " PART " / order_taxable * charges "  \
  "ELSE 0 END AS taxable FROM (SELECT *, SUM(" PART ") OVER (PARTITION BY order_id) AS order_taxable "   \
  "FROM item_charges)), taxed AS (SELECT *, ROUND(taxable * tax_rate / 100.0, 2) AS total_tax FROM rated) "
#define CGST_OF "ROUND(total_tax / 2.0, 2)"
#define SGST_OF "ROUND(total_tax - ROUND(total_tax / 2.0, 2), 2)"

// Lines of one order at one effective rate.
#define ORDER_RATE_GROUPS(RATE, WHERE)                                                                      \
  "WITH item_charges AS (SELECT o.id AS order_id, o.order_number, o.business_date AS inv_date, "          \
  "o.customer_gstin, o.grand_total, " CHARGES " AS charges, " RATE " AS tax_rate, "                       \
  "SUM(" LINE_TAXABLE ") AS group_taxable FROM orders o JOIN order_items oi ON oi.order_id = o.id "       \
  "WHERE " SALE_IN_RANGE " AND " NOT_LIQUOR WHERE " GROUP BY o.id, " RATE "), " SHARED_AND_TAXED("group_taxable")

#define B2B(RATE)                                                                                           \
  ORDER_RATE_GROUPS(RATE, " AND o.customer_gstin IS NOT NULL AND o.customer_gstin != ''")                 \
  "SELECT customer_gstin, order_number, inv_date, taxable, tax_rate, " CGST_OF " AS cgst, " SGST_OF       \
  " AS sgst, grand_total AS inv_value FROM taxed ORDER BY order_number, tax_rate"

#define B2CS(RATE)                                                                                          \
  ORDER_RATE_GROUPS(RATE, " AND (o.customer_gstin IS NULL OR o.customer_gstin = '') AND " RATE " > 0")    \
  "SELECT tax_rate, SUM(taxable) AS taxable, SUM(" CGST_OF ") AS cgst, SUM(" SGST_OF ") AS sgst "         \
  "FROM taxed GROUP BY tax_rate ORDER BY tax_rate"

#define BY_TAX_RATE(RATE)                                                                                   \
  ORDER_RATE_GROUPS(RATE, "")                                                                               \
  "SELECT tax_rate, SUM(taxable) AS taxable, SUM(" CGST_OF ") AS cgst, SUM(" SGST_OF ") AS sgst, "        \
  "SUM(total_tax) AS total_tax, COUNT(DISTINCT order_id) AS order_count FROM taxed GROUP BY tax_rate "     \
  "ORDER BY tax_rate"

// One line each: its code (the line's own, then its menu item's), its share
// and its tax.
#define HSN_LINES(RATE, CODE, MENU_JOIN)                                                                    \
  "WITH item_charges AS (SELECT o.id AS order_id, oi.item_id, " CODE " AS hsn, oi.quantity, " RATE         \
  " AS tax_rate, " LINE_TAXABLE " AS line_taxable, " CHARGES " AS charges FROM orders o "                 \
  "JOIN order_items oi ON oi.order_id = o.id " MENU_JOIN " menu_items mi ON mi.id = oi.item_id "           \
  "WHERE " SALE_IN_RANGE " AND " NOT_LIQUOR "), " SHARED_AND_TAXED("line_taxable")

#define GSTR1_HSN(RATE)                                                                                     \
  HSN_LINES(RATE, "COALESCE(oi.hsn_code, mi.hsn_code, 'UNASSIGNED')", "LEFT JOIN")                        \
  "SELECT hsn, hsn AS description, 'NOS' AS uqc, SUM(quantity) AS qty, SUM(taxable) AS taxable, tax_rate, " \
  "SUM(" CGST_OF ") AS cgst, SUM(" SGST_OF ") AS sgst, SUM(total_tax) AS total_tax FROM taxed "            \
  "GROUP BY hsn, tax_rate ORDER BY hsn, tax_rate"

// A line whose menu item is gone is left out here.
#define HSN_SUMMARY(RATE)                                                                                   \
  HSN_LINES(RATE, "COALESCE(mi.hsn_code, 'UNASSIGNED')", "JOIN")                                           \
  "SELECT hsn, COUNT(DISTINCT item_id) AS item_count, SUM(quantity) AS qty, SUM(taxable) AS taxable, "     \
  "tax_rate, SUM(" CGST_OF ") AS cgst, SUM(" SGST_OF ") AS sgst, SUM(total_tax) AS total_tax FROM taxed "  \
  "GROUP BY hsn, tax_rate ORDER BY hsn, tax_rate"

constexpr RatedQuery kB2b{B2B(TAVOLYN_STORED_RATE), B2B(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kB2cs{B2CS(TAVOLYN_STORED_RATE), B2CS(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kGstr1Hsn{GSTR1_HSN(TAVOLYN_STORED_RATE), GSTR1_HSN(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kHsnSummary{HSN_SUMMARY(TAVOLYN_STORED_RATE), HSN_SUMMARY(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kByTaxRate{BY_TAX_RATE(TAVOLYN_STORED_RATE), BY_TAX_RATE(TAVOLYN_AGGREGATOR_RATE)};

#undef HSN_SUMMARY
#undef GSTR1_HSN
#undef HSN_LINES
#undef BY_TAX_RATE
#undef B2CS
#undef B2B
#undef ORDER_RATE_GROUPS
#undef SGST_OF
#undef CGST_OF
#undef SHARED_AND_TAXED
#undef CHARGES
#undef SALE_IN_RANGE
#undef NOT_LIQUOR
#undef LINE_TAXABLE

constexpr const char* kCreditNotes =
    "SELECT cn.credit_note_number, cn.original_order_number, cn.reason, cn.subtotal, cn.cgst_amount, "
    "cn.sgst_amount, COALESCE(cn.vat_amount, 0) AS vat_amount, cn.total_amount, cn.created_at, "
    "COALESCE(cn.recipient_gstin, o.customer_gstin) AS recipient_gstin FROM credit_notes cn "
    "LEFT JOIN orders o ON cn.original_order_id = o.id WHERE cn.business_date BETWEEN ?1 AND ?2 "
    "ORDER BY cn.created_at";

constexpr const char* kInvoiceCount =
    "SELECT COUNT(*) AS invoices FROM orders WHERE business_date BETWEEN ?1 AND ?2 AND status IN ('completed', "
    "'paid')";

constexpr const char* kInvoiceSeries =
    "SELECT MIN(order_number) AS first_number, MAX(order_number) AS last_number, COUNT(*) AS documents, "
    "SUM(CASE WHEN status = 'cancelled' THEN 1 ELSE 0 END) AS cancelled FROM orders "
    "WHERE business_date BETWEEN ?1 AND ?2 AND status IN ('completed', 'paid', 'cancelled')";

constexpr const char* kCreditNoteSeries =
    "SELECT MIN(credit_note_number) AS first_number, MAX(credit_note_number) AS last_number, COUNT(*) AS documents, "
    "0 AS cancelled FROM credit_notes WHERE business_date BETWEEN ?1 AND ?2";

constexpr const char* kDaySales =
    "SELECT COALESCE(SUM((subtotal - COALESCE(liquor_subtotal, 0)) + COALESCE(service_charge, 0) + "
    "COALESCE(packaging_charge, 0)), 0) AS gst_taxable, COALESCE(SUM(COALESCE(liquor_subtotal, 0)), 0) AS vat_taxable, "
    "COALESCE(SUM(tax_amount), 0) AS total_tax, COALESCE(SUM(cgst_amount), 0) AS cgst, "
    "COALESCE(SUM(sgst_amount), 0) AS sgst, COALESCE(SUM(COALESCE(vat_amount, 0)), 0) AS vat "
    "FROM orders WHERE business_date = ?1 AND status IN ('completed', 'paid')";

// A note's taxable value splits as its order's did between food and liquor;
// a note whose order is gone counts nowhere.
constexpr const char* kDayCreditNotes =
    "SELECT COALESCE(SUM(cn.subtotal * (1.0 - COALESCE(o.liquor_subtotal, 0) / NULLIF(o.subtotal, 0))), 0) "
    "AS cn_gst_taxable, COALESCE(SUM(cn.subtotal * COALESCE(o.liquor_subtotal, 0) / NULLIF(o.subtotal, 0)), 0) "
    "AS cn_vat_taxable, COALESCE(SUM(cn.cgst_amount), 0) AS cn_cgst, COALESCE(SUM(cn.sgst_amount), 0) AS cn_sgst, "
    "COALESCE(SUM(COALESCE(cn.vat_amount, 0)), 0) AS cn_vat FROM credit_notes cn "
    "JOIN orders o ON o.id = cn.original_order_id WHERE cn.business_date = ?1";

constexpr const char* kRangeSales =
    "SELECT COALESCE(SUM(subtotal + COALESCE(service_charge, 0) + COALESCE(packaging_charge, 0)), 0) AS taxable, "
    "COALESCE(SUM(tax_amount), 0) AS total_tax, COALESCE(SUM(cgst_amount), 0) AS cgst, "
    "COALESCE(SUM(sgst_amount), 0) AS sgst, COALESCE(SUM(COALESCE(vat_amount, 0)), 0) AS vat "
    "FROM orders WHERE business_date BETWEEN ?1 AND ?2 AND status IN ('completed', 'paid')";

constexpr const char* kRangeCreditNotes =
    "SELECT COALESCE(SUM(subtotal), 0) AS taxable, 0 AS total_tax, COALESCE(SUM(cgst_amount), 0) AS cgst, "
    "COALESCE(SUM(sgst_amount), 0) AS sgst, COALESCE(SUM(COALESCE(vat_amount, 0)), 0) AS vat "
    "FROM credit_notes WHERE business_date BETWEEN ?1 AND ?2";

// A day with credit notes and no sale has no row.
constexpr const char* kTaxDays =
    "SELECT d.business_date AS date, d.taxable, d.tax_collected, d.vat_collected, COALESCE(c.cn_tax, 0) AS cn_tax, "
    "COALESCE(c.cn_vat, 0) AS cn_vat FROM (SELECT business_date, SUM(subtotal + COALESCE(service_charge, 0) + "
    "COALESCE(packaging_charge, 0)) AS taxable, COALESCE(SUM(tax_amount), 0) AS tax_collected, "
    "COALESCE(SUM(COALESCE(vat_amount, 0)), 0) AS vat_collected FROM orders WHERE business_date BETWEEN ?1 AND ?2 "
    "AND status IN ('completed', 'paid') GROUP BY business_date) d LEFT JOIN (SELECT business_date, "
    "SUM(cgst_amount + sgst_amount) AS cn_tax, SUM(COALESCE(vat_amount, 0)) AS cn_vat FROM credit_notes "
    "WHERE business_date BETWEEN ?1 AND ?2 GROUP BY business_date) c ON c.business_date = d.business_date "
    "ORDER BY d.business_date";

// Prices include tax only when the setting is exactly 1.
std::int64_t prices_include_tax(db::Connection& conn) {
  auto row = conn.query_row("SELECT tax_inclusive FROM settings WHERE id = 1", models::RowReader<PricesWithTax>{});
  return row && row->tax_inclusive == 1 ? 1 : 0;
}

std::string restaurant_gstin(db::Connection& conn) {
  auto row = conn.query_row("SELECT gst_number FROM settings WHERE id = 1", models::RowReader<RestaurantGstin>{});
  return row && row->gst_number ? *row->gst_number : std::string();
}

std::optional<models::Gstr1DocSummary> document_series(db::Connection& conn, const char* sql, const char* type,
                                                       const std::string& start, const std::string& end) {
  const auto series = sums_or_zero<DocumentSeries>(conn, sql, start, end);
  if (!series.first_number || !series.last_number) return std::nullopt;
  return models::Gstr1DocSummary{type,
                                 *series.first_number,
                                 *series.last_number,
                                 series.documents,
                                 series.cancelled,
                                 series.documents - series.cancelled};
}

}  // namespace

Result<models::Gstr1Report> get_gstr1_data(db::Connection& conn, const Services&, const Actor&,
                                           const std::string& start_date, const std::string& end_date) {
  if (tax::tax_regime_from_settings(conn) != kIndiaGst) {
    return err("GSTR-1 report is only available for India GST regime");
  }
  models::Gstr1Report out;
  out.gstin = restaurant_gstin(conn);
  const std::int64_t inclusive = prices_include_tax(conn);
  const bool rule_on = aggregator_rule_on(conn);
  out.period = start_date.substr(5, 2) + start_date.substr(0, 4);
  out.b2b = TRY(read_rows<models::Gstr1B2bRow>(conn, kB2b.pick(rule_on), UnreadRow::skip, "", start_date, end_date,
                                               inclusive));
  out.b2cs = TRY(read_rows<models::Gstr1B2csRow>(conn, kB2cs.pick(rule_on), UnreadRow::skip, "", start_date,
                                                 end_date, inclusive));
  out.hsn = TRY(read_rows<models::Gstr1HsnRow>(conn, kGstr1Hsn.pick(rule_on), UnreadRow::skip, "", start_date,
                                               end_date, inclusive));
  for (const auto& row : out.b2b) {
    out.total_taxable_value += row.taxable_value;
    out.total_cgst += row.cgst;
    out.total_sgst += row.sgst;
  }
  for (const auto& row : out.b2cs) {
    out.total_taxable_value += row.taxable_value;
    out.total_cgst += row.cgst;
    out.total_sgst += row.sgst;
  }
  out.total_tax = out.total_cgst + out.total_sgst;
  out.total_invoices = sums_or_zero<InvoiceCount>(conn, kInvoiceCount, start_date, end_date).invoices;
  out.credit_notes =
      TRY(read_rows<models::Gstr1CreditNote>(conn, kCreditNotes, UnreadRow::skip, "", start_date, end_date));
  for (auto& note : out.credit_notes) {
    if (note.recipient_gstin && !note.recipient_gstin->empty()) {
      note.note_type = "B2B";
    } else {
      note.note_type = "B2CS";
      note.recipient_gstin.reset();
    }
  }
  if (auto invoices = document_series(conn, kInvoiceSeries, "Invoices", start_date, end_date)) {
    out.doc_summary.push_back(std::move(*invoices));
  }
  if (auto notes = document_series(conn, kCreditNoteSeries, "Credit Notes", start_date, end_date)) {
    out.doc_summary.push_back(std::move(*notes));
  }
  return out;
}

Result<models::HsnSummary> get_hsn_summary(db::Connection& conn, const Services&, const Actor&,
                                           const std::string& start_date, const std::string& end_date) {
  if (tax::tax_regime_from_settings(conn) != kIndiaGst) {
    return err("HSN summary report is only available for India GST regime");
  }
  models::HsnSummary out;
  out.start_date = start_date;
  out.end_date = end_date;
  const std::int64_t inclusive = prices_include_tax(conn);
  out.entries = TRY(read_rows<models::HsnSummaryRow>(conn, kHsnSummary.pick(aggregator_rule_on(conn)),
                                                     UnreadRow::skip, "", start_date, end_date, inclusive));
  for (const auto& row : out.entries) {
    out.total_taxable_value += row.taxable_value;
    out.total_tax += row.total_tax;
  }
  return out;
}

Result<models::TaxSummary> get_tax_summary(db::Connection& conn, const Services&, const Actor&,
                                           const std::string& date) {
  auto out = sums_or_zero<models::TaxSummary>(conn, kDaySales, date);
  const auto notes = sums_or_zero<CreditNoteTaxes>(conn, kDayCreditNotes, date);
  out.cn_gst_taxable = notes.cn_gst_taxable;
  out.cn_vat_taxable = notes.cn_vat_taxable;
  out.cn_cgst = notes.cn_cgst;
  out.cn_sgst = notes.cn_sgst;
  out.cn_vat = notes.cn_vat;
  out.cn_tax = notes.cn_cgst + notes.cn_sgst;
  out.tax_regime = tax::tax_regime_from_settings(conn);
  out.tax_components = out.tax_regime == kIndiaGst
                           ? day_end::gst_components_from_totals(out.gst_taxable, out.cgst, out.sgst,
                                                                 out.vat_taxable, out.vat)
                           : day_end::query_tax_components_by_date(conn, date, date);
  return out;
}

Result<models::TaxReportExtended> get_tax_report_extended(db::Connection& conn, const Services&, const Actor&,
                                                          const std::string& start_date,
                                                          const std::string& end_date) {
  models::TaxReportExtended out;
  out.start_date = start_date;
  out.end_date = end_date;
  const std::int64_t inclusive = prices_include_tax(conn);
  const bool rule_on = aggregator_rule_on(conn);
  const auto sales = sums_or_zero<RangeTaxTotals>(conn, kRangeSales, start_date, end_date);
  out.total_taxable_amount = sales.taxable;
  out.total_tax = sales.total_tax;
  out.total_cgst = sales.cgst;
  out.total_sgst = sales.sgst;
  out.total_vat = sales.vat;
  const auto notes = sums_or_zero<RangeTaxTotals>(conn, kRangeCreditNotes, start_date, end_date);
  out.cn_taxable = notes.taxable;
  out.cn_cgst = notes.cgst;
  out.cn_sgst = notes.sgst;
  out.cn_vat = notes.vat;
  out.cn_tax = notes.cgst + notes.sgst;
  out.by_tax_rate = TRY(read_rows<models::TaxRateRow>(conn, kByTaxRate.pick(rule_on), UnreadRow::skip, "",
                                                      start_date, end_date, inclusive));
  out.daily_breakdown =
      TRY(read_rows<models::TaxDayRow>(conn, kTaxDays, UnreadRow::skip, "", start_date, end_date));
  out.tax_regime = tax::tax_regime_from_settings(conn);
  out.tax_components = out.tax_regime == kIndiaGst
                           ? day_end::gst_components_from_totals(out.total_taxable_amount, out.total_cgst,
                                                                 out.total_sgst, 0, out.total_vat)
                           : day_end::query_tax_components_by_date(conn, start_date, end_date);
  return out;
}

}  // namespace tavolyn::reports
