#include "web_server/captain_kots.hpp"

#include <array>
#include <charconv>

#include "commands/kit/table_locks.hpp"
#include "commands/kots/events.hpp"
#include "commands/kots/kot_store.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/kots/kots.hpp"
#include "commands/kots/kots_args.hpp"
#include "commands/orders/events.hpp"
#include "commands/printing/kot_jobs.hpp"
#include "commands/printing/printing_records.hpp"
#include "common/time.hpp"
#include "json/json.hpp"
#include "models/orders/projections.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/messages/kitchen_events.hpp"
#include "web_server/captain_requests.hpp"
#include "web_server/captain_routes.hpp"

namespace tavolyn::web {
namespace {

using models::Kot;

const std::string kCaptainKotSelect =
    "SELECT " + std::string(kots::KOT_COLUMNS) +
    ", o.order_type, o.table_number, o.customer_name, o.source, ao.platform_order_number "
    "FROM kots k LEFT JOIN orders o ON k.order_id = o.id LEFT JOIN aggregator_orders ao ON ao.order_id = o.id ";

db::DbResult<Kot> captain_kot_from_row(const db::Row& row) {
  Kot kot = TRY(kots::kot_from_row(row));
  auto header = TRY(models::RowReader<models::OrderKitchenHeader>{}(row));
  kot.order_type = std::move(header.order_type);
  kot.table_number = std::move(header.table_number);
  kot.customer_name = std::move(header.customer_name);
  kot.source = std::move(header.source);
  kot.platform_order_number = std::move(header.platform_order_number);
  return kot;
}

// The KOT's lines; a list that cannot be read leaves it without them.
void fill_lines(db::Connection& conn, Kot& kot) {
  auto lines = kots::fetch_kot_items(conn, kot.id);
  if (lines) kot.items = std::move(lines).value();
}

// One KOT with its order's header and its lines; "KOT not found: " + why.
Result<Kot> get_captain_kot(db::Connection& conn, std::string_view kot_id) {
  static const std::string sql = kCaptainKotSelect + "WHERE k.id = ?1";
  auto kot = conn.query_row(sql, captain_kot_from_row, kot_id);
  if (!kot) return err("KOT not found: " + kot.error().text());
  fill_lines(conn, *kot);
  return std::move(kot).value();
}

// The order's KOTs that still stand, newest first, with keys in byte order:
// the answer to a request that finds nothing left to send.
json::Value existing_kots(db::Connection& conn, std::string_view order_id) {
  json::Array out;
  auto ids = conn.query_column<std::string>(
      "SELECT id FROM kots WHERE order_id = ?1 AND status != 'cancelled' ORDER BY created_at DESC", order_id);
  if (ids) {
    for (const auto& id : *ids) {
      if (auto kot = get_captain_kot(conn, id)) out.push_back(json::to_value(*kot));
    }
  }
  return json::Value(std::move(out));
}

std::string placeholders(std::size_t n, int first) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i > 0 ? ",?" : "?") + std::to_string(first + static_cast<int>(i));
  return out;
}

// How many of the order's lines (only the listed ones, when listed) wait for the kitchen.
db::DbResult<std::int64_t> pending_line_count(db::Connection& conn, const commands::CreateKotInput& in) {
  std::string sql = "SELECT COUNT(*) FROM order_items oi WHERE oi.order_id = ?1 AND oi.status = 'pending'";
  if (in.order_item_ids) sql += " AND oi.id IN (" + placeholders(in.order_item_ids->size(), 2) + ")";
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind(1, in.order_id));
  if (in.order_item_ids) {
    int at = 2;
    for (const auto& id : *in.order_item_ids) TRY(stmt.bind(at++, id));
  }
  if (!TRY(stmt.step())) return std::int64_t{0};
  return stmt.row().get<std::int64_t>(0);
}

