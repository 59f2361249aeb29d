#pragma once
// A backup terminal keeps a whole copy of the primary's database: its LAN
// full sync downloads the primary's file and puts it in place of its own.
// These are the checks of the downloaded file, its installation with this
// terminal's identity kept, and the small reads and clean-ups around it.
//
// The identity is written into the downloaded file before it replaces the
// live one: were it written back only afterwards, a failed write would leave
// the backup terminal running under the primary's identity (its id, its
// role), announcing itself as the primary and numbering as it does.
//
// Every function takes what it works on from its caller; the database lock
// is taken only where a function receives the shared Database.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "records/backups/terminal_identity.hpp"

namespace tavolyn::sync::full_sync {

// The file a download is written to: "pos.db.backup_download" in the folder
// of the live database (the current folder when its path names none).
std::filesystem::path backup_download_path(const std::filesystem::path& db_path);

// How many tables named "orders" the database holds (a view does not count).
db::DbResult<std::int32_t> count_orders_tables(db::Connection& conn);

// Whether the downloaded file may replace the live database: it opens as a
// database, answers "SELECT sqlite_version()" and holds an `orders` table.
// Each refusal deletes the file first: "Downloaded DB is invalid (cannot
// open): ", "Downloaded DB is invalid (cannot query): ", "Downloaded DB
// validation failed: " + the database's text, "Downloaded DB is missing
// orders table". The live database is never touched.
Status check_downloaded_database(const std::filesystem::path& file);

// Writes `identity` (this terminal's `terminal_config` row, saved before the
// download) into the downloaded file, the rows of its audit log that name no
// terminal noted as the primary's (db/audit_origins.hpp), then puts the file
// in place of the live database. Errors: "Failed to restore terminal config: "
// + the write-back's text (the file is deleted and the live database stays as it
// was), "Failed to replace database: " + the replacement's text.
Status install_downloaded_database(db::Database& live, const std::filesystem::path& file,
                                   const backups::SavedRow& identity);

// `last_successful_lan_sync_date` of the settings row; none when it is NULL
// or cannot be read. "DB lock error: " + the lock's text when the lock has failed.
Result<std::optional<std::string>> read_last_lan_sync_date(db::Database& live);

// The host of a primary address for a URL (`address_host`): a port after it
// dropped, an IPv6 address kept whole in brackets; empty when it begins with ":".
std::string primary_host(std::string_view primary_address);

// A key file left from this terminal's own chain no longer belongs to the
// installed database: "audit_hmac.key.enc" beside it is deleted (a failed
// deletion is passed over) and the deletion logged. Nothing when absent.
void remove_stale_audit_key(const std::filesystem::path& db_path);

}  // namespace tavolyn::sync::full_sync
