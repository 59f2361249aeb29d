/*
 * Creates kitchen tickets for a handheld's order, lists the caller's tickets, marks one as picked
 * up and changes its priority. Each handler drives a CaptainWriteCall: open it on the request,
 * check the permission where the route needs one, work on its connection, then finish it to give
 * up the lock. Creation and listing give the lock up early for their rate check and take it again
 * for the database work, whereas pickup and priority keep it from open to finish. Printing happens
 * after the lock is gone, and its outcome does not alter the answer to the creating request.
 */
#include "web_server/captain_kots.hpp"

#include <array>
#include <charconv>

#include "commands/kit/table_locks.hpp"
#include "commands/kots/events.hpp"
#include "commands/kots/handheld_reads.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/kots/kots.hpp"
#include "commands/kots/kots_args.hpp"
#include "commands/orders/events.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/printing/kot_jobs.hpp"
#include "commands/printing/printing_records.hpp"
#include "common/time.hpp"
#include "json/json.hpp"
#include "models/orders/projections.hpp"
#include "records/kots/kot_store.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/messages/kitchen_events.hpp"
#include "web_server/captain_requests.hpp"
#include "web_server/captain_routes.hpp"

namespace tavolyn::web {
namespace {

using models::Kot;

using kots::fetch_kot_with_order;

// The order's KOTs that still stand, newest first, with keys in byte order:
// the answer to a request that finds nothing left to send.
json::Value existing_kots(db::Connection& conn, std::string_view order_id) {
  // Read failures are swallowed: a failed list of ids gives an empty array, and a ticket that
  // cannot be fetched is left out. Callers must therefore not take an empty array as proof that no
  // ticket stands.
  json::Array out;
  auto ids = kots::standing_kot_ids(conn, order_id);
  if (ids) {
    for (const auto& id : *ids) {
      if (auto kot = fetch_kot_with_order(conn, id)) out.push_back(json::to_value(*kot));
    }
  }
  return json::Value(std::move(out));
}

// Runs in four stages: checks on the body alone, sign-in and permission under the lock, rate and
// table checks without it, then creation under a second lock. Tickets are printed last.
Response create_captain_kot(WebServerState& state, const Request& req) {
  auto body = read_json_body<commands::CreateKotInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const commands::CreateKotInput in = std::move(std::get<commands::CreateKotInput>(body));
  auto log = captain_log();
  log->info("[CAPTAIN] create_kot called: order_id={}", log::clip(in.order_id));
  if (!is_valid_uuid(in.order_id)) return captain_error_reply(400, "Invalid order_id format: must be a valid UUID");
  if (in.order_item_ids) {
    if (auto why = check_id_format(*in.order_item_ids, "order_item_ids")) return captain_error_reply(400, *why);
  }

  CaptainWriteCall call(state);
  // The lock form goes with the route's style of error reply: Plain beside captain_error_reply
  // here, Coded beside api_error_response in the other handlers.
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  if (auto refused = call.permit("kot:create")) return std::move(*refused);
  const std::optional<std::string> captain_id = call.context().user_id;
  // The lock is given up because the table check below is passed the database itself, not this
  // call's open connection. The caller's id was copied out first for use in the later stages.
  call.finish();
  // Placed after the permission check, so only callers who may create tickets get as far as this
  // limit.
  if (auto refused = captain_rate_refusal(state, *captain_user_tag(captain_id), RateLimitAction::CreateKot)) {
    return std::move(*refused);
  }
  if (auto held = commands::refuse_edit_on_held_table(*state.db, state.services, commands::EditOf::order, in.order_id,
                                                      captain_id);
      !held.ok()) {
    return captain_error_reply(409, held.error());
  }

  if (auto refused = call.lock(LockForm::Plain)) return std::move(*refused);
  db::Connection& conn = call.conn();
  // The order may have changed while the lock was free, so its status is read only now. The same
  // lock is then held through the creation, which keeps the status and the pending count true
  // until the tickets exist.
  auto status = orders::order_status(conn, in.order_id);
  if (!status) return captain_error_reply(404, "Order not found");
  if (*status == "cancelled" || *status == "completed") {
    return captain_error_reply(409, "Cannot create KOT for " + *status + " order");
  }
  auto pending = orders::pending_line_count(conn, in.order_id, in.order_item_ids);
  if (!pending) {
    log->error("Failed to prepare pending items query: {}", pending.error().text());
    return captain_error_reply(500, "Database error");
  }
  // Makes a repeated request harmless. If the first answer was lost and its two tickets still
  // stand, the repeat finds 0 pending lines and gets 200 with those two. Only when no ticket
  // stands either does the caller get 400. It uses `conn`, so it may run only while the lock is
  // held.
  auto nothing_to_send = [&]() -> Response {
    json::Value earlier = existing_kots(conn, in.order_id);
    // The separate count tells a truly empty order from one whose tickets could not be read. With
    // 2 counted but none fetched the answer is 200 with an empty array; a failed count is taken as
    // 0 and gives 400.
    if (earlier.as_array().empty() &&
        kots::count_standing_kots(conn, in.order_id).value_or(0) == 0) {
      return captain_error_reply(400, "No pending items to send to kitchen");
    }
    return json_reply(200, json::to_string(earlier));
  };
  if (*pending == 0) return nothing_to_send();

  auto created = kots::create_kot_for_captain(conn, call.services(), call.actor(), in, captain_id);
  if (!created) {
    log->error("Failed to create KOT: {}", created.error());
    return captain_error_reply(500, "Failed to create KOT");
  }
  // Creation can come back empty even though the count above was not 0, so the same fallback is
  // needed a second time.
  if (created->empty()) return nothing_to_send();
  std::vector<Kot> answer;
  // Each ticket is read back so that the answer holds its stored form. Printing walks `answer`
  // too, so a ticket must have been read back to be laid out.
  for (const auto& kot : *created) {
    if (auto stored = fetch_kot_with_order(conn, kot.id)) answer.push_back(std::move(stored).value());
  }

  // The tickets are laid out under the lock, sent without it.
  std::vector<print_commands::CaptainKotPrintJob> jobs;
  for (const auto& kot : answer) {
    // The result has two layers: an error, or success with an optional job. An empty job is a
    // normal outcome and is logged at debug level only.
    auto job = print_commands::auto_print_captain_kot(conn, kot.id);
    if (!job) {
      log->warn("[CAPTAIN] Auto-print prepare error for KOT {}: {}", kot.id, job.error());
    } else if (!*job) {
      log->debug("[CAPTAIN] No printer configured or already printed for KOT {} \u2014 skipped", kot.id);
    } else {
      jobs.push_back(std::move(**job));
    }
  }
  // Sending can take as long as the printer needs; holding the lock through it would stall every
  // other request that uses this connection.
  call.finish();

  for (const auto& job : jobs) {
    // A failed send skips the rest of the loop body, so that ticket is neither marked nor
    // announced as printed, and the next job still gets its turn.
    auto sent = state.services.printer_driver().send(job.target, job.bytes, 3);
    if (!sent) {
      log->warn("[CAPTAIN] Failed to auto-print KOT {}: {} \u2014 KOT creation not affected", job.kot_id,
                sent.error().display());
      continue;
    }
    // Taken once per ticket after its send succeeded. The row, the broadcast and the local event
    // share this text, so they cannot disagree about the time.
    const std::string printed_at = format_local_rfc3339(state.services.now());
    std::string order_id = in.order_id;
    // The guard lives only for this if statement, so the broadcast and the event below run without
    // the lock.
    if (auto locked = state.db->lock()) (void)kots::mark_kot_printed(**locked, job.kot_id, printed_at);
    log->info("[CAPTAIN] Auto-printed KOT {} to station printer", job.kot_id);
    sync::broadcast_kot_printed(state.services.sync(), job.kot_id, order_id, printed_at);
    state.services.emit(commands::kKotPrintedEvent,
                        orders::in_field_order(sync::KotPrintedEvent{job.kot_id, order_id, printed_at}));
  }
  // `answer` was read before printing, so the printed marks set in the loop do not show in it.
  return json_record_reply(answer);
}

// ---------------------------------------------------------------- the caller's list

inline constexpr std::array<std::string_view, 7> kListStatuses = {"pending", "acknowledged", "preparing", "ready",
                                                                   "served",  "completed",    "cancelled"};
inline constexpr std::uint64_t kDefaultKotLimit = 50;
inline constexpr std::uint64_t kMaxKotLimit = 100;

// An unsigned decimal with an optional leading "+", as the query decoder takes it.
std::optional<std::uint64_t> read_limit(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The limit is parsed before sign-in is checked, the status only after the rate check. A caller
// with no valid token thus sees the sign-in refusal, not the list of valid statuses.
Response get_my_kots(WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"status"}, {"limit"}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  const auto& q = std::get<QueryValues>(query);
  std::optional<std::string> status;
  if (auto it = q.find("status"); it != q.end()) status = it->second;
  std::uint64_t limit = kDefaultKotLimit;
  if (auto it = q.find("limit"); it != q.end()) {
    auto read = read_limit(it->second);
    if (!read) return text_reply(400, "Failed to deserialize query string: limit: invalid digit found in string");
    // Too large a limit is cut, not refused: 500 becomes 100, while 20 stays 20. This also keeps
    // the later conversion to a signed integer within range.
    limit = std::min(*read, kMaxKotLimit);
  }

  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Coded)) return std::move(*refused);
  // Must come before the dereference on the next line; the list is selected by this id, so there
  // is nothing to show without one.
  if (!call.context().user_id) return api_error_response({401, "User ID not found in session", "NO_USER_ID"});
  const std::string user_id = *call.context().user_id;
  call.finish();
  if (auto refused = captain_rate_refusal(state, *captain_user_tag(user_id), RateLimitAction::ReadKots)) {
    return std::move(*refused);
  }
  if (status && std::find(kListStatuses.begin(), kListStatuses.end(), *status) == kListStatuses.end()) {
    std::string all;
    for (auto s : kListStatuses) all += (all.empty() ? "" : ", ") + std::string(s);
    return api_error_response({400, "Invalid status: " + *status + ". Must be one of: " + all, "INVALID_STATUS"});
  }
  return call.read(LockForm::Coded, [&](db::Connection& conn) {
    auto list = kots::list_captain_kots(conn, user_id, status, static_cast<std::int64_t>(limit));
    if (!list) {
      // The flag picks only the wording of the log line; the caller gets the same 500 either way.
      captain_log()->error("{}{}", list.error().prepare ? "Failed to prepare KOT query: " : "Failed to query KOTs: ",
                           list.error().text);
      return api_error_response({500, "Database query error", "QUERY_ERROR"});
    }
    captain_log()->info("[CAPTAIN] get_my_kots: Returned {} KOTs for user {}", list->size(), user_id);
    return json_record_reply(*list);
  });
}

