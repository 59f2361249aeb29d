/*
 * Stores changes in SQLite under an origin and a rising number, and tracks beside them what has
 * been applied, refused or lost. An origin's head is the highest number taken from it; its cursor
 * is how far this file has applied its changes. Operations given a connection run inside the
 * caller's transaction, so numbering, entry and cursor commit or fall together; those without one
 * open their own reading or writing through db_. After a restore, epochs and gaps record which
 * numbers may come back from other terminals. Acknowledgements held in memory decide what prune
 * may drop, and older logs are copied in slice by slice.
 */
#include "sync/sync_log.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "common/time.hpp"
#include "db/number_series.hpp"
#include "models/row.hpp"
#include "sync/entry_seal.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

// A second insert under a taken origin and number is ignored without an error, so the first text
// stays. The import of older logs relies on this to run again over entries it already took in.
constexpr const char* kInsert =
    "INSERT OR IGNORE INTO change_log (origin, seq, message, logged_at) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kRaiseCursor =
    "INSERT INTO change_cursors (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET "
    "seq = MAX(seq, excluded.seq)";
// A terminal's own head is its last entry, which no prune takes, unless a
// floor set in change_heads is higher: numbering an own change writes one
// row, not two.
constexpr const char* kHead =
    "SELECT MAX(COALESCE((SELECT seq FROM change_heads WHERE origin = ?1), 0), "
    "COALESCE((SELECT MAX(seq) FROM change_log WHERE origin = ?1), 0))";
// The floor can only rise here: a lower or equal number leaves the row as it is. Callers may
// therefore pass a number without comparing it with the stored floor first.
constexpr const char* kSetHead =
    "INSERT INTO change_heads (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET seq = excluded.seq "
    "WHERE excluded.seq > change_heads.seq";
// Other origins are listed from change_heads alone, which is why storing a foreign entry must
// raise that floor too. This terminal's own entries are added from the log, since numbering them
// leaves change_heads untouched. With no own entry the aggregate still yields one row of nulls,
// and the test on origin drops it.
constexpr const char* kHeads =
    "SELECT origin, MAX(seq) AS seq FROM (SELECT origin, seq FROM change_heads UNION ALL "
    "SELECT origin, MAX(seq) FROM change_log WHERE origin = (SELECT terminal_id FROM terminal_config WHERE id = 1)) "
    "WHERE origin IS NOT NULL GROUP BY origin HAVING MAX(seq) > 0 ORDER BY origin";
constexpr const char* kAfter = "SELECT message FROM change_log WHERE origin = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3";
// The newest entry of each origin stays: it is its origin's head. Each
// prune takes one slice, the oldest first, found through the index on age
// or on numbers: no entry it keeps is read.
constexpr const char* kPruneAged =
    "DELETE FROM change_log WHERE rowid IN (SELECT rowid FROM change_log c WHERE logged_at < ?1 AND "
    "seq < (SELECT MAX(seq) FROM change_log n WHERE n.origin = c.origin) ORDER BY logged_at LIMIT ?2)";
// Takes an origin's entries up to ?2 but spares its newest one even when that has been applied.
// With entries 1 to 9 and ?2 = 9, entries 1 to 8 go and 9 stays to carry the head.
constexpr const char* kPruneApplied =
    "DELETE FROM change_log WHERE rowid IN (SELECT rowid FROM change_log WHERE origin = ?1 AND seq <= ?2 AND "
    "seq < (SELECT MAX(seq) FROM change_log WHERE origin = ?1) ORDER BY seq LIMIT ?3)";
constexpr const char* kCursor = "SELECT COALESCE((SELECT seq FROM change_cursors WHERE origin = ?1), 0)";
constexpr const char* kCursors = "SELECT origin, seq FROM change_cursors ORDER BY origin";
// Unlike kRaiseCursor this overwrites the cursor, so it can also move it back.
constexpr const char* kSetCursor =
    "INSERT INTO change_cursors (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET seq = excluded.seq";
constexpr const char* kRefuse =
    "INSERT OR REPLACE INTO change_refusals (origin, seq, digest, reason, order_id, refused_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The origin's refusals beyond its newest kRefusalsKeptPerOrigin, found on
// the table's key: a seek and a walk of that many keys, whatever it holds.
constexpr const char* kRefusalsBeyondKept =
    "DELETE FROM change_refusals WHERE origin = ?1 AND seq < (SELECT seq FROM change_refusals WHERE origin = ?1 "
    "ORDER BY seq DESC LIMIT 1 OFFSET ?2)";
// The table is bounded per origin, so a pass over it reads a few thousand rows at most.
constexpr const char* kPruneAgedRefusals =
    "DELETE FROM change_refusals WHERE (origin, seq) IN (SELECT origin, seq FROM change_refusals "
    "WHERE unixepoch(refused_at) < ?1 LIMIT ?2)";

// Whole seconds since the Unix epoch, the unit of logged_at and noted_at and of the cutoffs
// compared with them.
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

// Runs kCursors, kHeads or an older file's cursor query, which share the columns origin and seq. A
// row with an unreadable origin comes back under "", so a caller that writes the result elsewhere
// has to leave such rows out.
db::DbResult<std::vector<LogCursor>> read_cursors(db::Connection& conn, const char* sql) {
  models::RowReader<CursorRow> read;
  return conn.query_map(sql, [&read](const db::Row& row) -> db::DbResult<LogCursor> {
    CursorRow r = TRY(read(row));
    return LogCursor{std::move(r.origin.value).value_or(""), static_cast<std::uint64_t>(r.seq.value.value_or(0))};
  });
}

// A run of lost numbers, open at its start and closed at its end: after_seq 10 and upto_seq 15
// mean that 11 to 15 are missing. A row whose two ends meet covers nothing and is deleted.
struct GapRow {
  std::int64_t after_seq = 0;
  std::int64_t upto_seq = 0;
  std::int64_t noted_at = 0;
};
constexpr auto json_record(std::type_identity<GapRow>) {
  using R = GapRow;
  return json::record<R>("GapRow", models::column("after_seq", &R::after_seq), models::column("upto_seq", &R::upto_seq),
                         models::column("noted_at", &R::noted_at));
}

db::DbResult<std::vector<GapRow>> read_gaps(db::Connection& conn, std::string_view origin) {
  return conn.query_map("SELECT after_seq, upto_seq, noted_at FROM change_gaps WHERE origin = ?1 ORDER BY after_seq",
                        models::RowReader<GapRow>{}, origin);
}

std::vector<SyncLog::Gap> gaps_of(const std::vector<GapRow>& rows) {
  std::vector<SyncLog::Gap> out;
  for (const auto& r : rows) {
    out.push_back(SyncLog::Gap{static_cast<std::uint64_t>(r.after_seq), static_cast<std::uint64_t>(r.upto_seq),
                               r.noted_at});
  }
  return out;
}

