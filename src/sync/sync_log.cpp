#include "sync/sync_log.hpp"

#include <chrono>
#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "common/time.hpp"
#include "models/row.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

constexpr const char* kInsert =
    "INSERT OR IGNORE INTO change_log (origin, seq, message, logged_at) VALUES (?1, ?2, ?3, ?4)";
// A terminal's own head is its last entry, which no prune takes, unless a
// floor set in change_heads is higher: numbering an own change writes one
// row, not two.
constexpr const char* kHead =
    "SELECT MAX(COALESCE((SELECT seq FROM change_heads WHERE origin = ?1), 0), "
    "COALESCE((SELECT MAX(seq) FROM change_log WHERE origin = ?1), 0))";
constexpr const char* kSetHead =
    "INSERT INTO change_heads (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET seq = excluded.seq "
    "WHERE excluded.seq > change_heads.seq";
constexpr const char* kHeads =
    "SELECT origin, MAX(seq) AS seq FROM (SELECT origin, seq FROM change_heads UNION ALL "
    "SELECT origin, MAX(seq) FROM change_log WHERE origin = (SELECT terminal_id FROM terminal_config WHERE id = 1)) "
    "WHERE origin IS NOT NULL GROUP BY origin HAVING MAX(seq) > 0 ORDER BY origin";
constexpr const char* kAfter = "SELECT message FROM change_log WHERE origin = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3";
// The newest entry of each origin stays: it is its origin's head.
constexpr const char* kPrune =
    "DELETE FROM change_log WHERE logged_at < ?1 AND seq < (SELECT MAX(seq) FROM change_log newest "
    "WHERE newest.origin = change_log.origin)";
constexpr const char* kCursor = "SELECT COALESCE((SELECT seq FROM change_cursors WHERE origin = ?1), 0)";
constexpr const char* kCursors = "SELECT origin, seq FROM change_cursors ORDER BY origin";
constexpr const char* kSetCursor =
    "INSERT INTO change_cursors (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET seq = excluded.seq";
constexpr const char* kRefuse =
    "INSERT OR REPLACE INTO change_refusals (origin, seq, message, reason, order_id, refused_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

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

struct GapRow {
  std::int64_t after_seq = 0;
  std::int64_t upto_seq = 0;
};
constexpr auto json_record(std::type_identity<GapRow>) {
  using R = GapRow;
  return json::record<R>("GapRow", models::column("after_seq", &R::after_seq), models::column("upto_seq", &R::upto_seq));
}

struct RefusalRow {
  std::string origin;
  std::int64_t seq = 0;
  std::optional<std::string> order_id;
  std::optional<std::string> order_number;
  std::string reason;
  std::string refused_at;
};
constexpr auto json_record(std::type_identity<RefusalRow>) {
  using R = RefusalRow;
  return json::record<R>("RefusalRow", models::column("origin", &R::origin), models::column("seq", &R::seq),
                         models::column("order_id", &R::order_id), models::column("order_number", &R::order_number),
                         models::column("reason", &R::reason), models::column("refused_at", &R::refused_at));
}

// A read of the log that cannot fail the caller: what failed reads as `fallback`.
template <class T, class F>
T read_or(db::Database& db, std::string_view what, T fallback, F&& read) {
  auto got = db.read([&](db::Connection& conn) -> Result<T> {
    auto r = read(conn);
    if (!r) return err(r.error().text());
    return T(std::move(r).value());
  });
  if (!got) {
    logger()->warn("Failed to read {} of the change log: {}", what, got.error());
    return fallback;
  }
  return std::move(got).value();
}

}  // namespace

SyncLog::SyncLog(std::shared_ptr<db::Database> db) : db_(std::move(db)) {}

db::DbResult<std::uint64_t> SyncLog::take_number(db::Connection& conn, std::string_view origin) {
  const std::int64_t head = TRY(conn.query_one<std::int64_t>(kHead, origin));
  // Taken by the entry written under it in the same transaction.
  return static_cast<std::uint64_t>(head + 1);
}

