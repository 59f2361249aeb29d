/*
 * Answers the handheld's menu, floor, profile, session and snapshot requests and builds the router
 * that binds them to paths. A handler reads its query or body first, if it has one, and then opens
 * a CaptainCall, which locks the write connection and checks the session. From there it either
 * works on the locked connection or lets it go and reads on one of the pool's. Handlers that turn
 * to the sync manager or run bcrypt give the lock up beforehand and carry on with copies of what
 * they read. Refusals travel as finished responses, so each step can return one at once.
 */
#include "web_server/captain_routes.hpp"

#include <algorithm>

#include "commands/devices/device_store.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/menu/handheld_menu.hpp"
#include "commands/special_instructions/special_instructions.hpp"
#include "commands/tables/handheld_reads.hpp"
#include "commands/tables/table_store.hpp"
#include "commands/tables/tables.hpp"
#include "commands/users/user_store.hpp"
#include "common/log.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/broadcast.hpp"
#include "web_server/captain_auth.hpp"
#include "web_server/captain_kots.hpp"
#include "web_server/captain_orders.hpp"
#include "web_server/captain_profile.hpp"
#include "web_server/captain_readers.hpp"
#include "web_server/rate_limiter.hpp"

namespace tavolyn::web {

namespace {

auto logger() { return log::get("tavolyn_lib::web_server::captain_routes"); }

// The answer to both locking and unlocking. After a successful lock locked_by is the caller's own
// display name; after a refused one it names the holder. Unlocking leaves it empty and explains a
// refusal in reason alone.
struct LockTableResponse {
  bool success = false;
  std::string table_number;
  std::optional<std::string> locked_by;
  std::optional<std::string> reason;
};

struct HandoverInput {
  std::string target_user_id;
};

}  // namespace
}  // namespace tavolyn::web

namespace tavolyn::web {
namespace {

constexpr auto json_record(std::type_identity<LockTableResponse>) {
  using namespace tavolyn::json;
  using L = LockTableResponse;
  return record<L>("LockTableResponse", field("success", &L::success), field("tableNumber", &L::table_number),
                   field("lockedBy", &L::locked_by), field("reason", &L::reason));
}
constexpr auto json_record(std::type_identity<HandoverInput>) {
  using namespace tavolyn::json;
  return record<HandoverInput>("HandoverInput", field("targetUserId", &HandoverInput::target_user_id));
}

// {"error": text}: the form of a route's own failures.
Response error_reply(unsigned status, std::string_view text) {
  return json_reply(status, json::to_string(json::Value(json::Object{{"error", json::Value(text)}})));
}
Response value_reply(json::Value value) { return json_reply(200, json::to_string(value)); }

// The coded answer to database trouble. It carries no detail; the database's own text goes to the
// log before this is sent.
const ApiError kDbError{500, "Database error", "DB_ERROR"};

// How a route answers a poisoned database lock.
enum class LockReply { Plain, Coded };

// One locked use of the server's connection: the lock, the session check,
// and the release.
class CaptainCall {
 public:
  // The lock is taken on construction, so a request refused for its query or body before this
  // point never waits for it. A constructor has no reply to give, so a failed lock is kept as text
  // for open() to answer.
  explicit CaptainCall(WebServerState& state) : state_(state) {
    auto locked = state.db->lock();
    if (locked) locked_.emplace(std::move(locked).value());
    else lock_error_ = locked.error();
  }
  // The answer when the lock or the session check failed.
  std::optional<Response> open(const Request& req, LockReply reply) {
    if (!locked_) {
      logger()->error("Database lock error: {}", lock_error_);
      return reply == LockReply::Coded ? api_error_response(kDbError) : error_reply(500, "Database error");
    }
    auto context = authenticate_captain(req, conn(), state_.services.now());
    // The session's refusal is an ApiError in both forms; `reply` only decides how a failed lock
    // is answered.
    if (!context) return api_error_response(context.error());
    context_ = std::move(context).value();
    return std::nullopt;
  }
  // Valid only after open() has passed and before release(): at other times locked_ may be empty,
  // and dereferencing it is undefined.
  db::Connection& conn() { return **locked_; }
  const CaptainContext& context() const { return context_; }
  // Frees the write connection before the call itself ends. The context is the call's own member
  // and stays readable afterwards; without this the lock lasts until the call is destroyed.
  void release() { locked_.reset(); }
  // A read route's reads after the session check: the write connection is
  // released first and the reads run on a read-only connection of the pool,
  // so a waiter browsing the menu neither waits behind a till's write nor
  // holds one up. A poisoned pool answers as a poisoned lock does.
  template <class F>
  Response read(LockReply reply, F&& reads) {
    release();
    // The callbacks turn their own failures into a finished Response, so an error seen here comes
    // from the pool's read and not from a query they answered for.
    auto answered = state_.db->read([&](db::Connection& conn) -> Result<Response> { return reads(conn); });
    if (!answered) {
      logger()->error("Database lock error: {}", answered.error());
      return reply == LockReply::Coded ? api_error_response(kDbError) : error_reply(500, "Database error");
    }
    return std::move(answered).value();
  }

