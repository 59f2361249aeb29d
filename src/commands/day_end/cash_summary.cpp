#include "commands/day_end/cash_summary.hpp"

#include "commands/day_end/report_rows.hpp"
#include "db/terminal.hpp"

namespace tavolyn::day_end {
namespace {

struct CashTaken {
  double sales = 0;
  double received = 0;
  double change = 0;
};

constexpr auto json_record(std::type_identity<CashTaken>) {
  using C = CashTaken;
  return json::record<C>("CashTaken", models::column("sales", &C::sales), models::column("received", &C::received),
                         models::column("change", &C::change));
}

struct CashRefunded {
  double refunds = 0;
};

constexpr auto json_record(std::type_identity<CashRefunded>) {
  return json::record<CashRefunded>("CashRefunded", models::column("refunds", &CashRefunded::refunds));
}

// The guest's cash counts as handed over when the payment recorded it, as
// its amount when not.
#define CASH_TAKEN                                                                            \
  "SELECT COALESCE(SUM(p.amount), 0) AS sales, "                                              \
  "COALESCE(SUM(COALESCE(p.received_amount, p.amount)), 0) AS received, "                    \
  "COALESCE(SUM(COALESCE(p.change_amount, 0)), 0) AS change FROM payments p "                \
  "JOIN orders o ON o.id = p.order_id WHERE p.status = 'completed' AND p.payment_method = 'cash' "

constexpr const char* kDayCashTaken = CASH_TAKEN "AND o.business_date = ?1 AND o.status IN ('completed', 'paid')";
constexpr const char* kRangeCashTaken = CASH_TAKEN "AND o.business_date >= ?1 AND o.business_date <= ?2";
#undef CASH_TAKEN

constexpr const char* kDayCashRefunds =
    "SELECT COALESCE(SUM(r.amount), 0) AS refunds FROM payment_refunds r JOIN orders o ON o.id = r.order_id "
    "WHERE o.business_date = ?1 AND r.status = 'completed' AND r.refund_method = 'cash'";

constexpr const char* kDeclarations =
    "SELECT declaration_date, expected_cash, declared_total, variance, notes FROM cash_declarations "
    "WHERE declaration_date >= ?1 AND declaration_date <= ?2 AND terminal_id = ?3 ORDER BY declaration_date";

}  // namespace

models::CashSummary compute_cash_summary(db::Connection& conn, const std::string& date) {
  const auto taken = sums_or_zero<CashTaken>(conn, kDayCashTaken, date);
  const auto refunded = sums_or_zero<CashRefunded>(conn, kDayCashRefunds, date);
  return {taken.received, taken.change, refunded.refunds, taken.received - taken.change - refunded.refunds};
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
  const auto taken = sums_or_zero<CashTaken>(conn, kRangeCashTaken, start_date, end_date);
  out.total_cash_sales = taken.sales;
  out.total_cash_received = taken.received;
  out.total_change_given = taken.change;
  out.expected_cash = taken.received - taken.change;
  out.declarations = TRY(read_rows<models::CashDrawerDay>(conn, kDeclarations, UnreadRow::skip, "", start_date,
                                                          end_date, db::get_terminal_id_or_default(conn)));
  for (const auto& d : out.declarations) out.variance_total += d.variance;
  return out;
}

}  // namespace tavolyn::day_end
