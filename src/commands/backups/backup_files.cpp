/*
 * Copies the live SQLite database into a dated file, checks the copy, lists a folder's backups and
 * deletes those that the retention rules do not keep. Creating a backup runs from the space check
 * through the copy and the integrity check to an entry in this installation's own record, a text
 * file beside the database. Pruning deletes only files named in that record, so another
 * installation's backups in the same folder stay. The record is read and rewritten whole under one
 * mutex. File names carry the local start time in a fixed-width form, and both the newest-first
 * listing and the choice of what to keep rely on it.
 */
#include "commands/backups/backup_files.hpp"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "db/terminal.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::backups {
namespace fs = std::filesystem;
namespace {

auto logger() { return log::get("tavolyn_lib::commands::backups"); }

constexpr std::string_view kPrefix = "pos_backup_";
constexpr std::string_view kExtension = ".db";
constexpr int kPagesPerStep = 100;
constexpr auto kPauseBetweenSteps = std::chrono::milliseconds(50);

bool is_backup_name(std::string_view name) {
  return name.size() >= kPrefix.size() + kExtension.size() && name.starts_with(kPrefix) && name.ends_with(kExtension);
}

// In C++20 u8string() yields char8_t text, which does not convert to std::string, so the bytes are
// copied across.
std::string path_text(const fs::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// SQLite leaves the handle null when it could not allocate it, and then there is no connection to
// ask for a message.
std::string sqlite_text(sqlite3* db) { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

// localtime_r fills the caller's own struct; localtime would share one buffer between threads.
std::tm local_tm(SystemTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

}  // namespace

// Owns both handles and closes them on each way out. Once both files are open, a failure goes
// through `fail`, which also deletes the partial target.
Status copy_online(const fs::path& source, const fs::path& target) {
  sqlite3* from = nullptr;
  int opened = sqlite3_open_v2(path_text(source).c_str(), &from, SQLITE_OPEN_READONLY, nullptr);
  if (opened == SQLITE_OK) opened = db::open_defensively(from, db::FileCode::runs);
  if (opened != SQLITE_OK) {
    // The message is copied first because its memory belongs to the connection closed on the next
    // line. A handle from a failed open still has to be closed.
    std::string text = sqlite_text(from);
    sqlite3_close(from);
    return err("Failed to open source DB for backup: " + text);
  }
  sqlite3* to = nullptr;
  opened = sqlite3_open_v2(path_text(target).c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (opened == SQLITE_OK) opened = db::open_defensively(to, db::FileCode::runs);
  if (opened != SQLITE_OK) {
    std::string text = sqlite_text(to);
    sqlite3_close(to);
    sqlite3_close(from);
    return err("Failed to create backup file: " + text);
  }
  auto fail = [&](std::string text) -> Status {
    sqlite3_close(to);
    sqlite3_close(from);
    remove_quietly(target);
    return err(std::move(text));
  };
  // A read transaction held on the source for the whole copy pins one WAL
  // snapshot: without it every write of a till between two steps restarts
  // the copy from its first page, and under steady load it never ends.
  if (sqlite3_exec(from, "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("Failed to open source DB for backup: " + sqlite_text(from));
  }
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  // sqlite3_backup_init reports its error on the destination connection, hence `to`.
  if (backup == nullptr) return fail("Failed to initialize backup: " + sqlite_text(to));
  while (true) {
    int rc = sqlite3_backup_step(backup, kPagesPerStep);
    if (rc == SQLITE_DONE) break;
    // SQLITE_OK means that pages remain; busy and locked are passing states and the same step is
    // tried again. Any other code ends the copy.
    if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      std::this_thread::sleep_for(kPauseBetweenSteps);
      continue;
    }
    // Must come before `fail`: sqlite3_close refuses to close a connection that still has an
    // unfinished backup.
    sqlite3_backup_finish(backup);
    return fail("Backup failed: " + std::string(sqlite3_errstr(rc)));
  }
  int rc = sqlite3_backup_finish(backup);
  if (rc != SQLITE_OK) return fail("Backup failed: " + std::string(sqlite3_errstr(rc)));
  // The copy carries the live file's WAL mode; a backup is one self-contained
  // file, so that reading it later leaves no -wal and -shm files beside it.
  rc = sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail("Backup failed: " + sqlite_text(to));
  sqlite3_close(to);
  sqlite3_close(from);
  return {};
}

Result<std::uint64_t> available_space(const fs::path& folder) {
  struct statvfs st {};
  if (statvfs(path_text(folder).c_str(), &st) != 0) return err(std::error_code(errno, std::system_category()).message());
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1,000,000 blocks of
  // 4096 bytes are 4,096,000,000 bytes. Both are widened first so that the product cannot wrap in
  // a 32-bit type.
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

// A start at 14:07:09 on 5 March 2024 without a suffix gives "pos_backup_2024-03-05_140709.db".
// The zero-padded fields make text order equal time order. Two starts in the same second with the
// same suffix share a name.
std::string backup_file_name(SystemTime started, std::string_view suffix) {
  std::tm tm = local_tm(started);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H%M%S", &tm);
  return std::string(kPrefix) + buf + std::string(suffix) + std::string(kExtension);
}

std::string format_backup_time(SystemTime t) {
  std::tm tm = local_tm(t);
  char base[32];
  std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
  auto since = t.time_since_epoch();
  // floor, not truncation, keeps the fraction from going negative for times before 1970.
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - std::chrono::floor<std::chrono::seconds>(since))
                   .count();
  std::string fraction;
  if (nanos != 0) {
    std::string digits = fmt::format("{:09d}", nanos);
    // Keeps the shortest of 3, 6 or 9 digits that loses nothing: 250,000,000 ns gives ".250",
    // 1,500,000 ns gives ".001500", and 1,500 ns needs all nine.
    std::size_t keep = nanos % 1000000 == 0 ? 3 : nanos % 1000 == 0 ? 6 : 9;
    fraction = "." + digits.substr(0, keep);
  }
  char zone[8];
  std::strftime(zone, sizeof zone, "%z", &tm);
  std::string offset(zone);
  // Turns strftime's "+0530" into "+05:30".
  if (offset.size() == 5) offset.insert(3, ":");
  return std::string(base) + fraction + offset;
}

Status verify_backup_integrity(const fs::path& file) {
  auto conn = db::Connection::open(file, db::OpenMode::FromOutside);
  if (!conn) return err("Failed to open backup for integrity check: " + conn.error().text());
  auto answer = conn->query_one<std::string>("PRAGMA integrity_check");
  if (!answer) return err("Integrity check failed: " + answer.error().text());
  if (*answer != "ok") return err("Backup integrity check failed: " + *answer);
  return {};
}

Result<BackupInfo> create_backup_file(db::Database& database, std::string_view folder_text, std::string_view suffix,
                                      SystemTime started, const SpaceQuery& space) {
  const fs::path folder(folder_text);
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return err("Failed to create backup folder: " + ec.message());
  }

  std::error_code size_ec;
  const std::uintmax_t db_size = fs::file_size(database.path(), size_ec);
  // The space check is advisory when it cannot be made: an unreadable database size skips it and a
  // failed query is only logged. When it works, twice the database size is required, so 300 MiB
  // needs 600 MiB free.
  if (!size_ec && db_size > 0) {
    auto available = space(folder);
    if (!available) {
      logger()->warn("Could not check disk space (proceeding anyway): {}", available.error());
    } else if (*available < 2 * static_cast<std::uint64_t>(db_size)) {
      constexpr std::uint64_t kMiB = 1024 * 1024;
      return err(fmt::format("Insufficient disk space for backup. Available: {} MB, Required: ~{} MB",
                             *available / kMiB, 2 * static_cast<std::uint64_t>(db_size) / kMiB));
    }
  }

  const std::string name = backup_file_name(started, suffix);
  const fs::path target = folder / name;
  TRY(copy_online(database.path(), target));

  const std::uintmax_t size = fs::file_size(target, ec);
  if (ec) return err("Failed to read backup file metadata: " + ec.message());
  if (auto checked = verify_backup_integrity(target); !checked) {
    remove_quietly(target);
    return err("Backup created but failed integrity check (deleted): " + checked.error());
  }
  // Comes last, so a copy that failed its check and was deleted does not enter the record.
  note_own_backup(database, target);
  return BackupInfo{path_text(target), name, static_cast<std::uint64_t>(size), format_backup_time(started)};
}

// A missing folder is an empty list, not an error. A file whose size or time cannot be read, for
// instance because it vanished during the walk, is skipped.
Result<std::vector<BackupInfo>> list_backups(std::string_view folder_text) {
  const fs::path folder(folder_text);
  std::error_code ec;
  if (!fs::exists(folder, ec) || ec) return std::vector<BackupInfo>{};
  fs::directory_iterator it(folder, ec);
  if (ec) return err("Failed to read backup folder: " + ec.message());
  std::vector<BackupInfo> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    std::string name = path_text(entry.path().filename());
    if (!is_backup_name(name)) continue;
    std::error_code entry_ec;
    auto size = entry.file_size(entry_ec);
    if (entry_ec) continue;
    auto modified = entry.last_write_time(entry_ec);
    if (entry_ec) continue;
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is formatted.
    auto when = std::chrono::file_clock::to_sys(modified);
    out.push_back({path_text(entry.path()), std::move(name), static_cast<std::uint64_t>(size),
                   format_backup_time(std::chrono::time_point_cast<SystemTime::duration>(when))});
  }
  // Newest first by name. backups_to_keep and the safety-copy count in prune_old_backups take the
  // front of the list as the newest.
  std::sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) { return a.filename > b.filename; });
  return out;
}