db::DbResult<void> SyncLog::write_entry(db::Connection& conn, const SyncMessage& message) {
  if (!message.seq) return err(db::DbError::other("A change without its number cannot be logged"));
  TRY(conn.execute(kInsert, message.terminal_id, static_cast<std::int64_t>(*message.seq),
                   serialize_sync_message(message), unix_now()));
  return {};
}

db::DbResult<SyncLog::Stored> SyncLog::store_relayed(db::Connection& conn, const SyncMessage& message) {
  if (!message.seq) return Stored::Duplicate;
  const auto head = static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, message.terminal_id)));
  if (*message.seq <= head) return Stored::Duplicate;
  if (*message.seq != head + 1) return Stored::OutOfTurn;
  TRY(conn.execute(kSetHead, message.terminal_id, static_cast<std::int64_t>(*message.seq)));
  TRY(write_entry(conn, message));
  return Stored::Appended;
}

db::DbResult<void> SyncLog::pass_gone(db::Connection& conn, std::string_view origin, std::uint64_t upto) {
  TRY(conn.execute(kSetHead, origin, static_cast<std::int64_t>(upto)));
  TRY(conn.execute("INSERT INTO change_cursors (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET "
                   "seq = MAX(seq, excluded.seq)",
                   origin, static_cast<std::int64_t>(upto)));
  return {};
}

db::DbResult<void> SyncLog::keep_copy(db::Connection& conn, const SyncMessage& message) {
  if (!message.seq) return {};
  TRY(write_entry(conn, message));
  TRY(conn.execute(kSetHead, message.terminal_id, static_cast<std::int64_t>(*message.seq)));
  return {};
}

db::DbResult<bool> SyncLog::fill_gap(db::Connection& conn, const SyncMessage& message) {
  if (!message.seq) return false;
  const auto seq = static_cast<std::int64_t>(*message.seq);
  auto gap = TRY(conn.query_optional<std::int64_t>(
      "SELECT after_seq FROM change_gaps WHERE origin = ?1 AND after_seq = ?2 - 1 AND upto_seq >= ?2",
      message.terminal_id, seq));
  if (!gap) return false;
  TRY(write_entry(conn, message));
  TRY(conn.execute("UPDATE change_gaps SET after_seq = ?3 WHERE origin = ?1 AND after_seq = ?2",
                   message.terminal_id, *gap, seq));
  TRY(conn.execute("DELETE FROM change_gaps WHERE origin = ?1 AND after_seq >= upto_seq", message.terminal_id));
  return true;
}

db::DbResult<std::uint64_t> SyncLog::applied_in(db::Connection& conn, std::string_view origin) {
  return static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kCursor, origin)));
}

db::DbResult<void> SyncLog::set_applied(db::Connection& conn, std::string_view origin, std::uint64_t seq) {
  TRY(conn.execute(kSetCursor, origin, static_cast<std::int64_t>(seq)));
  return {};
}

db::DbResult<void> SyncLog::refuse(db::Connection& conn, const SyncMessage& message, std::string_view reason,
                                   const std::optional<std::string>& order_id) {
  TRY(conn.execute(kRefuse, message.terminal_id, static_cast<std::int64_t>(message.seq.value_or(0)),
                   serialize_sync_message(message), reason, order_id,
                   format_local_rfc3339(std::chrono::system_clock::now())));
  return {};
}

db::DbResult<bool> SyncLog::advance_own(db::Connection& conn, std::string_view origin, std::uint64_t seq) {
  const auto head = static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, origin)));
  if (head >= seq) return false;
  TRY(conn.execute(kSetHead, origin, static_cast<std::int64_t>(seq)));
  return true;
}

