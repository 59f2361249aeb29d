#pragma once
// Command bodies of the database backups. Each holds the database lock only
// for the session check and the settings read; the copy runs without it.

#include <vector>

#include "commands/backups/backups_args.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::backups {

// A copy into the configured folder (any session: the day-close dialog of
// every role relies on it), then the health columns and the prune. A copy
// to `exportPath` writes the whole database where the caller says, so it
// needs "settings:edit_security"; it updates the health columns and prunes
// nothing. Errors: the session's, "Failed to read backup settings: " + cause,
// "No backup folder configured. Please set a backup folder in Settings →
// Backup.", then create_backup_file's.
Result<models::BackupInfo> create_database_backup_command(commands::CommandContext& ctx,
                                                          commands::CreateDatabaseBackupArgs args);
// The configured folder's backups, newest first; none without a folder.
Result<std::vector<models::BackupInfo>> get_backup_list_command(commands::CommandContext& ctx,
                                                                commands::TokenArgs args);

}  // namespace tavolyn::backups
