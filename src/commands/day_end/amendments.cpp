#include "commands/day_end/amendments.hpp"

#include <cmath>
#include <cstdint>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/day_end/projections.hpp"
#include "commands/day_end/z_report_store.hpp"
#include "commands/day_end/z_reports.hpp"
#include "commands/kit/person_name.hpp"
#include "common/random.hpp"
#include "models/row.hpp"
#include "records/money.hpp"

namespace tavolyn::day_end {
namespace {

std::string trimmed(const std::string& text) {
  constexpr const char* kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

Result<models::ZReport> amend_z_report(db::Connection& conn, const commands::Services& services,
                                       const commands::Actor& actor, const std::string& date,
                                       const commands::AmendZReportInput& input) {
  TRY(check_report_date(conn, services, date));
  const std::string reason = trimmed(input.reason);
  if (reason.empty()) return err("Amendment reason is required");
  TRY(check_declared_cash(input.declared_cash));
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  const std::string terminal = report_terminal_id(conn);

  auto stored = conn.query_row(
      "SELECT id, expected_cash, COALESCE(declared_cash, 0) AS declared_cash, status FROM z_reports "
      "WHERE report_date = ?1 AND terminal_id = ?2",
      models::RowReader<ZReportToAmend>{}, date, terminal);
  if (!stored) return err("No Z-report found for date " + date);
  if (stored->status != "closed") return err("Only closed Z-reports can be amended");
  if (std::abs(input.declared_cash - stored->declared_cash) < kCashTolerance) {
    return err("New declared cash is the same as the current value");
  }

  const double old_variance = stored->declared_cash - stored->expected_cash;
  const double new_variance = input.declared_cash - stored->expected_cash;
  auto previous = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM z_report_amendments WHERE z_report_id = ?1",
                                               stored->id);
  if (!previous) return err("Failed to count amendments: " + previous.error().text());
  const std::int64_t number = *previous + 1;

  auto inserted = conn.execute(
      "INSERT INTO z_report_amendments (id, z_report_id, report_date, amendment_number, old_declared_cash, "
      "new_declared_cash, old_cash_variance, new_cash_variance, reason, amended_by, amended_by_name, terminal_id, "
      "created_at, denomination_breakdown) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
      new_uuid_v4(), stored->id, date, number, stored->declared_cash, input.declared_cash, old_variance,
      new_variance, reason, actor.user_id, actor.username, terminal, services.now_text(),
      input.denomination_breakdown);
  if (!inserted) return err("Failed to insert amendment: " + inserted.error().text());

  auto updated = conn.execute(
      "UPDATE z_reports SET declared_cash = ?1, closing_cash = ?1, cash_variance = ?2, amendment_count = ?3, "
      "denomination_breakdown = ?4 WHERE id = ?5",
      input.declared_cash, new_variance, number, input.denomination_breakdown, stored->id);
  if (!updated) return err("Failed to update Z-report: " + updated.error().text());

  TRY(audit::record_audit_entry(
      conn, services,
      {.user_id = actor.user_id,
       .username = actor.username,
       .action = "z_report_amend",
       .entity_type = "z_report",
       .entity_id = stored->id,
       .details = audit::Details(audit::Details::Style::Compact)
                      .text("date", date)
                      .number("amendment_number", number)
                      .number_text("old_declared_cash", commands::money_text(stored->declared_cash))
                      .number_text("new_declared_cash", commands::money_text(input.declared_cash))
                      .number_text("old_variance", commands::money_text(old_variance))
                      .number_text("new_variance", commands::money_text(new_variance))
                      .text("reason", reason)
                      .str()}));
  models::ZReport report = TRY(read_z_report_by_id(conn, stored->id));
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  return report;
}

Result<std::vector<models::ZReportAmendment>> get_z_report_amendments(db::Connection& conn,
                                                                      const commands::Services& services,
                                                                      const commands::Actor&,
                                                                      const std::string& date) {
  TRY(check_report_date(conn, services, date));
  auto stmt = conn.prepare_cached(
      // The amender named as the Z names its closer (kit/person_name.hpp).
      "SELECT a.id, a.z_report_id, a.report_date, a.amendment_number, a.old_declared_cash, a.new_declared_cash, "
      "a.old_cash_variance, a.new_cash_variance, a.reason, a.amended_by, "
      TAVOLYN_PERSON_NAME("a.amended_by", "a.amended_by_name") " AS amended_by_name, a.terminal_id, "
      "a.created_at, a.denomination_breakdown FROM z_report_amendments a JOIN z_reports z ON z.id = a.z_report_id "
      "WHERE a.report_date = ?1 AND z.terminal_id = ?2 ORDER BY a.amendment_number ASC");
  if (!stmt) return err(stmt.error().text());
  if (auto bound = stmt->bind_all(date, report_terminal_id(conn)); !bound) return err(bound.error().text());
  std::vector<models::ZReportAmendment> out;
  while (true) {
    auto more = stmt->step();
    if (!more) return err("Failed to fetch amendments: " + more.error().text());
    if (!*more) break;
    auto row = models::from_row<models::ZReportAmendment>(stmt->row());
    if (!row) return err("Failed to fetch amendments: " + row.error().text());
    out.push_back(std::move(row).value());
  }
  return out;
}

}  // namespace tavolyn::day_end
