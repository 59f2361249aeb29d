#include "commands/day_end/cash_summary.hpp"

#include "commands/day_end/drawer_cash.hpp"
#include "commands/day_end/report_rows.hpp"
#include "db/terminal.hpp"

namespace tavolyn::day_end {
namespace {

// A closed day's count is the one its close recorded (day_end/cash_declarations.cpp).
constexpr const char* kDeclarations =
    "SELECT report_date AS declaration_date, expected_cash, declared_cash AS declared_total, "
    "COALESCE(cash_variance, 0) AS variance, notes FROM z_reports WHERE report_date >= ?1 AND report_date <= ?2 "
    "AND terminal_id = ?3 AND status = 'closed' AND declared_cash IS NOT NULL UNION ALL "
    "SELECT declaration_date, expected_cash, declared_total, variance, notes FROM cash_declarations c "
    "WHERE declaration_date >= ?1 AND declaration_date <= ?2 AND terminal_id = ?3 AND NOT EXISTS (SELECT 1 FROM "
    "z_reports z WHERE z.report_date = c.declaration_date AND z.terminal_id = ?3 AND z.status = 'closed' AND "
    "z.declared_cash IS NOT NULL) ORDER BY declaration_date";

}  // namespace

models::CashSummary compute_cash_summary(db::Connection& conn, const std::string& date) {
  const DrawerCash cash = compute_drawer_cash(conn, date, date, db::get_terminal_id_or_default(conn));
  return {cash.cash_received, cash.change_given, cash.cash_refunds,   cash.net_cash(),
          cash.opening_cash,  cash.cash_in,      cash.cash_out,       cash.expected_cash(),
          cash.before_first_shift};
}

Result<models::CashSummary> get_cash_summary(db::Connection& conn, const Services&, const Actor&,
                                             const std::string& date) {
  return compute_cash_summary(conn, date);
}

Result<models::CashDrawerReport> get_cash_drawer_report(db::Connection& conn, const Services&, const Actor&,
                                                        const std::string& start_date, const std::string& end_date) {
  models::CashDrawerReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const std::string terminal = db::get_terminal_id_or_default(conn);
  const DrawerCash cash = compute_drawer_cash(conn, start_date, end_date, terminal);
  out.total_cash_sales = cash.cash_sales;
  out.total_cash_received = cash.cash_received;
  out.total_change_given = cash.change_given;
  out.cash_refunds = cash.cash_refunds;
  out.opening_cash = cash.opening_cash;
  out.cash_in = cash.cash_in;
  out.cash_out = cash.cash_out;
  out.cash_before_first_shift = cash.before_first_shift;
  out.expected_cash = cash.expected_cash();
  out.declarations = TRY(read_rows<models::CashDrawerDay>(conn, kDeclarations, UnreadRow::skip, "", start_date,
                                                          end_date, terminal));
  for (const auto& d : out.declarations) out.variance_total += d.variance;
  return out;
}

}  // namespace tavolyn::day_end
