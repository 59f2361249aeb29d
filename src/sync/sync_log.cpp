#include "sync/sync_log.hpp"

#include <chrono>
#include <utility>

#include "common/log.hpp"
#include "models/row.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA busy_timeout=2000;"
    "CREATE TABLE IF NOT EXISTS sync_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT NOT NULL, "
    "logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS sync_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL)";

constexpr const char* kInsert =
    "INSERT OR IGNORE INTO sync_log (origin, seq, message, logged_at) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kHead = "SELECT COALESCE(MAX(seq), 0) FROM sync_log WHERE origin = ?1";
constexpr const char* kHeads = "SELECT origin, MAX(seq) AS seq FROM sync_log GROUP BY origin ORDER BY origin";
constexpr const char* kAfter = "SELECT message FROM sync_log WHERE origin = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3";
constexpr const char* kPrune = "DELETE FROM sync_log WHERE logged_at < ?1";
constexpr const char* kCursors = "SELECT origin, seq FROM sync_cursors";
constexpr const char* kSetCursor =
    "INSERT INTO sync_cursors (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET seq = excluded.seq";

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A cursor as kCursors and kHeads select it; a value that cannot be read
// counts as none ("", 0) rather than losing the other cursors.
struct CursorRow {
  models::IfReadable<std::string> origin;
  models::IfReadable<std::int64_t> seq;
};
constexpr auto json_record(std::type_identity<CursorRow>) {
  return json::record<CursorRow>("CursorRow", models::column("origin", &CursorRow::origin),
                                 models::column("seq", &CursorRow::seq));
}

db::DbResult<std::vector<LogCursor>> read_cursors(db::Connection& conn, const char* sql) {
  models::RowReader<CursorRow> read;
  return conn.query_map(sql, [&read](const db::Row& row) -> db::DbResult<LogCursor> {
    CursorRow r = TRY(read(row));
    return LogCursor{std::move(r.origin.value).value_or(""), static_cast<std::uint64_t>(r.seq.value.value_or(0))};
  });
}

}  // namespace

Result<std::shared_ptr<SyncLog>> SyncLog::open(const std::filesystem::path& path) {
  auto conn = db::Connection::open(path, db::OpenMode::ReadWriteCreate);
  if (!conn) return err("Failed to open " + path.filename().string() + ": " + conn.error().text());
  if (auto schema = conn->execute_batch(kSchema); !schema) {
    return err("Failed to initialize the change log: " + schema.error().text());
  }
  const std::int64_t cutoff = unix_now() - static_cast<std::int64_t>(kLogRetentionDays) * 86400;
  if (auto pruned = conn->execute(kPrune, cutoff); pruned && *pruned > 0) {
    logger()->info("Dropped {} change log entries older than {} days", *pruned, kLogRetentionDays);
  }
  return std::make_shared<SyncLog>(std::move(conn).value());
}

SyncLog::SyncLog(db::Connection conn) : conn_(std::move(conn)) {
  auto cursors = read_cursors(conn_, kCursors);
  if (cursors) {
    for (auto& c : *cursors) applied_[c.origin] = c.seq;
  } else {
    logger()->warn("Failed to read the applied cursors: {}", cursors.error().text());
  }
}

std::uint64_t SyncLog::head_locked(std::string_view origin) {
  if (auto it = heads_.find(origin); it != heads_.end()) return it->second;
  auto stored = conn_.query_one<std::int64_t>(kHead, std::string(origin));
  if (!stored) logger()->warn("Failed to read the change log of {}: {}", origin, stored.error().text());
  std::uint64_t head = stored ? static_cast<std::uint64_t>(*stored) : 0;
  heads_.emplace(std::string(origin), head);
  return head;
}

