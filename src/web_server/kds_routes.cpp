/*
 * Turns the kitchen display's HTTP requests into ticket reads and changes and shapes the JSON
 * answers. Query and body values are checked first, so a malformed request is refused without
 * waiting for the database lock. A KdsCall then takes the lock and its open() checks the session.
 * List, queue and metrics reads give the lock up and query the pool, settings are read under the
 * lock, and the status and priority writes go through kds_write, which keeps it until the answer
 * is read back. The router at the end binds paths to these handlers.
 */
#include "web_server/kds_routes.hpp"

#include <algorithm>
#include <array>

#include "commands/kds/kds.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kots/handheld_reads.hpp"
#include "commands/kots/kots.hpp"
#include "json/json.hpp"
#include "net/url.hpp"
#include "web_server/kds_auth.hpp"
#include "web_server/kds_socket.hpp"
#include "web_server/kds_time.hpp"
#include "web_server/kds_views.hpp"

namespace tavolyn::web {

namespace {


// The array sizes are written out, so they must change with the lists. With a size larger than its
// list, the spare entries would be empty views, and one_of would then accept an empty string as a
// valid value.
constexpr std::array<std::string_view, 7> kKotStatuses = {"pending", "acknowledged", "preparing", "ready",
                                                          "served",  "completed",    "cancelled"};
constexpr std::array<std::string_view, 3> kItemStatuses = {"pending", "in_progress", "completed"};
constexpr std::array<std::string_view, 2> kPriorities = {"normal", "rush"};

// Compares exactly and with case: "rush" is found in kPriorities, "Rush" is not.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& values, std::string_view v) {
  for (auto x : values) {
    if (x == v) return true;
  }
  return false;
}

// Writes the values as a JSON-like list for refusal texts: kPriorities gives ["normal", "rush"].
// Nothing is escaped, so the values must hold no quotes or backslashes.
template <std::size_t N>
std::string valid_list(const std::array<std::string_view, N>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += "\"" + std::string(values[i]) + "\"";
  }
  return out + "]";
}

// Body of both status routes, the KOT's and the item's, such as {"status":"ready"}. The allowed
// words differ by route, so the struct takes any string and read_choice narrows it.
struct UpdateStatusInput {
  std::string status;
};
struct UpdatePriorityInput {
  std::string priority;
};

}  // namespace
}  // namespace tavolyn::web

namespace tavolyn::web {
namespace {

// Maps the JSON key to the member. Argument-dependent lookup reaches this overload through the
// template argument of std::type_identity, so it belongs in the same namespace as its struct.
constexpr auto json_record(std::type_identity<UpdateStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateStatusInput>("UpdateStatusInput", field("status", &UpdateStatusInput::status));
}
constexpr auto json_record(std::type_identity<UpdatePriorityInput>) {
  using namespace tavolyn::json;
  return record<UpdatePriorityInput>("UpdatePriorityInput", field("priority", &UpdatePriorityInput::priority));
}

// One locked use of the server's connection by a KDS route: the lock, the
// session check, and the services whose announcements wait for the release.
class KdsCall {
 public:
  // Takes the lock at once, but a constructor has no answer to return, so a failure is kept in
  // lock_error_ until open() reports it. Call open() before anything that uses conn().
  explicit KdsCall(WebServerState& state) : state_(state) {
    services_ = state.services;
    // The services are a copy whose outbox is this object's own held_, so operations announce into
    // it while the shared outbox in state_ stays untouched until finish(). The pointer leads into
    // this object: a copied or moved KdsCall would still point at the old one.
    services_.outbox = &held_;
    auto locked = state.db->lock();
    if (locked) locked_.emplace(std::move(locked).value());
    else lock_error_ = locked.error();
  }
  // The refusal to answer when the lock or the session check failed.
  std::optional<Response> open(const Request& req) {
    if (!locked_) return text_reply(500, "Database error: " + lock_error_);
    auto session = authenticate_kds(req, **locked_, services_.now());
    if (!session) return api_error_response(session.error());
    session_ = std::move(session).value();
    return std::nullopt;
  }
  // Needs the session that open() stored and the lock still held, so it comes after open() and
  // before finish(). Only a success fills actor_, which the write operations then act as.
  std::optional<Response> permit(std::string_view code) {
    auto actor = require_kds_permission(*session_, conn(), code);
    if (!actor) return api_error_response(actor.error());
    actor_ = std::move(actor).value();
    return std::nullopt;
  }
  // Valid only between a successful open() and finish(); afterwards the optional is empty and must
  // not be dereferenced.
  db::Connection& conn() { return **locked_; }
  const commands::Services& services() const { return services_; }
  const commands::Actor& actor() const { return actor_; }
  // Releases the lock, then hands on what the operation announced.
  void finish() {
    // The lock goes first so that whoever receives the announcements can use the database without
    // waiting for this call. A route that returns without finish() still frees the lock when the
    // call is destroyed, but never reaches deliver_to.
    locked_.reset();
    held_.deliver_to(*state_.services.outbox);
  }
  // A read route's reads, after the session check: the write connection is
  // released first and the reads run on a read-only connection of the pool,
  // so the board neither waits behind a till's write nor holds one up.
  template <class F>
  Response read(F&& reads) {
    finish();
    // The callback answers its own query failures as a ready Response, so an error here comes from
    // the pool read itself. That is why the texts differ: "Query error" from the callbacks,
    // "Database error" from here.
    auto answered = state_.db->read([&](db::Connection& conn) -> Result<Response> { return reads(conn); });
    if (!answered) return text_reply(500, "Database error: " + answered.error());
    return std::move(answered).value();
  }

