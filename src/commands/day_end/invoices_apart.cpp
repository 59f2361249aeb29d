#include "commands/day_end/invoices_apart.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "commands/reports/sale_figures.hpp"
#include "db/invoice_serials.hpp"
#include "models/row.hpp"
#include "records/money.hpp"

namespace tavolyn::day_end {
namespace {

// An order without a stored invoice date was invoiced on its business date.
constexpr const char* kInvoicesApart =
    "SELECT o.invoice_date AS invoice_date, COUNT(*) AS bills, COALESCE(SUM(o.grand_total), 0) AS value, "
    "COALESCE(SUM(COALESCE(o.tax_amount, 0) + COALESCE(o.vat_amount, 0)), 0) AS tax, "
    "MIN(" TAVOLYN_INVOICE_SERIAL("o.") ") AS first_serial, MAX(" TAVOLYN_INVOICE_SERIAL("o.") ") AS last_serial "
    "FROM orders o WHERE o.business_date = ?1 AND (?2 IS NULL OR o.terminal_id = ?2) AND "
    "o.invoice_date IS NOT NULL AND o.invoice_date <> o.business_date AND " TAVOLYN_SETTLED("o.") " "
    "GROUP BY o.invoice_date ORDER BY o.invoice_date";

// A financial year runs from April to March and is named by its first year.
int financial_year_of(std::string_view date) {
  const int year = std::atoi(std::string(date.substr(0, 4)).c_str());
  const int month = std::atoi(std::string(date.substr(5, 2)).c_str());
  return month < 4 ? year - 1 : year;
}

// Which return files the bills of `row`, and whether it is another than the
// one of the business day `day`.
void name_the_return(models::InvoiceDateTotal& row, const std::string& day) {
  const std::string& invoiced = row.invoice_date;
  if (invoiced.size() < 10 || day.size() < 10) return;
  row.return_period = invoiced.substr(5, 2) + "-" + invoiced.substr(0, 4);
  const int first = financial_year_of(invoiced);
  char year[16];
  std::snprintf(year, sizeof year, "%04d-%02d", first, (first + 1) % 100);
  row.financial_year = year;
  row.other_month = invoiced.substr(0, 7) != day.substr(0, 7);
  row.other_financial_year = first != financial_year_of(day);
}

}  // namespace

std::vector<models::InvoiceDateTotal> invoices_dated_apart(db::Connection& conn, const std::string& date,
                                                           const std::optional<std::string>& terminal) {
  auto rows = conn.query_map(kInvoicesApart,
                             [](const db::Row& r) { return models::from_row<models::InvoiceDateTotal>(r); }, date,
                             terminal);
  if (!rows) return {};
  for (auto& row : *rows) {
    row.value = commands::whole_paise(row.value);
    row.tax = commands::whole_paise(row.tax);
    name_the_return(row, date);
  }
  return std::move(rows).value();
}

}  // namespace tavolyn::day_end