namespace {

bool digits_at(std::string_view text, std::initializer_list<std::size_t> places) {
  for (std::size_t at : places) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  }
  return true;
}

// The time in a backup's name, "YYYY-MM-DD_HHMMSS" after the prefix.
std::optional<std::string_view> named_time(const BackupInfo& b) {
  const std::string_view stamp = std::string_view(b.filename).substr(kPrefix.size());
  // digits_at checks bounds and runs first, so the text has at least 17 characters before the
  // separators are read. Text after those 17, such as a suffix, is ignored. Digits are not checked
  // for range.
  if (!digits_at(stamp, {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16}) || stamp[4] != '-' || stamp[7] != '-' ||
      stamp[10] != '_') {
    return std::nullopt;
  }
  return stamp.substr(0, 17);
}

// When a backup was taken, "YYYY-MM-DD HHMMSS": from its name's time, or,
// for a file named otherwise (placed by hand), from its last change; empty
// when neither reads.
std::string taken_at(const BackupInfo& b) {
  // Both sources end in the same shape, so they compare as text: "2024-03-05_140709" and
  // "2024-03-05T14:07:09+05:30" each give "2024-03-05 140709".
  if (auto stamp = named_time(b)) return std::string(stamp->substr(0, 10)) + " " + std::string(stamp->substr(11, 6));
  const std::string_view made = b.created_at;
  if (digits_at(made, {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})) {
    return std::string(made.substr(0, 10)) + " " + std::string(made.substr(11, 2)) + std::string(made.substr(14, 2)) +
           std::string(made.substr(17, 2));
  }
  return {};
}