struct RefusalRow {
  std::string origin;
  std::int64_t seq = 0;
  std::optional<std::string> order_id;
  // Comes from a left join on orders, so it is empty when the refused change names no order or one
  // this file does not have.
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
  // The database error is turned into text here because db.read carries a Result, not a DbResult.
  // A failed query and a failure of the reading itself both end in the same warning and the
  // fallback, so an empty or zero answer to the caller may also mean that the log could not be
  // read.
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
  // Nothing is reserved by this call: with a head of 41 it answers 42, and answers 42 again until
  // an entry or a floor with that number is written. The caller must write under it before asking
  // for the next one.
  const std::int64_t head = TRY(conn.query_one<std::int64_t>(kHead, origin));
  // Taken by the entry written under it in the same transaction.
  return static_cast<std::uint64_t>(head + 1);
}

namespace {

// Run before insert_entry, which dereferences the number without looking.
db::DbResult<void> numbered(const SyncMessage& message) {
  if (!message.seq) return err(db::DbError::other("A change without its number cannot be logged"));
  return {};
}

// The entry's row, `text` the whole message as it is stored.
db::DbResult<void> insert_entry(db::Connection& conn, const SyncMessage& message, const std::string& text) {
  // The row count is not looked at, so an entry whose number was already taken counts as success
  // while the stored text stays the earlier one. A caller that must know the difference compares
  // with the head first, as store_relayed does.
  TRY(conn.execute(kInsert, message.terminal_id, static_cast<std::int64_t>(*message.seq), text, unix_now()));
  return {};
}

}  // namespace

// Stores the message as it came, with whatever seal it carries; nothing is signed here. That makes
// it the path for changes of other origins.
db::DbResult<void> SyncLog::write_entry(db::Connection& conn, const SyncMessage& message) {
  TRY(numbered(message));
  return insert_entry(conn, message, serialize_sync_message(message));
}

// The message is changed in place: on a primary with a signer it leaves with its seal set, so what
// the caller sends afterwards carries the same seal as the stored entry.
db::DbResult<void> SyncLog::write_own_entry(db::Connection& conn, SyncMessage& message, bool primary) {
  TRY(numbered(message));
  // The payload's text is written once: the seal covers it, and the entry
  // stores it.
  const std::string payload = serialize_sync_payload(message.payload);
  if (primary) {
    // The signer is copied out under the lock and used after it, so that signing does not hold up
    // set_seal_key or a check of a seal on another thread.
    std::optional<crypto::Signer> signer;
    {
      std::lock_guard lock(seal_mutex_);
      signer = signer_;
    }
    if (signer) message.seal = entry_seal(*signer, message, payload);
  }
  return insert_entry(conn, message, serialize_sync_message(message, payload));
}

// Gives the seal that write_own_entry would give, without storing anything and without asking for
// the role. With no signer set the message keeps the seal it had.
void SyncLog::seal_own(SyncMessage& message) const {
  std::optional<crypto::Signer> signer;
  {
    std::lock_guard lock(seal_mutex_);
    signer = signer_;
  }
  if (signer) message.seal = entry_seal(*signer, message, serialize_sync_payload(message.payload));
}

// Passing no key clears both the key and the signer. If no signer can be made from a given key,
// the key itself is still kept and seal_holds goes on using it, while own changes go out unsealed.
void SyncLog::set_seal_key(std::optional<crypto::Key> key) {
  std::optional<crypto::Signer> signer;
  if (key) {
    auto made = crypto::Signer::from_seed(*key);
    if (made) {
      signer = std::move(*made);
    } else {
      logger()->warn("This terminal's changes go unsealed: {}", made.error());
    }
  }
  // The signer is made before the lock is taken, and both members change under the same lock, so a
  // reader sees the key and the signer of one call together.
  std::lock_guard lock(seal_mutex_);
  seal_key_ = key;
  signer_ = std::move(signer);
}

std::optional<crypto::Key> SyncLog::seal_key() const {
  std::lock_guard lock(seal_mutex_);
  return seal_key_;
}

// Collects the public key of the live signer and those kept in the database, then lets
// entry_seal_holds try them together with the current key. The keys in memory are copied first, so
// seal_mutex_ is not held during the database read.
bool SyncLog::seal_holds(const SyncMessage& message) const {
  std::optional<crypto::Key> key;
  std::vector<crypto::PublicKey> keys;
  {
    std::lock_guard lock(seal_mutex_);
    key = seal_key_;
    if (signer_) keys.push_back(signer_->public_key());
  }
  // Read at the check: a restored file brings the keys of its own past.
  auto kept = db_->read([](db::Connection& conn) { return read_seal_public_keys(conn); });
  if (kept) {
    keys.insert(keys.end(), kept->begin(), kept->end());
  } else {
    // A failed read does not end the check: it goes on with the keys held in memory, so a seal
    // made under an earlier key may then be found not to hold.
    logger()->warn("Failed to read the public keys of this terminal's seals: {}", kept.error());
  }
  return entry_seal_holds(keys, key, message);
}

// Accepts an origin's changes strictly one after another. With a head of 7, number 7 or lower is a
// Duplicate, 8 is Appended and 9 is OutOfTurn; a message without a number counts as a Duplicate.
// Nothing is written unless the answer is Appended.
db::DbResult<SyncLog::Stored> SyncLog::store_relayed(db::Connection& conn, const SyncMessage& message) {
  if (!message.seq) return Stored::Duplicate;
  const auto head = static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, message.terminal_id)));
  if (*message.seq <= head) return Stored::Duplicate;
  if (*message.seq != head + 1) return Stored::OutOfTurn;
  // The floor is raised along with the entry because kHeads finds other origins through
  // change_heads, not through their entries.
  TRY(conn.execute(kSetHead, message.terminal_id, static_cast<std::int64_t>(*message.seq)));
  TRY(write_entry(conn, message));
  return Stored::Appended;
}

db::DbResult<SyncLog::Stored> SyncLog::store_stand_in(db::Connection& conn, const SyncMessage& stand_in) {
  const Stored stored = TRY(store_relayed(conn, stand_in));
  if (stored == Stored::Duplicate && stand_in.seq) {
    TRY(conn.execute("UPDATE change_log SET message = ?3 WHERE origin = ?1 AND seq = ?2", stand_in.terminal_id,
                     static_cast<std::int64_t>(*stand_in.seq), serialize_sync_message(stand_in)));
  }
  return stored;
}

db::DbResult<bool> SyncLog::refused_in(db::Connection& conn, std::string_view origin, std::uint64_t seq) {
  auto held = TRY(conn.query_optional<std::int64_t>("SELECT 1 FROM change_refusals WHERE origin = ?1 AND seq = ?2",
                                                    origin, static_cast<std::int64_t>(seq)));
  return held.has_value();
}

// A failed read answers false, the same as an order without a refusal; the warning from read_or
// tells the two apart.
bool SyncLog::order_refused(std::string_view origin, std::string_view order_id) {
  return read_or<bool>(*db_, "the refusals", false, [&](db::Connection& conn) -> db::DbResult<bool> {
    return TRY(conn.query_one<std::int64_t>(
               "SELECT EXISTS (SELECT 1 FROM change_refusals WHERE origin = ?1 AND order_id = ?2)", origin,
               order_id)) != 0;
  });
}