Response create_captain_kot(WebServerState& state, const Request& req) {
  auto body = read_json_body<commands::CreateKotInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const commands::CreateKotInput in = std::move(std::get<commands::CreateKotInput>(body));
  auto log = captain_log();
  log->info("[CAPTAIN] create_kot called: order_id={}", in.order_id);
  if (!is_valid_uuid(in.order_id)) return captain_error_reply(400, "Invalid order_id format: must be a valid UUID");
  if (in.order_item_ids) {
    if (auto why = check_id_format(*in.order_item_ids, "order_item_ids")) return captain_error_reply(400, *why);
  }

  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Plain)) return std::move(*refused);
  if (auto refused = call.permit("kot:create")) return std::move(*refused);
  const std::optional<std::string> captain_id = call.context().user_id;
  call.finish();
  if (auto refused = captain_rate_refusal(state, *captain_user_tag(captain_id), RateLimitAction::CreateKot)) {
    return std::move(*refused);
  }
  if (auto held = commands::refuse_edit_on_held_table(*state.db, state.services, commands::EditOf::order, in.order_id);
      !held.ok()) {
    return captain_error_reply(409, held.error());
  }

  if (auto refused = call.lock(LockForm::Plain)) return std::move(*refused);
  db::Connection& conn = call.conn();
  auto status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", in.order_id);
  if (!status) return captain_error_reply(404, "Order not found");
  if (*status == "cancelled" || *status == "completed") {
    return captain_error_reply(409, "Cannot create KOT for " + *status + " order");
  }
  auto pending = pending_line_count(conn, in);
  if (!pending) {
    log->error("Failed to prepare pending items query: {}", pending.error().text());
    return captain_error_reply(500, "Database error");
  }
  auto nothing_to_send = [&]() -> Response {
    json::Value earlier = existing_kots(conn, in.order_id);
    if (earlier.as_array().empty() &&
        conn.query_one<std::int64_t>("SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status != 'cancelled'",
                                     in.order_id)
                .value_or(0) == 0) {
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
  if (created->empty()) return nothing_to_send();
  std::vector<Kot> answer;
  for (const auto& kot : *created) {
    if (auto stored = get_captain_kot(conn, kot.id)) answer.push_back(std::move(stored).value());
  }

  // The tickets are laid out under the lock, sent without it.
  std::vector<print_commands::CaptainKotPrintJob> jobs;
  for (const auto& kot : answer) {
    auto job = print_commands::auto_print_captain_kot(conn, kot.id);
    if (!job) {
      log->warn("[CAPTAIN] Auto-print prepare error for KOT {}: {}", kot.id, job.error());
    } else if (!*job) {
      log->debug("[CAPTAIN] No printer configured or already printed for KOT {} \u2014 skipped", kot.id);
    } else {
      jobs.push_back(std::move(**job));
    }
  }
  call.finish();

  for (const auto& job : jobs) {
    auto sent = state.services.printer_driver().send(job.target, job.bytes, 3);
    if (!sent) {
      log->warn("[CAPTAIN] Failed to auto-print KOT {}: {} \u2014 KOT creation not affected", job.kot_id,
                sent.error().display());
      continue;
    }
    const std::string printed_at = format_local_rfc3339(state.services.now());
    std::string order_id = in.order_id;
    if (auto locked = state.db->lock()) (void)kots::mark_kot_printed(**locked, job.kot_id, printed_at);
    log->info("[CAPTAIN] Auto-printed KOT {} to station printer", job.kot_id);
    sync::broadcast_kot_printed(state.services.sync(), job.kot_id, order_id, printed_at);
    state.services.emit(commands::kKotPrintedEvent,
                        orders::in_field_order(sync::KotPrintedEvent{job.kot_id, order_id, printed_at}));
  }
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
    limit = std::min(*read, kMaxKotLimit);
  }

  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Coded)) return std::move(*refused);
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
    std::string sql = kCaptainKotSelect + "WHERE k.captain_id = ?1";
    if (status) sql += " AND k.status = ?2";
    sql += " ORDER BY k.created_at DESC LIMIT ?" + std::string(status ? "3" : "2");
    auto stmt = conn.prepare_cached(sql);
    if (!stmt) {
      captain_log()->error("Failed to prepare KOT query: {}", stmt.error().text());
      return api_error_response({500, "Database query error", "QUERY_ERROR"});
    }
    auto bound = status ? stmt->bind_all(user_id, *status, static_cast<std::int64_t>(limit))
                        : stmt->bind_all(user_id, static_cast<std::int64_t>(limit));
    if (!bound) {
      captain_log()->error("Failed to query KOTs: {}", bound.error().text());
      return api_error_response({500, "Database query error", "QUERY_ERROR"});
    }
    std::vector<Kot> list;
    while (true) {
      auto more = stmt->step();
      if (!more) {
        if (list.empty()) {
          captain_log()->error("Failed to query KOTs: {}", more.error().text());
          return api_error_response({500, "Database query error", "QUERY_ERROR"});
        }
        break;
      }
      if (!*more) break;
      if (auto kot = captain_kot_from_row(stmt->row())) list.push_back(std::move(kot).value());
    }
    for (auto& kot : list) fill_lines(conn, kot);
    captain_log()->info("[CAPTAIN] get_my_kots: Returned {} KOTs for user {}", list.size(), user_id);
    return json_record_reply(list);
  });
}

