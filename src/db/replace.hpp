#pragma once
// Putting a whole new database file in place of "pos.db" while the program
// runs (restore of a backup, a backup terminal's full download), and the
// repair at the next start of a replacement that was cut short.
//
// While a replacement is under way a marker file lies beside the database:
// the database path with its extension replaced by "db.restoring", holding
// one compact JSON object
//
//   {"original_db_path":TEXT,"safety_backup_path":TEXT|null,"source_path":TEXT,"timestamp":RFC3339}
//
// It is written before any file is touched and deleted last, so a marker found
// at start-up means that the replacement did not finish.

#include <filesystem>
#include <functional>
#include <optional>

#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::db {

// "<dir>/pos.db" -> "<dir>/pos.db.restoring".
std::filesystem::path restore_marker_path(const std::filesystem::path& db_path);

// "<dir>/pos.db" -> "<dir>/pos.db.restore_upload": a backup the browser
// uploads for the set-up's restore, staged until the restore takes it, the
// set-up is done another way or the owner leaves the restore.
std::filesystem::path restore_upload_path(const std::filesystem::path& db_path);

// Moves `new_file` onto the database's path and reopens the shared
// connection on it, holding the connection's lock throughout; `new_file` is
// gone afterwards. The new file is not checked (callers check it and make the
// safety backup, if any, before the call). The base schema and the first
// migration pass run on the new connection; the rest of the opening sequence
// runs at the next init_database. Errors, each followed by the cause: "DB lock error: ",
// "Failed to open temp connection: ", "Failed to copy new DB: ",
// "Failed to open replaced DB: ", "Failed to set busy_timeout pragma: ",
// "Failed to set WAL journal mode: ", "Failed to set foreign_keys pragma: ",
// "Failed to run migrations on replaced DB: ". The base schema and the
// first pass run on `new_file` first, while the live file is in place: when
// they fail there, nothing is replaced and the shared connection stays on
// the live file (`new_file` stays, for the caller). After a failure past the
// release of the old file, the shared connection is an empty in-memory
// database and the marker stays, so the next start repairs the file.
//
// Every other Database of this process on the file (the web server's, the
// platforms' processor's, a background task's) moves onto the new file with
// the shared connection (database.hpp, "Replacing the file"): from step 1
// their locks wait, the locks held before are given back first (30 s at
// most: "DB lock error: another task kept the database file for 30 s", and
// nothing is replaced), and what waited goes on on the new file. The base
// schema and the first pass are tried on `new_file` before that, while
// everything is still served. Connections opened on their own, outside a
// Database, are not moved: only readers open them.
//
// `prepare`, when given, runs on the new file's connection after the first
// migration pass and before the shared connection moves onto it, under the
// same lock: what must hold before any command or received change meets the
// new file (a restore writes this terminal's identity and numbering back)
// holds before the first one does. When it fails, the file is put in place
// all the same (the marker goes) and its error is returned unchanged.
using PrepareReplacement = std::function<Status(Connection&)>;
Status replace_database_file(Database& db, const std::filesystem::path& new_file,
                             const std::optional<std::filesystem::path>& safety_backup,
                             const PrepareReplacement& prepare = {});

// For tests: as above, but returns "stopped after step N" right after step
// `stop_after_step` (1-15) as if the program had died there.
Status replace_database_file_until(Database& db, const std::filesystem::path& new_file,
                                   const std::optional<std::filesystem::path>& safety_backup, int stop_after_step,
                                   const PrepareReplacement& prepare = {});

// Run once at start-up before any connection to `db_path` exists. When a
// marker is present: keeps the database if it passes its check, otherwise
// restores it from the marker's source file or safety backup (whichever
// exists and passes the check first), and deletes the marker on every path
// that read it. Never fails; the outcome is in the file system and the log
// (target "tavolyn_lib"). A damaged database with nothing to restore from is
// left as it is.
void recover_interrupted_replacement(const std::filesystem::path& db_path);

// Whether the file is a readable SQLite database that passes
// "PRAGMA quick_check"; the error is the cause.
Status check_database_file(const std::filesystem::path& path);

}  // namespace tavolyn::db
