#include "commands/day_end/z_reports.hpp"

#include <cmath>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/day_end/projections.hpp"
#include "commands/day_end/report_dates.hpp"
#include "commands/day_end/shift_breakdown.hpp"
#include "commands/day_end/z_report_compute.hpp"
#include "commands/day_end/z_report_store.hpp"
#include "commands/reports/report_figures.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "printing/escpos.hpp"
#include "records/money.hpp"
#include "sync/change_capture.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::day_end {
namespace {

std::optional<std::string> stored_status(db::Connection& conn, const std::string& date, const std::string& terminal) {
  auto status = conn.query_one<std::string>("SELECT status FROM z_reports WHERE report_date = ?1 AND terminal_id = ?2",
                                            date, terminal);
  if (!status) return std::nullopt;
  return *status;
}

}  // namespace

Result<double> check_declared_cash(double declared_cash) {
  constexpr std::string_view kWhat = "Declared cash";
  const double counted = TRY(commands::money_input(declared_cash, kWhat));
  if (declared_cash < 0) return err("Invalid amount: " + std::string(kWhat) + " must not be below 0.00");
  return counted;
}

Status check_report_date(db::Connection& conn, const Services& services, std::string_view date) {
  // Once a day's Z is closed, the sales that follow belong to the next day,
  // which must be reportable before its calendar date comes; and when that
  // day closes too, before the calendar reaches it, it stays reportable:
  // every day before the open one has traded or closed.
  const std::string today = format_local(services.now()).substr(0, 10);
  const std::string open_day = db::current_business_date(conn, services.now());
  const std::string& latest = open_day.size() == 10 && open_day > today ? open_day : today;
  const auto part = [&](std::size_t at, std::size_t n) { return std::stoi(latest.substr(at, n)); };
  const std::chrono::year_month_day limit{std::chrono::year{part(0, 4)},
                                          std::chrono::month{static_cast<unsigned>(part(5, 2))},
                                          std::chrono::day{static_cast<unsigned>(part(8, 2))}};
  return validate_report_date(date, limit);
}

Result<ZReport> generate_z_report(db::Connection& conn, const Services& services, const Actor&,
                                  const std::string& date) {
  TRY(check_report_date(conn, services, date));
  const std::string terminal = report_terminal_id(conn);
  if (stored_status(conn, date, terminal) == "closed") return read_z_report(conn, date);
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  // Another connection may have closed it before the write lock was ours.
  if (stored_status(conn, date, terminal) == "closed") {
    (void)tx->rollback();
    return read_z_report(conn, date);
  }
  const ComputedZReport computed = TRY(compute_z_report(conn, date));
  ZReport report = TRY(read_z_report_by_id(conn, computed.id));
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return report;
}

Result<std::optional<ZReport>> get_z_report(db::Connection& conn, const Services& services, const Actor&,
                                            const std::string& date) {
  TRY(check_report_date(conn, services, date));
  auto report = read_z_report(conn, date);
  if (!report) return std::optional<ZReport>{};
  report->shift_breakdown = shift_breakdown_json(conn, date, services.now_text());
  return std::optional<ZReport>(std::move(report).value());
}

Result<ZReportClosedStatus> check_z_report_closed(db::Connection& conn, const Services& services, const Actor&,
                                                  const std::string& date) {
  TRY(check_report_date(conn, services, date));
  // The primary's close ends the day for the whole restaurant: a refund of
  // that day's order is a prior-period one here too.
  auto row = conn.query_row(
      "SELECT status, closed_at FROM z_reports WHERE report_date = ?1 AND (terminal_id = ?2 OR "
      "(terminal_id = ?3 AND status = 'closed')) ORDER BY status = 'closed' DESC, terminal_id = ?2 DESC LIMIT 1",
      [](const db::Row& r) -> db::DbResult<ZReportClosedStatus> {
        auto closing = TRY(models::from_row<ZReportClosing>(r));
        return ZReportClosedStatus{closing.status == "closed", std::move(closing.closed_at)};
      },
      date, report_terminal_id(conn), db::day_closing_primary(conn));
  if (!row) return ZReportClosedStatus{};
  return std::move(row).value();
}