// The financial year (April to March) of "YYYY-MM-...": the year it begins in.
int financial_year_of(std::string_view taken) {
  // "2024-03-05" belongs to 2023 and "2024-04-01" to 2024. The text must be one that taken_at
  // filled in, since std::stoi throws on an empty string.
  const int year = std::stoi(std::string(taken.substr(0, 4)));
  const int month = std::stoi(std::string(taken.substr(5, 2)));
  return month >= 4 ? year : year - 1;
}

}  // namespace

// A backup stays if any one rule wants it: among the first `newest` entries, last of a recent
// month, or last of a financial year. Expects the list newest first and answers by the same
// indexes. An undated file can be kept by the first rule alone.
std::vector<bool> backups_to_keep(const std::vector<BackupInfo>& regular, std::size_t newest) {
  std::vector<bool> keep(regular.size(), false);
  for (std::size_t i = 0; i < regular.size() && i < newest; ++i) keep[i] = true;
  // The latest backup of each month and of each financial year, by when it
  // was taken; of two taken at once the one listed first.
  std::map<std::string, std::size_t> month_last;
  std::map<int, std::size_t> year_last;
  std::vector<std::string> taken(regular.size());
  // The year of months runs back from the newest backup that its name dates:
  // a file's time (a file copied in by hand) says less of when it was taken.
  std::string newest_named;
  for (std::size_t i = 0; i < regular.size(); ++i) {
    taken[i] = taken_at(regular[i]);
    if (taken[i].empty()) continue;
    if (named_time(regular[i]) && taken[i] > newest_named) newest_named = taken[i];
    const auto pick = [&](auto& last, const auto& key) {
      // try_emplace leaves an existing entry alone, and only a strictly later time replaces it, so
      // a tie stays with the one listed first.
      auto [at, made] = last.try_emplace(key, i);
      if (!made && taken[i] > taken[at->second]) at->second = i;
    };
    pick(month_last, taken[i].substr(0, 7));
    pick(year_last, financial_year_of(taken[i]));
  }
  // The months of the year up to the newest one.
  const auto month_number = [](std::string_view month) {
    // Numbers months without a gap at New Year: 2023-12 is 24288 and 2024-01 is 24289. It reads
    // just the first seven characters, so it takes a full date as well as a month key.
    return std::stoi(std::string(month.substr(0, 4))) * 12 + std::stoi(std::string(month.substr(5, 2)));
  };
  if (!month_last.empty()) {
    const int latest = month_number(newest_named.empty() ? month_last.rbegin()->first : newest_named);
    for (const auto& [month, i] : month_last) {
      // A month after the newest named one, possible with a file dated by its last change, gives a
      // negative difference and is kept too.
      if (latest - month_number(month) < static_cast<int>(kMonthEndsKept)) keep[i] = true;
    }
  }
  for (const auto& [year, i] : year_last) keep[i] = true;
  return keep;
}

