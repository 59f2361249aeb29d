#include "db/replace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/utf8.hpp"
#include "db/init.hpp"
#include "db/migrations.hpp"
#include "db/own_schema.hpp"

namespace tavolyn::embedded {
extern const std::string_view base_schema_sql;
}  // namespace tavolyn::embedded

namespace tavolyn::db {
namespace fs = std::filesystem;
namespace {

// How long a replacement waits for the locks taken before it to be given back.
constexpr std::chrono::seconds kSwapPatience{30};

fs::path with_extension(const fs::path& db_path, const char* extension) {
  fs::path p = db_path;
  p.replace_extension(extension);
  return p;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// SQLite's companion files; a stale write-ahead log must never meet another file.
void remove_wal_files(const fs::path& db_path) {
  remove_quietly(with_extension(db_path, ".db-wal"));
  remove_quietly(with_extension(db_path, ".db-shm"));
}

std::string path_text(const fs::path& p) { return utf8_lossy(p.native()); }

// Local time in RFC 3339 with the local offset: 2025-06-15T21:04:05.123456+05:30.
std::string rfc3339_local_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  long offset_minutes = local.tm_gmtoff / 60;
  char sign = offset_minutes < 0 ? '-' : '+';
  if (offset_minutes < 0) offset_minutes = -offset_minutes;
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char out[64];
  std::snprintf(out, sizeof out, "%s.%06lld%c%02ld:%02ld", date, static_cast<long long>(micros), sign,
                offset_minutes / 60, offset_minutes % 60);
  return out;
}

// The marker's JSON is made and read by SQLite's JSON functions on a
// private in-memory connection, which keeps the escaping exact.
Result<std::string> marker_json(const fs::path& db_path, const std::optional<fs::path>& safety_backup,
                                const fs::path& source) {
  auto conn = TRY(Connection::open(":memory:"));
  std::optional<std::string> backup_text;
  if (safety_backup) backup_text = path_text(*safety_backup);
  return conn
      .query_one<std::string>(
          "SELECT json_object('original_db_path', ?1, 'safety_backup_path', ?2, 'source_path', ?3, 'timestamp', ?4)",
          path_text(db_path), backup_text, path_text(source), rfc3339_local_now());
}

struct MarkerPaths {
  std::optional<std::string> source;
  std::optional<std::string> safety_backup;
};

// The two recovery paths of a marker (each only when it is a JSON text), or
// nullopt when the marker is not JSON at all.
Result<std::optional<MarkerPaths>> parse_marker(std::string_view text) {
  if (first_invalid_utf8(text)) return std::optional<MarkerPaths>();
  auto conn = TRY(Connection::open(":memory:"));
  std::string json(text);
  auto valid = TRY(conn.query_one<std::int64_t>("SELECT json_valid(?1)", json));
  if (valid != 1) return std::optional<MarkerPaths>();
  return conn
      .query_row(
          "SELECT CASE WHEN json_type(?1, '$.source_path') = 'text' THEN json_extract(?1, '$.source_path') END, "
          "CASE WHEN json_type(?1, '$.safety_backup_path') = 'text' THEN json_extract(?1, '$.safety_backup_path') END",
          [](const Row& row) -> DbResult<std::optional<MarkerPaths>> {
            auto source = TRY(row.get<std::optional<std::string>>(0));
            auto safety_backup = TRY(row.get<std::optional<std::string>>(1));
            return std::optional<MarkerPaths>(MarkerPaths{std::move(source), std::move(safety_backup)});
          },
          json);
}

Status sync_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(std::string(std::strerror(errno)));
  int rc = ::fsync(fd);
  std::string cause = rc != 0 ? std::strerror(errno) : "";
  ::close(fd);
  if (rc != 0) return err(cause);
  return {};
}

// Copies `from` onto the database path through a temporary file beside it and
// a rename, so that a crash during the copy never leaves half a database; the
// stale write-ahead log of the file being replaced goes first.
Status copy_into_place(const fs::path& from, const fs::path& db_path) {
  fs::path tmp = db_path;
  tmp += ".copying";
  std::error_code ec;
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    remove_quietly(tmp);
    return err(ec.message());
  }
  if (auto s = sync_file(tmp); !s) {
    remove_quietly(tmp);
    return s;
  }
  remove_wal_files(db_path);
  fs::rename(tmp, db_path, ec);
  if (ec) {
    remove_quietly(tmp);
    return err(ec.message());
  }
  return {};
}

}  // namespace

fs::path restore_marker_path(const fs::path& db_path) { return with_extension(db_path, ".db.restoring"); }

fs::path restore_upload_path(const fs::path& db_path) { return with_extension(db_path, ".db.restore_upload"); }