bool SyncLog::write_entry(const std::string& origin, std::uint64_t seq, const std::string& text) {
  const std::int64_t now = unix_now();
  auto written = conn_.execute(kInsert, origin, static_cast<std::int64_t>(seq), text, now);
  if (!written) {
    logger()->warn("Failed to log change {} of {}: {}", seq, origin, written.error().text());
    return false;
  }
  // A terminal that never restarts would otherwise keep every change it ever
  // saw; pruning now and then keeps the file to the retention window.
  if (++appends_since_prune_ >= kPruneEvery) {
    appends_since_prune_ = 0;
    const std::int64_t cutoff = now - static_cast<std::int64_t>(kLogRetentionDays) * 86400;
    if (auto pruned = conn_.execute(kPrune, cutoff); pruned && *pruned > 0) {
      logger()->info("Dropped {} change log entries older than {} days", *pruned, kLogRetentionDays);
    }
  }
  return true;
}

void SyncLog::append_own(SyncMessage& message) {
  std::lock_guard lock(mutex_);
  const std::uint64_t seq = head_locked(message.terminal_id) + 1;
  message.seq = seq;
  heads_[message.terminal_id] = seq;
  (void)write_entry(message.terminal_id, seq, serialize_sync_message(message));
}

void SyncLog::advance_own(std::string_view origin, std::uint64_t seq) {
  std::lock_guard lock(mutex_);
  if (head_locked(origin) >= seq) return;
  logger()->warn("The primary holds changes of {} up to {}, beyond this terminal's log: numbering on from there",
                 origin, seq);
  heads_[std::string(origin)] = seq;
}

SyncLog::Stored SyncLog::store_relayed(const SyncMessage& message) {
  if (!message.seq) return Stored::Duplicate;
  std::lock_guard lock(mutex_);
  const std::uint64_t head = head_locked(message.terminal_id);
  if (*message.seq <= head) return Stored::Duplicate;
  if (*message.seq != head + 1) return Stored::OutOfTurn;
  // Held in memory even when the write fails: the change is passed on live,
  // and asking its sender for it again would only fail the same way.
  heads_[message.terminal_id] = *message.seq;
  (void)write_entry(message.terminal_id, *message.seq, serialize_sync_message(message));
  return Stored::Appended;
}

std::uint64_t SyncLog::head(std::string_view origin) {
  std::lock_guard lock(mutex_);
  return head_locked(origin);
}

std::vector<LogCursor> SyncLog::heads() {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::uint64_t, std::less<>> all;
  auto stored = read_cursors(conn_, kHeads);
  if (stored) {
    for (auto& c : *stored) all[c.origin] = c.seq;
  }
  for (const auto& [origin, seq] : heads_) {
    if (seq > all[origin]) all[origin] = seq;
  }
  std::vector<LogCursor> out;
  for (auto& [origin, seq] : all) {
    if (seq > 0) out.push_back(LogCursor{origin, seq});
  }
  return out;
}

std::vector<std::string> SyncLog::texts_after(std::string_view origin, std::uint64_t after, std::size_t limit) {
  std::lock_guard lock(mutex_);
  auto texts = conn_.query_column<std::string>(kAfter, std::string(origin), static_cast<std::int64_t>(after),
                                               static_cast<std::int64_t>(limit));
  if (!texts) {
    logger()->warn("Failed to read the change log of {}: {}", origin, texts.error().text());
    return {};
  }
  return std::move(texts).value();
}

std::uint64_t SyncLog::applied(std::string_view origin) {
  std::lock_guard lock(mutex_);
  auto it = applied_.find(origin);
  return it == applied_.end() ? 0 : it->second;
}

void SyncLog::set_applied(std::string_view origin, std::uint64_t seq) {
  std::lock_guard lock(mutex_);
  applied_[std::string(origin)] = seq;
  if (auto written = conn_.execute(kSetCursor, std::string(origin), static_cast<std::int64_t>(seq)); !written) {
    logger()->warn("Failed to store the applied cursor of {}: {}", origin, written.error().text());
  }
}

std::vector<LogCursor> SyncLog::applied_cursors() {
  std::lock_guard lock(mutex_);
  std::vector<LogCursor> out;
  for (const auto& [origin, seq] : applied_) out.push_back(LogCursor{origin, seq});
  return out;
}

bool SyncLog::has_cursors() {
  std::lock_guard lock(mutex_);
  return !applied_.empty();
}

}  // namespace tavolyn::sync