 private:
  // Held by reference, so the state must outlive the call; each route makes its KdsCall as a
  // local.
  WebServerState& state_;
  // Empty when the lock could not be taken, and again once finish() has run.
  std::optional<db::LockedConnection> locked_;
  std::string lock_error_;
  commands::DeferredOutbox held_;
  commands::Services services_;
  std::optional<KdsSession> session_;
  // Stays default-constructed on routes that call open() without permit().
  commands::Actor actor_;
};

// The address of the page after `page` of `route`: the same question,
// continued after its last ticket, as the Link header of RFC 8288 names it.
std::string next_page_link(std::string_view route,
                           std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> query) {
  // Absent values are skipped and the first one present gets the question mark. With station "bar"
  // and after "k9" on /api/kds/kots the result is </api/kds/kots?station=bar&after=k9>;
  // rel="next". Values are percent-encoded so that an ampersand or a space in a station name
  // cannot split the query; keys are written as they are.
  std::string text;
  for (auto [key, value] : query) {
    if (!*value) continue;
    text += text.empty() ? '?' : '&';
    text += std::string(key) + "=" + net::percent_encode(**value);
  }
  return "<" + std::string(route) + text + ">; rel=\"next\"";
}

// What the kitchen has open of the station, status by status, beside any
// page of it: "KDS-Open-Tickets: pending=22, acknowledged=0, preparing=0,
// ready=120" (a dictionary of integers, RFC 8941). A screen's counts are
// these, never what its loaded pages hold, so the board and the pass agree.
constexpr const char* kOpenTicketsHeader = "KDS-Open-Tickets";
std::string open_tickets_text(const kots::OpenTickets& open) {
  return "pending=" + std::to_string(open.pending) + ", acknowledged=" + std::to_string(open.acknowledged) +
         ", preparing=" + std::to_string(open.preparing) + ", ready=" + std::to_string(open.ready);
}

// The board's own names of the comma-separated `text` ("" names none), or
// the refusal of a name it does not hold.
std::variant<std::vector<std::string_view>, Response> board_statuses(std::string_view text) {
  std::vector<std::string_view> out;
  // Takes one name per turn. For "pending,ready" the comma is at 7, so "pending" is looked up and
  // "ready" remains; then no comma is found, substr takes the rest and the text becomes empty. A
  // trailing comma adds nothing, while a doubled or leading one makes an empty name that is looked
  // up like any other. Repeated names are kept twice.
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    const auto known = std::find(std::begin(kots::kBoardStatuses), std::end(kots::kBoardStatuses), name);
    if (known == std::end(kots::kBoardStatuses)) {
      std::string valid;
      for (auto status : kots::kBoardStatuses) valid += std::string(valid.empty() ? "" : ", ") + "\"" + std::string(status) + "\"";
      return text_reply(400, "Invalid status in statuses: " + std::string(name) + ". Valid: [" + valid + "]");
    }
    // Stores the entry of kBoardStatuses, not the slice of the request text, so the result does
    // not depend on how long the query string lives.
    out.push_back(*known);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return out;
}

Response get_kds_kots(WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"orderId"}, {"station"}, {"status"}, {"after"}, {"statuses"}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  const auto& q = std::get<QueryValues>(query);
  kots::KdsKotFilter filter;
  std::optional<std::string> statuses;
  // The first entry is spelled as std::pair to give the list its element type; the braced ones
  // convert to it. A key missing from the query leaves its optional empty, which means no filter
  // on it.
  for (auto [key, value] : {std::pair{"orderId", &filter.order_id}, {"station", &filter.station},
                            {"status", &filter.status}, {"after", &filter.after}, {"statuses", &statuses}}) {
    if (auto it = q.find(key); it != q.end()) *value = it->second;
  }
  if (statuses) {
    if (filter.order_id || filter.status) {
      return text_reply(400, "statuses narrows the board alone: ask for it without orderId and status");
    }
    auto named = board_statuses(*statuses);
    if (auto* refused = std::get_if<Response>(&named)) return std::move(*refused);
    filter.statuses = std::get<std::vector<std::string_view>>(std::move(named));
  }
  // A request narrowed by statuses still counts as the board, so it gets the open-tickets header
  // too. The count takes the station alone, and neither statuses nor the page position changes it.
  const bool board = !filter.order_id && !filter.status;
  KdsCall call(state);
  if (auto refused = call.open(req)) return std::move(*refused);
  return call.read([&](db::Connection& conn) -> Response {
    auto page = kots::list_kds_kots(conn, filter);
    if (!page) return text_reply(500, "Query error: " + page.error().text());
    std::optional<kots::OpenTickets> open;
    if (board) {
      auto counted = kots::count_open_tickets(conn, filter.station);
      if (!counted) return text_reply(500, "Query error: " + counted.error().text());
      open = *counted;
    }
    Response res = json_reply(200, kds_kot_list_text(conn, page->kots));
    if (open) res.set(kOpenTicketsHeader, open_tickets_text(*open));
    if (page->next_after) {
      // The link repeats the filters but carries the new position in place of filter.after;
      // repeating the old one would lead back to the same page. The statuses go out as the text
      // the client sent.
      const std::optional<std::string> after = page->next_after;
      res.set(http::field::link, next_page_link("/api/kds/kots", {{"orderId", &filter.order_id},
                                                                  {"station", &filter.station},
                                                                  {"status", &filter.status},
                                                                  {"statuses", &statuses},
                                                                  {"after", &after}}));
    }
    return res;
  });
}

Response get_kds_expo_queue(WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"station"}, {"after"}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  const auto& q = std::get<QueryValues>(query);
  std::optional<std::string> station;
  std::optional<std::string> after;
  for (auto [key, value] : {std::pair{"station", &station}, {"after", &after}}) {
    if (auto it = q.find(key); it != q.end()) *value = it->second;
  }
  KdsCall call(state);
  if (auto refused = call.open(req)) return std::move(*refused);
  // Read once, so every ticket on the page is measured against the same moment.
  const SystemTime now = call.services().now();
  return call.read([&](db::Connection& conn) -> Response {
    auto page = kots::list_ready_kots(conn, station, after);
    if (!page) return text_reply(500, "Query error: " + page.error().text());
    auto open = kots::count_open_tickets(conn, station);
    if (!open) return text_reply(500, "Query error: " + open.error().text());
    const auto& rows = page->kots;
    // Used by index alongside rows: lines[i] belongs to rows[i], so neither may be filtered or
    // reordered alone.
    const auto lines = kds_kot_lines(conn, rows);
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const models::KdsKotRow& kot = rows[i];
      // A ticket with no ready time, or one that cannot be parsed, counts as waiting 0 seconds and
      // shows "ok". A ready time ahead of the clock is raised to 0 as well.
      std::int64_t waited = 0;
      if (kot.ready_at) {
        if (auto at = parse_rfc3339(*kot.ready_at)) {
          waited = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now - *at).count());
        }
      }
      // The larger limit is tested first, otherwise a long wait would stop at "warning". Both
      // limits are inclusive and part seconds are cut off: 179.9 s becomes 179 and is "ok", 180 to
      // 299 is "warning", 300 is "critical".
      const char* status = waited >= kExpoCriticalSeconds  ? "critical"
                           : waited >= kExpoWarningSeconds ? "warning"
                                                           : "ok";
      if (i > 0) out += ',';
      out += "{\"kot\":";
      write_kds_kot(out, kot, KdsKotForm::list, lines[i]);
      out += ",\"waitStatus\":";
      json::write_string(out, status);
      out += ",\"waitTimeSeconds\":";
      json::write_int(out, waited);
      out += '}';
    }
    out += ']';
    Response res = json_reply(200, std::move(out));
    res.set(kOpenTicketsHeader, open_tickets_text(*open));
    if (page->next_after) {
      const std::optional<std::string> next = page->next_after;
      res.set(http::field::link, next_page_link("/api/kds/expo/queue", {{"station", &station}, {"after", &next}}));
    }
    return res;
  });
}

