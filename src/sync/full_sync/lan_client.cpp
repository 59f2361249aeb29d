#include "sync/full_sync/lan_client.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "common/web_port.hpp"
#include "json/json.hpp"
#include "db/business_date.hpp"
#include "net/url.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/database_download.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/messages/connection_events.hpp"
#include "sync/messages/utc_time.hpp"
#include "sync/sync_manager.hpp"

namespace tavolyn::sync::full_sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::full_sync"); }

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

// A value that a header line can carry as it is.
bool fits_in_header(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c == 127)) return false;
  }
  return true;
}

net::HttpRequest request_to(const LanPeer& peer, net::Method method, std::string_view path) {
  net::HttpRequest request;
  request.method = method;
  request.url = peer.base_url + std::string(path);
  request.headers = peer.headers;
  request.timeout = peer.timeout;
  return request;
}

void emit_complete(const EventEmitter& emit, std::string payload_json) {
  if (emit) (void)emit(kFullSyncCompleteEvent, std::move(payload_json));
}

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The download's bytes, written as they arrive; the file is made at the first
// byte of a success (or after an empty one), never for a refusal.
struct Download {
  explicit Download(std::filesystem::path to) : path(std::move(to)) {}
  std::filesystem::path path;
  File file;
  std::uint64_t bytes = 0;
  bool started = false;
  std::optional<std::string> failure;

  bool open() {
    file.reset(std::fopen(path.c_str(), "wb"));
    if (!file) failure = "Failed to create temp download file: " + errno_text();
    return static_cast<bool>(file);
  }
  bool write(std::string_view chunk) {
    started = true;
    if (!file && !open()) return false;
    if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
      failure = "Failed to write download chunk: " + errno_text();
      return false;
    }
    bytes += chunk.size();
    return true;
  }
};

// What the primary made of a push: taken whole, or but for orders of this
// terminal it refused by its rules, or refused whole with its answer (a
// status outside 200-299).
struct PushAnswer {
  bool taken_whole = false;
  std::optional<std::string> refused;
};

// Errors only where no answer of the primary's came back or it could not
// be read.
Result<PushAnswer> push_bundle(const LanPeer& peer, const FullSyncBundle& bundle) {
  auto request = request_to(peer, net::Method::Post, "/api/sync/push");
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = serialize_full_sync_bundle(bundle);
  auto answer = peer.http.send(request);
  if (!answer) return err("Push request failed: " + answer.error());
  if (!is_success(answer->status)) {
    std::string text = "Full sync push failed (" + net::status_line(answer->status) + "): " + answer->body;
    logger()->warn("{}", text);
    return PushAnswer{false, std::move(text)};
  }
  auto reply = read_push_response(answer->body);
  if (!reply) return err("Failed to parse push response: " + reply.error());
  const ImportStats& s = reply->stats;
  // Taken but for orders of this terminal the primary refused by its rules.
  if (!reply->success) logger()->warn("Full sync push: the primary left some of it out: {}", reply->message);
  logger()->info(
      "Full sync push: {} orders, {} items, {} KOTs, {} payments, {} credit notes, {} users, {} role_perms imported "
      "by primary",
      s.orders, s.order_items, s.kots, s.payments, s.credit_notes, s.users, s.role_permissions);
  return PushAnswer{reply->success, std::nullopt};
}

// Clocks of one restaurant's tills drift apart by minutes, not more: what
// changed this long before the last catch-up began comes again, and the
// import takes it as a row already held.
constexpr std::chrono::minutes kClockAllowance{15};

// An instant as RFC 3339 in UTC, which the primary reads as that instant
// whatever its own zone.
std::string utc_instant(SystemTime t) {
  return format_utc_time(UtcTime::from(std::chrono::floor<std::chrono::seconds>(t)));
}