// Moves both the head and the cursor of an origin past numbers that will not come, so that
// store_relayed next expects the number after `said`. Neither is lowered when it already stands
// higher.
db::DbResult<void> SyncLog::pass_gone(db::Connection& conn, std::string_view origin, std::uint64_t said) {
  // Clamped before the cast, so that a huge word from another terminal cannot turn into a negative
  // column value.
  const std::uint64_t upto = std::min(said, kMostChangeNumber);
  TRY(conn.execute(kSetHead, origin, static_cast<std::int64_t>(upto)));
  TRY(conn.execute("INSERT INTO change_cursors (origin, seq) VALUES (?1, ?2) ON CONFLICT(origin) DO UPDATE SET "
                   "seq = MAX(seq, excluded.seq)",
                   origin, static_cast<std::int64_t>(upto)));
  return {};
}

// Keeps an entry without asking for its turn, unlike store_relayed. A number far above the head
// moves the head there, and one below it fills in a missing entry while the head stays.
db::DbResult<void> SyncLog::keep_copy(db::Connection& conn, const SyncMessage& message) {
  if (!message.seq) return {};
  TRY(write_entry(conn, message));
  TRY(conn.execute(kSetHead, message.terminal_id, static_cast<std::int64_t>(*message.seq)));
  return {};
}

// Takes back a lost change only at the front of its gap, so a gap shrinks in order. With 11 to 15
// missing, 11 is taken and leaves 12 to 15, while 13 is answered with false and nothing is
// written. False also tells the caller that the number lies in no gap.
db::DbResult<bool> SyncLog::fill_gap(db::Connection& conn, const SyncMessage& message) {
  if (!message.seq) return false;
  const auto seq = static_cast<std::int64_t>(*message.seq);
  auto gap = TRY(conn.query_optional<std::int64_t>(
      "SELECT after_seq FROM change_gaps WHERE origin = ?1 AND after_seq = ?2 - 1 AND upto_seq >= ?2",
      message.terminal_id, seq));
  if (!gap) return false;
  TRY(write_entry(conn, message));
  // Restarting noted_at on each change that comes back also restarts the wait that pass_over_lost
  // checks, so a gap that is still being filled is not given up.
  TRY(conn.execute("UPDATE change_gaps SET after_seq = ?3, noted_at = ?4 WHERE origin = ?1 AND after_seq = ?2",
                   message.terminal_id, *gap, seq, unix_now()));
  // After the last missing number both ends are equal, for example 15 and 15, and the row has to
  // go: it would otherwise remain as a gap that covers nothing.
  TRY(conn.execute("DELETE FROM change_gaps WHERE origin = ?1 AND after_seq >= upto_seq", message.terminal_id));
  return true;
}

db::DbResult<std::uint64_t> SyncLog::applied_in(db::Connection& conn, std::string_view origin) {
  return static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kCursor, origin)));
}

// Writes the number as given, even below the present cursor; a caller that wants it to rise only
// must compare with applied_in first.
db::DbResult<void> SyncLog::set_applied(db::Connection& conn, std::string_view origin, std::uint64_t seq) {
  TRY(conn.execute(kSetCursor, origin, static_cast<std::int64_t>(seq)));
  return {};
}

// Identifies a refused message without keeping its content: the type's name, the length and the
// hash of the whole serialized text. A text of 512 bytes reads as its type followed by " of 512
// bytes, SHA-256 " and the hash.
std::string refusal_digest(const SyncMessage& message) {
  const std::string text = serialize_sync_message(message);
  return std::string(message_type_name(message)) + " of " + std::to_string(text.size()) + " bytes, SHA-256 " +
         crypto::sha256_hex(text);
}

// Records a refusal and then trims that origin's list. A message without a number is kept under 0,
// which also makes it the first to go when the list is full. The reason and the order id are
// clipped, so a long text from another terminal cannot swell the table.
db::DbResult<void> SyncLog::refuse(db::Connection& conn, const SyncMessage& message, std::string_view reason,
                                   const std::optional<std::string>& order_id) {
  std::optional<std::string> order;
  if (order_id) order = log::clip(*order_id);
  TRY(conn.execute(kRefuse, message.terminal_id, static_cast<std::int64_t>(message.seq.value_or(0)),
                   refusal_digest(message), log::clip(reason, kRefusalReasonBytes), order,
                   format_local_rfc3339(std::chrono::system_clock::now())));
  // The offset is one less than the number kept, so it lands on the oldest refusal that stays. If
  // 3 were kept and the numbers were 9, 8, 7 and 5, offset 2 finds 7 and deletes 5. With fewer
  // rows the subquery is null, the comparison matches nothing and nothing is deleted.
  TRY(conn.execute(kRefusalsBeyondKept, message.terminal_id, static_cast<std::int64_t>(kRefusalsKeptPerOrigin - 1)));
  return {};
}

// Raises the floor and tells whether it moved. The numbers skipped are not noted as a gap here,
// unlike in carry_own_head.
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

// Returns the stored texts in the order of their numbers, strictly after `after`. Numbers that
// were pruned or lost are simply absent, so the number of texts does not tell how far the
// numbering has moved.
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

// Goes through applied_cursors, so a failed read also answers false.
bool SyncLog::has_cursors() { return !applied_cursors().empty(); }

std::vector<SyncLog::Gap> SyncLog::gaps(std::string_view origin) {
  auto rows = read_or<std::vector<GapRow>>(*db_, "the gaps", {}, [&](db::Connection& conn) {
    return read_gaps(conn, origin);
  });
  return gaps_of(rows);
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

// The same number as head(), but a failed read reaches the caller as an error and the value
// belongs to the caller's transaction.
db::DbResult<std::uint64_t> SyncLog::own_head_in(db::Connection& conn, std::string_view origin) {
  return static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, origin)));
}

// Lists how far this file holds each origin. This terminal's own line comes from its head and not
// from change_cursors; a cursor stored under its own name is skipped so that it does not appear
// twice. Origins at 0 are left out.
db::DbResult<std::vector<LogCursor>> SyncLog::held_through_in(db::Connection& conn, std::string_view me) {
  std::vector<LogCursor> held;
  for (auto& cursor : TRY(read_cursors(conn, kCursors))) {
    if (cursor.origin != me && cursor.seq > 0) held.push_back(std::move(cursor));
  }
  if (const std::uint64_t own = TRY(own_head_in(conn, me)); own > 0) held.push_back(LogCursor{std::string(me), own});
  return held;
}

