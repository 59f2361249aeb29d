#pragma once
// The change log: every change that a terminal makes for the others, kept in
// the terminal's own database ("pos.db") under its origin (the terminal that
// made it) and a sequence number that runs 1, 2, 3 ... per origin, so that a
// terminal that was away, slow or restarted asks for what it lacks instead
// of losing it.
//
// A terminal's own entries are written in the transaction of the change
// itself (change_capture.hpp numbers and writes them just before its
// commit), so a committed change always has its entry and an entry always
// its change, whatever becomes of the process. A change received from
// another terminal is applied, and its origin's cursor moved (and, on the
// primary, its entry stored for the others), in one transaction of the
// receiver's (log_follower.hpp).
//
// Tables (made by the migrations):
//   change_log (origin, seq, logged_at, message)   UNIQUE (origin, seq),
//     INDEX (logged_at): `message` the whole message's JSON text with its
//     "seq"; `logged_at` Unix seconds. On every terminal its own changes; on
//     the primary every client's too, stored in their order, so that it can
//     hand any terminal what that terminal lacks of anyone; on a client the
//     primary's too, for a primary restored from an older file.
//   change_heads (origin, seq): the last number stored of each other
//     origin; of this terminal's own, only a floor a restore or an upgrade
//     sets. Its own head is its newest entry (never pruned) or that floor,
//     the higher.
//   change_cursors (origin, seq): the last change of each other origin
//     applied here.
//   change_refusals (origin, seq, digest, reason, order_id, refused_at): a
//     received change that can never apply here (refused by a rule), kept
//     and shown instead of passed over in silence. Kept as its digest (its
//     type, size and SHA-256), never its text: a refused change costs its
//     sender's flood a row of a few hundred bytes, at most
//     kRefusalsKeptPerOrigin of each origin, none older than
//     kLogRetentionDays.
//   change_readers (terminal_id, first_heard): on the primary, every
//     terminal that ever said what it has applied, so that one away through
//     a restart of the primary is still waited for.
//   change_epochs, change_epoch_reports: of a file restored where its own
//     numbering could not be carried (begin_epoch), how far its earlier life
//     is known to have gone, and what each terminal said it holds of it.
//
// The log stays small while the terminal runs (prune(), which LogKeeper
// calls every few minutes): on the primary an entry goes once every
// terminal it knows of has applied it, as each says on its link
// (note_applied_by); on a client after kLogRetentionDays, since a primary
// restored from an older file takes back its own and its clients' lost
// changes from the clients' copies; anywhere at kLogRetentionDays. A
// terminal away for longer catches up through the full sync alone.
//
// Writes take the caller's connection and run inside its transaction (the
// caller commits). Reads go through the database's read-only connections,
// from any thread, never from inside database work (db::Database::read).
// Their failures are logged under "tavolyn_lib::sync::log" and read as
// nothing held.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "crypto/secrets.hpp"
#include "crypto/signatures.hpp"
#include "db/database.hpp"
#include "db/number_series.hpp"
#include "db/sqlite.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/messages/sync_state.hpp"

namespace tavolyn::sync {

inline constexpr std::uint32_t kLogRetentionDays = 7;
// A life of a terminal's numbering (SyncLog::begin_epoch): far more changes
// than a till makes in centuries, and room for millions of restores.
inline constexpr std::uint64_t kEpochSize = db::kChangeEpochSize;
// The highest change number the log stores (its columns are signed 64-bit):
// whatever a terminal says of more is read as this much.
inline constexpr std::uint64_t kMostChangeNumber = std::numeric_limits<std::int64_t>::max();
// How far beyond its own head a restored file lets one terminal's word move
// its numbering (SyncLog::note_report): past the few lives a backup can have
// had elsewhere, and a false word costs no more than that.
inline constexpr std::uint64_t kEpochsAhead = 16;
// The prune and the import of an older release's log go this many entries at
// a time, each slice in a transaction of its own: a till's write waits for
// one slice at most, and the import holds one slice in memory.
inline constexpr std::size_t kLogSlice = 256;
inline constexpr std::size_t kOwnRowsKept = 20000;
// The refusals kept of one origin, its newest: far more than a till's honest
// mistakes, and a flood of refused changes stays a table of kilobytes.
inline constexpr std::size_t kRefusalsKeptPerOrigin = 1000;
// The most of a refusal's reason that is kept (the screen's reasons are a
// line; one that quotes what it was sent is cut there).
inline constexpr std::size_t kRefusalReasonBytes = 1000;

// What a refusal keeps of the change it refused: its type, the size of its
// text and the SHA-256 of that text, e.g. "order_records of 921604 bytes,
// SHA-256 3f2a...": enough to tell it from another and to match it with its
// sender's copy, and a line whatever the change carried.
std::string refusal_digest(const SyncMessage& message);

class SyncLog {
 public:
  explicit SyncLog(std::shared_ptr<db::Database> db);
  SyncLog(const SyncLog&) = delete;
  SyncLog& operator=(const SyncLog&) = delete;

