#include "commands/reports/tax_report.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "commands/day_end/refunds_off_sales.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/day_end/tax_components.hpp"
#include "records/money.hpp"
#include "commands/reports/note_rates.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/reports/tax_day_figures.hpp"
#include "commands/reports/tax_rate.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "tax/tax.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::sums_or_zero;
using day_end::UnreadRow;

constexpr std::string_view kIndiaGst = "india_gst";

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

// A line's taxable value and an order's charges, as every tax figure takes
// them (reports/sale_figures.hpp); ?3 is the tax-inclusive setting.
#define LINE_TAXABLE TAVOLYN_LINE_TAXABLE("o.", "?3")
#define NOT_LIQUOR "COALESCE(oi.is_liquor, 0) = 0"
#define CHARGES TAVOLYN_SALE_CHARGES("o.")
// Each group (or line) takes its share of the order's charges by taxable
// value over the order's kept lines. An order's groups are taxed as
// tax/by_rate.hpp splits a bill's tax: each group's tax rounded, the paise
// that leaves from the order's tax rounded once given to its group of the
// largest exact tax (of equals, the lowest rate), so that the groups add up to
// the bill; CGST half of each rounded, the same group taking what the halves
// leave from the bill's CGST; SGST the rest, so SGST takes the odd paisa.
// The order's sums add its groups in the order of their rates, as the
// figures summed in C++ do. Each step holds its figures once: SQLite would
// otherwise fold the steps into the sums and round each group many times
// over (its ROUND prints and reads the number back, a year's lines then pay
// for it in seconds); a subquery with a LIMIT is never folded into a sum.
#define WHOLE_ORDER "(PARTITION BY order_id ORDER BY tax_rate ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)"
#define TAXED_ONCE                                                                                          \
  "taxed AS (SELECT *, taxable * tax_rate / 100.0 AS exact_tax, ROUND(taxable * tax_rate / 100.0, 2) AS "  \
  "rounded_tax FROM rated LIMIT -1), "                                                                     \
  "totalled AS (SELECT *, ROUND(SUM(exact_tax) OVER " WHOLE_ORDER ", 2) AS order_tax, SUM(rounded_tax) "   \
  "OVER " WHOLE_ORDER " AS rounded_taxes, ROW_NUMBER() OVER (PARTITION BY order_id ORDER BY exact_tax "    \
  "DESC, tax_rate) AS place FROM taxed LIMIT -1), "                                                        \
  "reconciled AS (SELECT *, CASE WHEN place = 1 THEN rounded_tax + (order_tax - rounded_taxes) ELSE "      \
  "rounded_tax END AS total_tax FROM totalled LIMIT -1), "                                                 \
  "halves AS (SELECT *, ROUND(total_tax / 2.0, 2) AS rounded_cgst FROM reconciled LIMIT -1), "             \
  "halved AS (SELECT *, CASE WHEN place = 1 THEN rounded_cgst + (ROUND(order_tax / 2.0, 2) - "              \
  "SUM(rounded_cgst) OVER " WHOLE_ORDER ") ELSE rounded_cgst END AS cgst FROM halves LIMIT -1) "
#define SHARED_AND_TAXED(PART)                                                                              \
  "rated AS (SELECT *, " PART " + CASE WHEN order_taxable > 0 THEN " PART " / order_taxable * charges "  \
  "ELSE 0 END AS taxable FROM (SELECT *, SUM(" PART ") OVER (PARTITION BY order_id) AS order_taxable "   \
  "FROM item_charges)), " TAXED_ONCE
#define SGST_OF "ROUND(total_tax - cgst, 2)"


#define REGISTERED_BUYER " AND o.customer_gstin IS NOT NULL AND o.customer_gstin != ''"
// The date of an order's invoice, by which the return files it
// (models/orders/invoice_serial.hpp); the kept figures of a business date
// hold each of its invoice dates apart.
#define INVOICE_DAY TAVOLYN_INVOICE_DATE("o.")

// ---- the same figures kept per business date (commands/reports/report_figures.hpp) ----
#define SALE_ON_RAW_DAYS TAVOLYN_SETTLED("o.")
#define B2CS_ORDERS(RATE) " AND (o.customer_gstin IS NULL OR o.customer_gstin = '') AND " RATE " > 0"

// A raw day's order groups per rate, summed per day and invoice date.
#define DAY_RATES(RATE, WHERE)                                                                              \
  "WITH item_charges AS (SELECT o.id AS order_id, o.business_date AS day, " INVOICE_DAY " AS invoice_day, " \
  CHARGES " AS charges, " RATE                                                                             \
  " AS tax_rate, SUM(" LINE_TAXABLE ") AS group_taxable FROM " TAVOLYN_RAW_FROM("orders", "o")          \
  " JOIN order_items oi ON oi.order_id = o.id WHERE " SALE_ON_RAW_DAYS " AND " NOT_LIQUOR WHERE " GROUP BY o.id, " RATE "), "  \
  SHARED_AND_TAXED("group_taxable")                                                                         \
  "SELECT day, invoice_day, tax_rate, SUM(taxable) AS taxable, SUM(cgst) AS cgst, SUM(" SGST_OF ") AS sgst, " \
  "SUM(total_tax) AS total_tax, COUNT(DISTINCT order_id) AS order_count FROM halved GROUP BY day, invoice_day, " \
  "tax_rate"

// A raw day's invoices to a registered buyer, one row per invoice and rate.
#define DAY_B2B(RATE)                                                                                       \
  "WITH item_charges AS (SELECT o.id AS order_id, " TAVOLYN_INVOICE_SERIAL("o.") " AS order_number, "       \
  INVOICE_DAY " AS inv_date, "                                                                              \
  "o.customer_gstin, o.grand_total, " CHARGES " AS charges, " RATE " AS tax_rate, "                       \
  "SUM(" LINE_TAXABLE ") AS group_taxable FROM " TAVOLYN_RAW_FROM("orders", "o")                          \
  " JOIN order_items oi ON oi.order_id = o.id WHERE " SALE_ON_RAW_DAYS " AND " NOT_LIQUOR REGISTERED_BUYER \
  " GROUP BY o.id, " RATE "), " SHARED_AND_TAXED("group_taxable")                                          \
  "SELECT customer_gstin, order_number, inv_date, taxable, tax_rate, cgst, " SGST_OF                      \
  " AS sgst, grand_total AS inv_value FROM halved"