// Where this terminal stands with the primary: the start of the last
// catch-up whose pull it imported. A terminal that has none but a synced day
// (one that caught up before it kept the start) stands at that day's local
// midnight; one that has neither has never caught up, and takes the day.
CatchUpPoint read_catch_up_point(db::Connection& conn, const std::optional<std::string>& last_sync_date,
                                 SystemTime started) {
  CatchUpPoint point;
  point.started = utc_instant(started);
  auto stored = conn.query_one<std::optional<std::string>>("SELECT last_lan_pull_at FROM terminal_config WHERE id = 1");
  auto at = stored && *stored ? parse_utc_time(**stored) : Result<UtcTime>(err("none"));
  if (at) {
    point.since = utc_instant(std::chrono::time_point_cast<SystemTime::duration>(at->instant) - kClockAllowance);
    auto kept = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM terminal_config WHERE id = 1 AND own_orders_pulled_at = last_lan_pull_at");
    point.own_orders_kept_here = kept && *kept > 0;
  } else if (last_sync_date) {
    point.since = *last_sync_date + " 00:00:00";
  }
  return point;
}

// Kept once the pull is imported: a pull that failed leaves the terminal
// where it stood, so the next one asks for the same rows again.
// The changes of this terminal that a primary refused are kept as refusals
// (their reason, never their rows). A primary of an earlier release refused
// what it could not apply, a move of lines between orders among them; once
// the primary speaks this release, the orders those changes wrote go again
// in the push, as the whole copies they are here now, from the first refused
// change's moment on. The primary judges them afresh.
// The earlier of `since` and that moment (none: every change since ever).
std::optional<std::string> since_first_refusal(db::Connection& conn, const std::optional<std::string>& since) {
  auto at = conn.query_one<std::optional<std::int64_t>>(
      "SELECT MIN(unixepoch(refused_at)) FROM change_refusals WHERE origin = (SELECT terminal_id FROM "
      "terminal_config WHERE id = 1)");
  if (!at || !*at || !since) return since;
  const std::string refused = utc_instant(SystemTime(std::chrono::seconds(**at)) - kClockAllowance);
  auto earlier = conn.query_one<std::int64_t>("SELECT COALESCE(unixepoch(?1) < unixepoch(?2), 0)", refused, *since);
  return earlier && *earlier != 0 ? refused : since;
}

// Once the primary took the push whole, this terminal's refusals up to the
// catch-up's start are settled: taken now, or no more this terminal's to
// send again.
void forget_settled_refusals(db::Database& db, SystemTime started) {
  auto locked = db.lock();
  if (!locked) return;
  auto forgotten = (*locked)->execute(
      "DELETE FROM change_refusals WHERE origin = (SELECT terminal_id FROM terminal_config WHERE id = 1) AND "
      "unixepoch(refused_at) <= ?1",
      std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count());
  if (!forgotten) {
    logger()->warn("Failed to forget the refusals the push settled: {}", forgotten.error().text());
  } else if (*forgotten > 0) {
    logger()->info("Full sync push: {} changes the primary refused before went again with their orders", *forgotten);
  }
}