// Brings a restored file's own numbering up to `head` and notes what lies between as lost. If the
// file held 100 and `head` is 120, the next own change gets 121, the gap covers 101 to 120 and the
// answer is the origin with 100. No answer means that no gap was noted.
db::DbResult<std::optional<LogCursor>> SyncLog::carry_own_head(db::Connection& conn, std::string_view origin,
                                                               std::uint64_t head) {
  // What the file numbered of its own: its last entry, or the floor in
  // change_heads, the higher. A backup of an older release keeps its entries
  // in the log's former table, put aside with its numbering carried: none of
  // those is lost. An earlier restore's floor has its own gap noted already.
  const auto held = static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, origin)));
  // The held number has to be read before this, since kHead would otherwise already answer with
  // the raised floor and no gap would show.
  TRY(conn.execute(kSetHead, origin, static_cast<std::int64_t>(head)));
  if (head <= held) return std::optional<LogCursor>{};
  // A terminal that never had another beside it lost them for good: nobody holds them.
  auto others = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM terminal_heartbeats WHERE terminal_id != ?1", origin);
  // If the count cannot be read, other terminals are assumed and the gap is noted.
  if (others && *others == 0) return std::optional<LogCursor>{};
  // A gap that already starts at the same number is stretched to the higher end and its wait
  // starts again.
  TRY(conn.execute("INSERT INTO change_gaps (origin, after_seq, upto_seq, noted_at) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT(origin, after_seq) DO UPDATE SET upto_seq = MAX(upto_seq, excluded.upto_seq), "
                   "noted_at = excluded.noted_at",
                   origin, static_cast<std::int64_t>(held), static_cast<std::int64_t>(head), unix_now()));
  return std::optional<LogCursor>(LogCursor{std::string(origin), held});
}

namespace {

// known_upto is how far the numbers below the epoch are accounted for, and from_seq is where the
// epoch starts. The head is set to from_seq itself, so the first change numbered in the epoch is
// the one after it.
struct EpochRow {
  std::int64_t known_upto = 0;
  std::int64_t from_seq = 0;
};
constexpr auto json_record(std::type_identity<EpochRow>) {
  using R = EpochRow;
  return json::record<R>("EpochRow", models::column("known_upto", &R::known_upto),
                         models::column("from_seq", &R::from_seq));
}

// The first number of the epoch above `seq`'s, or of the last epoch the
// log's numbers reach when there is none above it.
std::uint64_t epoch_above(std::uint64_t seq) {
  // With an epoch size of 1000, both 1000 and 1500 give 2000, and 0 gives 1000. Capping the number
  // one epoch below kMostChangeNumber first keeps the sum from overflowing and the result within
  // that limit.
  return (std::min(seq, kMostChangeNumber - kEpochSize) / kEpochSize + 1) * kEpochSize;
}

// The changes of `origin` after `after` up to `upto` noted as lost: the gap
// that runs to `after` runs on (its start moves as its changes come back);
// else one begins there.
db::DbResult<void> run_gap_on(db::Connection& conn, std::string_view origin, std::uint64_t after, std::uint64_t upto,
                              std::int64_t now) {
  if (upto <= after) return {};
  // A gap of 11 to 15 that runs on from 15 up to 20 becomes one gap of 11 to 20 instead of two
  // that touch. When the update changes no row, no gap ends at `after` and a new one is inserted.
  const int extended = TRY(conn.execute("UPDATE change_gaps SET upto_seq = ?3, noted_at = ?4 WHERE origin = ?1 AND "
                                        "upto_seq = ?2",
                                        origin, static_cast<std::int64_t>(after), static_cast<std::int64_t>(upto), now));
  if (extended == 0) {
    TRY(conn.execute("INSERT INTO change_gaps (origin, after_seq, upto_seq, noted_at) VALUES (?1, ?2, ?3, ?4)", origin,
                     static_cast<std::int64_t>(after), static_cast<std::int64_t>(upto), now));
  }
  return {};
}

}  // namespace

// Moves an origin's numbering to a fresh epoch, so that new changes cannot share a number with
// ones this file has forgotten. With an epoch size of 1000 and a head of 1234, the epoch starts at
// 2000 and the next change is 2001; 1235 to 2000 stay open until note_report hears how many of
// them were used.
db::DbResult<std::uint64_t> SyncLog::begin_epoch(db::Connection& conn, std::string_view origin) {
  const auto held = static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, origin)));
  const std::uint64_t from = epoch_above(held);
  TRY(conn.execute(kSetHead, origin, static_cast<std::int64_t>(from)));
  TRY(conn.execute("INSERT INTO change_epochs (origin, known_upto, from_seq, noted_at) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT(origin) DO UPDATE SET known_upto = excluded.known_upto, from_seq = excluded.from_seq, "
                   "noted_at = excluded.noted_at",
                   origin, static_cast<std::int64_t>(held), static_cast<std::int64_t>(from), unix_now()));
  // What terminals reported about an earlier epoch must not count in this one: note_report treats
  // a terminal's first word differently, and each is to have a first word again.
  TRY(conn.execute("DELETE FROM change_epoch_reports"));
  return from;
}

// True while an epoch is open and the terminal is a client; own_sales_back ends this state by
// deleting the epoch.
db::DbResult<bool> SyncLog::own_sales_to_come_back(db::Connection& conn, std::string_view origin) {
  return TRY(conn.query_one<std::int64_t>(
             "SELECT EXISTS (SELECT 1 FROM change_epochs WHERE origin = ?1) AND EXISTS (SELECT 1 FROM "
             "terminal_config WHERE id = 1 AND role = 'client')",
             origin)) != 0;
}

// The epoch is closed only if the terminal is still a client and its last pull is the one the
// caller means. If another pull was recorded meanwhile, no row matches and the answer is false.
// Once the epoch is gone, note_report ignores further words for this origin.
db::DbResult<bool> SyncLog::own_sales_back(db::Connection& conn, std::string_view origin, std::string_view pulled_at) {
  return TRY(conn.execute("DELETE FROM change_epochs WHERE origin = ?1 AND EXISTS (SELECT 1 FROM terminal_config "
                          "WHERE id = 1 AND role = 'client' AND last_lan_pull_at = ?2)",
                          origin, pulled_at)) > 0;
}

// Starts the waits for lost changes at the moment of serving, as the time before gave no terminal
// a chance to hand anything back. The epoch's wait is moved only while no terminal has reported;
// the origin's gaps are moved in either case.
db::DbResult<void> SyncLog::begin_serving(db::Connection& conn, std::string_view origin) {
  const std::int64_t now = unix_now();
  TRY(conn.execute("UPDATE change_epochs SET noted_at = ?2 WHERE origin = ?1 AND NOT EXISTS (SELECT 1 FROM "
                   "change_epoch_reports)",
                   origin, now));
  TRY(conn.execute("UPDATE change_gaps SET noted_at = ?2 WHERE origin = ?1", origin, now));
  return {};
}

// Gives up the missing numbers before `seq` once their gap has waited long enough. With 11 to 15
// missing and change 14 at hand, 11 to 13 are passed over, the gap becomes 14 to 15, and the
// answer names what was given up. The caller can then offer 14 to fill_gap, for which it is now
// the front.
db::DbResult<std::optional<SyncLog::Gap>> SyncLog::pass_over_lost(db::Connection& conn, std::string_view origin,
                                                                std::uint64_t seq, SystemTime now) {
  for (const Gap& g : gaps_of(TRY(read_gaps(conn, origin)))) {
    // Number 11 is next in turn for that gap and needs nothing passed over. Number 16, the first
    // after it, still belongs here: it gives up the whole gap. Anything higher is left to another
    // gap.
    if (seq <= g.after + 1 || seq > g.upto + 1) continue;
    // While the wait lasts the answer is the same as for no gap, and nothing is changed.
    if (!db::take_back_waited(g.noted_at, now)) return std::optional<Gap>{};
    TRY(conn.execute("UPDATE change_gaps SET after_seq = ?3, noted_at = ?4 WHERE origin = ?1 AND after_seq = ?2",
                     origin, static_cast<std::int64_t>(g.after), static_cast<std::int64_t>(seq - 1),
                     std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()));
    TRY(conn.execute("DELETE FROM change_gaps WHERE origin = ?1 AND after_seq >= upto_seq", origin));
    // Carries the old noted_at, the time the wait began, while the row that remains starts a new
    // one.
    return std::optional<Gap>(Gap{g.after, seq - 1, g.noted_at});
  }
  return std::optional<Gap>{};
}