// A raw day's lines per invoice date, item, line code and rate. The codes of
// the menu are looked up when the report reads them, so a changed code needs
// no new figures. The HSN rows summarise the invoices: an
// order's lines at one rate are a group, whose share of the charges and
// taxes are its invoice row's (a walk-in bill's charges go to its taxed
// groups alone, as B2CS shares them), and each line takes the part of them
// that its value is of its group's (commands/reports/tax_day_figures.cpp
// makes the same). Only an order's few groups pass through a window.
#define DAY_HSN(RATE)                                                                                       \
  "WITH day_orders AS (SELECT o.id, o.business_date AS day, " INVOICE_DAY " AS invoice_day, o.source, "    \
  "o.order_type, o.subtotal, "                                                                              \
  "o.discount_amount, o.offer_discount_amount, " CHARGES " AS charges, (o.customer_gstin IS NULL OR "     \
  "o.customer_gstin = '') AS walk_in FROM " TAVOLYN_RAW_FROM("orders", "o") " WHERE " SALE_ON_RAW_DAYS     \
  " LIMIT -1), hsn_lines AS (SELECT o.id AS order_id, o.day, o.invoice_day, o.walk_in, o.charges, oi.item_id, " \
  "oi.hsn_code AS line_hsn, oi.quantity, " RATE " AS tax_rate, " LINE_TAXABLE " AS value FROM day_orders o " \
  "CROSS JOIN order_items oi ON oi.order_id = o.id WHERE " NOT_LIQUOR " LIMIT -1), "                        \
  "hsn_groups AS (SELECT order_id, tax_rate, MAX(walk_in) AS walk_in, MAX(charges) AS charges, "           \
  "SUM(value) AS group_value FROM hsn_lines GROUP BY order_id, tax_rate), "                                \
  "hsn_shares AS (SELECT *, (NOT (walk_in AND MAX(tax_rate) OVER (PARTITION BY order_id) > 0) OR "         \
  "tax_rate > 0) AS shares FROM hsn_groups), "                                                             \
  "hsn_based AS (SELECT *, SUM(CASE WHEN shares THEN group_value END) OVER (PARTITION BY order_id) AS "    \
  "order_taxable FROM hsn_shares), rated AS (SELECT order_id, tax_rate, group_value, CASE WHEN shares AND " \
  "order_taxable > 0 THEN group_value + group_value / order_taxable * charges ELSE group_value END AS "     \
  "taxable FROM hsn_based), " TAXED_ONCE                                                                     \
  ", hsn_parts AS (SELECT l.day, l.invoice_day, l.walk_in, l.item_id, l.line_hsn, l.tax_rate, l.quantity, "  \
  "g.taxable, g.total_tax, "                                                                                 \
  "g.cgst, " SGST_OF " AS sgst, CASE WHEN g.group_value > 0 THEN l.value / g.group_value ELSE 0 END AS part " \
  "FROM hsn_lines l JOIN halved g ON g.order_id = l.order_id AND g.tax_rate = l.tax_rate) "                \
  "SELECT day, invoice_day, walk_in, item_id, line_hsn, tax_rate, SUM(quantity) AS quantity, SUM(taxable * " \
  "part) AS taxable, SUM(cgst * part) AS cgst, SUM(sgst * part) AS sgst, SUM(total_tax * part) AS total_tax " \
  "FROM hsn_parts GROUP BY day, invoice_day, walk_in, item_id, line_hsn, tax_rate"

// The same days' lines read once, for their figures summed in C++
// (commands/reports/tax_day_figures.hpp).
// Each line's value before tax, and its order's subtotal and discounts, from
// which the order's kept share is worked out once (kept_share).
#define TAX_LINES(RATE)                                                                                     \
  "SELECT o.id, o.business_date, " CHARGES ", (o.customer_gstin IS NULL OR o.customer_gstin = ''), " RATE  \
  ", " TAVOLYN_LINE_VALUE("?3") ", oi.item_id, oi.hsn_code, oi.quantity, o.subtotal, o.discount_amount, "  \
  "o.offer_discount_amount, " INVOICE_DAY " FROM " TAVOLYN_RAW_FROM("orders", "o")                         \
  " JOIN order_items oi ON oi.order_id = o.id WHERE " SALE_ON_RAW_DAYS " AND " NOT_LIQUOR
// The same lines in the same layout for the per-rate rows alone, which read
// neither the buyer, the item, its code nor the quantity, and name the order
// by its rowid.
#define TAX_RATE_LINES(RATE)                                                                                \
  "SELECT o.rowid, o.business_date, " CHARGES ", NULL, " RATE ", " TAVOLYN_LINE_VALUE("?3") ", NULL, NULL, "  \
  "NULL, o.subtotal, o.discount_amount, o.offer_discount_amount, " INVOICE_DAY " FROM "                     \
  TAVOLYN_RAW_FROM("orders", "o")                                                                            \
  " JOIN order_items oi ON oi.order_id = o.id WHERE " SALE_ON_RAW_DAYS " AND " NOT_LIQUOR

// The readers of the tax figures take the invoices dated within ?7 to ?8
// from the business dates ?1 to ?2, which hold them all (invoice_range).
#define INVOICED_KEPT " AND f.invoice_date BETWEEN ?7 AND ?8"
#define INVOICED_RAW(DAY) " WHERE " DAY " BETWEEN ?7 AND ?8"

#define RATE_FIGURES(KIND, RATE, WHERE)                                                                     \
  "WITH figures AS (SELECT f.tax_rate, f.taxable, f.cgst, f.sgst, f.total_tax, f.order_count FROM "       \
  TAVOLYN_FRESH_VARIANT_FIGURES("report_day_tax_rates") " AND f.kind = '" KIND "'" INVOICED_KEPT            \
  " UNION ALL SELECT tax_rate, taxable, cgst, sgst, total_tax, order_count FROM (" DAY_RATES(RATE, WHERE)   \
  ")" INVOICED_RAW("invoice_day") ") "

#define B2CS_FIGURES(RATE)                                                                                  \
  RATE_FIGURES("b2cs", RATE, B2CS_ORDERS(RATE))                                                             \
  "SELECT tax_rate, SUM(taxable) AS taxable, SUM(cgst) AS cgst, SUM(sgst) AS sgst FROM figures "          \
  "GROUP BY tax_rate ORDER BY tax_rate"

// Invoices of several days may share a number: the day and the buyer
// settle their order.
#define B2B_FIGURES(RATE)                                                                                   \
  "WITH figures AS (SELECT f.customer_gstin, f.order_number, f.invoice_date AS inv_date, f.taxable, "     \
  "f.tax_rate, f.cgst, f.sgst, f.inv_value FROM " TAVOLYN_FRESH_VARIANT_FIGURES("report_day_b2b")          \
  INVOICED_KEPT " UNION ALL SELECT customer_gstin, order_number, inv_date, taxable, tax_rate, cgst, sgst, " \
  "inv_value FROM (" DAY_B2B(RATE) ")" INVOICED_RAW("inv_date") ") SELECT customer_gstin, order_number, inv_date, taxable, tax_rate, cgst, sgst, " \
  "inv_value FROM figures ORDER BY order_number, tax_rate, inv_date, customer_gstin"

#define BY_RATE_FIGURES(RATE)                                                                               \
  RATE_FIGURES("rate", RATE, "")                                                                            \
  "SELECT tax_rate, SUM(taxable) AS taxable, SUM(cgst) AS cgst, SUM(sgst) AS sgst, "                      \
  "SUM(total_tax) AS total_tax, SUM(order_count) AS order_count FROM figures GROUP BY tax_rate "           \
  "ORDER BY tax_rate"