 private:
  WebServerState& state_;
  std::optional<db::LockedConnection> locked_;
  std::string lock_error_;
  CaptainContext context_;
};

// The list answer, or the route's logged 500: `query_log` names a failed
// start, "Failed to prepare statement: " a failed preparation.
template <class R>
Response list_reply(const Rows<R>& rows, std::string_view query_log, LockReply form = LockReply::Plain) {
  if (!rows) {
    // Only the log tells a failed preparation from a failed run; the handheld gets the same reply
    // for both.
    logger()->error("{}{}", rows.error().prepare ? std::string_view("Failed to prepare statement: ") : query_log,
                    rows.error().text);
    return form == LockReply::Coded ? api_error_response(kDbError) : error_reply(500, "Database error");
  }
  return json_record_reply(*rows);
}

// ---------------------------------------------------------------- menu

Response get_captain_menu_categories(WebServerState& state, const Request& req) {
  CaptainCall call(state);
  // This list answers lock and query failures in the coded form, while the other menu lists below
  // use {"error": ...}. A client has to expect both shapes.
  if (auto refused = call.open(req, LockReply::Coded)) return std::move(*refused);
  return call.read(LockReply::Coded, [](db::Connection& conn) {
    return list_reply(menu::list_active_categories(conn), "Failed to query categories: ", LockReply::Coded);
  });
}

Response get_captain_menu_items(WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"categoryId"}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  const auto& q = std::get<QueryValues>(query);
  std::optional<std::string> category;
  // An absent key leaves category as nullopt, so the menu read can tell "no category asked for"
  // from a given one.
  if (auto it = q.find("categoryId"); it != q.end()) category = it->second;
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  // Capturing by reference is sound because read() runs the callback before it returns. A callback
  // kept for later would need copies.
  return call.read(LockReply::Plain, [&](db::Connection& conn) {
    return list_reply(menu::list_available_items(conn, category), "Failed to query menu items: ");
  });
}

Response search_captain_menu_items_route(WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"q", true}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  // There is no end() check here: the line relies on read_query having refused a request without
  // q, which the `true` above asks for.
  const std::string text = std::get<QueryValues>(query).find("q")->second;
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  return call.read(LockReply::Plain, [&](db::Connection& conn) {
    return list_reply(menu::search_available_items(conn, text), "Failed to search menu items: ");
  });
}

Response get_captain_item_variants(WebServerState& state, const Request& req, const std::string& item_id) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  return call.read(LockReply::Plain, [&](db::Connection& conn) {
    return list_reply(menu::list_active_variants(conn, item_id), "Failed to query variants: ");
  });
}

Response get_captain_item_addons(WebServerState& state, const Request& req, const std::string& item_id) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  return call.read(LockReply::Plain, [&](db::Connection& conn) {
    return list_reply(menu::list_active_addons(conn, item_id), "Failed to query addons: ");
  });
}

Response get_captain_special_instructions(WebServerState& state, const Request& req) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  return call.read(LockReply::Plain, [](db::Connection& conn) {
    return list_reply(special_instructions::list_active_instructions(conn), "Failed to query special instructions: ");
  });
}