// Learns from a terminal's report how far this origin's numbering had gone before the restore.
// With known_upto 1234 and an epoch from 2000, a report of 1300 notes 1235 to 1300 as lost and
// moves known_upto to 1300; a later 1290 adds nothing, and 1350 lengthens the same gap. The answer
// is the newly noted stretch, or none.
db::DbResult<std::optional<SyncLog::Gap>> SyncLog::note_report(db::Connection& conn, std::string_view origin,
                                                             std::string_view terminal, std::uint64_t reported) {
  auto epoch = TRY(conn.query_map("SELECT known_upto, from_seq FROM change_epochs WHERE origin = ?1",
                                  models::RowReader<EpochRow>{}, origin));
  if (epoch.empty()) return std::optional<Gap>{};
  // No number is ever stored beyond what the log's columns hold: a word of
  // more is a word of that much.
  const std::uint64_t seq = std::min(reported, kMostChangeNumber);
  const auto known = static_cast<std::uint64_t>(epoch.front().known_upto);
  const auto from = static_cast<std::uint64_t>(epoch.front().from_seq);
  const std::int64_t now = unix_now();
  // This has to be asked before the report is written below, or every report would look like a
  // repeated one.
  const bool first_word = !TRY(conn.query_optional<std::int64_t>(
                               "SELECT 1 FROM change_epoch_reports WHERE terminal_id = ?1", terminal))
                               .has_value();
  TRY(conn.execute("INSERT INTO change_epoch_reports (terminal_id, seq, reported_at) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(terminal_id) DO UPDATE SET seq = excluded.seq, reported_at = excluded.reported_at",
                   terminal, static_cast<std::int64_t>(seq), now));
  const auto head = static_cast<std::uint64_t>(TRY(conn.query_one<std::int64_t>(kHead, origin)));
  // Beyond anything this file numbered, or, in a terminal's first word
  // since the restore (before which this life sent it nothing), beyond its
  // epoch's start: a life of it that this file never knew (the same backup
  // restored on another machine before, whose epoch began where this one's
  // did), or a word nothing backs.
  if (seq > head || (first_word && seq > from)) {
    // That life's changes carry the seal of a key this file never held, so
    // none of them is taken back: they stay on the terminals, beside the
    // log. The file believes the word once per restore, as far as it moves
    // its own numbering: a new epoch above it and above its own head (never
    // further than kEpochsAhead beyond that), so that its next changes, and
    // the series it draws (db::series_mark), are none that life used. The
    // wait it keeps for its tills stays where it began. Known up to the new
    // epoch's start marks the word as taken.
    if (known >= from) return std::optional<Gap>{};
    TRY(run_gap_on(conn, origin, known, from, now));
    // Rounds the head down to the start of its epoch, from which the allowed leap is measured.
    // With an epoch size of 1000, kEpochsAhead of 10 and a head of 2005, a word of 4300 leads to
    // 5000. A word of 99999 is cut to 12000 and leads to 13000.
    const std::uint64_t own = head / kEpochSize * kEpochSize;
    const std::uint64_t reach = std::max(head, std::min(seq, own + kEpochsAhead * kEpochSize));
    const std::uint64_t next = epoch_above(reach);
    TRY(conn.execute(kSetHead, origin, static_cast<std::int64_t>(next)));
    TRY(conn.execute("UPDATE change_epochs SET known_upto = ?2, from_seq = ?2 WHERE origin = ?1", origin,
                     static_cast<std::int64_t>(next)));
    return std::optional<Gap>(Gap{known, from, now});
  }
  // Numbers up to known_upto are already accounted for. Numbers above from_seq that reach this
  // point are no higher than the head, so this file numbered them itself after the restore.
  if (seq <= known || seq > from) return std::optional<Gap>{};
  TRY(run_gap_on(conn, origin, known, seq, now));
  TRY(conn.execute("UPDATE change_epochs SET known_upto = ?2 WHERE origin = ?1", origin,
                   static_cast<std::int64_t>(seq)));
  return std::optional<Gap>(Gap{known, seq, now});
}

// Turns the heads in a copy of the primary's file into this terminal's cursors: what the primary
// had taken in is already part of the copied data. The old cursors are deleted first so that none
// of the primary's own remain, and this terminal's numbering is then raised to its own head, which
// the copy may not have reached.
db::DbResult<void> SyncLog::adopt_primary_copy(db::Connection& conn, std::string_view me, std::uint64_t own_head) {
  TRY(conn.execute("DELETE FROM change_cursors"));
  TRY(conn.execute("INSERT INTO change_cursors (origin, seq) SELECT origin, seq FROM change_heads WHERE origin != ?1",
                   me));
  TRY(conn.execute(kSetHead, me, static_cast<std::int64_t>(own_head)));
  return {};
}

void SyncLog::note_own_rows(const std::vector<std::string>& order_ids) {
  if (order_ids.empty()) return;
  std::lock_guard lock(own_mutex_);
  // The set is emptied as a whole when it would grow past its limit, with ids already in it
  // counted again. With a limit of 1000, 990 held and 20 new ones leave just the 20. A false from
  // is_own_row therefore means "not known to be own", not "written by another terminal".
  if (own_rows_.size() + order_ids.size() > kOwnRowsKept) own_rows_.clear();
  own_rows_.insert(order_ids.begin(), order_ids.end());
}

void SyncLog::note_foreign_row(std::string_view order_id) {
  std::lock_guard lock(own_mutex_);
  if (auto at = own_rows_.find(order_id); at != own_rows_.end()) own_rows_.erase(at);
}

bool SyncLog::is_own_row(std::string_view order_id) const {
  std::lock_guard lock(own_mutex_);
  return own_rows_.contains(order_id);
}

void SyncLog::forget_own_rows() {
  std::lock_guard lock(own_mutex_);
  own_rows_.clear();
}

// Merges by origin: an origin that is not named keeps its earlier number. These words live in
// memory, so after a restart a terminal counts as having applied nothing until it speaks again,
// and prune holds entries back for it.
void SyncLog::note_applied_by(std::string_view terminal, const std::vector<LogCursor>& cursors) {
  if (terminal.empty() || cursors.empty()) return;
  std::lock_guard lock(acks_mutex_);
  auto& applied = acks_[std::string(terminal)];
  // The latest word stands, lower or not: a terminal whose file went back
  // (a restore) needs again what it said it had.
  for (const LogCursor& c : cursors) applied.insert_or_assign(c.origin, c.seq);
}