// Every line of every sale, under one code: the line's own, else its menu
// item's, else the restaurant's service code (?6), else "UNASSIGNED". GSTR-1's
// HSN table and the HSN summary read the same rows under the same code.
#define HSN_FIGURES(RATE)                                                                                   \
  "WITH figures AS (SELECT f.walk_in, f.item_id, f.line_hsn, f.tax_rate, f.quantity, f.taxable, f.cgst, "  \
  "f.sgst, f.total_tax FROM " TAVOLYN_FRESH_VARIANT_FIGURES("report_day_hsn") " AND f.kind = 'gstr1'"      \
  INVOICED_KEPT " UNION ALL SELECT walk_in, item_id, line_hsn, tax_rate, quantity, taxable, cgst, sgst, "  \
  "total_tax FROM (" DAY_HSN(RATE) ")" INVOICED_RAW("invoice_day") "), "                                    \
  "coded AS (SELECT COALESCE(NULLIF(figures.line_hsn, ''), NULLIF(mi.hsn_code, ''), ?6, 'UNASSIGNED') "     \
  "AS hsn, figures.* FROM figures LEFT JOIN menu_items mi ON mi.id = figures.item_id) "

// GSTR-1's rows per supply (walk_in: the buyer names no GSTIN), of which the
// whole table is made too.
#define GSTR1_HSN_FIGURES(RATE)                                                                             \
  HSN_FIGURES(RATE)                                                                                         \
  "SELECT walk_in, hsn, hsn AS description, 'NOS' AS uqc, SUM(quantity) AS qty, SUM(taxable) AS taxable, "  \
  "tax_rate, SUM(cgst) AS cgst, SUM(sgst) AS sgst, SUM(total_tax) AS total_tax FROM coded "                \
  "GROUP BY walk_in, hsn, tax_rate ORDER BY walk_in, hsn, tax_rate"

#define HSN_SUMMARY_FIGURES(RATE)                                                                           \
  HSN_FIGURES(RATE)                                                                                         \
  "SELECT hsn, COUNT(DISTINCT item_id) AS item_count, SUM(quantity) AS qty, SUM(taxable) AS taxable, "     \
  "tax_rate, SUM(cgst) AS cgst, SUM(sgst) AS sgst, SUM(total_tax) AS total_tax FROM coded "                \
  "GROUP BY hsn, tax_rate ORDER BY hsn, tax_rate"

// Invoices and their serials per day, invoice date and series
// (models/orders/invoice_serial.hpp): a date's first and last serial of each
// series are made from its smallest and largest count, so that a date past
// 999 invoices still ranges in order; MIN and MAX of the dates' are the
// range's. A serial not of that form ranges as its text. The days are named
// through IN, so that the index walks them in the order they are grouped in:
// joined from the days' list, a year's orders were sorted by their day first,
// a third of the time.
#define DAY_SERIAL(COUNT)                                                                                   \
  "CASE WHEN " COUNT "(count) IS NULL THEN " COUNT "(CASE WHEN count IS NULL THEN serial END) ELSE series "  \
  "|| substr(invoice_day, 3, 2) || substr(invoice_day, 6, 2) || substr(invoice_day, 9, 2) || "              \
  "printf('-%03d', " COUNT "(count)) END"
// A serial's count: a stored serial's, after its series and date; a printed
// one's is its order number's own. The serial itself is made only for the
// few without a count: made for every order, it cost a year's days five
// times the rest.
#define SERIAL_COUNT                                                                                        \
  "CASE WHEN invoice_serial IS NULL THEN CASE WHEN invoice_day = business_date AND length(order_number) - " \
  "length(series) BETWEEN 1 AND 9 THEN CAST(substr(order_number, length(series) + 1) AS INTEGER) END WHEN " \
  "length(invoice_serial) - length(series) BETWEEN 8 AND 16 AND substr(invoice_serial, 1, length(series) + " \
  "7) = series || substr(invoice_day, 3, 2) || substr(invoice_day, 6, 2) || substr(invoice_day, 9, 2) || "  \
  "'-' THEN CAST(substr(invoice_serial, length(series) + 8) AS INTEGER) END"
#define DAY_INVOICES                                                                                        \
  "SELECT day, invoice_day, series, SUM(sale) AS invoices, " DAY_SERIAL("MIN") " AS first_number, "         \
  DAY_SERIAL("MAX") " AS last_number, COUNT(*) AS documents, SUM(cancelled) AS cancelled FROM (SELECT "     \
  "business_date AS day, invoice_day, series, " SERIAL_COUNT " AS count, " TAVOLYN_INVOICE_SERIAL("")       \
  " AS serial, sale, cancelled FROM (SELECT o.business_date, o.order_number, o.invoice_serial, "             \
  INVOICE_DAY " AS invoice_day, " TAVOLYN_INVOICE_SERIES("o.") " AS series, " TAVOLYN_SETTLED("o.")         \
  " AS sale, (o.status = 'cancelled' AND NOT " TAVOLYN_REFUNDED_AFTER_ITS_DAY("o.") ") AS cancelled FROM "  \
  "orders o WHERE o.business_date IN (SELECT value FROM json_each(?4)) AND status IN ('completed', 'paid', " \
  "'cancelled') LIMIT -1)) GROUP BY day, invoice_day, series"
#define INVOICE_FIGURES                                                                                     \
  "WITH figures AS (SELECT f.series, f.invoices, f.first_number, f.last_number, f.documents, f.cancelled " \
  "FROM " TAVOLYN_FRESH_TAX_FIGURES("report_day_invoices") INVOICED_KEPT " UNION ALL SELECT series, "      \
  "invoices, first_number, last_number, documents, cancelled FROM (" DAY_INVOICES ")"                       \
  INVOICED_RAW("invoice_day") ") "