Response get_captain_settings(WebServerState& state, const Request& req) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  // Unlike the menu lists, this reads on the locked write connection, so the lock is held until
  // the handler returns.
  auto settings = read_captain_settings(call.conn());
  if (!settings) {
    logger()->error("Failed to query settings: {}", settings.error().text());
    return error_reply(500, "Failed to get settings");
  }
  return json_record_reply(*settings);
}

// ---------------------------------------------------------------- floor

Response get_captain_tables(WebServerState& state, const Request& req) {
  auto query = read_query(req, {{"section"}, {"status"}});
  if (auto* refused = std::get_if<Response>(&query)) return std::move(*refused);
  const auto& q = std::get<QueryValues>(query);
  // Gives nullopt for a missing key, so that each filter can be left out independently of the
  // other.
  auto optional_key = [&](const char* key) -> std::optional<std::string> {
    auto it = q.find(key);
    return it == q.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  // The lock holders' names are read once the floor's reader is back in
  // the pool.
  std::optional<std::vector<models::TableStatusView>> found;
  // The callback can only return a Response, so the tables leave through `found`. The empty
  // Response on success is a placeholder that is never sent.
  Response refused = call.read(LockReply::Plain, [&](db::Connection& conn) {
    auto tables = query_captain_tables(conn, optional_key("section"), optional_key("status"));
    if (!tables) {
      logger()->error("{}", tables.error());
      return error_reply(500, "Database error");
    }
    found = std::move(tables).value();
    return Response{};
  });
  // Still empty means that the query or the pool failed, and then `refused` holds the real error
  // reply.
  if (!found) return refused;
  return value_reply(get_table_locks_with_holders(state, *found));
}

Response get_captain_table_sections(WebServerState& state, const Request& req) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  return call.read(LockReply::Plain, [](db::Connection& conn) {
    return list_reply(tables::list_section_summaries(conn), "Failed to query sections: ");
  });
}

// Runs `f(SyncManager&)` under the manager slot; `empty()` when none runs.
template <class F, class E>
auto with_sync_manager(const WebServerState& state, F&& f, E&& empty) {
  // No slot and a slot without a manager are treated alike. Both callables must return the same
  // type, since the function's return type is deduced from both paths. `f` runs while the slot is
  // held, so it should stay short and not ask for the slot again.
  if (state.services.sync_slot == nullptr) return empty();
  return state.services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    return manager != nullptr ? f(*manager) : empty();
  });
}

Response lock_captain_table(WebServerState& state, const Request& req, const std::string& table_id) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  // The path carries the table's id, but the lock map is asked by table number, so the number is
  // looked up while the connection is still held.
  auto number = tables::lookup_table_number(call.conn(), table_id);
  if (!number) return error_reply(404, "Table not found");
  std::optional<std::string> user_id;
  std::optional<std::string> name;
  if (const auto& user = call.context().user) {
    user_id = user->id;
    name = user->display_name;
  }
  // The connection is let go before the manager slot is taken, so the two are not held together
  // and a wait for one cannot hold up users of the other.
  call.release();
  LockTableResponse answer = with_sync_manager(
      state,
      [&](sync::SyncManager& manager) {
        auto result = manager.lock_table_for_this_terminal(*number, user_id);
        // On success the manager's held_by is passed over for the caller's display name, which is
        // what the handheld shows.
        return LockTableResponse{result.success, *number, result.success ? name : result.held_by, result.reason};
      },
      [&] { return LockTableResponse{true, *number, name, std::nullopt}; });
  if (answer.success) commands::tell_lock_changed(state.services, *number);
  // A refusal names who holds the table and what to do, as every door's
  // does; the names are read once the lock map is let go.
  if (!answer.success) {
    // The holder may have let go between the refusal and this lookup. Then nothing is found, and
    // the manager's own held_by and reason stay in the answer.
    if (auto holder = commands::table_holder(state.services, *number)) {
      answer.locked_by = commands::table_holder_name(*state.db, *holder);
      answer.reason = commands::held_table_text(*state.db, *number, *holder, user_id.value_or(""));
    }
  }
  return json_record_reply(answer);
}