Response get_kds_kot_metrics(WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"station"}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  const auto& q = std::get<QueryValues>(query);
  std::optional<std::string> station;
  if (auto it = q.find("station"); it != q.end()) station = it->second;
  KdsCall call(state);
  if (auto refused = call.open(req)) return std::move(*refused);
  return call.read([&](db::Connection& conn) -> Response {
    auto metrics = kots::get_kds_metrics(conn, call.services(), call.actor(), station);
    if (!metrics) return text_reply(500, "Query error: " + metrics.error());
    return json_record_reply(*metrics);
  });
}

// Reads on the locked connection rather than the pool. When the settings cannot be read, the
// display gets the default thresholds instead of an error.
Response kds_settings(WebServerState& state, const Request& req) {
  KdsCall call(state);
  if (auto refused = call.open(req)) return std::move(*refused);
  auto read = kds::get_kds_settings(call.conn(), call.services(), call.actor());
  call.finish();
  return json_record_reply(read ? *read : models::KdsThresholds{});
}

// The KOT operations' "not found" refusals answer 404, their other refusals 400.
Response operation_refusal(const std::string& error, std::string_view not_found) {
  // Refusals are told apart by their exact text, so rewording one in the KOT operations changes
  // the HTTP status here. The answer uses the route's own wording: on the item route a missing KOT
  // is also reported as "KOT item not found".
  if (error == "KOT not found" || error == "KOT item not found") return text_reply(404, std::string(not_found));
  if (error.starts_with("Update error: ")) return text_reply(500, error);
  return text_reply(400, error);
}

