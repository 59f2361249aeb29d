#pragma once
// Command bodies of the database backups. Each holds the database lock only
// for the session check and the settings read; the copy runs without it.

#include <span>
#include <vector>

#include "commands/backups/backups_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::backups {

// A copy into the configured folder, then the health columns and the prune
// beyond the retention; or, to `exportPath`, the whole database where the
// caller says, which updates the health columns and prunes nothing. Either
// needs "settings:edit_security" (the backup screen's own right): a copy by
// hand deletes the oldest backups, and a copy elsewhere hands out the data.
// Scheduled backups and the day close's make their copies without it.
// Errors: the session's and "Permission denied: settings:edit_security
// permission required", "Failed to read backup settings: " + cause,
// "No backup folder configured. Please set a backup folder in Settings →
// Backup.", then create_backup_file's.
Result<models::BackupInfo> create_database_backup_command(commands::CommandContext& ctx,
                                                          commands::CreateDatabaseBackupArgs args);
// The configured folder's backups, newest first; none without a folder.
Result<std::vector<models::BackupInfo>> get_backup_list_command(commands::CommandContext& ctx,
                                                                commands::TokenArgs args);

// The rows of backups (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::backups