// ---- the backups this installation made ----

namespace {

std::mutex& record_mutex() {
  static std::mutex m;
  return m;
}

fs::path record_path(const db::Database& database) {
  const fs::path& db = database.path();
  return (db.has_parent_path() ? db.parent_path() : fs::path(".")) / kOwnBackupsFileName;
}

// One name for a file, however the folder was spelt.
std::string record_key(const fs::path& file) {
  std::error_code ec;
  // weakly_canonical also works for a file that no longer exists. Keys are compared as plain text,
  // so each path must pass through here before it is stored or looked up.
  fs::path resolved = fs::weakly_canonical(file, ec);
  return path_text(ec ? file : resolved);
}

// The record, or nothing when there is none yet.
std::optional<std::set<std::string>> read_record(const fs::path& record) {
  // No record and an empty record differ: without one, note_own_backup looks for earlier backups
  // to adopt. A record that exists but cannot be read counts as empty, which gives
  // prune_old_backups nothing to delete.
  std::error_code ec;
  if (!fs::exists(record, ec)) return std::nullopt;
  auto text = read_whole_file(record);
  if (!text) {
    logger()->warn("Failed to read the record of this installation's backups: {}", text.error());
    return std::set<std::string>{};
  }
  std::set<std::string> out;
  std::size_t from = 0;
  while (from < text->size()) {
    std::size_t end = text->find('\n', from);
    if (end == std::string::npos) end = text->size();
    if (end > from) out.insert(text->substr(from, end - from));
    from = end + 1;
  }
  return out;
}

void write_record(const fs::path& record, const std::set<std::string>& files) {
  std::string text;
  for (const auto& f : files) {
    // A path with a line break would read back as two entries, so it is left out, and that file is
    // then not pruned.
    if (f.find('\n') == std::string::npos) text += f + "\n";
  }
  if (auto written = write_private_file(record, text); !written) {
    logger()->warn("Failed to keep the record of this installation's backups: {}", written.error());
  }
}

struct Maker {
  std::optional<std::string> restaurant_uid;
  std::optional<std::string> terminal_id;
  bool operator==(const Maker&) const = default;
};

Maker maker_of(db::Connection& conn) {
  Maker m;
  if (auto identity = models::find_settings<models::InstallationSettings>(conn); identity && identity->has_value()) {
    m.restaurant_uid = (*identity)->restaurant_uid;
  }
  m.terminal_id = db::read_terminal_id(conn);
  return m;
}

// The folder's backups that an earlier release of this installation made:
// those naming its restaurant and terminal. A file that says neither is
// nobody's to delete.
std::set<std::string> earlier_own_backups(db::Database& database, const fs::path& folder, const fs::path& made) {
  Maker mine;
  {
    // The live connection is given back at the end of this block, before each backup in the folder
    // is opened.
    auto conn = database.lock();
    if (!conn) return {};
    mine = maker_of(**conn);
  }
  std::set<std::string> out;
  // Two makers with both fields empty would compare equal, so without this check every unmarked
  // file would pass for this installation's own.
  if (!mine.restaurant_uid || !mine.terminal_id) return out;
  auto listed = list_backups(path_text(folder));
  if (!listed) return out;
  for (const auto& b : *listed) {
    if (record_key(b.path) == record_key(made)) continue;
    auto conn = db::Connection::open(b.path, db::OpenMode::FromOutside);
    if (conn && maker_of(*conn) == mine) out.insert(record_key(b.path));
  }
  return out;
}

}  // namespace

