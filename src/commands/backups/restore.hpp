#pragma once
// Putting a backup of the configured folder in place of the live "pos.db",
// authorised by the manager PIN. The chosen file is checked first (a SQLite
// database with `orders`, passing the integrity check, of this restaurant),
// a "_pre_restore" safety copy is written, and this terminal's identity and
// the installation's settings (cloud link, backup settings, restaurant uid)
// are carried from the current database into the restored one. The offline
// queue of undelivered sync messages is emptied: its messages describe the
// database that has just been replaced. The sync token that the backup
// carries becomes this terminal's again when it reads under this data key;
// otherwise this terminal keeps its own (commands/setup/sync_token_file.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/backups/backups_args.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "records/backups/terminal_identity.hpp"

namespace tavolyn::backups {

// A readable SQLite file holding `orders` that passes the integrity check.
// Errors: "Backup file is not a valid SQLite database: ", "Failed to read
// backup file schema: ", "Backup file is missing the orders table — not a
// valid POS database", "Integrity check failed: ", "Backup file is corrupted
// — choose a different backup. Details: " + the check's answer.
Status validate_backup_file(const std::filesystem::path& file);

// Refuses a backup of another restaurant ("This backup belongs to a
// different restaurant (UID: x). Restore blocked."); a backup or a current
// database without an identity is allowed, with a warning.
Status check_backup_restaurant_uid(const std::filesystem::path& file, const std::optional<std::string>& current);

// The command; answers with the safety copy's file name. Only a regular
// file directly inside the folder is restored: it is copied beside "pos.db"
// without following links (the name checked with lstat, the file opened
// with O_NOFOLLOW and checked again once open), and the checks and the swap
// work on that copy. Refusals in order: session, manager PIN, folder
// ("Failed to read backup settings: ", "No backup folder configured"),
// "Backup file not found: " + name (also for any name that is not a plain
// file name), "Backup file is not a regular file in the backup folder: " +
// name (a link, a folder, a device), "Failed to copy backup file: ", the
// checks above, then the safety copy's, the snapshots', "Failed to replace
// database: " + cause, and the write-backs'. The copy is removed again
// whenever the restore stops before the swap.
Result<std::string> restore_database_backup_command(commands::CommandContext& ctx,
                                                    commands::RestoreDatabaseBackupArgs args);

}  // namespace tavolyn::backups