std::uint64_t SyncLog::head(std::string_view origin) {
  return read_or<std::uint64_t>(*db_, "the head", 0, [&](db::Connection& conn) -> db::DbResult<std::uint64_t> {
    return static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, origin)));
  });
}

std::vector<LogCursor> SyncLog::heads() {
  return read_or<std::vector<LogCursor>>(*db_, "the heads", {},
                                         [&](db::Connection& conn) { return read_cursors(conn, kHeads); });
}

std::vector<std::string> SyncLog::texts_after(std::string_view origin, std::uint64_t after, std::size_t limit) {
  return read_or<std::vector<std::string>>(*db_, "the entries", {}, [&](db::Connection& conn) {
    return conn.query_column<std::string>(kAfter, origin, static_cast<std::int64_t>(after),
                                          static_cast<std::int64_t>(limit));
  });
}

std::uint64_t SyncLog::applied(std::string_view origin) {
  return read_or<std::uint64_t>(*db_, "a cursor", 0, [&](db::Connection& conn) { return applied_in(conn, origin); });
}

std::vector<LogCursor> SyncLog::applied_cursors() {
  return read_or<std::vector<LogCursor>>(*db_, "the cursors", {},
                                         [&](db::Connection& conn) { return read_cursors(conn, kCursors); });
}

bool SyncLog::has_cursors() { return !applied_cursors().empty(); }

std::vector<SyncLog::Gap> SyncLog::gaps(std::string_view origin) {
  auto rows = read_or<std::vector<GapRow>>(*db_, "the gaps", {}, [&](db::Connection& conn) {
    return conn.query_map("SELECT after_seq, upto_seq FROM change_gaps WHERE origin = ?1 ORDER BY after_seq",
                          models::RowReader<GapRow>{}, origin);
  });
  std::vector<Gap> out;
  for (const auto& r : rows) out.push_back(Gap{static_cast<std::uint64_t>(r.after_seq), static_cast<std::uint64_t>(r.upto_seq)});
  return out;
}

std::vector<RefusedChangeRecord> SyncLog::refusals(std::size_t limit) {
  auto rows = read_or<std::vector<RefusalRow>>(*db_, "the refusals", {}, [&](db::Connection& conn) {
    return conn.query_map(
        "SELECT r.origin, r.seq, r.order_id, o.order_number, r.reason, r.refused_at FROM change_refusals r "
        "LEFT JOIN orders o ON o.id = r.order_id ORDER BY r.refused_at DESC, r.origin, r.seq DESC LIMIT ?1",
        models::RowReader<RefusalRow>{}, static_cast<std::int64_t>(limit));
  });
  std::vector<RefusedChangeRecord> out;
  for (auto& r : rows) {
    out.push_back(RefusedChangeRecord{std::move(r.origin), static_cast<std::uint64_t>(r.seq), std::move(r.order_id),
                                std::move(r.order_number), std::move(r.reason), std::move(r.refused_at)});
  }
  return out;
}

db::DbResult<std::uint64_t> SyncLog::own_head_in(db::Connection& conn, std::string_view origin) {
  return static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, origin)));
}

db::DbResult<std::optional<LogCursor>> SyncLog::carry_own_head(db::Connection& conn, std::string_view origin,
                                                               std::uint64_t head) {
  const auto held = static_cast<std::uint64_t>(
      TRY(conn.query_one<std::int64_t>("SELECT COALESCE(MAX(seq), 0) FROM change_log WHERE origin = ?1", origin)));
  TRY(conn.execute(kSetHead, origin, static_cast<std::int64_t>(head)));
  if (head <= held) return std::optional<LogCursor>{};
  // A terminal that never had another beside it lost them for good: nobody holds them.
  auto others = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM terminal_heartbeats WHERE terminal_id != ?1", origin);
  if (others && *others == 0) return std::optional<LogCursor>{};
  TRY(conn.execute("INSERT INTO change_gaps (origin, after_seq, upto_seq, noted_at) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT(origin, after_seq) DO UPDATE SET upto_seq = MAX(upto_seq, excluded.upto_seq), "
                   "noted_at = excluded.noted_at",
                   origin, static_cast<std::int64_t>(held), static_cast<std::int64_t>(head), unix_now()));
  return std::optional<LogCursor>(LogCursor{std::string(origin), held});
}

