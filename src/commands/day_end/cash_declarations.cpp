#include "commands/day_end/cash_declarations.hpp"

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/day_end/z_reports.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "records/money.hpp"

namespace tavolyn::day_end {
namespace {

constexpr const char* kUpsert =
    "INSERT INTO cash_declarations (id, declaration_date, terminal_id, denominations, declared_total, expected_cash, "
    "variance, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
    "ON CONFLICT(declaration_date, terminal_id) DO UPDATE SET denominations = excluded.denominations, "
    "declared_total = excluded.declared_total, expected_cash = excluded.expected_cash, variance = excluded.variance, "
    "notes = excluded.notes, created_at = excluded.created_at";

constexpr const char* kStoredId =
    "SELECT id FROM cash_declarations WHERE declaration_date = ?1 AND terminal_id = ?2";

constexpr const char* kRead =
    "SELECT id, declaration_date, denominations, declared_total, expected_cash, variance, notes, created_at "
    "FROM cash_declarations WHERE declaration_date = ?1 AND terminal_id = ?2";

// A closed day's count is the one its close recorded (and any amendment
// since): the Z report holds it, whether or not a declaration was saved
// before the close.
constexpr const char* kClosedDay =
    "SELECT id, report_date AS declaration_date, COALESCE(denomination_breakdown, '{}') AS denominations, "
    "declared_cash AS declared_total, expected_cash, COALESCE(cash_variance, 0) AS variance, notes, "
    "COALESCE(closed_at, created_at) AS created_at FROM z_reports WHERE report_date = ?1 AND terminal_id = ?2 "
    "AND status = 'closed' AND declared_cash IS NOT NULL";

}  // namespace

Result<CashDeclaration> save_cash_declaration(db::Connection& conn, const Services& services, const Actor& actor,
                                              const SaveCashDeclarationInput& input) {
  // The same count that closes the day, bounded the same way; the figures
  // beside it are money the caller worked out and are bounded like any.
  const double declared = TRY(check_declared_cash(input.declared_total));
  const double expected = TRY(commands::money_input(input.expected_cash, "Expected cash"));
  const double variance = TRY(commands::money_input(input.variance, "Variance"));
  const std::string terminal = db::get_terminal_id_or_default(conn);
  CashDeclaration d{new_uuid_v4(), input.date, input.denominations, declared, expected, variance, input.notes,
                    format_local_rfc3339(services.now())};
  auto written = conn.execute(kUpsert, d.id, d.declaration_date, terminal, d.denominations, d.declared_total,
                              d.expected_cash, d.variance, d.notes, d.created_at);
  if (!written) return err(written.error().text());
  // A save over an existing date keeps that row's id, and the reply and the
  // audit name the row that holds the figures.
  auto stored = conn.query_one<std::string>(kStoredId, d.declaration_date, terminal);
  if (!stored) return err(stored.error().text());
  d.id = std::move(stored).value();

  auto details = audit::Details(audit::Details::Style::Compact)
                     .plain_real("declared_total", d.declared_total)
                     .plain_real("expected_cash", d.expected_cash)
                     .plain_real("variance", d.variance)
                     .text("date", d.declaration_date)
                     .str();
  TRY(audit::record_audit_entry(conn, services,
                                {.user_id = actor.user_id,
                                 .username = actor.username,
                                 .action = "cash_declaration",
                                 .entity_type = "cash_declaration",
                                 .entity_id = d.id,
                                 .details = std::move(details)}));
  return d;
}

Result<std::optional<CashDeclaration>> get_cash_declaration(db::Connection& conn, const Services&, const Actor&,
                                                            const std::string& date) {
  const std::string terminal = db::get_terminal_id_or_default(conn);
  auto closed = TRY(read_rows<CashDeclaration>(conn, kClosedDay, UnreadRow::fail, "", date, terminal));
  if (!closed.empty()) return std::optional<CashDeclaration>(std::move(closed.front()));
  auto rows = TRY(read_rows<CashDeclaration>(conn, kRead, UnreadRow::fail, "", date, terminal));
  if (rows.empty()) return std::optional<CashDeclaration>{};
  return std::optional<CashDeclaration>(std::move(rows.front()));
}

}  // namespace tavolyn::day_end
