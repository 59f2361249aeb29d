// The command table's rows of audit log, backups and data retention.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/audit/audit_args.hpp"
#include "commands/audit/commands.hpp"
#include "commands/backups/backups_args.hpp"
#include "commands/backups/commands.hpp"
#include "commands/backups/restore.hpp"
#include "commands/data_retention/commands.hpp"
#include "commands/data_retention/retention_args.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

// Binds twelve command names to handlers in three namespaces, audit, backups and data_retention,
// as one constant array that audit() hands out. Each row ties an argument type and a handler
// address, both fixed at compile time, to a name, the number of its heading and a mode. All rows
// here are Mode::sync and go through command, the listings included. ArchiveCutoffArgs serves both
// archive_operational_data and preview_archive, so a change to that type reaches both commands.
constexpr CommandRow kRows[] = {
    // 32 Audit log, backups and data retention
    command<AcknowledgeAuditIntegrityFailureArgs, &audit::acknowledge_audit_integrity_failure_command>("acknowledge_audit_integrity_failure", 32, Mode::sync),
    command<ArchiveFinancialDataArgs, &data_retention::archive_financial_data_command>("archive_financial_data", 32, Mode::sync),
    command<ArchiveCutoffArgs, &data_retention::archive_operational_data_command>("archive_operational_data", 32, Mode::sync),
    command<CreateAuditLogArgs, &audit::create_audit_log_command>("create_audit_log", 32, Mode::sync),
    command<CreateDatabaseBackupArgs, &backups::create_database_backup_command>("create_database_backup", 32, Mode::sync),
    command<TokenArgs, &data_retention::get_archive_logs_command>("get_archive_logs", 32, Mode::sync),
    command<GetAuditLogsArgs, &audit::get_audit_logs_command>("get_audit_logs", 32, Mode::sync),
    command<TokenArgs, &backups::get_backup_list_command>("get_backup_list", 32, Mode::sync),
    command<GetEntityAuditLogsArgs, &audit::get_entity_audit_logs_command>("get_entity_audit_logs", 32, Mode::sync),
    command<ArchiveCutoffArgs, &data_retention::preview_archive_command>("preview_archive", 32, Mode::sync),
    command<RestoreDatabaseBackupArgs, &backups::restore_database_backup_command>("restore_database_backup", 32, Mode::sync),
    command<TokenArgs, &audit::verify_audit_log_integrity_command>("verify_audit_log_integrity", 32, Mode::sync),
};

}  // namespace

// The span is a view and copies nothing. It stays valid for the whole run because kRows has static
// storage, and the array is constant-initialized, so a caller in another file's static initializer
// still sees complete rows.
std::span<const CommandRow> audit() { return kRows; }

}  // namespace tavolyn::commands::rows