// ---------------------------------------------------------------- pickup and priority

std::optional<Response> kot_id_refusal(std::string_view kot_id) {
  if (is_valid_captain_id(kot_id)) return std::nullopt;
  return api_error_response({400, "Invalid KOT ID format", "INVALID_ID"});
}

// Call it with the lock still held and after the write, so that the answer shows what was stored.
// A 404 from here does not undo the update that came before it.
Response kot_after_update(db::Connection& conn, std::string_view kot_id) {
  auto kot = fetch_kot_with_order(conn, kot_id);
  if (!kot) return api_error_response({404, "KOT not found after update", "NOT_FOUND"});
  return json_record_reply(*kot);
}

// Holds one lock from the read of the ticket to its update, so two pickups cannot both see
// "ready": the second finds "served" and gets 400.
Response pickup_captain_kot(WebServerState& state, const Request& req, const std::string& kot_id) {
  if (auto refused = kot_id_refusal(kot_id)) return std::move(*refused);
  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Coded)) return std::move(*refused);
  if (auto refused = call.permit("kot:update_status")) return std::move(*refused);
  db::Connection& conn = call.conn();
  auto place = kots::read_kot_header(conn, kot_id);
  if (!place) return api_error_response({404, "KOT not found", "NOT_FOUND"});
  // The test for a missing creator is needed because two empty optionals compare equal; without it
  // a ticket with no creator would match a session with no user id.
  if (!place->captain_id || place->captain_id != call.context().user_id) {
    return api_error_response({403, "Only the captain who created this KOT can pick it up", "FORBIDDEN"});
  }
  if (place->status != "ready") {
    return api_error_response(
        {400, "KOT must be in 'ready' status to pick up. Current status: " + place->status, "INVALID_STATUS"});
  }
  if (auto served = kots::set_kot_status(conn, kot_id, "served", captain_utc_text(call.services().now()));
      !served) {
    captain_log()->error("Failed to update KOT status to served: {}", served.error().text());
    return api_error_response({500, "Database update error", "UPDATE_ERROR"});
  }
  std::optional<std::string> table = kots::order_table_number(conn, place->order_id);
  Response answer = kot_after_update(conn, kot_id);
  // `place` was read before the update, so its status is still "ready" and serves as the old
  // status in both the event and the broadcast.
  call.services().emit(kots::kKotStatusChangedEvent,
                       orders::in_field_order(kots::KotStatusChangedPayload{kot_id, place->order_id, place->kot_number,
                                                                            place->status, "served", place->station}));
  sync::broadcast_kot_status_changed(call.services().sync(), kot_id, place->order_id, place->kot_number, place->status,
                                     "served", place->station, place->captain_id, std::nullopt, table);
  call.finish();
  captain_log()->info("[CAPTAIN] KOT {} picked up: ready -> served", log::clip(kot_id));
  return answer;
}

