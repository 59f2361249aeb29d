/*
 * Joins the audit commands to the functions that do their work. Each command hands a kit wrapper
 * its token and a function; the wrapper checks access and calls that function with connection,
 * services and actor, followed by any further arguments. Permission codes are looked up in `kRows`
 * by the command's own address, the same table that `command_rows` gives out.
 */
#include "commands/audit/commands.hpp"

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/audit_log.hpp"
#include "commands/audit/rows.hpp"
#include "commands/kit/manager_pin.hpp"
#include "commands/kit/run.hpp"
#include "db/terminal.hpp"

namespace tavolyn::audit {

using namespace commands;

Result<models::AuditIntegrityReport> verify_audit_log_integrity_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(
      ctx, args.token, row_code<&verify_audit_log_integrity_command>(kRows),
      [](db::Connection& conn, const Services& s, const Actor&) -> Result<models::AuditIntegrityReport> {
        // Said whose rows it walked and by what key: a row another terminal
        // sent is that terminal's, in its own chain, never in this one.
        const auto key = s.audit_key();
        // The key is read once, so the report names the key the walk really used. A chain of
        // unsigned rows can be reported on without a key, and then none is named.
        auto report = TRY(verify_audit_chain(conn, key));
        report.terminal_id = db::read_terminal_id(conn);
        if (key) report.verified_with = kInstallationKey;
        return report;
      });
}

Status acknowledge_audit_integrity_failure_command(CommandContext& ctx, AcknowledgeAuditIntegrityFailureArgs args) {
  return with_manager_pin(ctx, args.token, args.manager_pin,
                          [&](db::Connection& conn, const Services& s, const Actor& actor) {
                            return acknowledge_audit_integrity_failure(conn, s, actor, args.failure_reason,
                                                                       args.failure_id);
                          });
}

Result<std::vector<models::AuditLog>> get_audit_logs_command(CommandContext& ctx, GetAuditLogsArgs args) {
  return with_permission(ctx, args.token, row_code<&get_audit_logs_command>(kRows), get_audit_logs, args.filter);
}

Result<std::vector<models::AuditLog>> get_entity_audit_logs_command(CommandContext& ctx,
                                                                    GetEntityAuditLogsArgs args) {
  // Type and id are both strings passed on by position, so swapping them would compile and match
  // the wrong rows.
  return with_permission(ctx, args.token, row_code<&get_entity_audit_logs_command>(kRows), get_entity_audit_logs,
                         args.entity_type, args.entity_id, args.limit);
}

Result<models::AuditLog> create_audit_log_command(CommandContext& ctx, CreateAuditLogArgs args) {
  return with_session(ctx, args.token, create_audit_log, args);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::audit
