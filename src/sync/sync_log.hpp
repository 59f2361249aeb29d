#pragma once
// The change log: every change that a terminal sends to the others, kept in
// a SQLite file of its own ("sync_log.db" beside "pos.db") under its origin
// (the terminal that made it) and a sequence number that runs 1, 2, 3 ... per
// origin, so that a terminal that was away, slow or restarted asks for what
// it lacks instead of losing it.
//
// What each terminal keeps:
//   - its own changes: numbered as they are sent (append_own);
//   - on the primary, every client's changes too, stored in their order as
//     they arrive (store_relayed), so that it can hand any terminal what that
//     terminal lacks of anyone;
//   - the applied cursor of every other origin: the last of its changes
//     this terminal has applied (applied, set_applied), so that a change is
//     applied once, in order, whatever arrives twice or out of turn.
//
// File: opened read-write (created when missing), then
//   PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=2000;
//   CREATE TABLE IF NOT EXISTS sync_log (origin TEXT NOT NULL, seq INTEGER NOT NULL,
//     message TEXT NOT NULL, logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;
//   CREATE TABLE IF NOT EXISTS sync_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL);
// `message` is the whole message's JSON text with its "seq"; `logged_at`
// Unix seconds. A process that is killed loses nothing committed; a power
// cut may lose the last entries (synchronous=NORMAL), which the full sync
// after the next connection covers as before.
//
// Entries older than kLogRetentionDays go when the log opens and every
// kPruneEvery changes after: a terminal
// away for longer catches up through the full sync alone.
//
// Failures are logged under "tavolyn_lib::sync::log" and reach no caller:
// a change whose entry could not be written is still sent live, as before
// the log.
//
// Thread safety: every operation may be called from any thread; one mutex
// guards the connection and the heads kept in memory.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

inline constexpr std::uint32_t kLogRetentionDays = 30;
inline constexpr std::uint32_t kPruneEvery = 10000;

class SyncLog {
 public:
  // Opens (or creates) the log at `path` and drops entries past retention.
  static Result<std::shared_ptr<SyncLog>> open(const std::filesystem::path& path);
  explicit SyncLog(db::Connection conn);
  SyncLog(const SyncLog&) = delete;
  SyncLog& operator=(const SyncLog&) = delete;

  // Gives `message` the next number of its origin (its terminal id) and
  // writes it. The number is given even when the write fails.
  void append_own(SyncMessage& message);

  // Moves `origin`'s numbering on to at least `seq`: a terminal whose log was
  // lost must not number its next changes as ones the primary already holds.
  void advance_own(std::string_view origin, std::uint64_t seq);

  enum class Stored { Appended, Duplicate, OutOfTurn };
  // A change of another origin as it reached the primary: written when it is
  // the next of its origin, a duplicate when already held, out of turn when
  // one before it is missing (nothing written).
  Stored store_relayed(const SyncMessage& message);

  // The last number held of `origin`; 0 when none.
  std::uint64_t head(std::string_view origin);
  std::vector<LogCursor> heads();
  // The texts of `origin`'s entries after `after`, in order, at most `limit`.
  std::vector<std::string> texts_after(std::string_view origin, std::uint64_t after, std::size_t limit);

  // The applied cursors: the last change of `origin` applied here (0 when none).
  std::uint64_t applied(std::string_view origin);
  void set_applied(std::string_view origin, std::uint64_t seq);
  std::vector<LogCursor> applied_cursors();
  // True once any cursor is stored: a terminal without any joins the log
  // where the primary stands (its past came with its full sync).
  bool has_cursors();

 private:
  std::uint64_t head_locked(std::string_view origin);
  bool write_entry(const std::string& origin, std::uint64_t seq, const std::string& text);

  std::mutex mutex_;
  db::Connection conn_;                                    // guarded by mutex_
  std::map<std::string, std::uint64_t, std::less<>> heads_;    // guarded by mutex_: read once per origin
  std::uint32_t appends_since_prune_ = 0;                       // guarded by mutex_
  std::map<std::string, std::uint64_t, std::less<>> applied_;  // guarded by mutex_: every stored cursor
};

}  // namespace tavolyn::sync