// ---------------------------------------------------------------- pickup and priority

std::optional<Response> kot_id_refusal(std::string_view kot_id) {
  if (is_valid_captain_id(kot_id)) return std::nullopt;
  return api_error_response({400, "Invalid KOT ID format", "INVALID_ID"});
}

Response kot_after_update(db::Connection& conn, std::string_view kot_id) {
  auto kot = get_captain_kot(conn, kot_id);
  if (!kot) return api_error_response({404, "KOT not found after update", "NOT_FOUND"});
  return json_record_reply(*kot);
}

struct PickupPlace {
  std::string order_id;
  std::string status;
  std::string station;
  std::optional<std::string> captain_id;
  std::string kot_number;
};
db::DbResult<PickupPlace> read_pickup_place(const db::Row& row) {
  return PickupPlace{TRY(row.get<std::string>(0)), TRY(row.get<std::string>(1)), TRY(row.get<std::string>(2)),
                     TRY(row.get<std::optional<std::string>>(3)), TRY(row.get<std::string>(4))};
}

Response pickup_captain_kot(WebServerState& state, const Request& req, const std::string& kot_id) {
  if (auto refused = kot_id_refusal(kot_id)) return std::move(*refused);
  CaptainWriteCall call(state);
  if (auto refused = call.open(req, LockForm::Coded)) return std::move(*refused);
  if (auto refused = call.permit("kot:update_status")) return std::move(*refused);
  db::Connection& conn = call.conn();
  auto place = conn.query_row("SELECT order_id, status, station, captain_id, kot_number FROM kots WHERE id = ?1",
                              read_pickup_place, kot_id);
  if (!place) return api_error_response({404, "KOT not found", "NOT_FOUND"});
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
  call.services().emit(kots::kKotStatusChangedEvent,
                       orders::in_field_order(kots::KotStatusChangedPayload{kot_id, place->order_id, place->kot_number,
                                                                            place->status, "served", place->station}));
  sync::broadcast_kot_status_changed(call.services().sync(), kot_id, place->order_id, place->kot_number, place->status,
                                     "served", place->station, place->captain_id, std::nullopt, table);
  call.finish();
  captain_log()->info("[CAPTAIN] KOT {} picked up: ready -> served", kot_id);
  return answer;
}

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
    if (changed.error() == "KOT not found") return api_error_response({404, "KOT not found", "NOT_FOUND"});
    captain_log()->error("Failed to update KOT priority: {}", changed.error());
    return api_error_response({500, "Database update error", "UPDATE_ERROR"});
  }
  Response answer = kot_after_update(conn, kot_id);
  call.finish();
  captain_log()->info("[CAPTAIN] KOT {} priority changed: -> {} by captain", kot_id, priority);
  return answer;
}

}  // namespace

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