// The whole rows of this terminal's own open bills (active, held, partly
// paid) that `bundle` does not carry yet, added to it: what this terminal
// made of them goes to the primary at every catch-up, also a change that a
// primary of an earlier release could not take (a move of lines between its
// orders) and which has no newer stamp to travel by since. The primary
// judges them as any push (import.hpp).
Status add_own_open_bills(db::Connection& conn, const std::string& terminal_id, FullSyncBundle& bundle) {
  auto open = conn.query_column<std::string>(
      "SELECT id FROM orders WHERE terminal_id = ?1 AND status IN ('active', 'held', 'partially_paid') ORDER BY id",
      terminal_id);
  if (!open) return err("Failed to read this terminal's open bills: " + open.error().text());
  std::set<std::string, std::less<>> carried;
  for (const auto& o : bundle.orders) carried.insert(o.id);
  const auto append = [](auto& into, auto& from) {
    into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  for (const auto& id : *open) {
    if (carried.contains(id)) continue;
    FullSyncBundle rows = TRY(export_order_records(conn, terminal_id, id));
    append(bundle.orders, rows.orders);
    append(bundle.order_items, rows.order_items);
    append(bundle.order_item_addons, rows.order_item_addons);
    append(bundle.order_tax_breakdowns, rows.order_tax_breakdowns);
    append(bundle.payments, rows.payments);
    append(bundle.payment_refunds, rows.payment_refunds);
    append(bundle.payment_refund_tax_breakdowns, rows.payment_refund_tax_breakdowns);
    append(bundle.credit_notes, rows.credit_notes);
    append(bundle.credit_note_items, rows.credit_note_items);
    append(bundle.credit_note_tax_breakdowns, rows.credit_note_tax_breakdowns);
    append(bundle.kots, rows.kots);
    append(bundle.kot_items, rows.kot_items);
    append(bundle.order_cancellations, rows.order_cancellations);
    append(bundle.kot_cancellations, rows.kot_cancellations);
  }
  return {};
}

void store_catch_up_point(db::Database& db, const CatchUpPoint& point, const std::string& primary_id) {
  auto locked = db.lock();
  if (!locked) return;
  std::optional<std::string> primary;
  if (!primary_id.empty() && primary_id != "unknown") primary = primary_id;
  auto stored = (*locked)->execute(
      "UPDATE terminal_config SET last_lan_pull_at = ?1, own_orders_pulled_at = ?1, "
      "primary_terminal_id = COALESCE(?2, primary_terminal_id) WHERE id = 1",
      point.started, primary);
  if (!stored) logger()->warn("Failed to store the catch-up point: {}", stored.error().text());
}

// The installation's audit key for a terminal that holds none; whatever
// stands in the way is logged, and the next catch-up asks again.
void ask_for_audit_key(const LanPeer& peer, db::Database& db, const LanSyncOptions& options) {
  if (!options.audit_key_missing || !options.take_audit_key || !options.audit_key_missing()) return;
  auto answer = peer.http.send(request_to(peer, net::Method::Get, kAuditKeyPath));
  if (!answer) {
    logger()->warn("Failed to ask the primary for the installation's audit key: {}", answer.error());
    return;
  }
  if (answer->status == 404) {
    logger()->warn("The primary hands over no audit key (it holds none, or runs an earlier release): this "
                   "terminal's audit entries stay unsigned");
    return;
  }
  if (!is_success(answer->status)) {
    logger()->warn("The primary refused the installation's audit key ({}): {}", net::status_line(answer->status),
                   answer->body);
    return;
  }
  auto offer = json::from_json<AuditKeyOffer>(answer->body);
  if (!offer) {
    logger()->warn("Failed to read the installation's audit key from the primary: {}", offer.error());
    return;
  }
  if (Status taken = options.take_audit_key(db, *offer); !taken) {
    logger()->warn("Failed to take the installation's audit key: {}", taken.error());
  }
}

}  // namespace