  const std::shared_ptr<db::Database>& database() const { return db_; }

  // ---- in the caller's transaction ----

  // The next number of `origin`'s own changes; the entry written under it in
  // the same transaction takes it (the head is the last entry's number).
  db::DbResult<std::uint64_t> take_number(db::Connection& conn, std::string_view origin);
  // Writes `message` (numbered) as its origin's entry.
  db::DbResult<void> write_entry(db::Connection& conn, const SyncMessage& message);
  // This terminal's own numbered change, written as write_entry writes it;
  // on the primary (`primary`, its role as the commit reads it) sealed first
  // under the seal key when one is set (entry_seal.hpp). Only the primary
  // takes its own changes back from the others' copies (a restored file): a
  // client's seal would be bytes every copy carries for nothing.
  db::DbResult<void> write_own_entry(db::Connection& conn, SyncMessage& message, bool primary);

  // The key this terminal seals its own entries with; none until set
  // (entries then go unsealed). Any thread.
  void set_seal_key(std::optional<crypto::Key> key);
  std::optional<crypto::Key> seal_key() const;
  // Whether `message` carries a seal of this terminal's: one its key makes,
  // or one a key whose public key the file keeps made (this file's own
  // entries, sealed before a restore, wherever). A read of the file: never
  // from inside database work.
  bool seal_holds(const SyncMessage& message) const;
  // Gives `message`, one of this terminal's own numbered entries, its seal;
  // nothing without a key.
  void seal_own(SyncMessage& message) const;

  enum class Stored { Appended, Duplicate, OutOfTurn };
  // A change of another origin as the primary applies it: written when it is
  // the next of its origin, a duplicate when already held, out of turn when
  // one before it is missing (nothing written).
  db::DbResult<Stored> store_relayed(db::Connection& conn, const SyncMessage& message);
  // The stand-in of a change the primary refused (its number, none of its
  // rows), stored as store_relayed stores a change. Where the log holds the
  // refused change itself already (one it kept before applying it), the
  // stand-in takes its place: what was refused is never handed out.
  db::DbResult<Stored> store_stand_in(db::Connection& conn, const SyncMessage& stand_in);
  // Whether change `seq` of `origin` is kept as refused here.
  db::DbResult<bool> refused_in(db::Connection& conn, std::string_view origin, std::uint64_t seq);
  // Whether a change of `origin` to order `order_id` is kept as refused
  // here: a read, as the other reads (false when it fails).
  bool order_refused(std::string_view origin, std::string_view order_id);

  static db::DbResult<std::uint64_t> applied_in(db::Connection& conn, std::string_view origin);
  db::DbResult<void> set_applied(db::Connection& conn, std::string_view origin, std::uint64_t seq);
  // Keeps `message` as refused with `reason` (the order it concerns, when it
  // names one), as its digest (refusal_digest), and lets the oldest of its
  // origin's go beyond kRefusalsKeptPerOrigin; the caller moves the cursor
  // past it in the same transaction.
  db::DbResult<void> refuse(db::Connection& conn, const SyncMessage& message, std::string_view reason,
                            const std::optional<std::string>& order_id);
  // Moves `origin`'s numbering on to at least `seq`: a terminal whose log is
  // behind what the primary holds of it (a restored file) must not number
  // its next changes as ones the primary already has.
  db::DbResult<bool> advance_own(db::Connection& conn, std::string_view origin, std::uint64_t seq);

