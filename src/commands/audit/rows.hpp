#pragma once
// The rows of the audit log in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/audit/audit_args.hpp"
#include "commands/audit/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::audit {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 32 Audit log, backups and data retention
      command<AcknowledgeAuditIntegrityFailureArgs, &acknowledge_audit_integrity_failure_command>("acknowledge_audit_integrity_failure", 32, Mode::sync),
      command<CreateAuditLogArgs, &create_audit_log_command>("create_audit_log", 32, Mode::sync),
      command<GetAuditLogsArgs, &get_audit_logs_command>("get_audit_logs", 32, Mode::sync, needs("audit:view")),
      command<GetEntityAuditLogsArgs, &get_entity_audit_logs_command>("get_entity_audit_logs", 32, Mode::sync, needs("audit:view")),
      command<TokenArgs, &verify_audit_log_integrity_command>("verify_audit_log_integrity", 32, Mode::sync, needs("audit:view")),
  };
}();

}  // namespace tavolyn::audit
