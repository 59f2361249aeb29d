#pragma once
// The rows of backups in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/backups/backups_args.hpp"
#include "commands/backups/commands.hpp"
#include "commands/backups/restore.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::backups {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 32 Audit log, backups and data retention
      command<CreateDatabaseBackupArgs, &create_database_backup_command>("create_database_backup", 32, Mode::sync, needs("settings:edit_security")),
      command<TokenArgs, &get_backup_list_command>("get_backup_list", 32, Mode::sync),
      command<RestoreDatabaseBackupArgs, &restore_database_backup_command>("restore_database_backup", 32, Mode::sync),
      // Before the set-up only, without a session: each refuses once it is done.
      command<StageBackupUploadArgs, &stage_backup_upload_command>("stage_backup_upload", 32, Mode::sync),
      command<RestoreBackupAtSetupArgs, &restore_backup_at_setup_command>("restore_backup_at_setup", 32, Mode::sync),
      // Without a session: the owner leaves the set-up's restore.
      command<NoArgs, &discard_backup_upload_command>("discard_backup_upload", 32, Mode::sync),
  };
}();

}  // namespace tavolyn::backups