Result<ZReport> close_z_report(db::Connection& conn, const Services& services, const Actor& actor,
                               const std::string& date, const commands::CloseZReportInput& input) {
  TRY(check_report_date(conn, services, date));
  TRY(check_declared_cash(input.declared_cash));
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  const std::string terminal = report_terminal_id(conn);

  auto stored = conn.query_row(
      "SELECT id, expected_cash, status FROM z_reports WHERE report_date = ?1 AND terminal_id = ?2",
      models::RowReader<ZReportToClose>{}, date, terminal);
  if (!stored) return err("No Z-report found for date " + date);
  if (stored->status == "closed") return err("Z-report is already closed");

  const ComputedZReport computed = TRY(compute_z_report(conn, date));
  if (std::abs(stored->expected_cash - computed.expected_cash) > kCashTolerance) {
    const std::string symbol = printing::read_currency_symbol(conn);
    return err("Expected cash updated from " + symbol + commands::money_text(stored->expected_cash) + " to " +
               symbol + commands::money_text(computed.expected_cash) +
               " due to recent transactions. Please review the updated Z-report and try again.");
  }

  const double variance = input.declared_cash - computed.expected_cash;
  auto updated = conn.execute(
      "UPDATE z_reports SET declared_cash = ?1, cash_variance = ?2, closing_cash = ?1, status = 'closed', "
      "closed_by = ?3, closed_by_name = ?4, closed_at = ?5, notes = ?6, denomination_breakdown = ?7 "
      "WHERE report_date = ?8 AND terminal_id = ?9 AND status = 'open'",
      input.declared_cash, variance, actor.user_id, actor.username, services.now_text(), input.notes,
      input.denomination_breakdown, date, terminal);
  if (!updated) return err("Failed to close Z-report: " + updated.error().text());
  if (*updated == 0) return err("Z-report is already closed");
  // The day's slips are its figures as closed: its shift lines too, which a
  // shift still open, or closed later, would otherwise change.
  if (auto kept = keep_closed_shift_breakdown(conn, date, services.now_text()); !kept) {
    return err("Failed to close Z-report: " + kept.error().text());
  }

  TRY(audit::record_audit_entry(
      conn, services,
      {.user_id = actor.user_id,
       .username = actor.username,
       .action = "z_report_close",
       .entity_type = "z_report",
       .entity_id = stored->id,
       .details = audit::Details(audit::Details::Style::Compact)
                      .text("date", date)
                      .number_text("declared_cash", commands::money_text(input.declared_cash))
                      .number_text("expected_cash", commands::money_text(computed.expected_cash))
                      .number_text("variance", commands::money_text(variance))
                      .str()}));
  // The closed day's report figures are kept now, so that the range reports
  // read them; a failure leaves the day to be summed from its rows, which is
  // as right, and never holds up the close.
  if (auto kept = reports::refresh_report_days(conn, {date}); !kept) {
    log::get("tavolyn_lib::commands::day_end")->warn("Failed to keep the report figures of {}: {}", date,
                                                      kept.error().text());
  }
  ZReport report = TRY(read_z_report_by_id(conn, stored->id));
  auto tax_rows = conn.query_map(
      "SELECT id, z_report_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order "
      "FROM z_report_tax_breakdown WHERE z_report_id = ?1 ORDER BY display_order, id",
      models::RowReader<models::ZReportTaxBreakdown>{}, stored->id);
  // The other terminals move on with this day's close: on the primary it is
  // the restaurant's. Logged with the close itself, so that no terminal
  // misses it; tax rows that do not read come with the next full sync.
  sync::DayClosedEvent closed{report, tax_rows ? std::move(tax_rows).value() : std::vector<models::ZReportTaxBreakdown>{}};
  closed.report.shift_breakdown.reset();
  TRY(sync::log_with_commit(conn, std::move(closed)));
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return report;
}

Result<std::vector<ZReport>> get_z_report_history(db::Connection& conn, const Services& services, const Actor&,
                                                  std::optional<std::int32_t> limit,
                                                  const std::optional<std::string>& start_date,
                                                  const std::optional<std::string>& end_date) {
  const std::string terminal = report_terminal_id(conn);
  const bool range = start_date.has_value() && end_date.has_value();
  if (range) {
    TRY(check_report_date(conn, services, *start_date));
    TRY(check_report_date(conn, services, *end_date));
  }
  auto stmt = range ? conn.prepare_cached(kReportSelection +
                                          "WHERE terminal_id = ?1 AND report_date >= ?2 AND report_date <= ?3 "
                                          "ORDER BY report_date DESC")
                    : conn.prepare_cached(kReportSelection + "WHERE terminal_id = ?1 ORDER BY report_date DESC LIMIT ?2");
  if (!stmt) return err(stmt.error().text());
  auto bound = range ? stmt->bind_all(terminal, *start_date, *end_date)
                     : stmt->bind_all(terminal, static_cast<std::int64_t>(limit.value_or(30)));
  if (!bound) return err(bound.error().text());
  std::vector<ZReport> reports;
  while (true) {
    auto more = stmt->step();
    if (!more) return err("Failed to fetch Z-report history: " + more.error().text());
    if (!*more) break;
    auto report = z_report_from_row(stmt->row());
    if (!report) return err("Failed to fetch Z-report history: " + report.error().text());
    reports.push_back(std::move(report).value());
  }
  // A closed day shows the lines kept at its close even once shifts are off.
  const std::string now = services.now_text();
  const bool enabled = shifts_enabled(conn);
  for (ZReport& report : reports) {
    if (enabled || report.status == "closed") report.shift_breakdown = shift_breakdown_json(conn, report.report_date, now);
  }
  return reports;
}

}  // namespace tavolyn::day_end