Status run_full_sync_pull(db::Database& db, const LanPeer& peer, std::string_view today, const EventEmitter& emit,
                          const CatchUpPoint* point, const std::function<void(db::Database&)>& keep_history,
                          const std::function<void()>& after_slice, bool primary_older) {
  std::string path = "/api/sync/pull?date=" + std::string(today);
  if (point != nullptr && point->since) path += "&since=" + net::percent_encode(*point->since);
  // Its own orders it holds; a primary of an earlier release passes over the word.
  if (point != nullptr && point->since && point->without_orders_of) {
    path += "&without=" + net::percent_encode(*point->without_orders_of);
  }
  // Read before the primary reads its answer: whatever it changes after
  // that reaches this terminal by its live entry, which may come first.
  std::optional<HeldWhenAsked> held_when_asked;
  if (auto locked = db.lock()) {
    if (auto held = read_held_when_asked(**locked)) {
      held_when_asked = std::move(*held);
    } else {
      logger()->warn("The primary's copy is taken whole: {}", held.error());
    }
  }
  auto answer = peer.http.send(request_to(peer, net::Method::Get, path));
  if (!answer) return err("Pull request failed: " + answer.error());
  if (!is_success(answer->status)) {
    logger()->warn("Full sync pull failed ({}): {}", net::status_line(answer->status), answer->body);
    return {};
  }
  auto bundle = read_full_sync_bundle(answer->body);
  // The text of a year is hundreds of megabytes that the import never reads.
  std::string().swap(answer->body);
  if (!bundle) return err("Failed to parse pull response: " + bundle.error());
  // How far the copy holds the log: none from a primary of an earlier
  // release, and a word that does not read is as none (every change of the
  // copy's orders is then merged as it comes, as before).
  std::optional<std::map<std::string, std::uint64_t, std::less<>>> pulled_through;
  if (const std::string word = answer->header(kPulledThroughHeader); !word.empty()) {
    if (auto cursors = json::from_json<std::vector<LogCursor>>(word)) {
      pulled_through.emplace();
      for (const auto& c : *cursors) (*pulled_through)[c.origin] = c.seq;
    } else {
      logger()->warn("Full sync pull: the primary's word on how far its copy holds the log does not read: {}",
                     cursors.error());
    }
  }
  bound_received_stamps(*bundle, std::chrono::system_clock::now());
  // The primary's roles, menu and floor plan, which the import of a push
  // never takes: this is the primary's own word. First, so that the grants
  // of a new role and the lines of a new dish find their owners.
  if (bundle->master_data) {
    TRY(db.run([&](db::LockedConnection& locked) -> Status {
      auto tx = locked->immediate_transaction();
      if (!tx) return err("Failed to start import transaction: " + tx.error().text());
      const std::uint64_t written =
          apply_master_tables(*locked, *bundle->master_data, held_when_asked ? &*held_when_asked : nullptr);
      if (auto committed = tx->commit(); !committed) {
        return err("Failed to commit import transaction: " + committed.error().text());
      }
      logger()->debug("Full sync pull: {} rows of the primary's set-up written", written);
      return {};
    }));
  }
  SlicedImport sliced;
  sliced.keep_history = keep_history;
  sliced.after_slice = after_slice;
  sliced.own_refused_moves_stay = primary_older;
  sliced.held_when_asked = std::move(held_when_asked);
  sliced.refund_round_offs_from_copy = true;
  sliced.pulled_through = std::move(pulled_through);
  const ImportStats stats = TRY(import_bundle_in_slices(db, *bundle, sliced));
  if (point != nullptr && point->moves_on) store_catch_up_point(db, *point, bundle->terminal_id);
  logger()->info(
      "Full sync pull: imported {} orders, {} items, {} KOTs, {} payments, {} credit notes, {} users, {} role_perms "
      "from primary",
      stats.orders, stats.order_items, stats.kots, stats.payments, stats.credit_notes, stats.users,
      stats.role_permissions);
  emit_complete(emit, serialize_import_stats(stats));
  return {};
}

