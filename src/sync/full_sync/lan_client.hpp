#pragma once
// A client or backup terminal catching up with the primary over the LAN,
// after every connection to it and before its offline queue is replayed:
//
//   1. push  POST <base>/api/sync/push   this terminal's bundle, sent only when
//            its orders, KOTs or payments hold a row: today's rows and those
//            changed since the catch-up point (CatchUpPoint), also after an
//            outage (a last sync date that is not today), which only waits
//            longer
//   2. client: pull GET <base>/api/sync/pull?date=<today>&since=<point>
//            (no since before the first catch-up): first the primary's
//            set-up (apply_master_tables) in one transaction, then the rest
//            imported in
//            slices on the commands' shared connection (a till's sale waits
//            for one slice, never for the whole import), then the event
//            "sync:full-sync-complete" with the import's ImportStats (an
//            answer outside 200-299 imports nothing and the run goes on)
//      backup: GET <base>/api/sync/backup, the primary's whole database
//            streamed to "pos.db.backup_download", checked, given this
//            terminal's `terminal_config` row and put in place of "pos.db";
//            then the event with the JSON string "backup_db_sync"
//   3. the offline queue is cleared (a client keeps its queued changes of a
//      table's status, which no bundle carries, for the replay that
//      follows) and today stored in the settings'
//      `last_successful_lan_sync_date` (a failed write is only logged).
//   4. a terminal that holds no audit key: GET <base>/api/sync/audit-key
//      (sync/audit_key_offer.hpp), and the key it answers is taken
//      (LanSyncOptions::take_audit_key). Whatever fails here is logged and
//      asked again at the next catch-up; it never fails the run.
//
// <base> is "http://" + the primary address up to its first ":" + ":" + the
// primary's web port (3001; TAVOLYN_WEB_PORT where tests move it). Every
// request carries "authorization: Bearer <token>" when the manager holds a
// sync token that a header can carry (tabs and bytes of 32 and above but
// 127), and has 30 s from connecting to its last byte, 120 s on a backup
// terminal or after an outage. Today is the local calendar date of the
// clock, not the business date. On the primary a run does nothing.
//
// A run that fails leaves the queue, the sync date and (backup) the database
// as they were (a pull's import keeps the slices it committed: they only
// move rows forward), so the next connection tries again with the same rows. A push
// answered outside 200-299 is such a failure: going on would clear the queue
// and mark the day synced, and a backup would swap in the primary's copy,
// which lacks the refused rows. A client's pull still runs after it (what
// the others did reaches this terminal whatever the primary made of its
// own rows), leaving the catch-up point where it stood; the run then fails
// with the push's error.
//
// Errors (each text followed by its cause where it ends in ": "):
//   "Sync manager not initialized", "No primary address configured",
//   "DB lock error: ", the exporter's or importer's own text,
//   "Push request failed: ", "Failed to parse push response: ",
//   "Full sync push failed (<status line>): <body>",
//   "Pull request failed: ", "Failed to parse pull response: ",
//   and the swap's (run_backup_database_swap).
//
// Threads: runs on the caller's thread, which each request blocks for up to
// its time-out. The database lock is held only for the date read, the
// export, each slice of the import and the date write, never across a
// request; the
// manager slot only while the configuration and the token are copied and
// the queue is cleared. Log target "tavolyn_lib::sync::full_sync".

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/database.hpp"
#include "net/http_client.hpp"
#include "sync/audit_key_offer.hpp"
#include "sync/sync_services.hpp"