// Serves both the check and the text of the refusal, so the two stay in step when a value is
// added.
inline constexpr std::array<std::string_view, 2> kPriorities = {"normal", "rush"};

Response update_captain_kot_priority(WebServerState& state, const Request& req, const std::string& kot_id) {
  auto body = read_json_body<commands::UpdateKotPriorityInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const std::string priority = std::get<commands::UpdateKotPriorityInput>(body).priority;
  if (std::find(kPriorities.begin(), kPriorities.end(), priority) == kPriorities.end()) {
    return api_error_response({400, "Invalid priority: " + priority + ". Valid values: " + kots::quoted_list(kPriorities),
                               "INVALID_PRIORITY"});
  }
  if (auto refused = kot_id_refusal(kot_id)) return std::move(*refused);
  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Coded)) return std::move(*refused);
  if (auto refused = call.permit("kot:change_priority")) return std::move(*refused);
  db::Connection& conn = call.conn();
  auto changed = kots::update_kot_priority(conn, call.services(), call.actor(), kot_id, priority);
  if (!changed) {
    // The error is plain text, so this comparison must match the wording in update_kot_priority
    // exactly. If that wording changes, an unknown ticket is answered with 500 instead of 404.
    if (changed.error() == "KOT not found") return api_error_response({404, "KOT not found", "NOT_FOUND"});
    captain_log()->error("Failed to update KOT priority: {}", changed.error());
    return api_error_response({500, "Database update error", "UPDATE_ERROR"});
  }
  Response answer = kot_after_update(conn, kot_id);
  call.finish();
  captain_log()->info("[CAPTAIN] KOT {} priority changed: -> {} by captain", log::clip(kot_id), log::clip(priority));
  return answer;
}

}  // namespace

// The handlers copy the shared pointer and so keep the server state alive. The ":id" part reaches
// the handlers as raw text, and kot_id_refusal must pass it before it is used in a query.
Router captain_kot_routes(const std::shared_ptr<WebServerState>& state) {
  Router r;
  r.add(http::verb::post, "/kots",
        [state](const Request& req, const RouteParams&) -> Reply { return create_captain_kot(*state, req); });
  r.add(http::verb::get, "/kots/mine",
        [state](const Request& req, const RouteParams&) -> Reply { return get_my_kots(*state, req); });
  r.add(http::verb::post, "/kots/:id/pickup", [state](const Request& req, const RouteParams& p) -> Reply {
    return pickup_captain_kot(*state, req, p.get("id"));
  });
  r.add(http::verb::post, "/kots/:id/priority", [state](const Request& req, const RouteParams& p) -> Reply {
    return update_captain_kot_priority(*state, req, p.get("id"));
  });
  return r;
}

}  // namespace tavolyn::web