Response unlock_captain_table(WebServerState& state, const Request& req, const std::string& table_id) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  auto number = tables::lookup_table_number(call.conn(), table_id);
  if (!number) return error_reply(404, "Table not found");
  std::optional<std::string> user_id;
  bool manager_role = false;
  if (const auto& user = call.context().user) {
    user_id = user->id;
    // The role goes along with the user id, and the sync manager decides from both whether the
    // lock may be released. A session without a user counts as no manager.
    manager_role = user->role == "owner" || user->role == "manager";
  }
  call.release();
  bool released = with_sync_manager(
      state, [&](sync::SyncManager& manager) { return manager.unlock_table_for_this_terminal(*number, user_id, manager_role); },
      [] { return true; });
  if (released) {
    commands::tell_lock_changed(state.services, *number);
    return json_record_reply(LockTableResponse{true, *number, std::nullopt, std::nullopt});
  }
  // Not the caller's to let go, or not held at all: which, and by whom.
  auto holder = commands::table_holder(state.services, *number);
  // The refusal uses the same reply function as a success, so the caller must look at the success
  // field. If the lock disappeared in the meantime, the holder is empty and the text for table 5
  // reads "Table 5 is not locked".
  return json_record_reply(LockTableResponse{
      false, *number, std::nullopt,
      holder ? commands::held_table_text(*state.db, *number, *holder, user_id.value_or(""), commands::TableAct::release)
             : "Table " + *number + " is not locked"});
}

Response handover_captain_table(WebServerState& state, const Request& req, const std::string& table_id) {
  auto body = read_json_body<HandoverInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const std::string target = std::move(std::get<HandoverInput>(body).target_user_id);
  // The body and the id's form are checked before the call is built, so a malformed request never
  // takes the database lock.
  if (!is_valid_captain_id(target)) return error_reply(400, "Invalid target user ID format");

  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  if (!call.context().user) return error_reply(401, "User not found");
  const CaptainUserInfo caller = *call.context().user;
  if (target == caller.id) return error_reply(400, "Cannot hand over table to yourself");
  auto number = tables::lookup_table_number(call.conn(), table_id);
  if (!number) return error_reply(404, "Table not found");
  auto account = users::account_state(call.conn(), target);
  auto online = devices::has_live_session(call.conn(), devices::Device::handheld, target,
                                          captain_time_text(state.services.now()));
  // `!online` stands for a failed read and `!*online` for a user without a live session, so the
  // dereference must come last. A missing or inactive account and an unsuitable role get the same
  // reply, which does not tell the caller which condition failed.
  if (!account || account->is_active != 1 || !captain_role(account->info.role) || !online || !*online) {
    return error_reply(400, "Target captain is not online or not eligible");
  }
  call.release();

  // No sync manager is the server's fault; the two refusals are the caller's.
  using Refusal = sync::TableLockManager::HandoverRefusal;
  // The error is an optional so that one type covers both outcomes: empty when no manager ran,
  // filled when the manager refused. The lambdas spell out their return type because they would
  // otherwise deduce different ones.
  auto moved = with_sync_manager(
      state,
      [&](sync::SyncManager& manager) -> Result<sync::TableLock, std::optional<Refusal>> {
        auto handed = manager.hand_table_over(*number, caller.id, target);
        if (!handed) return err(std::optional<Refusal>(std::move(handed).error()));
        return std::move(handed).value();
      },
      []() -> Result<sync::TableLock, std::optional<Refusal>> { return err(std::optional<Refusal>()); });
  if (!moved) {
    const std::optional<Refusal>& refused = moved.error();
    const std::string why = refused ? refused->message : std::string("Sync manager not available");
    logger()->warn("[CAPTAIN] Table handover failed for table {}: {}", *number, why);
    // An empty refusal gives 500, a table the caller does not hold gives 403, and the remaining
    // kind gives 409. `refused` has to be tested first, since the second test dereferences it.
    unsigned status = !refused                                   ? 500
                      : refused->kind == Refusal::Kind::not_owned ? 403
                                                                  : 409;
    return error_reply(status, why);
  }

  auto named = state.db->read([&](db::Connection& conn) -> Result<std::string> {
    auto summary = users::user_summary_by_id(conn, target);
    if (!summary) return err(summary.error().text());
    return std::move(summary->display_name);
  });
  // The handover already stands at this point, so a name that cannot be read becomes "Unknown" and
  // does not fail the request.
  const std::string target_name = named ? std::move(named).value() : std::string("Unknown");
  // Both announcements wait until the lock has moved, so a refused handover tells the other
  // terminals nothing.
  commands::tell_lock_changed(state.services, *number);
  sync::broadcast_table_handed_over(state.services.sync(), table_id, *number, caller.id, caller.display_name, target,
                                    target_name);
  logger()->info("[CAPTAIN] Table {} handed over from {} to {}", *number, caller.display_name, target_name);
  return value_reply(json::Object{{"handedTo", json::Value(target_name)},
                                  {"success", json::Value(true)},
                                  {"tableNumber", json::Value(*number)}});
}

