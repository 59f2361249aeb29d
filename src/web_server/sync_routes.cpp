#include "web_server/sync_routes.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "commands/backups/backup_files.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/setup/bootstrap_answer.hpp"
#include "common/log.hpp"
#include "common/secret_compare.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/database.hpp"
#include "json/json.hpp"
#include "json/write.hpp"
#include "sync/full_sync/bundle_stream.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/full_sync/push_checks.hpp"
#include "sync/full_sync/result_checks.hpp"
#include "sync/manager_slot.hpp"
#include "sync/passed_on_orders.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_manager.hpp"
#include "sync/terminal_credentials.hpp"
#include "web_server/serial_worker.hpp"

namespace tavolyn::web {
namespace {

namespace beast = boost::beast;
namespace fs = std::filesystem;

auto logger() { return log::get("tavolyn_lib::web_server::sync_routes"); }

constexpr std::string_view kBearer = "Bearer ";
// Seconds a piece of a streamed file may take to leave before the client counts as gone.
constexpr std::chrono::seconds kFileWriteTimeout{60};

Response unauthorized() { return text_reply(401, ""); }

Response json_error(unsigned status, std::string_view text) {
  std::string body = "{\"error\":";
  json::write_string(body, text);
  body += "}";
  return json_reply(status, std::move(body));
}

// The calendar date: the business date of a day that starts at midnight.
std::string local_date(SystemTime now) { return db::business_date_at(now, 0); }

std::string terminal_id_of(const WebServerState& state) {
  if (state.services.sync_slot == nullptr) return "unknown";
  return state.services.sync_slot->with_manager([](sync::SyncManager* manager) {
    return manager != nullptr ? manager->current_terminal_id() : std::string("unknown");
  });
}

// A reply body spooled to a file, so that a year's bundle never sits in
// memory: written as the export reads, then sent from the file.
struct Spool {
  fs::path path;
  std::FILE* file = nullptr;
  ~Spool() {
    if (file != nullptr) std::fclose(file);
    std::error_code ignored;
    if (!path.empty()) fs::remove(path, ignored);
  }
};

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

using ExtraHeaders = std::vector<std::pair<std::string, std::string>>;
Reply stream_file_reply(http::file_body::value_type body, std::string_view content_type, fs::path remove_after,
                        ExtraHeaders headers = {});

// The routes that name no terminal take the shared token only while a
// terminal it still acts as is left (sync/terminal_credentials.hpp); once
// none is, they refuse it as any other secret, saying why.
enum class RefusalBody { empty_or_json, plain_text };
std::optional<Response> speaker_refusal(const WebServerState& state, const Request& req, RefusalBody body) {
  auto speaker = sync_speaker(state, req);
  if (!speaker) return unauthorized();
  if (!speaker->shared()) return std::nullopt;
  auto opens = state.db->read([](db::Connection& conn) { return sync::shared_token_opens(conn); });
  if (opens) return std::nullopt;
  logger()->warn("A request with the installation's sync token refused: {}", opens.error());
  return body == RefusalBody::plain_text ? text_reply(401, opens.error()) : json_error(401, opens.error());
}

Reply handle_sync_pull(const WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"date", true}, {"mode", false}, {"since", false}, {"without", false}});
  if (auto* refusal = std::get_if<Response>(&query)) return std::move(*refusal);
  if (auto refused = speaker_refusal(state, req, RefusalBody::empty_or_json)) return std::move(*refused);
  auto& values = std::get<QueryValues>(query);
  auto mode = values.find("mode");
  const bool full_history = mode != values.end() && mode->second == "full";
  // A client that was away asks for what changed since its last catch-up
  // too, whatever day it belongs to: a day closed meanwhile is no longer
  // today's.
  std::optional<std::string> since;
  if (auto given = values.find("since"); given != values.end()) since = given->second;
  const SystemTime now = state.services.now();
  if (!full_history) {
    if (auto refusal = pull_date_refusal(values.find("date")->second, local_date(now))) {
      return json_error(400, *refusal);
    }
  }
  sync::full_sync::ExportMode export_mode{full_history, since, now};
  // A terminal that caught up before holds its own orders: what another did
  // to them reaches it by that one's changes, and sending them back was most
  // of a long cut's pull. It names itself; a credential of another terminal
  // cannot name it (the installation's shared token speaks for any).
  if (auto without = values.find("without"); without != values.end() && !without->second.empty() && since) {
    if (auto speaker = sync_speaker(state, req);
        speaker && (speaker->shared() || *speaker->terminal_id == without->second)) {
      export_mode.without_orders_of = without->second;
    }
  }
  const std::string terminal_id = terminal_id_of(state);
  fs::path folder = state.db->path().parent_path();
  if (folder.empty()) folder = ".";
  Spool spool{folder / ("pos_pull_" + new_uuid_v4() + ".json")};
  spool.file = std::fopen(spool.path.c_str(), "wb");
  if (spool.file == nullptr) return json_error(500, "Export failed: Failed to create pull spool file: " + errno_text());
  sync::full_sync::BundleStream out([&spool](std::string_view text) -> Status {
    if (std::fwrite(text.data(), 1, text.size(), spool.file) != text.size()) {
      return err("Failed to write pull spool file: " + errno_text());
    }
    return {};
  });
  // A read-only connection of the pool: a year's history takes seconds to
  // read, and the till's, kitchen's and handhelds' writes go on meanwhile.
  // How far the log's changes are in the copy is read in the same read, so
  // the puller need not apply again those it brings of the orders it takes
  // new from it.
  std::vector<sync::LogCursor> held_through;
  auto streamed = state.db->read([&](db::Connection& conn) -> Status {
    if (auto held = sync::SyncLog::held_through_in(conn, terminal_id)) {
      held_through = std::move(held).value();
    } else {
      logger()->warn("Full sync pull: the copy says nothing of the log: {}", held.error().text());
    }
    return sync::full_sync::stream_full_sync_bundle(conn, terminal_id, export_mode, out);
  });
  if (!streamed) {
    if (streamed.error() == db::kPoisonedLockText) return json_error(500, "Database lock error: " + streamed.error());
    logger()->error("Full sync pull export failed: {}", streamed.error());
    return json_error(500, "Export failed: " + streamed.error());
  }
  const int closed = std::fclose(spool.file);
  spool.file = nullptr;
  if (closed != 0) return json_error(500, "Export failed: Failed to write pull spool file: " + errno_text());
  http::file_body::value_type body;
  beast::error_code open_error;
  body.open(spool.path.c_str(), beast::file_mode::scan, open_error);
  if (open_error) return json_error(500, "Export failed: Failed to open pull spool file: " + open_error.message());
  logger()->info("Full sync pull: sending {:.1f} MB ({}{})", static_cast<double>(out.bytes_written()) / 1048576.0,
                 full_history ? "full history" : since ? "today and since " + *since : std::string("today"),
                 export_mode.without_orders_of ? ", without " + *export_mode.without_orders_of + "'s own orders"
                                               : std::string());
  // The open file outlives its name: nothing is left behind however the
  // transfer ends, even if the program does.
  std::error_code unlinked;
  fs::remove(spool.path, unlinked);
  fs::path remove_after = unlinked ? spool.path : fs::path();
  spool.path.clear();
  ExtraHeaders headers;
  if (!held_through.empty()) {
    headers.emplace_back(std::string(sync::full_sync::kPulledThroughHeader), json::to_json(held_through));
  }
  return stream_file_reply(std::move(body), "application/json", std::move(remove_after), std::move(headers));
}