  // `origin`'s changes up to `upto` are taken from the full sync instead of
  // the log (a log that holds them no longer said so: "log_gone"): its
  // applied cursor, and the head held of it, move on to `upto` at least, so
  // that the next of its changes applies and is stored in its turn.
  db::DbResult<void> pass_gone(db::Connection& conn, std::string_view origin, std::uint64_t upto);

  // A copy of another origin's change as a client keeps the primary's: so
  // that a primary restored from an older file can take back what it lost.
  db::DbResult<void> keep_copy(db::Connection& conn, const SyncMessage& message);
  // `message`, one of this terminal's own changes that its file lost (a
  // restored backup) and another terminal held, written back as the next of
  // the gap it falls in. False, writing nothing, when it is not the next
  // one missing.
  db::DbResult<bool> fill_gap(db::Connection& conn, const SyncMessage& message);

  // ---- reads ----

  // The last number given or held of `origin`; 0 when none.
  std::uint64_t head(std::string_view origin);
  std::vector<LogCursor> heads();
  // The texts of `origin`'s entries after `after`, in order, at most `limit`.
  std::vector<std::string> texts_after(std::string_view origin, std::uint64_t after, std::size_t limit);
  // The applied cursors: the last change of `origin` applied here (0 when none).
  std::uint64_t applied(std::string_view origin);
  std::vector<LogCursor> applied_cursors();
  // True once any cursor is stored: a terminal without any joins the log
  // where the primary stands (its past came with its full sync).
  bool has_cursors();
  // The changes of `origin` its file lacks, each (after, upto]: what a
  // restored file noted (carry_own_head).
  // noted_at: when it was noted, grew, last moved on (a change taken back,
  // a place passed over) or this terminal last began serving its tills
  // (begin_serving), in unix seconds: the wait for its changes to come
  // back runs from there (db::take_back_waited).
  struct Gap {
    std::uint64_t after = 0;
    std::uint64_t upto = 0;
    std::int64_t noted_at = 0;
  };
  std::vector<Gap> gaps(std::string_view origin);
  // The latest refusals, newest first.
  std::vector<RefusedChangeRecord> refusals(std::size_t limit = 20);

  // This terminal's own numbering in a file that is about to be replaced by
  // an older copy of itself (a backup restored): the head as it stands, so
  // that the restored file numbers its next changes past every one the other
  // terminals already hold. The head of `origin` (0 when none).
  static db::DbResult<std::uint64_t> own_head_in(db::Connection& conn, std::string_view origin);
  // How far the rows of this file hold each origin's changes: the applied
  // cursor of every other origin and this terminal's own head (`me`), as
  // one read of `conn` sees them. What a primary's copy read in the same
  // read transaction holds of the log (the pull's answer says so).
  static db::DbResult<std::vector<LogCursor>> held_through_in(db::Connection& conn, std::string_view me);
  // Writes `head` back into the restored file as `origin`'s head (never
  // lowering it) and notes the changes the file lost, from the last number
  // of `origin` it holds (its head as take_number reads it) to `head`, in
  // change_gaps: the other terminals hold them, and the terminal takes them
  // back from them. The gap noted, or none.
  static db::DbResult<std::optional<LogCursor>> carry_own_head(db::Connection& conn, std::string_view origin,
                                                               std::uint64_t head);