// ---------------------------------------------------------------- the day

Response get_captain_sync_snapshot(WebServerState& state, const Request& req) {
  std::string user_id;
  {
    // The inner block ends the call, and its write lock with it, before the limiter and the day's
    // reads. Only the user id is carried out.
    CaptainCall call(state);
    if (auto refused = call.open(req, LockReply::Coded)) return std::move(*refused);
    if (!call.context().user) return api_error_response({401, "User ID not found in session", "NO_USER_ID"});
    user_id = call.context().user->id;
  }
  if (state.limiter) {
    // The limit is counted per user, so it can only be checked once the session is known: user 17
    // is counted under "user:17". The snapshot draws on the ReadKots action and has none of its
    // own.
    auto decision = state.limiter->check_rate_limit("user:" + user_id, RateLimitAction::ReadKots);
    if (auto* refused = std::get_if<RateRefused>(&decision)) {
      auto wait = static_cast<std::int64_t>(refused->retry_after_seconds);
      return api_error_response({429, rate_limit_message(refused->retry_after_seconds), "RATE_LIMITED", wait,
                                 std::int64_t{0}});
    }
  }
  std::vector<models::TableStatusView> tables;
  json::Value orders;
  json::Value kots;
  std::string business_date;
  // The day's reads on a read-only connection of the pool, all in one read
  // transaction, so the tables, orders and tickets are of one moment.
  auto read = state.db->read([&](db::Connection& conn) -> Status {
    auto read_tables = query_captain_tables(conn, std::nullopt, std::nullopt);
    // Worked out once and used for both lists, so orders and tickets belong to the same business
    // day even if the day changes while the request runs.
    business_date = db::current_business_date(conn, state.services.now());
    auto read_orders = query_snapshot_orders(conn, business_date);
    auto read_kots = query_snapshot_kots(conn, user_id, business_date);
    // All three reads have run by now; the first failure in the order tables, orders, tickets is
    // the one logged. The results are moved out only when none failed, so the reply is never built
    // from a partial day.
    const std::string* failure = !read_tables   ? &read_tables.error()
                                 : !read_orders ? &read_orders.error()
                                 : !read_kots   ? &read_kots.error()
                                                : nullptr;
    if (failure != nullptr) return err(*failure);
    tables = std::move(read_tables).value();
    orders = json::to_value(*read_orders);
    kots = json::to_value(*read_kots);
    return {};
  });
  if (!read) {
    logger()->error("[CAPTAIN] Snapshot: {}", read.error());
    return api_error_response(kDbError);
  }
  // The locks are read after the transaction has ended, so a table can show a holder who took it a
  // moment later than the orders were read.
  json::Value tables_json = get_table_locks_with_holders(state, tables);
  // The keys are listed in byte order by hand, because entries of a json::Object stay where they
  // are put until sort_keys is called. A new key belongs in its sorted place.
  return value_reply(json::Object{{"businessDate", json::Value(business_date)},
                                  {"kots", std::move(kots)},
                                  {"orders", std::move(orders)},
                                  {"tables", std::move(tables_json)},
                                  {"timestamp", json::Value(captain_time_text(state.services.now()))}});
}