Status check_database_file(const fs::path& path) {
  auto conn = TRY(Connection::open(path, OpenMode::FromOutside));
  TRY(conn.query_one<std::string>("SELECT sqlite_version()"));
  // Opening and asking the version never reads the file; the quick check reads every page.
  auto verdict = TRY(conn.query_one<std::string>("PRAGMA quick_check"));
  if (verdict != "ok") return err(verdict);
  return {};
}

Status replace_database_file(Database& db, const fs::path& new_file, const std::optional<fs::path>& safety_backup,
                             const PrepareReplacement& prepare) {
  return replace_database_file_until(db, new_file, safety_backup, 0, prepare);
}

Status replace_database_file_until(Database& db, const fs::path& new_file,
                                   const std::optional<fs::path>& safety_backup, int stop_after_step,
                                   const PrepareReplacement& prepare) {
  auto logger = log::get("tavolyn_lib::db");
  auto stopped = [&](int step) { return step == stop_after_step; };
  auto stop_text = [](int step) { return "stopped after step " + std::to_string(step); };
  const fs::path& db_path = db.path();
  const fs::path marker = restore_marker_path(db_path);

  // The new file made what a start of this release makes of it, while the
  // live one is still in place and served: brought to this layout, with
  // every index and trigger the program makes whatever the file lacked,
  // and every figure kept beside the rows made again from its rows. Data
  // that break a rule of the layout (two bookings of one table at one time
  // where an older release made no unique index for it) refuse the file
  // here, and nothing is replaced. The same steps after the swap then find
  // nothing to do.
  {
    const auto failed = [](const DbError& e) { return err("Failed to run migrations on replaced DB: " + e.text()); };
    auto trial = Connection::open(new_file);
    if (!trial) return err("Failed to open replaced DB: " + trial.error().text());
    if (auto r = trial->execute_batch(embedded::base_schema_sql); !r) return failed(r.error());
    if (auto r = run_migrations(*trial); !r) return failed(r.error());
    const fs::path data_dir = db_path.has_parent_path() ? db_path.parent_path() : fs::path(".");
    if (auto r = initialize_schema(*trial, data_dir); !r) return failed(r.error());
    auto made = make_missing_own_objects(*trial);
    if (!made) return failed(made.error());
    if (!made->empty()) {
      std::string names;
      for (const auto& n : *made) names += (names.empty() ? "" : ", ") + n;
      logger->warn("The replacing file lacked {} of the program's indexes and triggers, made now: {}", made->size(),
                   names);
    }
    if (auto r = make_kept_figures_again(*trial); !r) return failed(r.error());
    if (auto r = set_back_row_counters(*trial); !r) return failed(r.error());
  }

  // 1. Every Database of this process on the file is held back from here
  // and the lock is held to the end: no command, route or task writes while
  // the file changes, and what waits goes on on the new file.
  auto swap = FileSwap::begin(db, kSwapPatience);
  if (!swap) return err("DB lock error: " + swap.error());
  auto locked = db.lock();
  if (!locked) return err("DB lock error: " + locked.error());
  if (stopped(1)) return err(stop_text(1));

  // 2. The marker comes first, so that an interruption from here on is repaired.
  auto marker_text = marker_json(db_path, safety_backup, new_file);
  Status marker_written = marker_text ? write_private_file(marker, *marker_text) : Status(err(marker_text.error()));
  if (!marker_written) logger->warn("Failed to write restore marker file (non-fatal): {}", marker_written.error());
  if (stopped(2)) return err(stop_text(2));

  // The others' connections move with the shared one.
  std::vector<LockedConnection> others = swap->lock_others();

  // 3. Everything committed reaches the main file; SQLite would refuse the
  // copy as busy beside one of the log's copier.
  {
    const Database::LogCopyHold no_copier(db);
    (void)(*locked)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  if (stopped(3)) return err(stop_text(3));

  // 4-5. Park the shared connection on an empty in-memory database; closing
  // the old connection releases the file.
  auto placeholder = Connection::open(":memory:");
  if (!placeholder) return err("Failed to open temp connection: " + placeholder.error().text());
  if (stopped(4)) return err(stop_text(4));
  for (LockedConnection& other : others) {
    auto parked = Connection::open(":memory:");
    if (!parked) return err("Failed to open temp connection: " + parked.error().text());
    Connection old = other.replace(std::move(*parked));
  }
  { Connection old = locked->replace(std::move(*placeholder)); }
  if (stopped(5)) return err(stop_text(5));

  // 6.
  remove_wal_files(db_path);
  if (stopped(6)) return err(stop_text(6));

  // 7. A rename is atomic; across file systems a copy stands in for it.
  std::error_code ec;
  fs::rename(new_file, db_path, ec);
  if (ec) {
    logger->warn("Atomic rename failed ({}), falling back to copy+delete", ec.message());
    if (auto copied = copy_into_place(new_file, db_path); !copied) return err("Failed to copy new DB: " + copied.error());
    remove_quietly(new_file);
  }
  if (stopped(7)) return err(stop_text(7));

  // 8-12. The connection settings of every opening, then the first migration pass.
  auto fresh = Connection::open(db_path);
  if (!fresh) return err("Failed to open replaced DB: " + fresh.error().text());
  if (stopped(8)) return err(stop_text(8));
  if (auto r = fresh->set_busy_timeout(kBusyTimeoutMs); !r) {
    return err("Failed to set busy_timeout pragma: " + r.error().text());
  }
  if (stopped(9)) return err(stop_text(9));
  if (auto r = fresh->execute_batch("PRAGMA journal_mode=WAL"); !r) {
    return err("Failed to set WAL journal mode: " + r.error().text());
  }
  if (stopped(10)) return err(stop_text(10));
  if (auto r = fresh->execute_batch("PRAGMA foreign_keys = ON"); !r) {
    return err("Failed to set foreign_keys pragma: " + r.error().text());
  }
  if (stopped(11)) return err(stop_text(11));
  // The base schema first, as every opening runs it: a file of an older
  // layout may lack whole tables that the first pass adds columns to.
  if (auto r = fresh->execute_batch(embedded::base_schema_sql); !r) {
    return err("Failed to run migrations on replaced DB: " + r.error().text());
  }
  if (auto r = run_migrations(*fresh); !r) return err("Failed to run migrations on replaced DB: " + r.error().text());
  if (stopped(12)) return err(stop_text(12));
  // Still under the lock and before the shared connection moves: nothing
  // meets the new file until it is what the caller needs it to be.
  const Status prepared = prepare ? prepare(*fresh) : Status{};

  // 13. The others first, each with the settings of its opening: the
  // shared connection moving last is what callers of this one see.
  for (LockedConnection& other : others) {
    auto reopened = open_connection(db_path);
    if (!reopened) {
      logger->error("A connection of another task stays off the database until the next start: {}",
                    reopened.error().text());
      continue;
    }
    Connection placeholder_done = other.replace(std::move(*reopened));
  }
  others.clear();
  { Connection placeholder_done = locked->replace(std::move(*fresh)); }
  if (stopped(13)) return err(stop_text(13));

  // 14-15.
  remove_quietly(marker);
  if (stopped(14)) return err(stop_text(14));
  if (!prepared) return prepared;
  logger->info("Database file replaced successfully from {}", path_text(new_file));
  return {};
}

void recover_interrupted_replacement(const fs::path& db_path) {
  auto logger = log::get("tavolyn_lib");
  const fs::path marker = restore_marker_path(db_path);
  std::error_code ec;
  if (!fs::exists(marker, ec)) return;
  logger->warn("Detected interrupted DB replacement — attempting recovery");

  auto text = read_whole_file(marker);
  if (!text) {
    logger->warn("Failed to read restore marker: {}", text.error());
    remove_quietly(marker);
    return;
  }
  auto parsed = parse_marker(*text);
  if (!parsed) {
    logger->warn("Failed to read restore marker: {}", parsed.error());
    remove_quietly(marker);
    return;
  }
  if (!parsed->has_value()) {
    remove_quietly(marker);
    return;
  }
  const MarkerPaths& paths = **parsed;

  if (check_database_file(db_path)) {
    logger->info("pos.db is valid — interrupted replacement did not cause damage");
    remove_quietly(marker);
    return;
  }
  logger->error("pos.db is missing or corrupted after interrupted replacement");

  const std::pair<const char*, const std::optional<std::string>*> candidates[] = {
      {"source", &paths.source}, {"safety backup", &paths.safety_backup}};
  for (const auto& [label, candidate] : candidates) {
    if (!candidate->has_value() || !fs::exists(fs::path(**candidate), ec)) continue;
    fs::path from(**candidate);
    // A damaged copy would only replace one broken file with another.
    if (auto usable = check_database_file(from); !usable) {
      logger->warn("Not recovering from {} {}: {}", label, **candidate, usable.error());
      continue;
    }
    logger->info("Recovering from {}: {}", label, **candidate);
    if (auto copied = copy_into_place(from, db_path); copied) {
      remove_quietly(marker);
      return;
    } else {
      logger->warn("Failed to recover from {} {}: {}", label, **candidate, copied.error());
    }
  }
  logger->error("CRITICAL: Could not recover database — will start with blank DB");
  remove_quietly(marker);
}

}  // namespace tavolyn::db
