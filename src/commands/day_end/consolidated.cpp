#include "commands/day_end/consolidated.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

#include "commands/day_end/business_dates.hpp"
#include "commands/day_end/day_end_summary.hpp"
#include "commands/day_end/drawer_cash.hpp"
#include "commands/day_end/invoices_apart.hpp"
#include "commands/day_end/refunds_off_sales.hpp"
#include "commands/reports/sale_figures.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/day_end/z_reports.hpp"
#include "commands/kit/person_name.hpp"
#include "db/terminal.hpp"
#include "printing/escpos.hpp"
#include "records/money.hpp"
#include "records/orders/merged_away.hpp"

namespace tavolyn::day_end {
namespace {

using models::column;

#define SETTLED TAVOLYN_SETTLED("orders.")

// The tills that took a payment of the date's orders (its order's, stored
// before payments named their till), or paid a refund back on the date,
// whose drawers hold the money: each terminal's Z counts it as its own
// (day_end/drawer_cash.hpp), while the sales stay with the orders' terminals.
#define TAKEN_AT "COALESCE(p.terminal_id, o.terminal_id, 'unknown')"
constexpr const char* kPayingTerminals =
    "SELECT " TAKEN_AT " AS terminal FROM payments p JOIN orders o ON o.id = p.order_id "
    "WHERE o.business_date = ?1 AND " TAVOLYN_TAKEN_PAYMENT("p.", "o.") " UNION "
    "SELECT n.terminal_id FROM credit_notes n JOIN payment_refunds r ON r.credit_note_id = n.id "
    "WHERE n.business_date = ?1 AND n.terminal_id IS NOT NULL AND r.status = 'completed'";
#undef TAKEN_AT

struct PayingTerminal {
  std::string terminal;
};

constexpr auto json_record(std::type_identity<PayingTerminal>) {
  return json::record<PayingTerminal>("PayingTerminal", column("terminal", &PayingTerminal::terminal));
}

struct TerminalOrders {
  std::string terminal;
  std::int32_t total = 0;
  std::int32_t completed = 0;
  double gross = 0, tax = 0, vat = 0, discount = 0;
};

constexpr auto json_record(std::type_identity<TerminalOrders>) {
  using T = TerminalOrders;
  return json::record<T>("TerminalOrders", column("terminal", &T::terminal), column("total", &T::total),
                         column("completed", &T::completed), column("gross", &T::gross), column("tax", &T::tax),
                         column("vat", &T::vat), column("discount", &T::discount));
}

// A terminal's line sums the day's sale figures as the Z does
// (reports/sale_figures.hpp); whether an order is a sale is worked out once,
// among the few columns the sums read (a subquery with a LIMIT is never
// folded into them, which would repeat it in every sum).
constexpr const char* kTerminalOrders =
    "SELECT COALESCE(terminal_id, 'unknown') AS terminal, "
    "COUNT(CASE WHEN status IN ('completed', 'paid', 'cancelled') THEN 1 END) AS total, "
    "COUNT(CASE WHEN settled THEN 1 END) AS completed, "
    "COALESCE(SUM(CASE WHEN settled THEN " TAVOLYN_SALE_GROSS("", "line_discount") " END), 0) AS gross, "
    "COALESCE(SUM(CASE WHEN settled THEN tax_amount END), 0) AS tax, "
    "COALESCE(SUM(CASE WHEN settled THEN vat_amount END), 0) AS vat, "
    "COALESCE(SUM(CASE WHEN settled THEN " TAVOLYN_SALE_DISCOUNT("", "line_discount") " END), 0) AS discount "
    "FROM (SELECT o.terminal_id, o.status, o.subtotal, o.service_charge, o.packaging_charge, o.tax_amount, "
    "o.vat_amount, o.round_off, o.discount_amount, o.offer_discount_amount, " TAVOLYN_SETTLED("o.") " AS settled, "
    "CASE WHEN " TAVOLYN_SETTLED("o.") " THEN " TAVOLYN_LINE_DISCOUNTS("o.") " ELSE 0 END AS line_discount "
    "FROM orders o WHERE o.business_date = ?1 AND NOT " TAVOLYN_MERGED_AWAY("o.") " LIMIT -1) "
    "GROUP BY COALESCE(terminal_id, 'unknown')";

struct TerminalReport {
  std::string terminal_id;
  double opening_cash = 0, cash_sales_total = 0, cash_refund_total = 0, expected_cash = 0;
  std::optional<double> declared_cash, cash_variance;
  double cash_in_total = 0, cash_out_total = 0, cash_before_first_shift = 0;
  std::string status;
  std::optional<std::string> closed_by_name, closed_at;
};

constexpr auto json_record(std::type_identity<TerminalReport>) {
  using R = TerminalReport;
  return json::record<R>("TerminalReport", column("terminal_id", &R::terminal_id),
                         column("opening_cash", &R::opening_cash), column("cash_sales_total", &R::cash_sales_total),
                         column("cash_refund_total", &R::cash_refund_total), column("expected_cash", &R::expected_cash),
                         column("declared_cash", &R::declared_cash), column("cash_variance", &R::cash_variance),
                         column("cash_in_total", &R::cash_in_total), column("cash_out_total", &R::cash_out_total),
                         column("cash_before_first_shift", &R::cash_before_first_shift), column("status", &R::status), column("closed_by_name", &R::closed_by_name),
                         column("closed_at", &R::closed_at));
}

// A report without a terminal id cannot be told apart, and is left out.
constexpr const char* kTerminalReports =
    "SELECT terminal_id, opening_cash, COALESCE(cash_sales_total, 0) AS cash_sales_total, "
    "COALESCE(cash_refund_total, 0) AS cash_refund_total, expected_cash, declared_cash, cash_variance, "
    "COALESCE(cash_in_total, 0) AS cash_in_total, COALESCE(cash_out_total, 0) AS cash_out_total, "
    "COALESCE(cash_before_first_shift, 0) AS cash_before_first_shift, status, "
    TAVOLYN_PERSON_NAME("closed_by", "closed_by_name") " AS closed_by_name, closed_at FROM z_reports "
    "WHERE report_date = ?1";

constexpr const char* kTerminalCount =
    "SELECT COUNT(*) FROM (SELECT ?1 AS id UNION SELECT terminal_id FROM terminal_heartbeats "
    "WHERE terminal_id IS NOT NULL UNION SELECT terminal_id FROM z_reports WHERE terminal_id IS NOT NULL)";

constexpr const char* kHistory =
    "SELECT report_date, COALESCE(SUM(net_sales), 0) AS net_sales, "
    "COALESCE(SUM(COALESCE(cash_variance, 0)), 0) AS total_cash_variance, "
    "COALESCE(SUM(COALESCE(amendment_count, 0)), 0) AS total_amendment_count, COUNT(*) AS terminals_count, "
    "COUNT(CASE WHEN status = 'closed' THEN 1 END) AS closed_terminals_count FROM z_reports "
    "WHERE report_date >= ?1 AND report_date <= ?2 GROUP BY report_date ORDER BY report_date DESC";

constexpr const char* kUnsettled =
    "SELECT date, order_count, gross_sales, closed_terminals FROM ("
    "  SELECT d.date, d.order_count, d.gross_sales, (SELECT COUNT(DISTINCT z.terminal_id) FROM z_reports z "
    "    WHERE z.report_date = d.date AND z.status = 'closed') AS closed_terminals FROM ("
    "    SELECT business_date AS date, COUNT(*) AS order_count, COALESCE(SUM(" TAVOLYN_SALE_GROSS("", TAVOLYN_LINE_DISCOUNTS("orders.")) "), 0) AS gross_sales "
    "    FROM orders WHERE " SETTLED " AND business_date >= ?1 AND business_date < ?2 GROUP BY business_date) d) "
    "WHERE closed_terminals < ?3 ORDER BY date DESC";

constexpr const char* kPreviousSettled =
    "SELECT report_date FROM z_reports WHERE status = 'closed' AND report_date < ?1 GROUP BY report_date "
    "HAVING COUNT(DISTINCT terminal_id) >= ?2 ORDER BY report_date DESC LIMIT 1";

#undef SETTLED

// The local calendar date `days` before the one at `now`.
std::string local_date_days_before(SystemTime now, int days) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  const std::chrono::year_month_day today{std::chrono::year{local.tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  const std::chrono::year_month_day then{std::chrono::sys_days{today} - std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(then.year()),
                static_cast<unsigned>(then.month()), static_cast<unsigned>(then.day()));
  return text;
}

}  // namespace

std::int32_t installation_terminal_count(db::Connection& conn) {
  auto n = conn.query_one<std::int32_t>(kTerminalCount, db::get_terminal_id_or_default(conn));
  return n ? *n : 1;
}

Result<models::ConsolidatedZReport> consolidated_z_report(db::Connection& conn, const std::string& date) {
  // The restaurant's counts and sums are those of the day-end summary, which
  // also runs over every terminal.
  const DayEndFigures f = compute_day_end_summary(conn, date);
  models::ConsolidatedZReport r;
  r.report_date = date;
  r.total_orders = f.total_orders;
  r.completed_orders = f.completed_orders;
  r.cancelled_orders = f.cancelled_orders;
  r.gross_sales = f.gross_sales;
  r.subtotal = f.subtotal;
  r.service_charge_total = f.service_charges;
  r.packaging_charge_total = f.packaging_charges;
  r.discount_total = f.discounts;
  r.net_sales = f.net_sales;
  r.tax_total = f.tax;
  r.cgst_total = f.cgst;
  r.sgst_total = f.sgst;
  r.vat_total = f.vat;
  r.round_off_total = f.round_off;
  r.food_subtotal = f.food_subtotal;
  r.liquor_subtotal = f.liquor_subtotal;

  // The notes that came off those sales, as each terminal's Z takes them off.
  const RefundsOffSales off_sales = refunds_off_sales_of(conn, date, std::nullopt);
  r.refunds_off_sales_count = static_cast<std::int32_t>(off_sales.notes);
  r.refunds_off_sales_amount = commands::whole_paise(off_sales.amount);
  r.refund_tax_total = commands::whole_paise(off_sales.tax);
  r.refunds_off_sales_round_off = commands::whole_paise(off_sales.round_off);
  r.net_after_refunds = commands::whole_paise(r.net_sales - (r.refunds_off_sales_amount - r.refund_tax_total));
  r.tax_after_refunds = commands::whole_paise(r.tax_total + r.vat_total - r.refund_tax_total);

  r.invoices_dated_apart = invoices_dated_apart(conn, date, std::nullopt);

  const auto order_rows = TRY(read_rows<TerminalOrders>(conn, kTerminalOrders, UnreadRow::skip, "", date));
  const auto paying = TRY(read_rows<PayingTerminal>(conn, kPayingTerminals, UnreadRow::skip, "", date));
  const auto report_rows = TRY(read_rows<TerminalReport>(conn, kTerminalReports, UnreadRow::skip, "", date));

  const std::vector<MethodMoney> restaurant = money_by_method(conn, date, date, std::nullopt);
  r.payment_breakdown = taken_by_method(restaurant);
  r.payment_refund_breakdown = refunded_by_method(restaurant);
  std::map<std::string, TerminalReport> reports;
  for (const auto& z : report_rows) reports[z.terminal_id] = z;

  // Every terminal with an order of the date, in any status, a payment taken
  // or a Z report of it; std::string orders bytes as unsigned, so "T10" comes
  // before "T2".
  std::map<std::string, models::TerminalDaySummary> terminals;
  for (const auto& p : paying) terminals[p.terminal];
  for (const auto& o : order_rows) {
    auto& line = terminals[o.terminal];
    line.total_orders = o.total;
    line.completed_orders = o.completed;
    line.gross_sales = o.gross;
    line.tax_total = o.tax;
    line.vat_total = o.vat;
    line.discount_total = o.discount;
    line.net_sales = reports::net_sales(o.gross, o.tax, o.vat, o.discount);
  }
  double before_first_shift = 0;
  for (const auto& [id, z] : reports) {
    auto& line = terminals[id];
    line.opening_cash = z.opening_cash;
    line.cash_sales_total = z.cash_sales_total;
    line.cash_refund_total = z.cash_refund_total;
    line.expected_cash = z.expected_cash;
    line.declared_cash = z.declared_cash;
    line.cash_variance = z.cash_variance;
    line.cash_in_total = z.cash_in_total;
    line.cash_out_total = z.cash_out_total;
    if (z.status == "closed") before_first_shift += z.cash_before_first_shift;
    line.status = z.status;
    line.closed_by_name = z.closed_by_name;
    line.closed_at = z.closed_at;
  }
  // A till whose day is not closed has no Z to give yet, or one generated
  // before its last sale: its cash is its drawer's as it stands, as its
  // cash summary and cash drawer report give it.
  for (auto& [id, line] : terminals) {
    if (id == "unknown" || line.status == "closed") continue;
    const DrawerCash cash = compute_drawer_cash(conn, date, date, id);
    line.opening_cash = cash.opening_cash;
    line.cash_sales_total = cash.net_cash_sales();
    line.cash_refund_total = cash.cash_refunds;
    line.cash_in_total = cash.cash_in;
    line.cash_out_total = cash.cash_out;
    line.expected_cash = cash.expected_cash();
    before_first_shift += cash.before_first_shift;
  }
  // A till's money as its own Z counts it. What no till names (payments of
  // orders that name no terminal) is what the restaurant's holds beyond the
  // tills', so that the terminals add up to it.
  std::map<std::string, MethodMoney> unnamed;
  for (const MethodMoney& m : restaurant) unnamed[m.method] = m;
  for (auto& [id, line] : terminals) {
    if (id == "unknown") continue;
    const std::vector<MethodMoney> methods = money_by_method(conn, date, date, id);
    line.payment_breakdown = taken_by_method(methods);
    line.payment_refund_breakdown = refunded_by_method(methods);
    for (const MethodMoney& m : methods) {
      unnamed[m.method].taken = commands::whole_paise(unnamed[m.method].taken - m.taken);
      unnamed[m.method].refunded = commands::whole_paise(unnamed[m.method].refunded - m.refunded);
    }
  }
  if (auto found = terminals.find("unknown"); found != terminals.end()) {
    std::vector<MethodMoney> rest;
    for (auto& [method, m] : unnamed) {
      m.method = method;
      rest.push_back(m);
    }
    found->second.payment_breakdown = taken_by_method(rest);
    found->second.payment_refund_breakdown = refunded_by_method(rest);
  }
  for (auto& [id, line] : terminals) {
    line.terminal_id = id;
    r.total_opening_cash += line.opening_cash;
    r.total_cash_sales += line.cash_sales_total;
    r.total_cash_refunds += line.cash_refund_total;
    r.total_expected_cash += line.expected_cash;
    r.total_declared_cash += line.declared_cash.value_or(0);
    r.total_cash_variance += line.cash_variance.value_or(0);
    r.total_cash_in += line.cash_in_total;
    r.total_cash_out += line.cash_out_total;
    if (line.status == "closed") ++r.closed_terminals_count;
    r.terminal_summaries.push_back(line);
  }
  r.total_cash_before_first_shift = commands::whole_paise(before_first_shift);
  r.terminals_count = static_cast<std::int32_t>(r.terminal_summaries.size());
  r.all_terminals_closed = r.terminals_count > 0 && r.closed_terminals_count == r.terminals_count;
  r.currency_symbol = printing::read_currency_symbol(conn);
  return r;
}

Result<models::ConsolidatedZReport> get_consolidated_z_report(db::Connection& conn, const Services& services,
                                                              const Actor&, const std::string& date) {
  TRY(check_report_date(conn, services, date));
  TRY(db::require_primary_terminal(conn));
  return consolidated_z_report(conn, date);
}

Result<std::vector<models::ConsolidatedZReportHistoryEntry>> get_consolidated_z_report_history(
    db::Connection& conn, const Services& services, const Actor&, const std::optional<std::string>& start_date,
    const std::optional<std::string>& end_date) {
  TRY(db::require_primary_terminal(conn));
  const std::int32_t total_terminals = installation_terminal_count(conn);
  std::string from, to;
  if (start_date && end_date) {
    TRY(check_report_date(conn, services, *start_date));
    TRY(check_report_date(conn, services, *end_date));
    from = *start_date;
    to = *end_date;
  } else {
    from = local_date_days_before(services.now(), 7);
    to = local_date_days_before(services.now(), 0);
  }
  auto entries = TRY(read_rows<models::ConsolidatedZReportHistoryEntry>(
      conn, kHistory, UnreadRow::fail, "Failed to fetch consolidated Z-report history: ", from, to));
  for (auto& e : entries) {
    e.total_terminals = total_terminals;
    e.all_terminals_closed = e.closed_terminals_count >= total_terminals;
  }
  return entries;
}

Result<std::vector<models::ConsolidatedUnsettledDate>> get_consolidated_unsettled_dates(db::Connection& conn,
                                                                                        const Services& services,
                                                                                        const Actor&) {
  TRY(db::require_primary_terminal(conn));
  const auto window = unsettled_window(services.now());
  const std::int32_t expected = installation_terminal_count(conn);
  auto dates = TRY(read_rows<models::ConsolidatedUnsettledDate>(conn, kUnsettled, UnreadRow::fail,
                                                                "Failed to fetch consolidated unsettled dates: ",
                                                                window.from, window.before, expected));
  for (auto& d : dates) d.total_terminals = expected;
  return dates;
}

Result<std::optional<std::string>> get_consolidated_previous_business_date(db::Connection& conn,
                                                                           const Services& services, const Actor&,
                                                                           const std::string& date) {
  TRY(db::require_primary_terminal(conn));
  TRY(check_report_date(conn, services, date));
  const std::int32_t expected = installation_terminal_count(conn);
  auto previous = conn.query_optional<std::string>(kPreviousSettled, date, expected);
  return previous ? std::move(previous).value() : std::nullopt;
}

}  // namespace tavolyn::day_end