// How a write route reads its body's one value ("Invalid <what>: ..." when it is not one
// of `valid`; checked before the session is looked at).
template <class Input, std::size_t N>
std::variant<std::string, Response> read_choice(const Request& req, std::string Input::*field,
                                                const std::array<std::string_view, N>& valid, const char* what) {
  // A body that cannot be read is refused by read_json_body's own Response, passed on unchanged. A
  // readable one with a wrong value, such as priority "high", answers 400 with: Invalid priority:
  // high. Valid: ["normal", "rush"].
  auto body = read_json_body<Input>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  std::string value = std::get<Input>(body).*field;
  if (!one_of(valid, value)) {
    return text_reply(400, "Invalid " + std::string(what) + ": " + value + ". Valid: " + valid_list(valid));
  }
  return value;
}

// A write route after its value is read: the lock, the session and `code`, the KOT
// operation, the answer read while the lock is still held, then the announcements.
template <class Change, class Read>
Response kds_write(WebServerState& state, const Request& req, std::string_view code, Change change, Read read,
                   const char* not_found, const char* gone) {
  KdsCall call(state);
  if (auto refused = call.open(req)) return std::move(*refused);
  if (auto refused = call.permit(code)) return std::move(*refused);
  // Both callbacks run before this function returns, so the routes may capture their locals by
  // reference. A refused change returns before finish(), so nothing it announced is handed on.
  auto changed = change(call);
  if (!changed) return operation_refusal(changed.error(), not_found);
  // Read under the same lock as the change, so no other holder of the lock can alter the KOT
  // between the change and the answer.
  std::optional<std::string> answer = read(call.conn());
  // Comes before the check of the answer because the change is already made: its announcements go
  // out even when the row can no longer be read and the display gets a 404.
  call.finish();
  if (!answer) return text_reply(404, gone);
  return json_reply(200, std::move(*answer));
}