db::DbResult<void> SyncLog::adopt_primary_copy(db::Connection& conn, std::string_view me, std::uint64_t own_head) {
  TRY(conn.execute("DELETE FROM change_cursors"));
  TRY(conn.execute("INSERT INTO change_cursors (origin, seq) SELECT origin, seq FROM change_heads WHERE origin != ?1",
                   me));
  TRY(conn.execute(kSetHead, me, static_cast<std::int64_t>(own_head)));
  return {};
}

std::uint64_t SyncLog::prune() {
  const std::int64_t cutoff = unix_now() - static_cast<std::int64_t>(kLogRetentionDays) * 86400;
  auto pruned = db_->run([&](db::LockedConnection& conn) -> Result<std::uint64_t> {
    auto gone = conn->execute(kPrune, cutoff);
    if (!gone) return err(gone.error().text());
    return static_cast<std::uint64_t>(*gone);
  });
  if (!pruned) {
    logger()->warn("Failed to drop old change log entries: {}", pruned.error());
    return 0;
  }
  if (*pruned > 0) logger()->info("Dropped {} change log entries older than {} days", *pruned, kLogRetentionDays);
  return *pruned;
}

Status SyncLog::import_older_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  auto older = db::Connection::open(file, db::OpenMode::ReadOnly);
  if (!older) return err("Failed to open " + file.filename().string() + ": " + older.error().text());
  struct Entry {
    std::string origin;
    std::int64_t seq = 0;
    std::string message;
    std::int64_t logged_at = 0;
  };
  std::vector<Entry> entries;
  std::vector<LogCursor> cursors;
  {
    auto stmt = older->prepare("SELECT origin, seq, message, logged_at FROM sync_log ORDER BY origin, seq");
    if (stmt) {
      while (true) {
        auto more = stmt->step();
        if (!more || !*more) break;
        db::Row row = stmt->row();
        entries.push_back(Entry{row.get<std::string>(0).value_or(""), row.get<std::int64_t>(1).value_or(0),
                                row.get<std::string>(2).value_or(""), row.get<std::int64_t>(3).value_or(0)});
      }
    }
    if (auto stored = read_cursors(*older, "SELECT origin, seq FROM sync_cursors"); stored) cursors = std::move(*stored);
  }
  older = db::Connection();
  auto imported = db_->run([&](db::LockedConnection& conn) -> Status {
    auto tx = conn->transaction();
    if (!tx) return err(tx.error().text());
    for (const auto& e : entries) {
      if (e.origin.empty() || e.seq <= 0) continue;
      if (auto w = conn->execute(kInsert, e.origin, e.seq, e.message, e.logged_at); !w) return err(w.error().text());
      if (auto h = conn->execute(kSetHead, e.origin, e.seq); !h) return err(h.error().text());
    }
    for (const auto& c : cursors) {
      if (c.origin.empty()) continue;
      if (auto w = conn->execute(
              "INSERT INTO change_cursors (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET "
              "seq = MAX(seq, excluded.seq)",
              c.origin, static_cast<std::int64_t>(c.seq));
          !w) {
        return err(w.error().text());
      }
    }
    if (auto done = tx->commit(); !done) return err(done.error().text());
    return {};
  });
  if (!imported) return err("Failed to take in " + file.filename().string() + ": " + imported.error());
  std::filesystem::rename(file, file.string() + ".imported", ec);
  for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(file.string() + side, ec);
  logger()->info("Took in {} change log entries and {} cursors of {}", entries.size(), cursors.size(),
                 file.filename().string());
  return {};
}

}  // namespace tavolyn::sync
