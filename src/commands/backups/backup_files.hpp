#pragma once
// Copies of the live "pos.db" in a backup folder: made, checked, listed and
// pruned, and the outcome of the latest attempt kept in the settings row.
//
// Every kind of backup goes through create_backup_file; the kind shows only
// in the file name's suffix. The copy reads "pos.db" through a read-only
// connection of its own, 100 pages at a time with a 50 ms pause between
// steps, and never takes the shared connection's lock, so tills keep working
// while it runs (WAL mode). Operations that touch the settings row lock the
// shared connection only around their statement: call every function here
// without holding that lock. Log target "tavolyn_lib::commands::backups".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/database.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::backups {

using models::BackupInfo;

inline constexpr std::string_view kManualSuffix = "";
inline constexpr std::string_view kScheduledSuffix = "_scheduled";
inline constexpr std::string_view kSettlementSuffix = "_settlement";
inline constexpr std::string_view kPreRestoreSuffix = "_pre_restore";

// Safety copies kept by the prune, whatever the retention count.
inline constexpr std::size_t kSafetyBackupsKept = 3;

// Bytes available to an unprivileged writer on the volume holding `folder`.
using SpaceQuery = std::function<Result<std::uint64_t>(const std::filesystem::path& folder)>;
Result<std::uint64_t> available_space(const std::filesystem::path& folder);

// "pos_backup_" + local `started` as "%Y-%m-%d_%H%M%S" + suffix + ".db".
std::string backup_file_name(SystemTime started, std::string_view suffix);

// RFC 3339 in local time with offset; fractional seconds only when not zero,
// in 3, 6 or 9 digits, the fewest that hold them.
std::string format_backup_time(SystemTime t);

// Makes one checked copy of `database`'s file in `folder` (created when
// missing). Needs twice the database's size free. Errors: "Failed to create
// backup folder: ", "Insufficient disk space for backup. Available: A MB,
// Required: ~R MB", "Failed to open source DB for backup: ", "Failed to
// create backup file: ", "Failed to initialize backup: ", "Backup failed: ",
// "Failed to read backup file metadata: ", "Backup created but failed
// integrity check (deleted): " + the check's text. A failed copy or check
// leaves no file behind.
Result<BackupInfo> create_backup_file(db::Database& database, std::string_view folder, std::string_view suffix,
                                      SystemTime started, const SpaceQuery& space = available_space);

// A consistent copy of the database file at `source` written to `target`
// through SQLite's online backup, on connections of its own (no lock of the
// program's is taken; writers elsewhere go on), as one self-contained file
// (no -wal beside it). Errors: "Failed to open source DB for backup: ",
// "Failed to create backup file: ", "Failed to initialize backup: ",
// "Backup failed: " + the cause; a copy that fails after `target` was
// created leaves no file there.
Status copy_online(const std::filesystem::path& source, const std::filesystem::path& target);

// "PRAGMA integrity_check" answers "ok". Errors: "Failed to open backup for
// integrity check: ", "Integrity check failed: ", "Backup integrity check
// failed: " + its answer.
Status verify_backup_integrity(const std::filesystem::path& file);

// The folder's backup files ("pos_backup_*.db", subfolders not searched),
// newest name first; a missing folder has none. Error: "Failed to read
// backup folder: " + cause.
Result<std::vector<BackupInfo>> list_backups(std::string_view folder);

// The months whose last backup the prune keeps beside the newest backups.
inline constexpr std::size_t kMonthEndsKept = 12;

// Which of a folder's regular backups (newest name first, as listed) the
// prune keeps: the `newest` first, and besides them the latest taken in each
// month of the kMonthEndsKept months up to the newest one its name dates and in every
// financial year (April to March), so that a month's and a year's closing
// books stay when the newest backups move on. When a backup was taken is the time in
// its name, or for a file named otherwise its last change.
std::vector<bool> backups_to_keep(const std::vector<BackupInfo>& regular, std::size_t newest);

// Which backups this installation made: the record of its own, one file's
// path a line, beside "pos.db" (kOwnBackupsFileName), never inside the
// database, which a restore replaces with another till's. A backup folder
// may be shared (a USB stick, a network folder) by several tills, or kept
// by a till restored on a new machine from the one that filled it: the prune
// counts and deletes only what this installation made. The record starts
// with the first backup made under it, together with the folder's backups of
// an earlier release that name this installation's restaurant and terminal
// (read with nothing of the file running); a till restored on a new
// machine starts its record empty, so that nothing of the till it came from
// reads as its own.
// Thread safety: any thread; one process writes the record at a time.
inline constexpr const char* kOwnBackupsFileName = "own_backups.list";

// Adds `file` (a backup just made) to the record. Never fails: a record that
// cannot be written is logged, and the file is then left out of every prune.
void note_own_backup(db::Database& database, const std::filesystem::path& file);

// Starts an empty record where there is none (a restore). Never fails (logged).
void start_own_backup_record(db::Database& database);

// Keeps the regular backups that backups_to_keep keeps, with the newest
// retention-count (settings, 7 when unreadable, at least 1), and the newest
// kSafetyBackupsKept safety backups, counting only the backups this
// installation made (its record, above); every other file stays. Failed
// deletions are logged and skipped; the deleted files leave the record.
// Errors: the lock's, the listing's.
Status prune_old_backups(db::Database& database, std::string_view folder);

// Stores the outcome of an attempt; never fails (a failed write is logged).
void record_backup_health(db::Database& database, bool succeeded, const std::optional<std::string>& error,
                          SystemTime now);

}  // namespace tavolyn::backups