  // A file restored where this terminal's numbering could not be carried
  // (a backup restored on a new machine, which never numbered this origin):
  // the other terminals may hold changes of `origin` far beyond the file's
  // head, which it cannot know until they say so. Its next changes are
  // numbered from the next multiple of kEpochSize above the file's head, a
  // number no earlier life of it reached, and the epoch is noted (the
  // file's head as how far the earlier life is known to go, and the
  // moment), with no terminal's word of it heard yet. The epoch's last
  // number of the earlier lives.
  static db::DbResult<std::uint64_t> begin_epoch(db::Connection& conn, std::string_view origin);
  // `terminal` says it has applied `origin`'s changes up to `seq` (its
  // resume's request; read as kMostChangeNumber at most): noted, and where
  // that is beyond what the file knows of its earlier life, the changes
  // between are noted as a gap the file lost (as carry_own_head notes them)
  // and the gap answered. A `seq` beyond anything this file numbered (or,
  // in a terminal's first word since the restore, beyond the epoch's start)
  // names a life of it the file never knew (the same backup restored on
  // another machine before, its epoch begun at the same number), or nothing:
  // once per restore, the rest of its earlier lives is noted as lost (and
  // answered) and a new epoch begins above `seq`, at most kEpochsAhead
  // epochs above the file's own head. That life's changes are no gap: they
  // carry a seal this file cannot check, and stay on the terminals beside
  // the log. The epoch's noted time, from which its tills are waited for,
  // never moves. Nothing without an epoch.
  static db::DbResult<std::optional<Gap>> note_report(db::Connection& conn, std::string_view origin,
                                                      std::string_view terminal, std::uint64_t seq);
  // A client restored where its numbering could not be carried: whether its
  // own orders are still to come back from its primary (its first catch-up
  // since asks for them, db::numbering_waits and db::series_mark follow it).
  static db::DbResult<bool> own_sales_to_come_back(db::Connection& conn, std::string_view origin);
  // That catch-up's pull, begun at `pulled_at` (stored as the terminal's
  // last pull by its import), brought them: the client numbers on past them.
  // False, changing nothing, when the pull stored another start (it was not
  // imported) or they were back already.
  static db::DbResult<bool> own_sales_back(db::Connection& conn, std::string_view origin, std::string_view pulled_at);
  // `origin` begins serving its tills (its sync server listens): the waits
  // for what it lost run from now, not from the restore, which a slow start
  // and the tills' finding it again (every 30 s) could outlast. The epoch's
  // wait restarts while no terminal has reported yet; every gap's restarts.
  static db::DbResult<void> begin_serving(db::Connection& conn, std::string_view origin);
  // `seq`, a change of `origin` handed back beyond the next one its gap
  // lacks (or one past the gap's end: none of it was): once that gap's wait
  // is over (db::take_back_waited), no terminal holds what lies between any
  // more (pruned, passed by a full sync, or its only copy refused), and the
  // gap moves on to just before `seq` so that what follows is taken back in
  // order, or goes. The range passed over, (after, upto]; nothing while the
  // wait runs, or when `seq` is in no gap (nor just past it) or is its next.
  static db::DbResult<std::optional<Gap>> pass_over_lost(db::Connection& conn, std::string_view origin,
                                                         std::uint64_t seq, SystemTime now);

  // A copy of the primary's file taken as this terminal's own (a backup
  // terminal's download): it holds every change the primary applied or made,
  // so each other origin counts as applied up to the primary's head of it,
  // and this terminal's own numbering goes on from `own_head` (what its old
  // file had numbered) or from what the primary held of it, the later one.
  static db::DbResult<void> adopt_primary_copy(db::Connection& conn, std::string_view me, std::uint64_t own_head);

  // ---- whose version of an order's row this file holds ----

  // An order whose row, as this file holds it, is the version that this
  // terminal's own last entry of it carried: every terminal that applied
  // that entry in its turn holds the same row, so the next change of it
  // travels as the columns it changed (change_capture.hpp). Any other write
  // of the row (another terminal's change applied here, an import) makes it
  // foreign, and a restart or a replaced file forgets every one: the next
  // change then carries the row whole. Kept in memory for the captures of
  // every connection to the file, at most kOwnRowsKept orders (beyond that
  // they are all forgotten, which costs only whole rows). Thread safe.
  void note_own_rows(const std::vector<std::string>& order_ids);
  void note_foreign_row(std::string_view order_id);
  bool is_own_row(std::string_view order_id) const;
  void forget_own_rows();

