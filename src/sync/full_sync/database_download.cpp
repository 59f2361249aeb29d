/*
 * Vets a downloaded copy of the primary's database, gives it this terminal's identity and swaps it
 * in for the live file. The check comes first, since the installation does not look for the orders
 * table itself. The installation reads this terminal's own numbering from the live database, makes
 * its edits in the copy while that is still a separate file, and replaces the live file last. A
 * failure before the swap therefore costs only the copy, which is deleted. Each step lets go of
 * its connection to the copy before the file is deleted or moved.
 */
#include "sync/full_sync/database_download.hpp"

#include "common/web_port.hpp"

#include <system_error>

#include "common/log.hpp"
#include "db/audit_origins.hpp"
#include "db/replace.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "db/terminal.hpp"
#include "sync/sync_log.hpp"

namespace tavolyn::sync::full_sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::full_sync"); }

void discard(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

// The copy's rows without a terminal id are its writer's own chain, never
// this terminal's once the copy carries this terminal's identity.
Status keep_writers_audit_rows_apart(db::Connection& copy) {
  // Has to run while the copy still carries the primary's identity: once this terminal's own is
  // written in, the id read here would name the wrong writer. A copy that gives no id has nobody
  // to credit the rows to and passes unchanged.
  const auto writer = db::read_terminal_id(copy);
  if (!writer) return {};
  auto noted = db::create_audit_log_origins(copy);
  if (noted) noted = db::note_unnamed_audit_rows_of(copy, *writer);
  if (!noted) return err("Failed to keep the primary's audit entries apart: " + noted.error().text());
  return {};
}

}  // namespace

std::filesystem::path backup_download_path(const std::filesystem::path& db_path) {
  return db_path.parent_path() / "pos.db.backup_download";
}

db::DbResult<std::int32_t> count_orders_tables(db::Connection& conn) {
  // Gives 0 or 1, as a schema holds one table of a name at most.
  return conn.query_one<std::int32_t>("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='orders'");
}

Status check_downloaded_database(const std::filesystem::path& file) {
  auto opened = db::Connection::open(file);
  if (!opened) {
    discard(file);
    return err("Downloaded DB is invalid (cannot open): " + opened.error().text());
  }
  db::Connection conn = std::move(*opened);
  if (auto version = conn.query_one<std::string>("SELECT sqlite_version()"); !version) {
    // Replacing the connection with an empty one closes the file first; Windows refuses to delete
    // a file that is still open.
    conn = db::Connection();
    discard(file);
    return err("Downloaded DB is invalid (cannot query): " + version.error().text());
  }
  // This query reads the schema from the file, so content that is no database is refused here if
  // opening let it pass.
  auto tables = count_orders_tables(conn);
  conn = db::Connection();
  if (!tables) {
    discard(file);
    return err("Downloaded DB validation failed: " + tables.error().text());
  }
  if (*tables == 0) {
    discard(file);
    return err("Downloaded DB is missing orders table");
  }
  return {};
}

Status install_downloaded_database(db::Database& live, const std::filesystem::path& file,
                                   const backups::SavedRow& identity) {
  // What this terminal has numbered of its own changes: the copy numbers on
  // past it, never again under a number the others hold.
  auto numbered = live.run([](db::LockedConnection& conn) -> Result<std::pair<std::string, std::uint64_t>> {
    // Must be read before the swap, which takes the live rows away. A terminal T2 whose own
    // changes reach 41 yields the pair T2 and 41; a head that cannot be had counts as 0.
    const std::string me = db::read_terminal_id(*conn).value_or("T1");
    auto head = SyncLog::own_head_in(*conn, me);
    return std::pair<std::string, std::uint64_t>(me, head ? *head : 0);
  });
  {
    auto opened = db::Connection::open(file);
    Status kept = opened ? keep_writers_audit_rows_apart(*opened)
                         : Status(err("Failed to restore terminal config: " + opened.error().text()));
    // Runs after the audit rows are noted, because it overwrites the identity they are credited
    // to.
    if (kept) kept = backups::restore_terminal_config(*opened, identity);
    if (kept && numbered) {
      // An older copy of the primary's may lack the change log's tables: its
      // next opening makes them, and its cursors start from the primary's position.
      if (opened->can_prepare("SELECT seq FROM change_heads")) {
        if (auto adopted = SyncLog::adopt_primary_copy(*opened, numbered->first, numbered->second); !adopted) {
          kept = err("Failed to take the primary's change log: " + adopted.error().text());
        }
      }
    }
    if (!kept) {
      if (opened) *opened = db::Connection();
      discard(file);
      return err("Failed to restore terminal config: " + kept.error());
    }
  }
  // The connection to the copy ended with the block above, so nothing here still holds the file
  // when it takes the live one's place.
  if (auto replaced = db::replace_database_file(live, file, std::nullopt); !replaced) {
    return err("Failed to replace database: " + replaced.error());
  }
  return {};
}

Result<std::optional<std::string>> read_last_lan_sync_date(db::Database& live) {
  auto locked = live.lock();
  if (!locked) return err("DB lock error: " + locked.error());
  auto read = models::read_settings<models::LanSyncSettings>(**locked);
  if (!read) return std::optional<std::string>{};
  return std::move(read->last_successful_lan_sync_date);
}

std::string primary_host(std::string_view primary_address) { return address_host(primary_address); }

void remove_stale_audit_key(const std::filesystem::path& db_path) {
  const auto key = db_path.parent_path() / "audit_hmac.key.enc";
  std::error_code absent;
  (void)std::filesystem::status(key, absent);
  // Tests both the error and the existence, so the log line below appears only when a key file was
  // found.
  if (absent || !std::filesystem::exists(key, absent)) return;
  discard(key);
  logger()->info("Deleted stale HMAC key file after backup DB sync");
}

}  // namespace tavolyn::sync::full_sync