namespace tavolyn::sync::full_sync {

inline constexpr std::string_view kFullSyncCompleteEvent = "sync:full-sync-complete";
inline constexpr std::chrono::seconds kDailyExchangeTimeout{30};
inline constexpr std::chrono::seconds kLongExchangeTimeout{120};

struct LanSyncOptions {
  const net::HttpClient* http = nullptr;  // the program's client when none
  std::function<SystemTime()> now{};      // the system clock when empty
  std::uint16_t primary_port = 0;         // primary_web_port() when 0
  // A fresh client's first pull keeps its imported days' report figures
  // through this (SlicedImport::keep_history); none leaves them to the
  // report refresher.
  std::function<void(db::Database&)> keep_history{};
  // Called after each committed slice of the pull's import, with no lock
  // held (SlicedImport::after_slice).
  std::function<void()> after_slice{};
  // A terminal that holds no audit key asks the primary for the
  // installation's at the end of each catch-up (step 4 above):
  // `audit_key_missing` says whether it still lacks one, and
  // `take_audit_key` keeps what the primary hands over, on the terminal's
  // database. Either empty: nothing is asked.
  std::function<bool()> audit_key_missing{};
  std::function<Status(db::Database&, const AuditKeyOffer&)> take_audit_key{};
};

Status run_lan_full_sync(const FullSyncRun& run, const LanSyncOptions& options = {});

// The catch-up's full sync for the sync services.
FullSync lan_full_sync(LanSyncOptions options = {});

// The primary as one run speaks to it: every request with the run's
// time-out and headers.
struct LanPeer {
  const net::HttpClient& http;
  std::string base_url;
  std::chrono::milliseconds timeout;
  net::Headers headers;
};

// What a client's pull asks for beyond the primary's day. The import is
// forward-only, so asking for a row already held costs only its bytes.
struct CatchUpPoint {
  // The rows changed after this instant, whatever their day: "&since=" in
  // the pull. None for a terminal that has never caught up: it takes the day.
  std::optional<std::string> since;
  // This run's start, stored with the primary's id in `terminal_config`
  // (`last_lan_pull_at`, `primary_terminal_id`) once the pull is imported.
  std::string started;
  // This terminal, when the pull leaves out its own orders ("&without=<id>"):
  // with a since, from a primary of this release that it is linked with,
  // whose changes bring it what others did to its orders. After a long cut
  // they were most of the pull, and it holds them already.
  std::optional<std::string> without_orders_of;
  // Whether the last catch-up point was stored by this release, so that every
  // change of others to this terminal's orders since came in as this release
  // applies it. An earlier release applied them in part (it moved no ticket
  // it held with the lines a merge or split moved): the first pull after an
  // upgrade takes this terminal's orders too, which mends them.
  bool own_orders_kept_here = false;
  // Whether the pull stores `started` once imported: not after a push the
  // primary refused whole, whose rows the next catch-up sends again.
  bool moves_on = true;
};

// The client's second phase, imported on `db` in slices: success also when
// the primary answered outside 200-299 (logged, nothing imported). With a
// point, the pull asks for what it names and the point is stored after the
// import. `keep_history` and `after_slice` as in LanSyncOptions. From a
// primary known to run an earlier release (`primary_older`), this
// terminal's moves that primary refused stay as it made them
// (SlicedImport::own_refused_moves_stay).
Status run_full_sync_pull(db::Database& db, const LanPeer& peer, std::string_view today, const EventEmitter& emit,
                          const CatchUpPoint* point = nullptr,
                          const std::function<void(db::Database&)>& keep_history = {},
                          const std::function<void()>& after_slice = {}, bool primary_older = false);

// The backup terminal's second phase. The identity is read from `run_db`;
// the download replaces the file of `live` and reopens `live` on it (the
// commands' shared connection, so that they work on the new file at once;
// `run_db` itself when there is none). A `run_db` other than `live` is
// closed before the swap: a connection left on the old file would, when it
// closed, delete the new file's write-ahead log by its name.
// Errors: "DB lock error: ", "Failed to read terminal_config: ",
// "Backup download request failed: ", "Backup download failed (<status
// line>): <body>", "Failed to create temp download file: ", "Download stream
// error: ", "Failed to write download chunk: ", "Failed to flush download
// file: ", the download's checks (check_downloaded_database), "Failed to
// restore terminal config: ", "Failed to replace database: ". Before the
// swap the live database is never touched.
Status run_backup_database_swap(db::Database& run_db, db::Database& live, const LanPeer& peer,
                                const EventEmitter& emit);

}  // namespace tavolyn::sync::full_sync