Response push_reply(unsigned status, const sync::full_sync::PushResponse& response) {
  std::string body;
  // Writing into memory has no failure of its own but running out of it.
  if (auto written = sync::full_sync::serialize_push_response(body, response); !written) {
    return text_reply(500, written.error());
  }
  return json_reply(status, std::move(body));
}

Response push_refused(unsigned status, std::string message) {
  return push_reply(status, sync::full_sync::push_refused(std::move(message)));
}

// The server has checked the token on the header before it read the body
// (sync_router); the check here holds for a call that never came through it.
Response handle_sync_push(const WebServerState& state, const Request& req) {
  auto type = req[http::field::content_type];
  if (!json::is_json_content_type(std::string_view(type.data(), type.size()))) {
    return body_refusal(json::missing_json_content_type());
  }
  auto bundle = sync::full_sync::read_pushed_full_sync_bundle(req.body());
  if (!bundle) return body_refusal(bundle.error());
  auto speaker = sync_speaker(state, req);
  if (!speaker) return push_refused(401, "Unauthorized: invalid or missing sync auth token");
  if (auto refusal = push_date_refusal(bundle->sync_date, local_date(state.services.now()))) {
    return push_refused(400, *refusal);
  }
  // A day's backlog, let alone a year's history, takes longer to write than
  // a till's sale may wait: it goes in slices, on the tills' own Database,
  // and their sales go between them.
  std::lock_guard one_at_a_time(*state.push_imports);
  sync::full_sync::OrderMoves moves;
  // The ledger rows and customers travel in no order's entry: what the push
  // brings of them follows its orders to the terminals linked, as far as it
  // is taken, so that each holds every customer's ledger and figures as the
  // primary does.
  sync::full_sync::LedgerRowIds ledger;
  {
    auto locked = state.db->lock();
    if (!locked) return push_refused(500, "Database lock error: " + locked.error());
    // A bundle speaks for the terminal whose credential came with it, and
    // for no other: what it says of itself is checked before anything else.
    if (auto allowed = sync::may_act_as(**locked, *speaker, bundle->terminal_id); !allowed) {
      logger()->warn("Full sync push as {} refused: {}", bundle->terminal_id, allowed.error());
      return push_refused(403, allowed.error());
    }
    // The lines the push moves to another order, read by the screen: the two
    // orders of a move are passed on as one move's entry, so that the
    // terminals linked move the rows too.
    if (auto screened =
            sync::full_sync::screen_received(**locked, *bundle, sync::full_sync::Carried::whole_copy, &moves);
        !screened) {
      logger()->warn("Full sync push from {} refused: {}", bundle->terminal_id, screened.error());
      return push_refused(400, screened.error());
    }
    auto fresh = sync::ledger_rows_new_here(**locked, *bundle);
    if (!fresh) return push_refused(500, fresh.error());
    ledger = std::move(fresh).value();
  }
  // Shared with the passing on, which may outlive this call.
  auto changed = std::make_shared<sync::full_sync::ChangedOrders>();
  sync::full_sync::SlicedImport sliced;
  sliced.changed = changed.get();
  sliced.keep_history = reports::keep_imported_history_logged;
  std::shared_ptr<db::Database> tills = state.tills_db ? state.tills_db : state.db;
  const std::string sender = bundle->terminal_id;
  // Each order goes in with what hangs on it and is judged by what it
  // leaves; a refused one stays out whole, and the rest is taken.
  std::vector<std::string> refused;
  auto stats = sync::full_sync::import_judged_in_slices(*tills, std::move(bundle).value(), sliced, refused);
  // The terminals that stayed linked hear of the pusher's orders as after a
  // change made here: after a long cut they would otherwise wait for every
  // one of the pusher's own changes, which are applied here and relayed one
  // by one once the push is in. That goes after the answer: the pusher's
  // pull then runs beside it, where it waited for thousands of orders to be
  // read and logged again. The ledger rows and what a refund owes of them
  // follow the orders, as before.
  auto pass_on = [tills, changed, moves = std::move(moves), ledger = std::move(ledger), sender] {
    const auto began = std::chrono::steady_clock::now();
    const std::vector<std::string> ids(changed->begin(), changed->end());
    if (Status passed = sync::pass_on_orders(*tills, ids, moves); !passed) {
      // They reach the others all the same, as the pusher's changes come.
      logger()->warn("Failed to pass on the orders of {}'s push: {}", sender, passed.error());
    }
    if (!ids.empty()) {
      logger()->info("Passed on {} orders of {}'s push to the terminals linked ({} ms)", ids.size(), sender,
                     std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                         .count());
    }
    if (Status passed = sync::pass_on_ledger_rows(*tills, ledger); !passed) {
      logger()->warn("Failed to pass on the ledger rows of {}'s push: {}", sender, passed.error());
    }
    // An earn or a redemption the push brings of an order refunded here
    // before it came: what the refund owes of it follows, as this
    // terminal's own change, after the rows it answers.
    Status late = tills->run([&](db::LockedConnection& conn) -> Status {
      auto tx = conn->immediate_transaction();
      if (!tx) return err(tx.error().text());
      TRY(sync::full_sync::take_back_what_came_late(
          *conn, std::set<std::string>(ledger.points.begin(), ledger.points.end())));
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    });
    if (!late) logger()->warn("Failed to take back what {}'s push brought late: {}", sender, late.error());
  };
  // The slices committed before a failure stay: what they took goes on.
  if (state.push_pass_ons) {
    state.push_pass_ons->post(std::move(pass_on));
  } else {
    pass_on();
  }
  if (!stats) {
    logger()->error("Full sync push import failed: {}", stats.error());
    return push_refused(500, "Import failed: " + stats.error());
  }
  logger()->info(
      "Full sync push from {}: {} orders, {} items, {} KOTs, {} payments, {} credit notes, {} users, {} role_perms, "
      "{} audit_logs, {} reservations",
      sender, stats->orders, stats->order_items, stats->kots, stats->payments, stats->credit_notes, stats->users,
      stats->role_permissions, stats->audit_logs, stats->reservations);
  if (!refused.empty()) {
    // What it could take is taken and counted, so the pusher's catch-up goes
    // on to its pull; it is told which of its orders stayed out and why.
    std::string why = refused.front();
    if (refused.size() > 1) why += " (and " + std::to_string(refused.size() - 1) + " more orders refused)";
    return push_reply(200, sync::full_sync::PushResponse{false, std::move(why), *stats});
  }
  return push_reply(200, sync::full_sync::push_accepted(*stats));
}