// Answers from the copy that refresh_applied left, without touching the database, so the link's
// thread can call it for each heartbeat. It may lag behind the cursors on disk.
std::vector<LogCursor> SyncLog::applied_as_read() const {
  std::lock_guard lock(acks_mutex_);
  return applied_read_;
}

void SyncLog::refresh_applied() {
  // The database is read before acks_mutex_ is taken, so that a caller of applied_as_read does not
  // wait for a slow reading.
  auto read = db_->read([](db::Connection& conn) -> Result<std::vector<LogCursor>> {
    auto rows = read_cursors(conn, kCursors);
    if (!rows) return err(rows.error().text());
    return std::move(rows).value();
  });
  if (!read) return;  // what was read last still holds: cursors only move on
  std::lock_guard lock(acks_mutex_);
  applied_read_ = std::move(read).value();
}

namespace {

// Deletes `sql`'s slices (bound to `args` and the slice's size) until one
// comes short or `going` says so; the number deleted.
template <class... Args>
Result<std::uint64_t> delete_in_slices(db::Database& db, const char* sql, const std::function<bool()>& going,
                                       const Args&... args) {
  // The slice size is bound after `args`, so it must be the last placeholder of `sql`. Each slice
  // is its own transaction, which lets other writers in between slices and keeps the finished ones
  // when a later one fails.
  std::uint64_t total = 0;
  for (;;) {
    // True from `going` means stop, despite its name. The count so far is returned as a success,
    // so a caller that must know whether the work was finished has to ask `going` again.
    if (going && going()) return total;
    auto gone = db.run([&](db::LockedConnection& conn) -> Result<int> {
      auto tx = conn->immediate_transaction();
      if (!tx) return err(tx.error().text());
      auto n = conn->execute(sql, args..., static_cast<std::int64_t>(kLogSlice));
      if (!n) return err(n.error().text());
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return *n;
    });
    if (!gone) return err(gone.error());
    total += static_cast<std::uint64_t>(*gone);
    // With slices of 500, 1200 rows go as 500, 500 and 200, and the short one ends the loop;
    // exactly 1000 rows take a third, empty slice.
    if (static_cast<std::size_t>(*gone) < kLogSlice) return total;
  }
}

// What the primary's prune weighs: every terminal it knows of and every
// origin its log holds.
struct KnownTerminals {
  std::string me;
  bool primary = false;
  std::vector<std::string> terminals;  // but this one
  std::vector<std::string> origins;
};

struct KnownRow {
  std::string id;
};
constexpr auto json_record(std::type_identity<KnownRow>) {
  return json::record<KnownRow>("KnownRow", models::column("id", &KnownRow::id));
}

// An unreadable or empty terminal id falls back to "T1". An unreadable role counts as not primary,
// so prune then skips dropping by acknowledgement.
Result<KnownTerminals> known_terminals(db::Connection& conn) {
  KnownTerminals out;
  auto who = conn.query_optional<std::string>("SELECT terminal_id FROM terminal_config WHERE id = 1");
  if (who && *who) out.me = **who;
  if (out.me.empty()) out.me = "T1";
  auto role = conn.query_optional<std::string>("SELECT role FROM terminal_config WHERE id = 1");
  out.primary = role && *role && **role == "primary";
  auto ids = [&](const char* sql) -> Result<std::vector<std::string>> {
    auto rows = conn.query_map(sql, models::RowReader<KnownRow>{}, out.me);
    if (!rows) return err(rows.error().text());
    std::vector<std::string> names;
    for (auto& r : *rows) names.push_back(std::move(r.id));
    return names;
  };
  // Gathers terminals from every table that may name one, with UNION removing repeats. One that is
  // missing here and has not spoken would not hold back the prune, and entries it still needs
  // could go.
  out.terminals = TRY(ids("SELECT terminal_id AS id FROM terminal_heartbeats WHERE terminal_id IS NOT NULL AND "
                          "terminal_id != ?1 UNION SELECT origin FROM change_heads WHERE origin != ?1 UNION "
                          "SELECT origin FROM change_cursors WHERE origin != ?1 UNION "
                          "SELECT terminal_id FROM change_readers WHERE terminal_id != ?1"));
  // This terminal is added by hand, since its own numbering need not have a row in change_heads.
  out.origins = TRY(ids("SELECT origin AS id FROM change_heads WHERE origin != ?1 UNION SELECT ?1"));
  return out;
}

}  // namespace

