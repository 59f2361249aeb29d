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

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/backups/backups_args.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "records/backups/terminal_identity.hpp"

namespace tavolyn::backups {

// A readable SQLite file holding `orders` that passes the integrity check
// and holds only the program's own schema (db/own_schema.hpp), read with
// nothing of the file running. Errors: "Backup file is not a valid SQLite
// database: ", "Failed to read backup file schema: ", "Backup file is
// missing the orders table — not a valid POS database", "Integrity check
// failed: ", "Backup file is corrupted — choose a different backup. Details:
// " + the check's answer, then check_own_schema's refusals ("Backup refused:
// ... Nothing was replaced.").
Status validate_backup_file(const std::filesystem::path& file);

// Refuses a backup of another restaurant ("This backup belongs to a
// different restaurant (UID: x). Restore blocked."); a backup or a current
// database without an identity is allowed, with a warning.
Status check_backup_restaurant_uid(const std::filesystem::path& file, const std::optional<std::string>& current);

// The command; answers with the safety copy's file name. The restored file's
// first entry on the audit chain records the restore (audit::record_restore),
// signed with the key the till holds, or loads, or makes as a primary at once
// (a new machine), so that nothing after it is written unsigned; and from
// then on this installation prunes only the backups it makes itself. Only a regular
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
//
// An installation that has not traded (no order, payment, shift or Z of its
// own: a new machine, before or after its set-up) takes any valid backup,
// the backup's restaurant with it. Where it has no terminal identity yet it
// takes the backup's terminal identity and installation settings too;
// otherwise it keeps its own, as any restore does. An installation that has
// traded is refused another restaurant's backup. Nothing is written, the
// safety copy included, before every check has passed.
Result<std::string> restore_database_backup_command(commands::CommandContext& ctx,
                                                    commands::RestoreDatabaseBackupArgs args);

// The largest backup the browser may upload for the set-up's restore.
inline constexpr std::uint64_t kMaxUploadedBackupBytes = std::uint64_t{4} << 30;  // 4 GiB
inline constexpr const char* kBackupHoldsNoManagerPin = "This backup holds no manager PIN";

// Before the set-up only ("Setup wizard has already been completed"
// afterwards), no session: appends one part of an uploaded backup to the
// staging file beside "pos.db" ("pos.db.restore_upload", owner-only) and
// answers with its size. Refusals: "The uploaded part is not valid Base64:
// " + cause, "The upload of the backup was interrupted: choose the file
// again" (an offset that is not the staged size), "The backup file is larger
// than 4096 MB" (the staged file is deleted), "Failed to store the uploaded
// backup: " + cause.
Result<std::uint64_t> stage_backup_upload_command(commands::CommandContext& ctx,
                                                  commands::StageBackupUploadArgs args);

// No session: the staged upload goes, as the owner leaves the set-up's
// restore. Error: "Failed to remove the uploaded backup: " + cause.
Status discard_backup_upload_command(commands::CommandContext& ctx, commands::NoArgs args);

// Before the set-up only, no session: the set-up wizard's restore. The file
// is `backupPath` (a regular file, not a link) or the staged upload ("No
// backup file was uploaded"); it is checked as a till's database
// (validate_backup_file), then the manager PIN is checked against the one
// the backup holds (kBackupHoldsNoManagerPin, "Invalid manager PIN", and
// the limit on wrong PINs), and the backup is put in place as above, with
// no safety copy: the installation has nothing of its own to keep ("This
// terminal has sales of its own: restore a backup from Settings → Backup"
// where it has). A refused upload stays staged for the next attempt. The
// till then runs as the backup's, its set-up done, its audit key loaded or
// made and the restore its chain's latest entry, in this host as it runs.
// Answers with the restored restaurant's name.
Result<std::string> restore_backup_at_setup_command(commands::CommandContext& ctx,
                                                    commands::RestoreBackupAtSetupArgs args);

}  // namespace tavolyn::backups