  // ---- what the log keeps ----

  // `terminal` has applied each origin of `cursors` up to its number, as it
  // says on its link (its answer to a heartbeat, its asking for what it
  // lacks). Kept in memory: after a restart nothing goes by it until the
  // terminals have spoken again. Thread safe.
  void note_applied_by(std::string_view terminal, const std::vector<LogCursor>& cursors);
  // This terminal's applied cursors as refresh_applied() last read them off
  // the file, for its answer to the primary's heartbeat: never ahead of what
  // is committed, never a read on the caller's thread. Thread safe.
  std::vector<LogCursor> applied_as_read() const;
  void refresh_applied();

  struct Pruned {
    std::uint64_t applied = 0;  // applied by every terminal known here
    std::uint64_t aged = 0;     // past kLogRetentionDays
    std::uint64_t refusals = 0;  // refusals past kLogRetentionDays
  };
  // Drops what no terminal needs any more, kLogSlice entries to a
  // transaction: on the primary (terminal_config's role) every entry that
  // every terminal it knows of (those it handed an id, those whose changes
  // it holds or applied, those that spoke) has applied, a terminal that has
  // not said counting as having applied nothing; everywhere, entries older
  // than kLogRetentionDays. The newest entry of each origin stays: it is its
  // head. Refusals older than kLogRetentionDays go with them. `going` is
  // asked between slices and ends the prune when true.
  Pruned prune(const std::function<bool()>& going = {});

  // What an older release left of its log: a file of its own beside the
  // database ("sync_log.db", with its cursors) or the log's table of this
  // file in its former form ("change_log_older", put aside by the
  // migrations, which carry its numbering over).
  //
  // take_older_numbering (quick, for the start-up): each origin's last
  // number in the file becomes a floor of its head, and its cursors are
  // taken (never lowering one), so that nothing is numbered twice or
  // applied again. Nothing when there is no file.
  Status take_older_numbering(const std::filesystem::path& file);
  // The entries that the retention keeps (those of the last
  // kLogRetentionDays, and each origin's last), read in the order of their
  // keys and written kLogSlice at a time, each slice in a transaction of its
  // own: memory holds one slice, and a till waits for one slice at most.
  // The numbering first, as take_older_numbering. Once every entry is in,
  // the file goes with its "-wal" and "-shm". Asked between slices,
  // `going` ends it early, the file kept for the next start; what was in
  // is not taken again. Errors: the file's or the database's, the file kept.
  Status import_older_file(const std::filesystem::path& file, const std::function<bool()>& going = {});
  // The same of "change_log_older", whose rows are then deleted slice by
  // slice and the table dropped. Nothing when there is none.
  Status import_older_table(const std::function<bool()>& going = {});
  // From expect_older (true when there is such a file or table) to
  // older_in, what an older release left is numbered here but its entries
  // are still on their way into the log (LogKeeper takes them in): until
  // then an entry of this terminal's own below its head is missing only for
  // the moment, and is neither sent nor told gone.
  bool expect_older(const std::filesystem::path& file);
  void older_in();
  bool older_pending() const;

 private:
  template <class Read>
  Result<bool> stream_older(std::string_view table, Read&& read, const std::function<bool()>& going,
                            std::uint64_t& taken);

  std::shared_ptr<db::Database> db_;
  std::atomic<bool> older_pending_{false};
  mutable std::mutex acks_mutex_;
  // terminal -> origin -> applied up to
  std::map<std::string, std::map<std::string, std::uint64_t, std::less<>>, std::less<>> acks_;  // guarded by acks_mutex_
  std::vector<LogCursor> applied_read_;  // guarded by acks_mutex_
  mutable std::mutex own_mutex_;
  std::set<std::string, std::less<>> own_rows_;  // guarded by own_mutex_
  mutable std::mutex seal_mutex_;
  std::optional<crypto::Key> seal_key_;  // guarded by seal_mutex_
  std::optional<crypto::Signer> signer_;  // guarded by seal_mutex_: of seal_key_
};

}  // namespace tavolyn::sync