// Drops entries in two ways: on a primary what the other terminals have all applied, and in either
// role what is older than the retention. Failures are logged and the rest of the pass goes on, so
// the counts returned may be those of part of the work.
SyncLog::Pruned SyncLog::prune(const std::function<bool()>& going) {
  Pruned pruned;
  auto known = db_->read([](db::Connection& conn) { return known_terminals(conn); });
  if (!known) {
    logger()->warn("Failed to weigh what the change log keeps: {}", known.error());
  } else if (known->primary) {
    std::map<std::string, std::map<std::string, std::uint64_t, std::less<>>, std::less<>> acks;
    {
      std::lock_guard lock(acks_mutex_);
      // Works on a copy, so that the long deletions below do not block note_applied_by on the
      // links' threads.
      acks = acks_;
    }
    std::vector<std::string> newly_heard;
    for (const auto& said : acks) {
      if (said.first != known->me &&
          std::find(known->terminals.begin(), known->terminals.end(), said.first) == known->terminals.end()) {
        // A terminal that has spoken but stands in no table is weighed in this pass from memory,
        // and noted in change_readers so that it still counts after a restart, when its words are
        // gone.
        known->terminals.push_back(said.first);
        newly_heard.push_back(said.first);
      }
    }
    if (!newly_heard.empty()) {
      auto kept = db_->run([&](db::LockedConnection& conn) -> Status {
        auto tx = conn->immediate_transaction();
        if (!tx) return err(tx.error().text());
        for (const auto& t : newly_heard) {
          if (auto w = conn->execute("INSERT OR IGNORE INTO change_readers (terminal_id, first_heard) VALUES (?1, ?2)",
                                     t, unix_now());
              !w) {
            return err(w.error().text());
          }
        }
        if (auto done = tx->commit(); !done) return err(done.error().text());
        return {};
      });
      if (!kept) logger()->warn("Failed to note the terminals that read the change log: {}", kept.error());
    }
    for (const std::string& origin : known->origins) {
      // What every other terminal has applied of `origin`; all of it when
      // there is none.
      std::optional<std::uint64_t> floor;
      for (const std::string& terminal : known->terminals) {
        // An origin needs none of its own changes back from here, so its own word does not hold
        // them.
        if (terminal == origin) continue;
        // A terminal without a word on this origin counts as 0 and so keeps all its entries. With
        // words of 40 and 35 the floor is 35; a third, silent terminal brings it to 0.
        std::uint64_t applied = 0;
        if (auto t = acks.find(terminal); t != acks.end()) {
          if (auto o = t->second.find(origin); o != t->second.end()) applied = o->second;
        }
        floor = std::min(floor.value_or(applied), applied);
      }
      // With no other terminal to wait for, the floor is the largest signed number and the
      // deletion takes all but the newest entry. The clamp keeps a larger unsigned word from
      // becoming negative in the cast.
      const auto upto = static_cast<std::int64_t>(std::min<std::uint64_t>(
          floor.value_or(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max()));
      if (upto <= 0) continue;
      auto gone = delete_in_slices(*db_, kPruneApplied, going, origin, upto);
      if (!gone) {
        logger()->warn("Failed to drop the change log entries every terminal has applied: {}", gone.error());
        // Ends the deletion by acknowledgement for the remaining origins; the deletion by age
        // below is still tried.
        break;
      }
      pruned.applied += *gone;
    }
  }
  const std::int64_t cutoff = unix_now() - static_cast<std::int64_t>(kLogRetentionDays) * 86400;
  auto aged = delete_in_slices(*db_, kPruneAged, going, cutoff);
  if (!aged) {
    logger()->warn("Failed to drop old change log entries: {}", aged.error());
  } else {
    pruned.aged = *aged;
  }
  auto refusals = delete_in_slices(*db_, kPruneAgedRefusals, going, cutoff);
  if (!refusals) {
    logger()->warn("Failed to drop old refusals: {}", refusals.error());
  } else {
    pruned.refusals = *refusals;
  }
  if (pruned.applied > 0) logger()->info("Dropped {} change log entries every terminal has applied", pruned.applied);
  if (pruned.aged > 0) {
    logger()->info("Dropped {} change log entries older than {} days", pruned.aged, kLogRetentionDays);
  }
  if (pruned.refusals > 0) {
    logger()->info("Dropped {} refusals older than {} days", pruned.refusals, kLogRetentionDays);
  }
  return pruned;
}

namespace {

// One entry as an older release kept it; a value that cannot be read leaves
// its entry out.
struct OlderEntry {
  models::IfReadable<std::string> origin;
  models::IfReadable<std::int64_t> seq;
  models::IfReadable<std::int64_t> logged_at;
  models::IfReadable<std::string> message;
};
constexpr auto json_record(std::type_identity<OlderEntry>) {
  using R = OlderEntry;
  return json::record<R>("OlderEntry", models::column("origin", &R::origin), models::column("seq", &R::seq),
                         models::column("logged_at", &R::logged_at), models::column("message", &R::message));
}

// The statements that read an older log's table `t`, which is keyed by
// (origin, seq): each one a seek on that key, never a scan of its entries.
struct OlderStatements {
  // A table name cannot be bound as a parameter, so it is pasted into the text. It must be a fixed
  // name from the code, as both users of stream_older pass, and not come from data.
  explicit OlderStatements(std::string_view t) {
    const std::string table(t);
    // Steps from one origin to the next greater one: the smallest first, then the smallest above
    // it, until the subquery yields null. The outer test removes that last null.
    origins = "WITH RECURSIVE o(origin) AS (SELECT MIN(origin) FROM " + table +
              " UNION ALL SELECT (SELECT MIN(origin) FROM " + table +
              " WHERE origin > o.origin) FROM o WHERE o.origin IS NOT NULL) SELECT origin AS id FROM o "
              "WHERE origin IS NOT NULL";
    first = "SELECT MIN(seq) FROM " + table + " WHERE origin = ?1";
    last = "SELECT MAX(seq) FROM " + table + " WHERE origin = ?1";
    at_or_after = "SELECT origin, seq, logged_at, message FROM " + table +
                  " WHERE origin = ?1 AND seq >= ?2 ORDER BY seq LIMIT ?3";
  }
  std::string origins, first, last, at_or_after;
};

struct OriginSpan {
  std::string origin;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Finds the lowest and highest number of each origin in an older table. Origins with an empty name
// or without a positive number are left out, and a first number below 1 is raised to 1, so first
// is at most last in what is returned.
Result<std::vector<OriginSpan>> spans_of(db::Connection& conn, const OlderStatements& sql) {
  auto names = conn.query_map(sql.origins, models::RowReader<KnownRow>{});
  if (!names) return err(names.error().text());
  std::vector<OriginSpan> out;
  for (auto& n : *names) {
    if (n.id.empty()) continue;
    auto first = conn.query_optional<std::int64_t>(sql.first, n.id);
    auto last = conn.query_optional<std::int64_t>(sql.last, n.id);
    if (!first) return err(first.error().text());
    if (!last) return err(last.error().text());
    if (!*first || !*last || **last <= 0) continue;
    out.push_back(OriginSpan{std::move(n.id), std::max<std::int64_t>(**first, 1), **last});
  }
  return out;
}

Result<std::vector<OlderEntry>> entries_from(db::Connection& conn, const OlderStatements& sql,
                                             const std::string& origin, std::int64_t from, std::size_t limit) {
  auto rows = conn.query_map(sql.at_or_after, models::RowReader<OlderEntry>{}, origin, from,
                             static_cast<std::int64_t>(limit));
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

// The first number of `span` that the retention keeps: entries are written
// in the order of their numbers, so their ages fall as their numbers rise,
// and a few probes find where the kept ones begin without reading the rest.
// The last entry is always kept.
Result<std::int64_t> first_kept(db::Connection& conn, const OlderStatements& sql, const OriginSpan& span,
                                std::int64_t cutoff) {
  // Halves the span by age. With numbers 1 to 100 of which 61 and up are recent, 50 is old and
  // moves lo to 51, 75 is recent and moves hi to 75, and so on until both meet at 61. A probe in a
  // hole gets the next entry there is, whose own number is then used to step over the hole.
  std::int64_t lo = span.first, hi = span.last;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    auto probe = TRY(entries_from(conn, sql, span.origin, mid, 1));
    // An unreadable probe ends the search early at a number that may be too low. That costs some
    // reading but loses nothing, since stream_older checks the age of each entry again.
    if (probe.empty() || !probe.front().seq.value) return lo;
    const std::int64_t at = *probe.front().seq.value;
    if (probe.front().logged_at.value.value_or(0) >= cutoff) {
      hi = std::min(mid, at);
    } else {
      lo = at + 1;
    }
  }
  // When even the last entry is too old, lo ends one past it, for example 101 of 100; this brings
  // it back so that the last entry is still copied.
  return std::min(lo, span.last);
}

// Whether the log's table in its former form is still there.
Result<bool> older_table_present(db::Connection& conn) {
  auto n = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'change_log_older'");
  if (!n) return err(n.error().text());
  return *n > 0;
}

}  // namespace

// The kept entries of an older log's table, slice by slice, read through
// `read` (which runs a reading on the table's connection); false when
// `going` cut it short.
template <class Read>
Result<bool> SyncLog::stream_older(std::string_view table, Read&& read, const std::function<bool()>& going,
                                   std::uint64_t& taken) {
  // Reading and writing are separate steps, so no write transaction is open while the older table
  // is read. Entries already taken in are ignored by kInsert, which lets an interrupted run start
  // over.
  const OlderStatements sql(table);
  const std::int64_t cutoff = unix_now() - static_cast<std::int64_t>(kLogRetentionDays) * 86400;
  auto spans = read([&](db::Connection& conn) { return spans_of(conn, sql); });
  if (!spans) return err(spans.error());
  for (const OriginSpan& span : *spans) {
    auto from = read([&](db::Connection& conn) { return first_kept(conn, sql, span, cutoff); });
    if (!from) return err(from.error());
    std::int64_t next = *from;
    while (next <= span.last) {
      if (going && going()) return false;
      auto slice = read([&](db::Connection& conn) { return entries_from(conn, sql, span.origin, next, kLogSlice); });
      if (!slice) return err(slice.error());
      if (slice->empty()) break;
      auto written = db_->run([&](db::LockedConnection& conn) -> Result<std::uint64_t> {
        auto tx = conn->immediate_transaction();
        if (!tx) return err(tx.error().text());
        std::uint64_t n = 0;
        for (const OlderEntry& e : *slice) {
          const std::int64_t seq = e.seq.value.value_or(0);
          if (seq <= 0 || !e.message.value || e.origin.value.value_or("") != span.origin) continue;
          // The last entry of an origin goes in whatever its age, because it carries the head.
          if (e.logged_at.value.value_or(0) < cutoff && seq != span.last) continue;
          auto w = conn->execute(kInsert, span.origin, seq, *e.message.value, e.logged_at.value.value_or(0));
          if (!w) return err(w.error().text());
          // Ignored rows count 0, so `taken` gives the entries that were new in this run.
          n += static_cast<std::uint64_t>(*w);
        }
        if (auto done = tx->commit(); !done) return err(done.error().text());
        return n;
      });
      if (!written) return err(written.error());
      taken += *written;
      // If the last row's number cannot be read, the search moves on by one from where it stood.
      // Either way `next` grows, and the test below ends the loop should a number ever come back
      // lower.
      const std::int64_t seen = slice->back().seq.value.value_or(next);
      if (seen < next) break;
      next = seen + 1;
      if (slice->size() < kLogSlice) break;
    }
  }
  return true;
}

// Takes over the numbers of an older file without its entries. Heads and cursors go in with one
// transaction and both can only rise, so running it again, or after newer changes were numbered,
// does no harm to what is there.
Status SyncLog::take_older_numbering(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  auto older = db::Connection::open(file, db::OpenMode::ReadOnly);
  if (!older) return err("Failed to open " + file.filename().string() + ": " + older.error().text());
  const OlderStatements sql("sync_log");
  auto spans = spans_of(*older, sql);
  if (!spans) return err("Failed to read " + file.filename().string() + ": " + spans.error());
  std::vector<LogCursor> cursors;
  // Cursors that cannot be read are passed over without an error, and the heads are still taken.
  if (auto stored = read_cursors(*older, "SELECT origin, seq FROM sync_cursors"); stored) cursors = std::move(*stored);
  older = db::Connection();
  auto taken = db_->run([&](db::LockedConnection& conn) -> Status {
    auto tx = conn->immediate_transaction();
    if (!tx) return err(tx.error().text());
    for (const OriginSpan& span : *spans) {
      if (auto h = conn->execute(kSetHead, span.origin, span.last); !h) return err(h.error().text());
    }
    for (const LogCursor& c : cursors) {
      if (c.origin.empty()) continue;
      if (auto w = conn->execute(kRaiseCursor, c.origin, static_cast<std::int64_t>(c.seq)); !w) {
        return err(w.error().text());
      }
    }
    if (auto done = tx->commit(); !done) return err(done.error().text());
    return {};
  });
  if (!taken) return err("Failed to take in " + file.filename().string() + ": " + taken.error());
  return {};
}

Status SyncLog::import_older_file(const std::filesystem::path& file, const std::function<bool()>& going) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  // The numbering goes first, ahead of the slow copying: own changes made meanwhile, or after an
  // interruption, are then numbered above those in the file.
  TRY(take_older_numbering(file));
  auto older = db::Connection::open(file, db::OpenMode::ReadOnly);
  if (!older) return err("Failed to open " + file.filename().string() + ": " + older.error().text());
  std::uint64_t taken = 0;
  auto read = [&](auto&& work) -> decltype(work(*older)) { return work(*older); };
  auto streamed = stream_older("sync_log", read, going, taken);
  // Closed before the files are removed, since an open database may still hold them or its side
  // files.
  older = db::Connection();
  if (!streamed) return err("Failed to take in " + file.filename().string() + ": " + streamed.error());
  // Cut short, the file stays where it is and the next call takes it up again.
  if (!*streamed) return {};
  // The side files belong to the database file and go with it. Errors are not reported; a file
  // left behind would be read again, with its entries ignored as already present.
  for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + side, ec);
  logger()->info("Took in {} change log entries of {}, the last {} days' and each origin's last", taken,
                 file.filename().string(), kLogRetentionDays);
  return {};
}