// May take the database lock while holding the record mutex. prune_old_backups therefore drops its
// connection before it takes the mutex; holding both in the opposite order could deadlock.
void note_own_backup(db::Database& database, const fs::path& file) {
  const fs::path record = record_path(database);
  std::lock_guard guard(record_mutex());
  auto own = read_record(record);
  if (!own) own = earlier_own_backups(database, file.parent_path(), file);
  own->insert(record_key(file));
  write_record(record, *own);
}

// An empty record is enough to keep note_own_backup from adopting earlier backups later on.
void start_own_backup_record(db::Database& database) {
  const fs::path record = record_path(database);
  std::lock_guard guard(record_mutex());
  if (!read_record(record)) write_record(record, {});
}

Status prune_old_backups(db::Database& database, std::string_view folder) {
  std::int32_t keep = 7;
  {
    auto conn = TRY(database.lock());
    auto backups = models::read_settings<models::BackupSettings>(*conn);
    // At least one is kept: a setting of 0 or below becomes 1, and an unset one 7.
    if (backups) keep = std::max<std::int32_t>(backups->backup_retention_count.value_or(7), 1);
  }
  auto listed = TRY(list_backups(folder));
  const fs::path record = record_path(database);
  std::lock_guard guard(record_mutex());
  std::set<std::string> own = read_record(record).value_or(std::set<std::string>{});
  std::vector<BackupInfo> files;
  for (auto& f : listed) {
    if (own.contains(record_key(f.path))) files.push_back(std::move(f));
  }
  std::vector<BackupInfo> regular;
  std::size_t safety = 0;
  // A failed deletion is only logged; the file still exists, so it stays in the record and the
  // next prune tries again.
  const auto remove = [](const BackupInfo& f, const char* kind) {
    std::error_code ec;
    fs::remove(fs::path(f.path), ec);
    if (ec) logger()->warn("Failed to delete {} {}: {}", kind, f.filename, ec.message());
    else logger()->info("Deleted {}: {}", kind, f.filename);
  };
  for (const auto& f : files) {
    if (f.filename.find(kPreRestoreSuffix) == std::string::npos) {
      regular.push_back(f);
    } else if (++safety > kSafetyBackupsKept) {
      remove(f, "old safety backup");
    }
  }
  const std::vector<bool> kept = backups_to_keep(regular, static_cast<std::size_t>(keep));
  for (std::size_t i = 0; i < regular.size(); ++i) {
    if (!kept[i]) remove(regular[i], "old backup");
  }
  // What is gone from this folder, by this prune or by hand, leaves the
  // record; another folder's (a stick not plugged in) stays.
  const std::string here = record_key(fs::path(folder));
  std::erase_if(own, [&](const std::string& f) {
    std::error_code ec;
    // An error while looking for the file counts as "may still exist" and keeps the entry.
    return path_text(fs::path(f).parent_path()) == here && !fs::exists(fs::path(f), ec) && !ec;
  });
  write_record(record, own);
  return {};
}

// A success clears the error and the failure count; a failure leaves last_backup_at at the last
// good backup and adds one, with NULL counting as 0. Trouble writing this is logged and not
// reported to the caller.
void record_backup_health(db::Database& database, bool succeeded, const std::optional<std::string>& error,
                          SystemTime now) {
  auto conn = database.lock();
  if (!conn) {
    logger()->warn("Failed to update backup health (non-fatal): {}", conn.error());
    return;
  }
  auto written = succeeded
                     ? (*conn)->execute("UPDATE settings SET last_backup_at = ?1, last_backup_error = NULL, "
                                        "backup_consecutive_failures = 0 WHERE id = 1",
                                        format_backup_time(std::chrono::floor<std::chrono::seconds>(now)))
                     : (*conn)->execute("UPDATE settings SET last_backup_error = ?1, backup_consecutive_failures = "
                                        "COALESCE(backup_consecutive_failures, 0) + 1 WHERE id = 1",
                                        error);
  if (!written) logger()->warn("Failed to update backup health (non-fatal): {}", written.error().text());
}

}  // namespace tavolyn::backups