// One file on its way to the client (a backup copy, a spooled bundle): a
// piece at a time, each with its own time limit, and the file removed once
// the transfer ends however it ends (done, failed, timed out, or the server
// going away).
class FileStream : public std::enable_shared_from_this<FileStream> {
 public:
  FileStream(boost::asio::ip::tcp::socket socket, http::response<http::file_body> res, fs::path file)
      : stream_(std::move(socket)), res_(std::move(res)), serializer_(res_), file_(std::move(file)) {}
  ~FileStream() { release(); }

  void start() { write_next(); }

 private:
  void write_next() {
    stream_.expires_after(kFileWriteTimeout);
    http::async_write_some(stream_, serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec || self->serializer_.is_done()) return self->finish();
      self->write_next();
    });
  }

  void finish() {
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.close();
    release();
  }

  void release() {
    if (res_.body().is_open()) res_.body().close();
    std::error_code gone;
    if (!file_.empty()) fs::remove(file_, gone);
    file_.clear();
  }

  beast::tcp_stream stream_;
  http::response<http::file_body> res_;
  http::response_serializer<http::file_body> serializer_;
  fs::path file_;
};

// The reply that sends `body` and then closes the connection; `remove_after`
// (when not empty) goes with it, also when the reply never reaches a socket.
Reply stream_file_reply(http::file_body::value_type body, std::string_view content_type, fs::path remove_after,
                        ExtraHeaders headers) {
  auto shared_body = std::make_shared<http::file_body::value_type>(std::move(body));
  auto streamed = std::make_shared<bool>(false);
  auto guard = std::shared_ptr<void>(nullptr, [remove_after, streamed](void*) {
    if (*streamed || remove_after.empty()) return;
    std::error_code ignored;
    fs::remove(remove_after, ignored);
  });
  return Upgrade([shared_body, type = std::string(content_type), remove_after, streamed, guard,
                  headers = std::move(headers)](boost::asio::ip::tcp::socket socket, Request request) {
    *streamed = true;
    http::response<http::file_body> res{http::status::ok, request.version()};
    res.set(http::field::content_type, type);
    for (const auto& [name, value] : headers) res.set(name, value);
    res.body() = std::move(*shared_body);
    res.keep_alive(false);
    res.prepare_payload();
    std::make_shared<FileStream>(std::move(socket), std::move(res), remove_after)->start();
  });
}