// Tells whether older entries are still to be taken in and remembers it for older_pending, which
// answers true until older_in is called.
bool SyncLog::expect_older(const std::filesystem::path& file) {
  std::error_code ec;
  bool left = std::filesystem::exists(file, ec);
  if (!left) {
    auto table = db_->read(older_table_present);
    // Unread, it is taken as there: the wait lasts only until the keeper's
    // first pass, which looks again.
    left = !table || *table;
  }
  older_pending_ = left;
  return left;
}

void SyncLog::older_in() { older_pending_ = false; }

bool SyncLog::older_pending() const { return older_pending_; }

Status SyncLog::import_older_table(const std::function<bool()>& going) {
  auto present = db_->read(older_table_present);
  if (!present) return err("Failed to look for the change log's former table: " + present.error());
  if (!*present) return {};
  std::uint64_t taken = 0;
  // Each reading goes through the shared database instead of a connection of its own, because the
  // former table lies in the same file as the log.
  auto read = [&](auto&& work) { return db_->read(work); };
  auto streamed = stream_older("change_log_older", read, going, taken);
  if (!streamed) return err("Failed to take in the change log's former table: " + streamed.error());
  if (!*streamed) return {};
  // The rows are deleted in slices before the table is dropped, so that dropping a large table
  // does not hold the write lock for long.
  auto cleared = delete_in_slices(*db_,
                                  "DELETE FROM change_log_older WHERE (origin, seq) IN (SELECT origin, seq FROM "
                                  "change_log_older ORDER BY origin, seq LIMIT ?1)",
                                  going);
  if (!cleared) return err("Failed to clear the change log's former table: " + cleared.error());
  // A deletion that was stopped also returns a count, so `going` is asked once more: dropping now
  // could meet a table that is still full. What remains is handled by the next call.
  if (going && going()) return {};
  auto dropped = db_->run([](db::LockedConnection& conn) -> Status {
    if (auto d = conn->execute_batch("DROP TABLE IF EXISTS change_log_older"); !d) return err(d.error().text());
    return {};
  });
  if (!dropped) return err("Failed to drop the change log's former table: " + dropped.error());
  logger()->info("Took in {} change log entries of its former table, the last {} days' and each origin's last",
                 taken, kLogRetentionDays);
  return {};
}

}  // namespace tavolyn::sync