// The status passes two checks before the lock is taken: it must be a known word, then one that
// may be set directly. The answer is the whole KOT as it stands after the change.
Response update_kds_kot_status(WebServerState& state, const Request& req, const std::string& kot_id) {
  auto chosen = read_choice(req, &UpdateStatusInput::status, kKotStatuses, "status");
  if (auto* refused = std::get_if<Response>(&chosen)) return std::move(*refused);
  const std::string status = std::get<std::string>(chosen);
  // The desktop's own rule on top: a KOT is cancelled only through the
  // cancel action, which asks for a manager's authorisation.
  if (auto checked = kots::check_kot_status(status); !checked) return text_reply(400, checked.error());
  return kds_write(
      state, req, "kot:update_status",
      [&](KdsCall& call) { return kots::update_kot_status(call.conn(), call.services(), call.actor(), kot_id, status); },
      [&](db::Connection& conn) { return fetch_kds_kot_view(conn, kot_id); }, "KOT not found",
      "KOT not found after update");
}

// Needs the same permission as moving a whole KOT, but accepts only the three item statuses, so
// "ready" is refused here. The answer is the single item, not its KOT.
Response update_kds_kot_item_status(WebServerState& state, const Request& req, const std::string& kot_id,
                                    const std::string& item_id) {
  auto chosen = read_choice(req, &UpdateStatusInput::status, kItemStatuses, "status");
  if (auto* refused = std::get_if<Response>(&chosen)) return std::move(*refused);
  const std::string status = std::get<std::string>(chosen);
  return kds_write(
      state, req, "kot:update_status",
      [&](KdsCall& call) {
        return kots::tick_kot_item_from_display(call.conn(), call.services(), kot_id, item_id, status);
      },
      [&](db::Connection& conn) { return fetch_kds_kot_item(conn, item_id); }, "KOT item not found",
      "Item not found after update");
}

// Has a permission of its own, so a user may be allowed to move tickets without being allowed to
// mark them as rush.
Response update_kds_kot_priority(WebServerState& state, const Request& req, const std::string& kot_id) {
  auto chosen = read_choice(req, &UpdatePriorityInput::priority, kPriorities, "priority");
  if (auto* refused = std::get_if<Response>(&chosen)) return std::move(*refused);
  const std::string priority = std::get<std::string>(chosen);
  return kds_write(
      state, req, "kot:change_priority",
      [&](KdsCall& call) {
        return kots::update_kot_priority(call.conn(), call.services(), call.actor(), kot_id, priority);
      },
      [&](db::Connection& conn) { return fetch_kds_kot_view(conn, kot_id); }, "KOT not found",
      "KOT not found after update");
}

}  // namespace

// Paths are relative to the mount point, which has to be /api/kds because the next-page links
// spell out that prefix. Each handler captures the shared pointer by value and so keeps the state
// alive as long as the router holds it. The names given to p.get must match the pattern's
// placeholders.
Router kds_router(const std::shared_ptr<WebServerState>& state) {
  Router r;
  r.add(http::verb::get, "/kots",
        [state](const Request& req, const RouteParams&) -> Reply { return get_kds_kots(*state, req); });
  r.add(http::verb::post, "/kots/:id/status", [state](const Request& req, const RouteParams& p) -> Reply {
    return update_kds_kot_status(*state, req, p.get("id"));
  });
  r.add(http::verb::post, "/kots/:id/priority", [state](const Request& req, const RouteParams& p) -> Reply {
    return update_kds_kot_priority(*state, req, p.get("id"));
  });
  r.add(http::verb::post, "/kots/:id/items/:item_id/status",
        [state](const Request& req, const RouteParams& p) -> Reply {
          return update_kds_kot_item_status(*state, req, p.get("id"), p.get("item_id"));
        });
  r.add(http::verb::get, "/expo/queue",
        [state](const Request& req, const RouteParams&) -> Reply { return get_kds_expo_queue(*state, req); });
  r.add(http::verb::get, "/settings",
        [state](const Request& req, const RouteParams&) -> Reply { return kds_settings(*state, req); });
  r.add(http::verb::get, "/metrics",
        [state](const Request& req, const RouteParams&) -> Reply { return get_kds_kot_metrics(*state, req); });
  // Passes the shared pointer itself, not a reference, because the socket outlives this request
  // and keeps its own share of the state.
  r.add(http::verb::get, "/ws", [state](const Request& req, const RouteParams&) -> Reply {
    return kds_websocket(state, req);
  });
  return r;
}

}  // namespace tavolyn::web