Reply handle_sync_backup(const WebServerState& state, const Request& req) {
  if (auto refused = speaker_refusal(state, req, RefusalBody::plain_text)) return std::move(*refused);
  const fs::path source = state.db->path();
  fs::path folder = source.parent_path();
  if (folder.empty()) folder = ".";
  const fs::path copy = folder / ("pos_backup_" + new_uuid_v4() + ".db");
  auto remove_copy = [&] {
    std::error_code ignored;
    fs::remove(copy, ignored);
  };
  if (auto copied = backups::copy_online(source, copy); !copied) return text_reply(500, copied.error());
  std::error_code ec;
  const auto size = fs::file_size(copy, ec);
  if (ec) {
    remove_copy();
    return text_reply(500, "Failed to read backup file metadata: " + ec.message());
  }
  http::file_body::value_type body;
  beast::error_code open_error;
  body.open(copy.c_str(), beast::file_mode::scan, open_error);
  if (open_error) {
    remove_copy();
    return text_reply(500, "Failed to open backup file for streaming: " + open_error.message());
  }
  logger()->info("Streaming backup DB ({:.1f} MB) to backup terminal", static_cast<double>(size) / 1048576.0);
  return stream_file_reply(std::move(body), "application/x-sqlite3", copy);
}

// The purchasing data in one reply, all four lists or an error, never part of them.
Response handle_purchase_data(const WebServerState& state, const Request& req) {
  if (auto refused = speaker_refusal(state, req, RefusalBody::empty_or_json)) return std::move(*refused);
  auto locked = state.db->lock();
  if (!locked) return json_error(500, "Database lock error: " + locked.error());
  db::Connection& conn = **locked;
  namespace fs_sync = sync::full_sync;
  auto suppliers = fs_sync::export_suppliers(conn);
  if (!suppliers) return json_error(500, "Failed to export suppliers: " + suppliers.error());
  auto stock_items = fs_sync::export_stock_items(conn);
  if (!stock_items) return json_error(500, "Failed to export stock items: " + stock_items.error());
  const fs_sync::ExportMode every{true, std::nullopt, state.services.now()};
  auto orders = fs_sync::export_purchase_orders(conn, every);
  if (!orders) return json_error(500, "Failed to export purchase orders: " + orders.error());
  auto items = fs_sync::export_purchase_order_items(conn, every);
  if (!items) return json_error(500, "Failed to export purchase order items: " + items.error());
  logger()->info("Purchase data export: {} suppliers, {} stock items, {} orders, {} items", suppliers->size(),
                 stock_items->size(), orders->size(), items->size());
  std::string body = "{\"suppliers\":";
  json::write_json(body, *suppliers);
  body += ",\"stockItems\":";
  json::write_json(body, *stock_items);
  body += ",\"purchaseOrders\":";
  json::write_json(body, *orders);
  body += ",\"purchaseOrderItems\":";
  json::write_json(body, *items);
  body += "}";
  return json_reply(200, std::move(body));
}

