#pragma once
// Command bodies of the audit log. Each holds the database lock for its whole
// database work; the manager PIN's bcrypt check runs between two locked steps.

#include <span>
#include <vector>

#include "commands/audit/audit_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::audit {

// "audit:view"; the walk of this terminal's chain (raises no event).
Result<models::AuditIntegrityReport> verify_audit_log_integrity_command(commands::CommandContext& ctx,
                                                                         commands::TokenArgs args);
// Any session, then the manager PIN; refusals in that order.
Status acknowledge_audit_integrity_failure_command(commands::CommandContext& ctx,
                                                  commands::AcknowledgeAuditIntegrityFailureArgs args);
Result<std::vector<models::AuditLog>> get_audit_logs_command(commands::CommandContext& ctx,
                                                             commands::GetAuditLogsArgs args);
Result<std::vector<models::AuditLog>> get_entity_audit_logs_command(commands::CommandContext& ctx,
                                                                    commands::GetEntityAuditLogsArgs args);
Result<models::AuditLog> create_audit_log_command(commands::CommandContext& ctx, commands::CreateAuditLogArgs args);

// The rows of the audit log (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::audit