constexpr RatedQuery kB2bFigures{B2B_FIGURES(TAVOLYN_STORED_RATE), B2B_FIGURES(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kB2csFigures{B2CS_FIGURES(TAVOLYN_STORED_RATE), B2CS_FIGURES(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kByRateFigures{BY_RATE_FIGURES(TAVOLYN_STORED_RATE), BY_RATE_FIGURES(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kGstr1HsnFigures{GSTR1_HSN_FIGURES(TAVOLYN_STORED_RATE),
                                      GSTR1_HSN_FIGURES(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kHsnSummaryFigures{HSN_SUMMARY_FIGURES(TAVOLYN_STORED_RATE),
                                        HSN_SUMMARY_FIGURES(TAVOLYN_AGGREGATOR_RATE)};
constexpr const char* kInvoiceCountFigures = INVOICE_FIGURES "SELECT COALESCE(SUM(invoices), 0) AS invoices FROM figures";
// Each terminal numbers its own invoices, so each series is ranged and counted on its own.
constexpr const char* kInvoiceSeriesFigures =
    INVOICE_FIGURES "SELECT MIN(first_number) AS first_number, MAX(last_number) AS last_number, "
                    "COALESCE(SUM(documents), 0) AS documents, COALESCE(SUM(cancelled), 0) AS cancelled "
                    "FROM figures GROUP BY series ORDER BY series";

// Only the rows of the variant being made: the day's others stay.
#define FORGET_VARIANT(table, KINDS)                                                                        \
  "DELETE FROM " table " WHERE kind IN (" KINDS ") AND variant = ?5 AND business_date IN "                \
  "(SELECT value FROM json_each(?4))"
constexpr const char* kForgetRates = FORGET_VARIANT("report_day_tax_rates", "'b2cs', 'rate'");
constexpr const char* kForgetSaleRates = FORGET_VARIANT("report_day_tax_rates", "'rate'");
constexpr const char* kForgetHsn = FORGET_VARIANT("report_day_hsn", "'gstr1'");
#undef FORGET_VARIANT
constexpr const char* kForgetInvoicesToBuyers =
    "DELETE FROM report_day_b2b WHERE variant = ?5 AND business_date IN (SELECT value FROM json_each(?4))";
constexpr RatedQuery kTaxLines{TAX_LINES(TAVOLYN_STORED_RATE), TAX_LINES(TAVOLYN_AGGREGATOR_RATE)};
constexpr RatedQuery kTaxRateLines{TAX_RATE_LINES(TAVOLYN_STORED_RATE), TAX_RATE_LINES(TAVOLYN_AGGREGATOR_RATE)};
constexpr const char* kInvoicesToBuyers =
    "SELECT o.id, " TAVOLYN_INVOICE_SERIAL("o.") " AS order_number, o.customer_gstin, o.grand_total, "
    INVOICE_DAY " AS invoice_day FROM "
    TAVOLYN_RAW_FROM("orders", "o")
    " WHERE " SALE_ON_RAW_DAYS REGISTERED_BUYER;
constexpr const char* kKeepInvoices =
    "INSERT INTO report_day_invoices (business_date, invoice_date, series, invoices, first_number, last_number, "
    "documents, cancelled) SELECT day, invoice_day, series, invoices, first_number, last_number, documents, "
    "cancelled FROM (" DAY_INVOICES ")";

#undef INVOICE_FIGURES
#undef DAY_INVOICES
#undef SERIAL_COUNT
#undef DAY_SERIAL
#undef HSN_SUMMARY_FIGURES
#undef GSTR1_HSN_FIGURES
#undef HSN_FIGURES
#undef BY_RATE_FIGURES
#undef B2CS_FIGURES
#undef B2B_FIGURES
#undef DAY_B2B
#undef RATE_FIGURES
#undef TAX_RATE_LINES
#undef TAX_LINES
#undef DAY_HSN
#undef DAY_RATES
#undef B2CS_ORDERS
#undef SALE_ON_RAW_DAYS
#undef INVOICED_KEPT
#undef INVOICED_RAW

#undef REGISTERED_BUYER
#undef SGST_OF
#undef SHARED_AND_TAXED
#undef TAXED_ONCE
#undef CHARGES
#undef NOT_LIQUOR
#undef LINE_TAXABLE

// A credit note is dated the day it was issued, as an invoice is: a return
// takes the notes of its dates, whichever business day's Z counts them. Its
// stamp is the local time of issue, whose first ten characters are that
// date, so its index finds them.
#define NOTES_ISSUED(cn, FIRST, LAST) cn "created_at >= " FIRST " AND " cn "created_at < date(" LAST ", '+1 day')"

// The notes against supplies that a return carries: those that come off the
// sales (day_end/refunds_off_sales.hpp). A bill refunded whole on its own day
// is no supply of any period, and its note none to report against one; a
// voided note was annulled: the return files it among the cancelled
// documents, never as a note that reduces the tax. Each names the invoice it
// reduces: the serial stored with it, else its order's.
const std::string kCreditNotes =
    "SELECT cn.id, cn.original_order_id, cn.credit_note_number, cn.original_order_number, COALESCE("
    "cn.original_invoice_serial, " TAVOLYN_INVOICE_SERIAL("o.") ", cn.original_order_number) AS invoice_serial, "
    "COALESCE(substr(cn.original_invoice_date, 1, 10), " TAVOLYN_INVOICE_DATE("o.") ", '') AS invoice_date, "
    "cn.reason, cn.subtotal, cn.cgst_amount, cn.sgst_amount, COALESCE(cn.vat_amount, 0) AS vat_amount, "
    "cn.total_amount, cn.created_at, "
    "COALESCE(cn.recipient_gstin, o.customer_gstin) AS recipient_gstin FROM credit_notes cn "
    "LEFT JOIN orders o ON cn.original_order_id = o.id WHERE " NOTES_ISSUED("cn.", "?1", "?2") " AND " +
    day_end::refund_off_sales_sql("cn") + " ORDER BY cn.created_at";

// A terminal other than T1 numbers its notes in a series of its own ("CN-T2-").
constexpr const char* kCreditNoteSeries =
    "SELECT MIN(credit_note_number) AS first_number, MAX(credit_note_number) AS last_number, COUNT(*) AS documents, "
    "COALESCE(SUM(status = 'voided'), 0) AS cancelled FROM credit_notes WHERE " NOTES_ISSUED("", "?1", "?2") " "
    "GROUP BY rtrim(credit_note_number, '0123456789') ORDER BY rtrim(credit_note_number, '0123456789')";

constexpr const char* kDaySales =
    "SELECT COALESCE(SUM(CASE WHEN " TAVOLYN_SALE_UNTAXED("") " THEN 0 ELSE " TAVOLYN_SALE_GST_TAXABLE("")
    " END), 0) AS gst_taxable, "
    "COALESCE(SUM(CASE WHEN " TAVOLYN_SALE_UNTAXED("") " THEN 0 ELSE " TAVOLYN_SALE_VAT_TAXABLE("") " END), 0) "
    "AS vat_taxable, "
    "COALESCE(SUM(tax_amount), 0) AS total_tax, COALESCE(SUM(cgst_amount), 0) AS cgst, "
    "COALESCE(SUM(sgst_amount), 0) AS sgst, COALESCE(SUM(COALESCE(vat_amount, 0)), 0) AS vat "
    "FROM orders WHERE business_date = ?1 AND " TAVOLYN_SETTLED("orders.");

// A note's taxable value splits as its order's did between food and liquor;
// a note whose order is gone counts nowhere. The notes of whole refunds whose
// orders the sales already leave out are not taken off them again.
const std::string kDayCreditNotes =
    "SELECT COALESCE(SUM(cn.subtotal * (1.0 - COALESCE(o.liquor_subtotal, 0) / NULLIF(o.subtotal, 0))), 0) "
    "AS cn_gst_taxable, COALESCE(SUM(cn.subtotal * COALESCE(o.liquor_subtotal, 0) / NULLIF(o.subtotal, 0)), 0) "
    "AS cn_vat_taxable, COALESCE(SUM(cn.cgst_amount), 0) AS cn_cgst, COALESCE(SUM(cn.sgst_amount), 0) AS cn_sgst, "
    "COALESCE(SUM(COALESCE(cn.vat_amount, 0)), 0) AS cn_vat FROM credit_notes cn "
    "JOIN orders o ON o.id = cn.original_order_id WHERE cn.business_date = ?1 AND " +
    day_end::refund_off_sales_sql("cn");

// An order's taxes per day and invoice date, as the range's totals and its
// dates read them; the days named through IN as for the invoices. An order
// billed without any tax (a platform's order whose GST the platform pays) is
// no part of the value tax came on.
#define DAY_TAXES                                                                                           \
  "SELECT business_date AS day, " INVOICE_DAY " AS invoice_day, SUM(CASE WHEN " TAVOLYN_SALE_UNTAXED("o.")  \
  " THEN 0 ELSE " TAVOLYN_SALE_TAXABLE("o.") " END) AS taxable, "                                          \
  "COALESCE(SUM(tax_amount), 0) AS total_tax, COALESCE(SUM(cgst_amount), 0) AS cgst, "         \
  "COALESCE(SUM(sgst_amount), 0) AS sgst, COALESCE(SUM(COALESCE(vat_amount, 0)), 0) AS vat FROM orders o " \
  "WHERE o.business_date IN (SELECT value FROM json_each(?4)) AND " TAVOLYN_SETTLED("o.") " "              \
  "GROUP BY business_date, invoice_day"
#define TAX_FIGURES                                                                                         \
  "WITH figures AS (SELECT f.invoice_date AS day, f.taxable, f.total_tax, f.cgst, f.sgst, f.vat FROM "    \
  TAVOLYN_FRESH_TAX_FIGURES("report_day_taxes") " AND f.invoice_date BETWEEN ?7 AND ?8 UNION ALL SELECT "  \
  "invoice_day, taxable, total_tax, cgst, sgst, vat FROM (" DAY_TAXES ") WHERE invoice_day BETWEEN ?7 AND " \
  "?8) "

constexpr const char* kRangeSales =
    TAX_FIGURES "SELECT COALESCE(SUM(taxable), 0) AS taxable, COALESCE(SUM(total_tax), 0) AS total_tax, "
                "COALESCE(SUM(cgst), 0) AS cgst, COALESCE(SUM(sgst), 0) AS sgst, COALESCE(SUM(vat), 0) AS vat "
                "FROM figures";

// A day with credit notes and no sale has no row.
const std::string kTaxDays =
    TAX_FIGURES "SELECT dated.day AS date, dated.taxable, dated.tax_collected, dated.vat_collected, "
                "COALESCE(c.cn_tax, 0) AS cn_tax, COALESCE(c.cn_vat, 0) AS cn_vat FROM (SELECT day, SUM(taxable) AS "
                "taxable, SUM(total_tax) AS tax_collected, SUM(vat) AS vat_collected FROM figures GROUP BY day) dated "
                "LEFT JOIN "
                "(SELECT substr(created_at, 1, 10) AS day, SUM(cgst_amount + sgst_amount) AS cn_tax, "
                "SUM(COALESCE(vat_amount, 0)) AS cn_vat FROM credit_notes WHERE " NOTES_ISSUED("", "?7", "?8")
                " AND " +
    day_end::refund_off_sales_sql("credit_notes") + " GROUP BY substr(created_at, 1, 10)) c ON c.day = dated.day "
                                                    "ORDER BY dated.day";

constexpr const char* kKeepTaxes =
    "INSERT INTO report_day_taxes (business_date, invoice_date, taxable, total_tax, cgst, sgst, vat) "
    "SELECT day, invoice_day, taxable, total_tax, cgst, sgst, vat FROM (" DAY_TAXES ")";

#undef TAX_FIGURES
#undef DAY_TAXES
#undef NOTES_ISSUED
#undef INVOICE_DAY
#undef WHOLE_ORDER

std::string restaurant_gstin(db::Connection& conn) {
  auto row = models::read_settings<models::GstinSettings>(conn);
  return row && row->gst_number ? *row->gst_number : std::string();
}


// Whole paise of `amounts` that add up to `total` paise, or else to the whole
// paise of their sum: each rounded, and the paise the rounding lost or gained
// in all given back by those it moved most (of equals, the first).
std::vector<std::int64_t> apportioned_paise(const std::vector<double>& amounts,
                                            std::optional<std::int64_t> total = std::nullopt) {
  std::vector<std::int64_t> paise(amounts.size());
  double sum = 0;
  std::int64_t rounded = 0;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    sum += amounts[i];
    paise[i] = commands::to_paise(amounts[i]);
    rounded += paise[i];
  }
  std::int64_t left = total.value_or(commands::to_paise(sum)) - rounded;
  std::vector<std::size_t> order(amounts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto moved = [&](std::size_t i) { return amounts[i] * 100 - static_cast<double>(paise[i]); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return moved(a) > moved(b); });
  for (std::size_t k = 0; left > 0 && k < order.size(); ++k, --left) ++paise[order[k]];
  for (std::size_t k = order.size(); left < 0 && k > 0; --k, ++left) --paise[order[k - 1]];
  return paise;
}

// What a rate's rows of a table add up to, in paise.
struct RatePaise {
  std::int64_t taxable = 0, cgst = 0, sgst = 0;
};
using RateTotals = std::map<double, RatePaise>;

// The HSN rows to the paisa, each rate's rows adding up to that rate's exact
// sums, which are the invoices' (every group's taxes are whole paise): a row
// per code holds unrounded parts of several invoices' taxes. A rate that
// `tables` names adds up to the tables' paise instead, which round each
// invoice's taxable value on its own.
template <class Row>
void apportion_hsn_rows(std::vector<Row>& rows, const RateTotals& tables = {}) {
  std::map<double, std::vector<std::size_t>> by_rate;
  for (std::size_t i = 0; i < rows.size(); ++i) by_rate[rows[i].tax_rate].push_back(i);
  for (const auto& [rate, places] : by_rate) {
    const auto table = tables.find(rate);
    for (auto [amount, of_table] : {std::pair{&Row::taxable_value, &RatePaise::taxable},
                                    std::pair{&Row::cgst, &RatePaise::cgst}, std::pair{&Row::sgst, &RatePaise::sgst}}) {
      std::vector<double> parts;
      for (std::size_t i : places) parts.push_back(rows[i].*amount);
      const auto paise = apportioned_paise(
          parts, table == tables.end() ? std::nullopt : std::optional<std::int64_t>(table->second.*of_table));
      for (std::size_t k = 0; k < places.size(); ++k) rows[places[k]].*amount = commands::from_paise(paise[k]);
    }
    for (std::size_t i : places) rows[i].total_tax = commands::whole_paise(rows[i].cgst + rows[i].sgst);
  }
}

// A service (its SAC begins with 99) is filed without a quantity, under the
// unit "NA"; goods by their count.
void unit_of_supply(models::Gstr1HsnRow& row) {
  if (row.description.empty()) row.description = row.hsn_code;
  if (row.hsn_code.starts_with("99")) {
    row.uqc = "NA";
    row.quantity = 0;
  } else if (row.uqc.empty()) {
    row.uqc = "NOS";
  }
}

// Series statements bind the range alone, or the range and its figure days;
// one element per series, in the statement's order.
template <class... Figures>
Result<std::vector<models::Gstr1DocSummary>> document_series(db::Connection& conn, const char* sql, const char* type,
                                                             const std::string& start, const std::string& end,
                                                             const Figures&... figures) {
  const auto series = TRY(read_rows<DocumentSeries>(conn, sql, UnreadRow::skip, "", start, end, figures...));
  std::vector<models::Gstr1DocSummary> out;
  for (const auto& s : series) {
    if (!s.first_number || !s.last_number || s.documents == 0) continue;
    out.push_back({type, *s.first_number, *s.last_number, s.documents, s.cancelled, s.documents - s.cancelled});
  }
  return out;
}

}  // namespace

namespace figures {

db::DbResult<void> refresh_tax_lines(db::Connection& conn, const FigureSettings& settings,
                                     const std::string& days_json) {
  for (const char* forget : {kForgetRates, kForgetHsn, kForgetInvoicesToBuyers}) {
    TRY(conn.execute(forget, nullptr, nullptr, nullptr, days_json, settings.variant()));
  }
  return keep_tax_lines(conn, settings, days_json, kTaxLines, kInvoicesToBuyers);
}

db::DbResult<void> refresh_tax_rates(db::Connection& conn, const FigureSettings& settings,
                                     const std::string& days_json) {
  TRY(conn.execute(kForgetSaleRates, nullptr, nullptr, nullptr, days_json, settings.variant()));
  return keep_tax_rates(conn, settings, days_json, kTaxRateLines);
}

db::DbResult<void> refresh_tax_documents(db::Connection& conn, const std::string& days_json) {
  TRY(run_day_statements(conn, {TAVOLYN_FORGET_DAYS("report_day_invoices"), kKeepInvoices}, days_json));
  return refresh_tax_totals(conn, days_json);
}

db::DbResult<void> refresh_tax_totals(db::Connection& conn, const std::string& days_json) {
  return run_day_statements(conn, {TAVOLYN_FORGET_DAYS("report_day_taxes"), kKeepTaxes}, days_json);
}

}  // namespace figures

namespace {

// GST as a return files it: CGST at half of each rate on that rate's taxable
// value, then SGST the same, then VAT on the whole of it (its taxable value
// is not kept per rate). A rate that carried no tax gives no component.
std::vector<models::TaxComponentTotal> gst_components_by_rate(const std::vector<models::TaxRateRow>& rates,
                                                              double vat) {
  std::vector<models::TaxComponentTotal> out;
  for (const bool central : {true, false}) {
    for (const auto& r : rates) {
      const double tax = central ? r.cgst : r.sgst;
      if (r.tax_rate <= 0 || (r.cgst <= 0 && r.sgst <= 0)) continue;
      out.push_back({central ? "CGST" : "SGST", central ? "Central GST" : "State GST", r.tax_rate / 2,
                     commands::whole_paise(r.taxable_amount), commands::whole_paise(tax)});
    }
  }
  if (vat > 0) out.push_back({"VAT", "VAT (Liquor)", 0, 0, commands::whole_paise(vat)});
  return out;
}

// The business dates whose figures hold the invoices dated within a range:
// the range itself, and the dates of its invoices whose business day is
// another (a sale after a day's close, or after midnight before the day's
// start hour; models/orders/invoice_serial.hpp), found through their index.
struct InvoiceDays {
  std::string first;
  std::string last;
};
struct InvoicedApart {
  std::optional<std::string> first;
  std::optional<std::string> last;
};
constexpr auto json_record(std::type_identity<InvoicedApart>) {
  return json::record<InvoicedApart>("InvoicedApart", models::column("first", &InvoicedApart::first),
                                     models::column("last", &InvoicedApart::last));
}
Result<InvoiceDays> invoice_days(db::Connection& conn, const std::string& start, const std::string& end) {
  const auto apart = TRY(conn.query_row(
      "SELECT MIN(business_date) AS first, MAX(business_date) AS last FROM orders WHERE invoice_date BETWEEN ?1 "
      "AND ?2 AND invoice_date <> business_date",
      models::RowReader<InvoicedApart>{}, start, end));
  InvoiceDays out{start, end};
  if (apart.first && *apart.first < out.first) out.first = *apart.first;
  if (apart.last && *apart.last > out.last) out.last = *apart.last;
  return out;
}

// A credit note of the range as the return reads it (kCreditNotes).
struct ReturnNote {
  std::string id;
  std::string order_id;
  models::Gstr1CreditNote note;
};
constexpr auto json_record(std::type_identity<ReturnNote>) {
  using N = ReturnNote;
  return json::record<N>("ReturnNote", models::column("id", &N::id), models::column("original_order_id", &N::order_id));
}

// The notes of the invoice dates `start` to `end`, each with its GST by rate
// and by line code, to the paisa.
struct RangeNotes {
  std::vector<models::Gstr1CreditNote> notes;
  std::vector<NoteFigures> figures;
};
Result<RangeNotes> range_notes(db::Connection& conn, const FigureSettings& settings,
                               const std::optional<std::string>& service_code, const std::string& start,
                               const std::string& end) {
  RangeNotes out;
  std::vector<NoteHead> heads;
  {
    auto stmt = TRY(conn.prepare_cached(kCreditNotes));
    TRY(stmt.bind_all(start, end));
    models::RowReader<ReturnNote> read_head;
    models::RowReader<models::Gstr1CreditNote> read_note;
    while (TRY(stmt.step())) {
      auto head = read_head(stmt.row());
      auto note = read_note(stmt.row());
      if (!head || !note) continue;  // an unreadable note is left out, as any row
      heads.push_back({head->id, head->order_id});
      out.notes.push_back(std::move(note).value());
    }
  }
  out.figures = TRY(note_figures(conn, heads,
                                 {settings.aggregator_rule, settings.prices_include_tax != 0, service_code}));
  const auto paise = [](double amount) { return commands::whole_paise(amount); };
  for (std::size_t i = 0; i < out.notes.size(); ++i) {
    auto& note = out.notes[i];
    for (double* amount : {&note.cgst, &note.sgst, &note.vat, &note.total_amount}) *amount = paise(*amount);
    note.items.clear();
    for (const auto& r : out.figures[i].rates) {
      note.items.push_back({r.rate, paise(r.taxable), paise(r.cgst), paise(r.sgst)});
    }
    double taxable = 0;
    for (const auto& item : note.items) taxable += item.taxable_value;
    note.taxable_value = paise(taxable);
    if (note.recipient_gstin && !note.recipient_gstin->empty()) {
      note.note_type = "B2B";
    } else {
      note.note_type = "B2CS";
      note.recipient_gstin.reset();
    }
  }
  return out;
}

// Which notes a part of the HSN table takes off.
enum class NotesOf : std::uint8_t { all, registered, others };

// The sales' HSN rows less what the notes took off each code and rate
// (unrounded, before the rows are made whole paise), so that the HSN table
// summarises the net of the tables it stands beside: all of them, or the
// registered buyers' (cdnr) or the others' (netted into b2cs).
template <class Row>
void take_off_notes(std::vector<Row>& rows, const RangeNotes& notes, std::int32_t Row::*quantity,
                    NotesOf which = NotesOf::all) {
  for (std::size_t n = 0; n < notes.figures.size(); ++n) {
    const bool registered = notes.notes[n].note_type == "B2B";
    if ((which == NotesOf::registered && !registered) || (which == NotesOf::others && registered)) continue;
    const auto& f = notes.figures[n];
    for (const auto& c : f.codes) {
      auto at = std::find_if(rows.begin(), rows.end(),
                             [&](const Row& r) { return r.hsn_code == c.code && r.tax_rate == c.rate; });
      if (at == rows.end()) {
        Row row{};
        row.hsn_code = c.code;
        row.tax_rate = c.rate;
        rows.push_back(row);
        at = rows.end() - 1;
      }
      (*at).*quantity -= static_cast<std::int32_t>(c.quantity);
      at->taxable_value -= c.taxable;
      at->cgst -= c.cgst;
      at->sgst -= c.sgst;
      at->total_tax -= c.cgst + c.sgst;
    }
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.hsn_code != b.hsn_code ? a.hsn_code < b.hsn_code : a.tax_rate < b.tax_rate;
  });
}

// Which supply a row of GSTR-1's HSN figures is of (kGstr1HsnFigures).
struct HsnSupply {
  std::int64_t walk_in = 0;
};
constexpr auto json_record(std::type_identity<HsnSupply>) {
  return json::record<HsnSupply>("HsnSupply", models::column("walk_in", &HsnSupply::walk_in));
}

// GSTR-1's HSN rows by supply into `out`'s parts, and the whole table made of
// both, code by code and rate by rate. An unreadable row is left out.
template <class... Parameters>
db::DbResult<void> read_hsn_by_supply(db::Connection& conn, std::string_view sql, models::Gstr1Report& out,
                                      const Parameters&... parameters) {
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(parameters...));
  models::RowReader<HsnSupply> read_supply;
  models::RowReader<models::Gstr1HsnRow> read_row;
  std::map<std::pair<std::string, double>, models::Gstr1HsnRow> whole;
  while (TRY(stmt.step())) {
    auto supply = read_supply(stmt.row());
    auto row = read_row(stmt.row());
    if (!supply || !row) continue;
    auto [at, made] = whole.try_emplace({row->hsn_code, row->tax_rate}, *row);
    if (!made) {
      at->second.quantity += row->quantity;
      at->second.taxable_value += row->taxable_value;
      at->second.cgst += row->cgst;
      at->second.sgst += row->sgst;
      at->second.total_tax += row->total_tax;
    }
    (supply->walk_in != 0 ? out.hsn_b2c : out.hsn_b2b).push_back(std::move(row).value());
  }
  for (auto& [key, row] : whole) out.hsn.push_back(std::move(row));
  return {};
}

}  // namespace

Result<models::Gstr1Report> get_gstr1_data(db::Connection& conn, const Services& services, const Actor&,
                                           const std::string& start_date, const std::string& end_date) {
  if (tax::tax_regime_from_settings(conn) != kIndiaGst) {
    return err("GSTR-1 report is only available for India GST regime");
  }
  models::Gstr1Report out;
  out.gstin = restaurant_gstin(conn);
  const InvoiceDays held = TRY(invoice_days(conn, start_date, end_date));
  const FigureDays days = TRY(figure_days(conn, held.first, held.last, FigureKind::tax,
                                          family::tax_lines | family::tax_documents));
  db::Connection& kept = days.reader(conn);
  const std::int64_t inclusive = days.settings.prices_include_tax;
  const bool rule_on = days.settings.aggregator_rule;
  const std::int64_t variant = days.settings.variant();
  const std::optional<std::string> service_code = restaurant_service_code(conn);
  out.period = start_date.substr(5, 2) + start_date.substr(0, 4);
  // Every amount of the return is to the paisa, as it is filed.
  const auto paise = [](double& amount) { amount = commands::whole_paise(amount); };
  out.b2b = TRY(read_rows<models::Gstr1B2bRow>(kept, kB2bFigures.pick(rule_on), UnreadRow::skip, "", held.first,
                                               held.last, inclusive, days.stale_json, variant, nullptr, start_date,
                                               end_date));
  out.b2cs = TRY(read_rows<models::Gstr1B2csRow>(kept, kB2csFigures.pick(rule_on), UnreadRow::skip, "", held.first,
                                                 held.last, inclusive, days.stale_json, variant, nullptr, start_date,
                                                 end_date));
  TRY(read_hsn_by_supply(kept, kGstr1HsnFigures.pick(rule_on), out, held.first, held.last, inclusive,
                         days.stale_json, variant, service_code, start_date, end_date));
  const RangeNotes notes = TRY(range_notes(kept, days.settings, service_code, start_date, end_date));
  // A note to a buyer without a GSTIN comes off the supplies to such buyers,
  // rate by rate, as the return nets them (all of them are within the state:
  // a B2C supply is B2C Large, and its note one of CDNUR, only when it goes to
  // another state, which no bill here does). A registered buyer's stands on
  // its own (CDNR).
  for (const auto& note : notes.notes) {
    if (note.note_type == "B2B") continue;
    for (const auto& item : note.items) {
      if (!(item.tax_rate > 0)) continue;
      auto at = std::find_if(out.b2cs.begin(), out.b2cs.end(),
                             [&](const models::Gstr1B2csRow& r) { return r.tax_rate == item.tax_rate; });
      if (at == out.b2cs.end()) {
        out.b2cs.push_back({item.tax_rate, 0, 0, 0});
        at = out.b2cs.end() - 1;
      }
      at->taxable_value -= item.taxable_value;
      at->cgst -= item.cgst;
      at->sgst -= item.sgst;
    }
  }
  std::sort(out.b2cs.begin(), out.b2cs.end(),
            [](const models::Gstr1B2csRow& a, const models::Gstr1B2csRow& b) { return a.tax_rate < b.tax_rate; });
  // What each part of the HSN table summarises, rate by rate, to the paisa:
  // the registered buyers' invoices less their notes, and the others' supplies
  // net of theirs.
  RateTotals registered_tables, other_tables;
  const auto add_to = [](RatePaise& total, double taxable, double cgst, double sgst, int sign) {
    total.taxable += sign * commands::to_paise(taxable);
    total.cgst += sign * commands::to_paise(cgst);
    total.sgst += sign * commands::to_paise(sgst);
  };
  for (auto& row : out.b2b) {
    for (double* amount : {&row.taxable_value, &row.cgst, &row.sgst, &row.invoice_value}) paise(*amount);
    out.total_taxable_value += row.taxable_value;
    out.total_cgst += row.cgst;
    out.total_sgst += row.sgst;
    add_to(registered_tables[row.tax_rate], row.taxable_value, row.cgst, row.sgst, 1);
  }
  for (const auto& note : notes.notes) {
    if (note.note_type != "B2B") continue;
    for (const auto& item : note.items) {
      add_to(registered_tables[item.tax_rate], item.taxable_value, item.cgst, item.sgst, -1);
    }
  }
  for (auto& row : out.b2cs) {
    for (double* amount : {&row.taxable_value, &row.cgst, &row.sgst}) paise(*amount);
    out.total_taxable_value += row.taxable_value;
    out.total_cgst += row.cgst;
    out.total_sgst += row.sgst;
    add_to(other_tables[row.tax_rate], row.taxable_value, row.cgst, row.sgst, 1);
  }
  take_off_notes(out.hsn, notes, &models::Gstr1HsnRow::quantity);
  take_off_notes(out.hsn_b2b, notes, &models::Gstr1HsnRow::quantity, NotesOf::registered);
  take_off_notes(out.hsn_b2c, notes, &models::Gstr1HsnRow::quantity, NotesOf::others);
  apportion_hsn_rows(out.hsn);
  apportion_hsn_rows(out.hsn_b2b, registered_tables);
  apportion_hsn_rows(out.hsn_b2c, other_tables);
  for (auto* rows : {&out.hsn, &out.hsn_b2b, &out.hsn_b2c}) {
    for (auto& row : *rows) unit_of_supply(row);
  }
  for (double* amount : {&out.total_taxable_value, &out.total_cgst, &out.total_sgst}) paise(*amount);
  out.total_tax = commands::whole_paise(out.total_cgst + out.total_sgst);
  out.total_invoices = sums_or_zero<InvoiceCount>(kept, kInvoiceCountFigures, held.first, held.last, nullptr,
                                                  days.stale_json, variant, nullptr, start_date, end_date)
                           .invoices;
  out.credit_notes = notes.notes;
  // A series whose statement fails is left out, as the return's summary is.
  auto invoices = document_series(kept, kInvoiceSeriesFigures, "Invoices", held.first, held.last, nullptr,
                                  days.stale_json, variant, nullptr, start_date, end_date);
  auto series = document_series(kept, kCreditNoteSeries, "Credit Notes", start_date, end_date);
  for (auto* found : {&invoices, &series}) {
    if (!*found) continue;
    for (auto& element : **found) out.doc_summary.push_back(std::move(element));
  }
  refresh_later(services, days);
  return out;
}

Result<models::HsnSummary> get_hsn_summary(db::Connection& conn, const Services& services, const Actor&,
                                           const std::string& start_date, const std::string& end_date) {
  if (tax::tax_regime_from_settings(conn) != kIndiaGst) {
    return err("HSN summary report is only available for India GST regime");
  }
  models::HsnSummary out;
  out.start_date = start_date;
  out.end_date = end_date;
  const InvoiceDays held = TRY(invoice_days(conn, start_date, end_date));
  const FigureDays days = TRY(figure_days(conn, held.first, held.last, FigureKind::tax, family::tax_lines));
  db::Connection& kept = days.reader(conn);
  const std::optional<std::string> service_code = restaurant_service_code(conn);
  out.entries = TRY(read_rows<models::HsnSummaryRow>(
      kept, kHsnSummaryFigures.pick(days.settings.aggregator_rule), UnreadRow::skip, "", held.first, held.last,
      days.settings.prices_include_tax, days.stale_json, days.settings.variant(), service_code, start_date,
      end_date));
  const RangeNotes notes = TRY(range_notes(kept, days.settings, service_code, start_date, end_date));
  take_off_notes(out.entries, notes, &models::HsnSummaryRow::quantity_sold);
  apportion_hsn_rows(out.entries);
  for (const auto& row : out.entries) {
    out.total_taxable_value += row.taxable_value;
    out.total_tax += row.total_tax;
  }
  out.total_taxable_value = commands::whole_paise(out.total_taxable_value);
  out.total_tax = commands::whole_paise(out.total_tax);
  refresh_later(services, days);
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

Result<models::TaxReportExtended> get_tax_report_extended(db::Connection& conn, const Services& services,
                                                          const Actor&,
                                                          const std::string& start_date,
                                                          const std::string& end_date) {
  models::TaxReportExtended out;
  out.start_date = start_date;
  out.end_date = end_date;
  // Of the tax lines only the per-rate rows of every sale (kByRateFigures),
  // and of the documents only the taxes per day (kRangeSales, kTaxDays).
  // The range is of invoice dates, as GSTR-1's: the two file the same
  // supplies and notes.
  const InvoiceDays held = TRY(invoice_days(conn, start_date, end_date));
  const FigureDays days = TRY(figure_days(conn, held.first, held.last, FigureKind::tax,
                                          family::tax_rates | family::tax_totals));
  db::Connection& kept = days.reader(conn);
  const std::int64_t variant = days.settings.variant();
  const auto sales = sums_or_zero<RangeTaxTotals>(kept, kRangeSales, held.first, held.last, nullptr,
                                                  days.stale_json, variant, nullptr, start_date, end_date);
  const auto paise = [](double amount) { return commands::whole_paise(amount); };
  out.total_taxable_amount = paise(sales.taxable);
  out.total_tax = paise(sales.total_tax);
  out.total_cgst = paise(sales.cgst);
  out.total_sgst = paise(sales.sgst);
  out.total_vat = paise(sales.vat);
  // The notes' taxes as they stand on them; their taxable value as the
  // return files it (GST by rate, and the liquor's value under VAT).
  const RangeNotes notes = TRY(range_notes(kept, days.settings, restaurant_service_code(conn), start_date, end_date));
  double cn_taxable = 0;
  for (std::size_t i = 0; i < notes.notes.size(); ++i) {
    cn_taxable += notes.notes[i].taxable_value + notes.figures[i].vat_taxable;
    out.cn_cgst += notes.notes[i].cgst;
    out.cn_sgst += notes.notes[i].sgst;
    out.cn_vat += notes.notes[i].vat;
  }
  out.cn_taxable = paise(cn_taxable);
  out.cn_cgst = paise(out.cn_cgst);
  out.cn_sgst = paise(out.cn_sgst);
  out.cn_vat = paise(out.cn_vat);
  out.cn_tax = paise(out.cn_cgst + out.cn_sgst);
  out.by_tax_rate = TRY(read_rows<models::TaxRateRow>(kept, kByRateFigures.pick(days.settings.aggregator_rule),
                                                      UnreadRow::skip, "", held.first, held.last,
                                                      days.settings.prices_include_tax, days.stale_json, variant,
                                                      nullptr, start_date, end_date));
  for (auto& r : out.by_tax_rate) {
    for (double* amount : {&r.taxable_amount, &r.cgst, &r.sgst, &r.total_tax}) *amount = paise(*amount);
  }
  out.daily_breakdown = TRY(read_rows<models::TaxDayRow>(kept, kTaxDays, UnreadRow::skip, "", held.first,
                                                         held.last, nullptr, days.stale_json, variant, nullptr,
                                                         start_date, end_date));
  for (auto& d : out.daily_breakdown) {
    for (double* amount : {&d.taxable_amount, &d.tax_collected, &d.vat_collected, &d.cn_tax, &d.cn_vat}) {
      *amount = paise(*amount);
    }
  }
  out.tax_regime = tax::tax_regime_from_settings(kept);
  out.tax_components = out.tax_regime == kIndiaGst ? gst_components_by_rate(out.by_tax_rate, out.total_vat)
                                                   : day_end::query_tax_components_by_date(kept, start_date, end_date);
  refresh_later(services, days);
  return out;
}

}  // namespace tavolyn::reports