Response get_active_captain_sessions(WebServerState& state, const Request& req) {
  CaptainCall call(state);
  if (auto refused = call.open(req, LockReply::Plain)) return std::move(*refused);
  const auto& user = call.context().user;
  // A session without a user passes an empty id. The view points into the call's context, so the
  // call has to outlive this query.
  auto rows = devices::list_signed_in_users(call.conn(), devices::Device::handheld,
                                            user ? std::string_view(user->id) : std::string_view(),
                                            captain_time_text(state.services.now()));
  if (!rows) {
    logger()->error("{}{}",
                    rows.error().prepare ? "[CAPTAIN] Failed to query active sessions: "
                                         : "[CAPTAIN] Failed to fetch active sessions: ",
                    rows.error().text);
    return error_reply(500, "Database error");
  }
  return value_reply(json::Object{{"captains", json::to_value(*rows)}});
}

// ---------------------------------------------------------------- profile

// The common start of the profile routes: the lock, the session, its user id.
std::optional<Response> open_profile(CaptainCall& call, const Request& req, std::string& user_id) {
  if (auto refused = call.open(req, LockReply::Coded)) return refused;
  // Tests user_id and not the user record, so a session with an id but no record gets through. A
  // route that needs the record must check for it itself.
  if (!call.context().user_id) return api_error_response({401, "User ID not found in session", "NO_USER_ID"});
  // Copied out because the credential change still needs the id after its call has been destroyed.
  user_id = *call.context().user_id;
  return std::nullopt;
}

Response get_captain_profile(WebServerState& state, const Request& req) {
  CaptainCall call(state);
  std::string user_id;
  if (auto refused = open_profile(call, req, user_id)) return std::move(*refused);
  return call.read(LockReply::Coded, [&](db::Connection& conn) {
    // The id was copied before read() gave up the write lock, so the pool's connection needs
    // nothing more from the session.
    auto profile = read_captain_profile(conn, user_id);
    if (!profile) {
      logger()->error("Failed to query user profile: {}", profile.error().text());
      return api_error_response({500, "Failed to get profile", "DB_ERROR"});
    }
    return json_record_reply(*profile);
  });
}

Response update_captain_profile_route(WebServerState& state, const Request& req) {
  auto body = read_json_body<CaptainProfileInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  CaptainCall call(state);
  std::string user_id;
  if (auto refused = open_profile(call, req, user_id)) return std::move(*refused);
  // This is a write, so it stays on the locked connection; the call lives to the end of the
  // handler and keeps the lock over the update and the reading back. Errors arrive as ready
  // ApiError values and are passed on unchanged.
  auto profile = update_captain_profile(call.conn(), user_id, std::get<CaptainProfileInput>(body));
  if (!profile) return api_error_response(profile.error());
  return json_record_reply(*profile);
}

// A wrong current value counts as a failed sign-in of that user, so the
// form is no way around the sign-in's lockout; both bcrypt runs happen with
// the lock released, so kitchen and handheld routes are not held up.
Response change_captain_credential_route(WebServerState& state, const Request& req) {
  auto body = read_json_body<ChangeCredentialInput>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const auto& input = std::get<ChangeCredentialInput>(body);
  if (auto refusal = credential_type_refusal(input)) return api_error_response(*refusal);
  const SignInRules rules{"Captain", std::int64_t{0}, nullptr, nullptr};
  std::string user_id;
  std::string username;
  std::string stored;
  {
    CaptainCall call(state);
    if (auto refused = open_profile(call, req, user_id)) return std::move(*refused);
    if (call.context().user) username = call.context().user->username;
    // The lockout is checked before the stored hash is read, so a user who is locked out gets no
    // further try, not even with the right value.
    if (auto refused = device_lockout_refusal(kCaptainDevices, call.conn(), username, state.services.now(), rules,
                                              logger())) {
      return std::move(*refused);
    }
    auto current = read_current_credential(call.conn(), user_id, input);
    if (!current) return api_error_response(current.error());
    // The hash is kept for two uses: the comparison outside the lock, and later the proof that
    // nobody changed the credential in between.
    stored = std::move(current).value();
  }
  auto matches = current_credential_matches(user_id, input, stored);
  // A bcrypt failure leaves here and is not counted; only a real mismatch below is recorded as a
  // failed attempt.
  if (!matches) return api_error_response(matches.error());
  if (!*matches) {
    // The first lock ended with the block above, so recording the attempt takes a new one. If that
    // fails, the caller gets the lock failure and not the 401.
    auto locked = state.db->lock();
    if (!locked) return device_lock_failure(logger(), locked.error());
    (void)record_device_login_attempt(kCaptainDevices, **locked, username, false, state.services.now());
    return api_error_response(wrong_current_credential(input));
  }
  // Reached only with a correct current value, so a new value that breaks the rules is refused
  // without counting as a failed attempt.
  auto hashed = hash_new_credential(user_id, input);
  if (!hashed) return api_error_response(hashed.error());
  auto locked = state.db->lock();
  if (!locked) return device_lock_failure(logger(), locked.error());
  // The lock was free during both bcrypt runs, so another change may have been stored meanwhile.
  // If two requests start from the same hash, the first one here wins; the second no longer finds
  // `stored` in the row and is refused.
  auto changed = store_new_credential(**locked, user_id, input, stored, *hashed);
  // Leaves before the counter is cleared, so a change that was not stored keeps the earlier failed
  // attempts.
  if (!changed) return api_error_response(changed.error());
  (void)clear_device_login_attempts(kCaptainDevices, **locked, username);
  return json_record_reply(*changed);
}

}  // namespace