// Answered for a terminal of this installation, as the pull is.
Response handle_audit_key(const WebServerState& state, const Request& req) {
  if (auto refused = speaker_refusal(state, req, RefusalBody::empty_or_json)) return std::move(*refused);
  auto answer = setup::answer_audit_key(state.services);
  if (answer.status == 200) logger()->info("Handed the installation's audit key to a terminal of it");
  return json_reply(answer.status, std::move(answer.body));
}

}  // namespace

std::optional<std::string_view> presented_secret(const Request& req) {
  auto header = first_header(req, "authorization");
  if (!header) return std::nullopt;
  for (unsigned char c : *header) {
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  }
  if (!header->starts_with(kBearer)) return std::nullopt;
  return header->substr(kBearer.size());
}

bool verify_sync_token(const Request& req, const std::optional<std::string>& token) {
  if (!token) return false;
  auto presented = presented_secret(req);
  return presented && same_secret(*presented, *token);
}

std::optional<sync::Speaker> sync_speaker(const WebServerState& state, const Request& req) {
  auto presented = presented_secret(req);
  if (!presented || presented->empty()) return std::nullopt;
  auto found = state.db->read([&](db::Connection& conn) -> Result<std::optional<sync::Speaker>> {
    return sync::identify_speaker(conn, *presented, state.sync_token);
  });
  if (found) return std::move(*found);
  // Unreadable: the shared token alone, which needs no database.
  if (verify_sync_token(req, state.sync_token)) return sync::Speaker{};
  return std::nullopt;
}

std::optional<std::string> pull_date_refusal(std::string_view date, std::string_view today) {
  if (date == today) return std::nullopt;
  return std::string(kSyncDateMismatch) + std::string(date) + ", expected " + std::string(today);
}

std::optional<std::string> push_date_refusal(std::string_view sync_date, std::string_view today) {
  if (sync_date <= today) return std::nullopt;
  return std::string(kSyncDateInFuture) + std::string(sync_date) + ", today is " + std::string(today);
}

Router sync_router(const std::shared_ptr<WebServerState>& state) {
  Router router;
  router.add(
      http::verb::post, "/push",
      [state](const Request& req, const RouteParams&) -> Reply { return handle_sync_push(*state, req); },
      [state](const Request& header) -> std::optional<Response> {
        // Before a body of up to kSyncBodyLimit is read into memory for anyone.
        auto speaker = sync_speaker(*state, header);
        if (!speaker) return push_refused(401, "Unauthorized: invalid or missing sync auth token");
        if (speaker->shared()) {
          auto opens = state->db->read([](db::Connection& conn) { return sync::shared_token_opens(conn); });
          if (!opens) return push_refused(401, opens.error());
        }
        return std::nullopt;
      });
  router.add(http::verb::get, "/pull",
             [state](const Request& req, const RouteParams&) -> Reply { return handle_sync_pull(*state, req); });
  router.add(http::verb::get, "/backup",
             [state](const Request& req, const RouteParams&) -> Reply { return handle_sync_backup(*state, req); });
  router.add(http::verb::get, "/audit-key",
             [state](const Request& req, const RouteParams&) -> Reply { return handle_audit_key(*state, req); });
  router.add(http::verb::get, "/purchase-data",
             [state](const Request& req, const RouteParams&) -> Reply { return handle_purchase_data(*state, req); });
  return router;
}

}  // namespace tavolyn::web