Status run_backup_database_swap(db::Database& run_db, db::Database& live, const LanPeer& peer,
                                const EventEmitter& emit) {
  backups::SavedRow identity;
  std::string terminal_id;
  {
    auto locked = run_db.lock();
    if (!locked) return err("DB lock error: " + locked.error());
    identity = TRY(backups::snapshot_terminal_config(**locked));
    terminal_id = (*locked)->query_one<std::string>("SELECT terminal_id FROM terminal_config WHERE id = 1").value_or("");
  }

  Download download(backup_download_path(run_db.path()));
  auto request = request_to(peer, net::Method::Get, "/api/sync/backup");
  request.on_chunk = [&download](std::string_view chunk) { return download.write(chunk); };
  auto answer = peer.http.send(request);
  if (!answer) {
    if (download.failure) return err(*download.failure);
    if (download.started) return err("Download stream error: " + answer.error());
    return err("Backup download request failed: " + answer.error());
  }
  if (!is_success(answer->status)) {
    return err("Backup download failed (" + net::status_line(answer->status) + "): " + answer->body);
  }
  if (!download.file && !download.open()) return err(*download.failure);
  if (std::fflush(download.file.get()) != 0) return err("Failed to flush download file: " + errno_text());
  download.file.reset();
  logger()->info("Downloaded backup DB: {:.1f} MB", static_cast<double>(download.bytes) / 1048576.0);

  TRY(check_downloaded_database(download.path));
  if (&run_db != &live) {
    auto locked = run_db.lock();
    if (!locked) return err("DB lock error: " + locked.error());
    db::Connection closing = locked->replace(db::Connection());
  }
  TRY(install_downloaded_database(live, download.path, identity));
  remove_stale_audit_key(live.path());
  logger()->info("Backup DB sync complete \u2014 terminal identity preserved ({})", terminal_id);
  emit_complete(emit, "\"backup_db_sync\"");
  return {};
}