bool is_valid_captain_id(std::string_view id) {
  // Accepts 1 to 64 characters, so a 36-character UUID passes and so does "table_7", while blanks,
  // dots and slashes do not. Explicit ASCII ranges keep the result independent of the locale.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Router captain_router(const std::shared_ptr<WebServerState>& state) {
  Router r;
  using V = http::verb;
  auto plain = [&](V method, const char* path, Response (*handler)(WebServerState&, const Request&)) {
    // Each route holds its own copy of the shared pointer, so the state lives at least as long as
    // the router's handlers.
    r.add(method, path, [state, handler](const Request& req, const RouteParams&) -> Reply {
      return handler(*state, req);
    });
  };
  auto with_id = [&](V method, const char* path, const char* param,
                     Response (*handler)(WebServerState&, const Request&, const std::string&)) {
    // `param` is captured as a bare pointer, so it must be a string literal or live as long as the
    // router. It must also match the name after the colon in the path, such as "item_id" for
    // ":item_id".
    r.add(method, path, [state, handler, param](const Request& req, const RouteParams& params) -> Reply {
      return handler(*state, req, params.get(param));
    });
  };
  plain(V::get, "/menu/categories", &get_captain_menu_categories);
  plain(V::get, "/menu/items", &get_captain_menu_items);
  plain(V::get, "/menu/items/search", &search_captain_menu_items_route);
  with_id(V::get, "/menu/items/:item_id/variants", "item_id", &get_captain_item_variants);
  with_id(V::get, "/menu/items/:item_id/addons", "item_id", &get_captain_item_addons);
  plain(V::get, "/menu/special-instructions", &get_captain_special_instructions);
  plain(V::get, "/tables", &get_captain_tables);
  plain(V::get, "/tables/sections", &get_captain_table_sections);
  with_id(V::post, "/tables/:id/lock", "id", &lock_captain_table);
  // Shares its path with the lock route above; the verb alone decides between taking the lock and
  // letting it go.
  with_id(V::delete_, "/tables/:id/lock", "id", &unlock_captain_table);
  with_id(V::post, "/tables/:id/handover", "id", &handover_captain_table);
  plain(V::get, "/profile", &get_captain_profile);
  plain(V::put, "/profile", &update_captain_profile_route);
  // Despite the path, this also changes the PIN: credentialType in the body selects which of the
  // two is meant.
  plain(V::post, "/profile/change-password", &change_captain_credential_route);
  plain(V::get, "/sessions/active", &get_active_captain_sessions);
  plain(V::get, "/sync/snapshot", &get_captain_sync_snapshot);
  plain(V::get, "/settings", &get_captain_settings);
  // An empty prefix puts the order and ticket routes on the same level as the paths above, so a
  // new path here must not collide with one of theirs.
  r.mount("", captain_order_routes(state));
  r.mount("", captain_kot_routes(state));
  return r;
}

}  // namespace tavolyn::web