Status run_lan_full_sync(const FullSyncRun& run, const LanSyncOptions& options) {
  std::optional<db::TerminalConfig> config = run.slot.with_manager([](SyncManager* manager) {
    return manager != nullptr ? std::optional<db::TerminalConfig>(manager->get_sync_config()) : std::nullopt;
  });
  if (!config) return err("Sync manager not initialized");
  if (config->role == db::TerminalRole::Primary) return {};
  const bool backup = config->role == db::TerminalRole::Backup;
  if (!config->primary_address) return err("No primary address configured");
  const std::uint16_t port = options.primary_port != 0 ? options.primary_port : primary_web_port();
  const std::string base = "http://" + primary_host(*config->primary_address) + ":" + std::to_string(port);

  const SystemTime now = options.now ? options.now() : std::chrono::system_clock::now();
  const std::string today = db::business_date_at(now, 0);
  const std::optional<std::string> last_sync = TRY(read_last_lan_sync_date(run.db));
  const bool outage = last_sync && *last_sync != today;
  if (outage) {
    logger()->info("Extended outage detected (last sync: {}, today: {}). Pushing every change since then.", *last_sync,
                   today);
  }

  // A primary of this release judges again what one of an earlier release refused.
  const bool primary_speaks_this_release = run.slot.with_manager([](SyncManager* manager) {
    return manager != nullptr && manager->has_live_link() && manager->older_releases().empty();
  });
  const bool primary_older = run.slot.with_manager([](SyncManager* manager) {
    return manager != nullptr && manager->has_live_link() && !manager->older_releases().empty();
  });
  CatchUpPoint point;
  std::optional<std::string> pushed_since;
  // A till restored on a new machine lost its own sales since the backup:
  // the primary holds them all, and this pull brings them back before it
  // numbers on.
  bool own_sales_come_back = false;
  {
    auto locked = run.db.lock();
    if (!locked) return err("DB lock error: " + locked.error());
    point = read_catch_up_point(**locked, last_sync, now);
    if (!backup) {
      auto restored = SyncLog::own_sales_to_come_back(**locked, config->terminal_id);
      if (!restored) return err("Failed to read whether this terminal's own sales are back: " + restored.error().text());
      own_sales_come_back = *restored;
    }
    if (point.since && point.own_orders_kept_here && !outage && primary_speaks_this_release && !own_sales_come_back) {
      point.without_orders_of = config->terminal_id;
    }
    pushed_since = primary_speaks_this_release ? since_first_refusal(**locked, point.since) : point.since;
  }

  auto token = run.slot.with_manager([](SyncManager* manager) {
    return manager != nullptr ? manager->get_sync_auth_token() : std::nullopt;
  });
  net::Headers headers;
  if (token && fits_in_header("Bearer " + *token)) headers.emplace_back("authorization", "Bearer " + *token);
  const LanPeer peer{options.http != nullptr ? *options.http : net::system_http_client(), base,
                     backup || outage ? kLongExchangeTimeout : kDailyExchangeTimeout, std::move(headers)};

  FullSyncBundle bundle;
  {
    auto locked = run.db.lock();
    if (!locked) return err("DB lock error: " + locked.error());
    // What changed here since the last catch-up goes too, whatever day it
    // was sold onto: the primary may have closed that day meanwhile. After an
    // outage that is all the primary lacks; the whole history would be a
    // body beyond what the primary takes (kSyncBodyLimit) within months.
    bundle = TRY(export_full_sync_bundle(**locked, config->terminal_id, ExportMode{false, pushed_since, now}));
    if (primary_speaks_this_release) TRY(add_own_open_bills(**locked, config->terminal_id, bundle));
  }
  // The primary's refusal of the whole push: what the others did still comes
  // in the pull, which no row of this terminal's can hold back, but the
  // point stays where it stood, so that the next catch-up sends the same
  // rows again, and the run fails as the push did. A backup goes no further:
  // its swap would take the primary's copy, which lacks the refused rows.
  std::optional<std::string> push_refused;
  if (!bundle.orders.empty() || !bundle.kots.empty() || !bundle.payments.empty()) {
    PushAnswer pushed = TRY(push_bundle(peer, bundle));
    if (pushed.refused && backup) return err(std::move(*pushed.refused));
    push_refused = std::move(pushed.refused);
    if (pushed.taken_whole && primary_speaks_this_release) forget_settled_refusals(run.db, now);
  }
  point.moves_on = !push_refused;
  if (run.pushed) run.pushed();

  // The commands' own connection: a client's import goes in slices between
  // their writes, and a backup's swap reopens it on the new file.
  db::Database& synced = run.shared_db != nullptr ? *run.shared_db : run.db;
  if (backup) {
    TRY(run_backup_database_swap(run.db, synced, peer, run.emit));
  } else {
    TRY(run_full_sync_pull(synced, peer, today, run.emit, &point, options.keep_history, options.after_slice,
                           primary_older));
    if (own_sales_come_back) {
      auto locked = synced.lock();
      if (!locked) return err("DB lock error: " + locked.error());
      auto back = SyncLog::own_sales_back(**locked, config->terminal_id, point.started);
      if (!back) return err("Failed to note this terminal's own sales back: " + back.error().text());
      if (*back) {
        logger()->info("Full sync pull: this terminal's own orders since its restore are back; it numbers on "
                       "past them");
      }
    }
  }
  if (push_refused) return err(std::move(*push_refused));

  run.slot.with_manager([backup](SyncManager* manager) {
    if (manager == nullptr) return;
    if (backup) {
      manager->offline_queue().clear();
      logger()->info("Cleared offline queue after full sync DB replacement");
      return;
    }
    // No bundle carries a table's status: this release's travel in the
    // change log, and a status an earlier release queued here while the
    // link was down reaches the others by the replay that follows.
    manager->offline_queue().clear_except(TableStatusChangedEvent::kType);
    logger()->info("Cleared stale queue messages after client full sync pull");
  });

  {
    auto locked = synced.lock();
    if (!locked) return err("DB lock error: " + locked.error());
    if (auto stored = (*locked)->execute("UPDATE settings SET last_successful_lan_sync_date = ?1", today); !stored) {
      logger()->warn("Failed to update last_successful_lan_sync_date: {}", stored.error().text());
    }
  }
  ask_for_audit_key(peer, synced, options);
  return {};
}

FullSync lan_full_sync(LanSyncOptions options) {
  return [options = std::move(options)](const FullSyncRun& run) { return run_lan_full_sync(run, options); };
}

}  // namespace tavolyn::sync::full_sync
