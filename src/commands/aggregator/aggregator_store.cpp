/*
 * Holds the SQL behind the delivery platforms: their configurations, the links from platform items
 * to the menu, the platform orders, the queue of outgoing notices and the log of incoming
 * webhooks. A notice is written as pending, read back oldest first by
 * fetch_pending_aggregator_events, and leaves pending when it is marked sent or expired or when
 * its order is cancelled; a failed attempt only raises its count. All state is in the database, so
 * the status checks inside the UPDATE statements decide which of two competing writers wins.
 * Nothing here opens a transaction, so calls that must succeed or fail together need one around
 * them.
 */
#include "commands/aggregator/aggregator_store.hpp"

#include <chrono>
#include <utility>

#include "commands/aggregator/event_payloads.hpp"
#include "commands/aggregator/events.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "json/json.hpp"
#include "sync/messages/utc_time.hpp"
#include "models/row.hpp"

namespace tavolyn::aggregator {
namespace {

// The flags are compared with 1 in the query so that a NULL still fails the row.
constexpr std::string_view kConfigColumns =
    "SELECT id, platform, (enabled = 1) AS enabled, restaurant_id, (auto_accept = 1) AS auto_accept, "
    "auto_accept_delay_seconds, outlet_status, created_at, updated_at FROM aggregator_configs";

// The left joins keep a mapping in the list when its menu item or variant is gone; the local name
// is then NULL. The aliases keep the two joined name columns apart.
constexpr std::string_view kMappingColumns =
    "SELECT m.id, m.platform, m.platform_item_id, m.platform_item_name, m.local_item_id, mi.name AS local_item_name, "
    "m.local_variant_id, v.name AS local_variant_name, m.created_at, m.updated_at "
    "FROM aggregator_item_mappings m LEFT JOIN menu_items mi ON m.local_item_id = mi.id "
    "LEFT JOIN item_variants v ON m.local_variant_id = v.id";

// The tail is joined on directly, so it has to begin with a space: without it "v.id" and "WHERE"
// would run together. Values go in as bound parameters, never as part of the tail.
std::string mapping_query(std::string_view tail) { return std::string(kMappingColumns) + std::string(tail); }

// The select leaves out api_key, api_secret and webhook_secret, which update_config writes, so a
// configuration read through here does not carry the sealed credentials.
std::string config_query(std::string_view tail) { return std::string(kConfigColumns) + std::string(tail); }

// The rows of a bound statement that read as R; one that does not (a NULL
// in a required column) is passed over, and a failed step ends the list.
template <class R>
std::vector<R> readable_rows(db::Statement& stmt) {
  std::vector<R> out;
  models::RowReader<R> reader;
  while (true) {
    auto more = stmt.step();
    // No value means the step failed and false means the rows ran out. Both end the loop the same
    // way, and the caller gets what was read up to then.
    if (!more || !*more) break;
    if (auto row = reader(stmt.row())) out.push_back(std::move(row).value());
  }
  return out;
}

}  // namespace

db::DbResult<std::vector<models::AggregatorConfig>> list_configs(db::Connection& conn) {
  return conn.query_map(config_query(" ORDER BY platform"), models::RowReader<models::AggregatorConfig>{});
}

// A platform without a row comes back as the no_rows error, not as an empty value, so callers meet
// it on the same path as a failed query. For a plain yes or no there is config_exists.
db::DbResult<models::AggregatorConfig> read_config(db::Connection& conn, std::string_view platform) {
  auto rows = TRY(conn.query_map(config_query(" WHERE platform = ?1 LIMIT 1"),
                                 models::RowReader<models::AggregatorConfig>{}, platform));
  if (rows.empty()) return err(db::DbError::no_rows());
  return std::move(rows.front());
}

db::DbResult<std::vector<models::AggregatorOutletStatus>> list_outlet_statuses(
    db::Connection& conn, const std::optional<std::string>& platform) {
  constexpr std::string_view kColumns =
      "SELECT platform, (enabled = 1) AS enabled, outlet_status, updated_at FROM aggregator_configs";
  auto stmt = TRY(conn.prepare_cached(std::string(kColumns) +
                                      (platform ? " WHERE platform = ?1 ORDER BY platform" : " ORDER BY platform")));
  // Without a filter the text has no ?1, and SQLite refuses to bind a parameter the statement does
  // not have.
  if (platform) TRY(stmt.bind(1, *platform));
  return readable_rows<models::AggregatorOutletStatus>(stmt);
}

// The outer check is whether the query worked, the inner one whether it found a row. False
// therefore covers both a missing configuration and a failed query.
bool config_exists(db::Connection& conn, std::string_view platform) {
  auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM aggregator_configs WHERE platform = ?1", platform);
  return found && found->has_value();
}

// A new platform starts disabled, with auto-accept off, a 30 second delay and its outlet open. ?3
// fills both time columns, so they start equal. Credentials and the restaurant id are not written
// here; update_config adds them. An existing row for the platform is not looked for.
db::DbResult<void> insert_config(db::Connection& conn, std::string_view platform, const std::string& now) {
  TRY(conn.execute(
      "INSERT INTO aggregator_configs (id, platform, enabled, auto_accept, auto_accept_delay_seconds, outlet_status, "
      "created_at, updated_at) VALUES (?1, ?2, 0, 0, 30, 'open', ?3, ?3)",
      new_uuid_v4(), platform, now));
  return {};
}

// Writes only the fields that are set in the change, but moves updated_at even when none is. A
// platform without a row changes nothing and still succeeds, because the number of changed rows is
// not reported. With enabled and outlet_status set, the statement takes now as ?1, enabled as ?2,
// outlet_status as ?3 and the platform as ?4.
db::DbResult<void> update_config(db::Connection& conn, std::string_view platform, const std::string& now,
                                 const ConfigChange& change) {
  // Only fixed column names enter the statement; every value is bound.
  std::string sql = "UPDATE aggregator_configs SET updated_at = ?1";
  std::vector<db::Value> values{now};
  // The value is pushed before its number is taken, so size() already is its one-based
  // placeholder: the first assigned column finds now in the list and becomes ?2. Turning the two
  // steps round would make every column take the value before its own.
  auto assign = [&](const char* column, db::Value value) {
    values.push_back(std::move(value));
    sql += std::string(", ") + column + " = ?" + std::to_string(values.size());
  };
  // Flags are stored as 1 or 0 because the queries here test them with "= 1"; any other number
  // would read as off.
  auto flag = [](bool on) { return db::Value(std::int64_t(on ? 1 : 0)); };
  // The three secrets are written exactly as they are given; no sealing happens at this level.
  if (change.sealed_api_key) assign("api_key", *change.sealed_api_key);
  if (change.sealed_api_secret) assign("api_secret", *change.sealed_api_secret);
  if (change.sealed_webhook_secret) assign("webhook_secret", *change.sealed_webhook_secret);
  if (change.restaurant_id) assign("restaurant_id", *change.restaurant_id);
  if (change.enabled) assign("enabled", flag(*change.enabled));
  if (change.auto_accept) assign("auto_accept", flag(*change.auto_accept));
  if (change.auto_accept_delay_seconds) assign("auto_accept_delay_seconds", std::int64_t(*change.auto_accept_delay_seconds));
  if (change.outlet_status) assign("outlet_status", *change.outlet_status);
  // The platform goes in last, so its number follows however many columns were assigned.
  values.emplace_back(std::string(platform));
  sql += " WHERE platform = ?" + std::to_string(values.size());

  // The text changes with the set of fields, so it is prepared for this one call and not put in
  // the statement cache.
  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(int(i + 1), values[i]));
  // An UPDATE does its work when it is stepped, not when it is bound, so the loop is needed
  // although it has no rows to read. A failed step leaves through TRY.
  while (TRY(stmt.step())) {
  }
  return {};
}

// EXISTS gives exactly one row holding 0 or 1, even on an empty table, so query_one has a row to
// read whenever the query works.
db::DbResult<bool> any_config_enabled(db::Connection& conn) {
  return TRY(conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM aggregator_configs WHERE enabled = 1)")) == 1;
}

std::string platform_order_stamp(SystemTime at) {
  return sync::format_utc_time_offset(sync::UtcTime::from(at));
}

// An order is known by platform and platform order id together, since two platforms may use the
// same id. A failed query is passed on as an error and not as false, so the caller cannot take it
// for an order not seen before.
db::DbResult<bool> aggregator_order_exists(db::Connection& conn, std::string_view platform,
                                           std::string_view platform_order_id) {
  auto found = TRY(conn.query_optional<std::int64_t>(
      "SELECT 1 FROM aggregator_orders WHERE platform = ?1 AND platform_order_id = ?2", platform, platform_order_id));
  return found.has_value();
}

// Arguments are bound by placeholder number, not by column position: status is the sixth column
// but ?15, and the discount is ?16. ?13 fills both created_at and updated_at. A further value is
// easiest to add at the end as ?17, which leaves the other numbers alone. The rider columns are
// not written here; assign_platform_rider fills them.
db::DbResult<void> insert_aggregator_order(db::Connection& conn, const NewAggregatorOrder& o) {
  TRY(conn.execute(
      "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, platform_order_number, status, "
      "customer_name, customer_phone, delivery_address, delivery_instructions, platform_commission, "
      "estimated_delivery_time, platform_data, created_at, updated_at, business_date, platform_discount) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?15, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, ?14, ?16)",
      o.id, o.order_id, o.platform, o.platform_order_id, o.platform_order_number, o.customer_name, o.customer_phone,
      o.delivery_address, o.delivery_instructions, o.platform_commission, o.estimated_delivery_time, o.platform_data,
      o.at, o.business_date, o.status, o.platform_discount));
  return {};
}

// The day is matched on the linked row in orders, and the result's own business_date is handed
// back as NULL. A row that does not read fails the whole call, unlike in readable_rows. SQLite
// takes a negative limit as no limit.
db::DbResult<std::vector<models::AggregatorOrder>> list_day_orders(db::Connection& conn,
                                                                   std::string_view business_date,
                                                                   const std::optional<std::string>& platform,
                                                                   const std::optional<std::string>& status,
                                                                   std::int32_t limit) {
  // The day's orders lead (CROSS JOIN keeps them the outer loop) and each
  // finds its platform order by the order's id. Newest first is decided on
  // the instants (rows written before every writer stamped in UTC hold local
  // times too), the text only breaking ties. Only
  // fixed text enters the statement; each filter adds a bound value.
  std::string sql =
      "SELECT ao.id, ao.order_id, ao.platform, ao.platform_order_id, ao.platform_order_number, ao.status, "
      "ao.rider_name, ao.rider_phone, ao.rider_status, ao.estimated_delivery_time, ao.customer_name, "
      "ao.customer_phone, ao.delivery_address, ao.delivery_instructions, "
      "COALESCE(ao.platform_commission, 0) AS platform_commission, "
      "COALESCE(ao.platform_discount, 0) AS platform_discount, ao.platform_data, ao.created_at, ao.updated_at, "
      "NULL AS business_date FROM orders o CROSS JOIN aggregator_orders ao ON ao.order_id = o.id "
      "WHERE o.business_date = ?1";
  std::vector<db::Value> values{std::string(business_date)};
  // Numbers follow the filters in use. With a status only, the status is ?2 and the limit ?3; with
  // both, the platform is ?2, the status ?3 and the limit ?4.
  auto filter = [&](const char* column, const std::string& value) {
    values.emplace_back(value);
    sql += std::string(" AND ") + column + " = ?" + std::to_string(values.size());
  };
  // The unary plus keeps the status and platform indexes out of the inner
  // loop: each would visit every day's rows of that status for each order.
  if (platform) filter("+ao.platform", *platform);
  if (status) filter("+ao.status", *status);
  values.emplace_back(std::int64_t(limit));
  // julianday takes the offset into account: 10:00+05:30 is 04:30 UTC and sorts as older than
  // 05:00+00:00, although its text is the greater. A stamp it cannot read becomes NULL, which
  // comes last in descending order.
  sql += " ORDER BY julianday(ao.created_at) DESC, ao.created_at DESC LIMIT ?" + std::to_string(values.size());

  // Since the limit is bound and not written into the text, there are at most four texts to cache,
  // one for each combination of the two filters.
  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(int(i + 1), values[i]));
  std::vector<models::AggregatorOrder> out;
  models::RowReader<models::AggregatorOrder> reader;
  while (TRY(stmt.step())) out.push_back(TRY(reader(stmt.row())));
  return out;
}

// The id is this table's own, not the platform's. The status is handed over with the target so
// that the caller can decide whether the order may still be accepted;
// mark_aggregator_order_accepted does not check it.
db::DbResult<AcceptanceTarget> read_acceptance_target(db::Connection& conn, std::string_view id) {
  return conn.query_row("SELECT platform, platform_order_id, order_id, status FROM aggregator_orders WHERE id = ?1",
                        models::RowReader<AcceptanceTarget>{}, id);
}

// True when at least one platform order points to this POS order. A failed query also gives false.
bool pos_order_linked(db::Connection& conn, std::string_view order_id) {
  auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM aggregator_orders WHERE order_id = ?1 LIMIT 1",
                                                 order_id);
  return found && found->has_value();
}

// Asks the orders table alone, so it is true for an order from any source, linked to a platform or
// not. As in pos_order_linked, a failed query reads as false.
bool pos_order_exists(db::Connection& conn, std::string_view order_id) {
  auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM orders WHERE id = ?1", order_id);
  return found && found->has_value();
}

// Sets the status whatever it was before and does not tell whether a row matched, so the check of
// the earlier status belongs to the caller.
db::DbResult<void> mark_aggregator_order_accepted(db::Connection& conn, std::string_view id, std::string_view at) {
  TRY(conn.execute("UPDATE aggregator_orders SET status = 'accepted', updated_at = ?1 WHERE id = ?2", at, id));
  return {};
}

namespace {

constexpr const char* kQueueLogTarget = "tavolyn_lib::aggregator::queue";

std::string utc_stamp(SystemTime t) { return sync::format_utc_time_offset(sync::UtcTime::from(t)); }

// The two texts are joined without a separator, so each message passed in ends with its own colon
// and space.
AggregatorError queue_failure(std::string_view message, const db::DbError& error) {
  return AggregatorError::of(AggregatorError::Kind::Internal, std::string(message) + error.text());
}

// Turns a typed payload into the JSON text that is stored. The look-ups below search that text for
// the key platformOrderId, so a payload type that wrote the order id under another key would be
// missed by the duplicate check, the cancel and the alerts.
template <class P>
Result<std::int64_t, AggregatorError> enqueue(db::Connection& conn, std::string_view platform,
                                              std::string_view event_type, const P& payload,
                                              std::int32_t max_attempts, SystemTime now) {
  return queue_aggregator_event(conn, platform, event_type, json::to_json(payload), max_attempts, now);
}

// The statement must number its parameters as ?1 the id, ?2 the time and, only when an error is
// given, ?3 the error. A row that does not exist counts as success, since the number of changed
// rows is not looked at.
Result<void, AggregatorError> mark(db::Connection& conn, std::string_view sql, std::int64_t id,
                                   std::optional<std::string_view> error, SystemTime now) {
  auto changed = error ? conn.execute(sql, id, utc_stamp(now), *error) : conn.execute(sql, id, utc_stamp(now));
  if (!changed) return err(queue_failure("Failed to update event status: ", changed.error()));
  return {};
}

}  // namespace

// Adds the notice as pending with no attempts made. It does not look for an equal notice;
// notice_waiting_or_sent is the check for that. The payload is stored as it comes, without a test
// that it is JSON, which is why the queries that look into it ask json_valid first.
Result<std::int64_t, AggregatorError> queue_aggregator_event(db::Connection& conn, std::string_view platform,
                                                             std::string_view event_type, std::string_view payload,
                                                             std::int32_t max_attempts, SystemTime now) {
  // The notice's name on every terminal; the integer id is this terminal's own.
  auto inserted = conn.execute(
      "INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, created_at, "
      "notice_id) VALUES (?1, ?2, ?3, 'pending', 0, ?4, ?5, ?6)",
      platform, event_type, payload, max_attempts, utc_stamp(now), new_uuid_v4());
  if (!inserted) return err(queue_failure("Failed to queue event: ", inserted.error()));
  // SQLite keeps the last row id per connection, so it has to be read before anything else is
  // inserted on this one.
  std::int64_t id = conn.last_insert_rowid();
  log::get(kQueueLogTarget)->debug("Queued {} event for platform {} with id {}", event_type, platform, id);
  return id;
}

// The caller chooses how many attempts this notice gets; the other kinds fix theirs, 3 for a
// rejection and 5 for the rest.
Result<std::int64_t, AggregatorError> enqueue_order_accepted(db::Connection& conn, std::string_view platform,
                                                             std::string_view platform_order_id,
                                                             std::string_view pos_order_id,
                                                             std::optional<std::uint32_t> prep_time_mins,
                                                             std::int32_t max_attempts, SystemTime now) {
  // Both ids are strings, so swapping them would still compile: the platform's comes first, the
  // POS order's second.
  OrderAcceptedPayload payload{std::string(platform_order_id), std::string(pos_order_id), prep_time_mins};
  return enqueue(conn, platform, kOrderAcceptedEvent, payload, max_attempts, now);
}

// The POS order id is optional, so that an order can be turned down without one.
Result<std::int64_t, AggregatorError> enqueue_order_rejected(db::Connection& conn, std::string_view platform,
                                                             std::string_view platform_order_id,
                                                             std::optional<std::string> pos_order_id,
                                                             std::string_view reason, SystemTime now) {
  OrderRejectedPayload payload{std::string(platform_order_id), std::move(pos_order_id), std::string(reason)};
  return enqueue(conn, platform, kOrderRejectedEvent, payload, 3, now);
}

Result<std::int64_t, AggregatorError> enqueue_order_ready(db::Connection& conn, std::string_view platform,
                                                          std::string_view platform_order_id,
                                                          std::string_view pos_order_id, SystemTime now) {
  OrderReadyPayload payload{std::string(platform_order_id), std::string(pos_order_id)};
  return enqueue(conn, platform, kOrderReadyEvent, payload, 5, now);
}

Result<std::int64_t, AggregatorError> enqueue_order_picked(db::Connection& conn, std::string_view platform,
                                                           std::string_view platform_order_id,
                                                           std::string_view pos_order_id, SystemTime now) {
  OrderPickedPayload payload{std::string(platform_order_id), std::string(pos_order_id)};
  return enqueue(conn, platform, kOrderPickedEvent, payload, 5, now);
}

// The payload is built from a status and a reason, with no platform order. Looked up by order,
// such a notice gives NULL, so cancelling an order does not touch it and it appears in none of the
// day's order alerts.
Result<std::int64_t, AggregatorError> enqueue_outlet_status_changed(db::Connection& conn, std::string_view platform,
                                                                    models::OutletStatus status,
                                                                    std::optional<std::string> reason,
                                                                    SystemTime now) {
  OutletStatusChangedPayload payload{models::outlet_status_name(status), std::move(reason)};
  return enqueue(conn, platform, kOutletStatusChangedEvent, payload, 5, now);
}

// Expired notices do not count, so one that was given up can be queued again, while a pending or
// sent one blocks a second. A failed query gives false, the same as no notice found.
bool notice_waiting_or_sent(db::Connection& conn, std::string_view platform, std::string_view event_type,
                            std::string_view platform_order_id) {
  // The payload's own key and value as every writer here puts them, found
  // as plain bytes (case kept, no wildcards), picks the few rows worth
  // parsing; the parse then decides exactly. json_valid first: one malformed
  // payload must not fail the look-up for every order of the platform
  // (which would queue duplicates for all).
  std::string written = "\"platformOrderId\":" + json::to_json(std::string(platform_order_id));
  // For the order A1 the bytes looked for are "platformOrderId":"A1", closing quote included, so
  // A10 does not match. The same bytes inside a nested object would pass instr but not the
  // comparison with ?3, which reads the top level only. The CASE is needed because SQLite does not
  // promise to test the parts of an AND in the order written.
  auto count = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM aggregator_events WHERE status IN ('pending', 'sent') AND platform = ?1 "
      "AND event_type = ?2 AND instr(payload, ?4) > 0 "
      "AND CASE WHEN json_valid(payload) THEN json_extract(payload, '$.platformOrderId') END = ?3",
      platform, event_type, platform_order_id, written);
  return count.ok() && *count > 0;
}

// Reading does not claim the rows: a notice comes back on each call until something moves it out
// of pending. Attempts are not compared with max_attempts here, so one that has used them all up
// also keeps coming until mark_aggregator_event_expired is called for it.
Result<std::vector<AggregatorEvent>, AggregatorError> fetch_pending_aggregator_events(db::Connection& conn,
                                                                                      std::int32_t limit) {
  // Rows that could not be read are left out in the query itself, so that
  // they never take the place of a readable one within the limit (NULL
  // times would sort first and fill it).
  auto stmt = conn.prepare_cached(
      "SELECT id, platform, event_type, payload, status, attempts, max_attempts, last_attempt, error_message, "
      "created_at FROM aggregator_events WHERE status = ?1 AND created_at IS NOT NULL AND attempts IS NOT NULL "
      "AND max_attempts IS NOT NULL ORDER BY created_at ASC LIMIT ?2");
  if (!stmt) return err(queue_failure("Failed to prepare query: ", stmt.error()));
  if (auto bound = stmt->bind_all(std::string_view("pending"), limit); !bound) {
    return err(queue_failure("Failed to fetch events: ", bound.error()));
  }
  return readable_rows<AggregatorEvent>(*stmt);
}

// Counts pending notices only, for one platform or for all. It does not leave out the rows with
// NULL times or counts that fetch_pending_aggregator_events skips, so the two can differ.
Result<std::int64_t, AggregatorError> count_aggregator_events(db::Connection& conn,
                                                              const std::optional<std::string>& platform) {
  auto count = platform ? conn.query_one<std::int64_t>(
                              "SELECT COUNT(*) FROM aggregator_events WHERE status = ?1 AND platform = ?2",
                              std::string_view("pending"), *platform)
                        : conn.query_one<std::int64_t>("SELECT COUNT(*) FROM aggregator_events WHERE status = ?1",
                                                       std::string_view("pending"));
  if (!count) return err(queue_failure("Failed to count events: ", count.error()));
  return *count;
}

// Reads the notice whatever its status, so it also serves for one that has been sent or given up.
db::DbResult<AggregatorEvent> read_aggregator_event(db::Connection& conn, std::int64_t id) {
  return conn.query_row(
      "SELECT id, platform, event_type, payload, status, attempts, max_attempts, last_attempt, error_message, "
      "created_at FROM aggregator_events WHERE id = ?1",
      models::RowReader<AggregatorEvent>{}, id);
}

namespace {

// A notice's platform order, NULL for a payload that is not JSON (which
// json_extract would refuse, ending the whole list).
#define TAVOLYN_NOTICE_ORDER(e) "(CASE WHEN json_valid(" e ".payload) THEN json_extract(" e ".payload, '$.platformOrderId') END)"

// Runs either of the two alert queries below. Both give their columns the same names, so one
// reader serves them. ?1 is the business date in each; ?2 exists only in the query that passes a
// starting time, so it is bound only then. One unreadable row fails the list.
db::DbResult<std::vector<models::AggregatorOrderAlert>> day_alerts(db::Connection& conn, const char* sql,
                                                                   std::string_view business_date,
                                                                   std::optional<std::string_view> since = {}) {
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind(1, business_date));
  if (since) TRY(stmt.bind(2, *since));
  std::vector<models::AggregatorOrderAlert> out;
  models::RowReader<models::AggregatorOrderAlert> reader;
  while (TRY(stmt.step())) out.push_back(TRY(reader(stmt.row())));
  return out;
}

}  // namespace

// Gives one alert per notice, whatever its status, so an order with three notices appears three
// times, in the order they were queued. A notice without a platform order falls out in the join,
// because NULL equals nothing. The starting time is inclusive and must not lie after the first
// notice the day's orders can have.
db::DbResult<std::vector<models::AggregatorOrderAlert>> list_day_order_notices(db::Connection& conn,
                                                                                std::string_view business_date,
                                                                                SystemTime queued_since) {
  // The queue is the outer loop (it holds a week at most), its rows older
  // than the day's orders passed over before their payload is read; each
  // notice finds its platform order by the index on (platform, platform_order_id).
  const std::string since = utc_stamp(queued_since);
  return day_alerts(
      conn,
      "SELECT ao.id AS aggregator_order_id, ao.order_id, 'notice' AS kind, e.id AS event_id, e.event_type, "
      "e.status AS event_status, COALESCE(e.attempts, 0) AS attempts, e.error_message, 0 AS items_not_in_kitchen "
      "FROM aggregator_events e CROSS JOIN aggregator_orders ao ON ao.platform = e.platform AND "
      "ao.platform_order_id = " TAVOLYN_NOTICE_ORDER("e") " CROSS JOIN orders o ON o.id = ao.order_id "
      "WHERE julianday(e.created_at) >= julianday(?2) AND o.business_date = ?1 ORDER BY e.id",
      business_date, since);
}

// Gives one alert per platform order, counting its pending items that have no kitchen ticket row.
// Of three items with one already on a ticket the count is 2; with all three on tickets the order
// has no row at all, not a row with 0, because the grouping then has nothing to group.
db::DbResult<std::vector<models::AggregatorOrderAlert>> list_day_orders_not_in_kitchen(
    db::Connection& conn, std::string_view business_date) {
  // The order_accepted notice may be pending, sent or expired; that it exists is what marks the
  // order as accepted here. An order still waiting for acceptance is therefore not reported, and
  // one whose notice cleanup_aggregator_events has deleted no longer is.
  return day_alerts(
      conn,
      "SELECT ao.id AS aggregator_order_id, ao.order_id, 'kitchen' AS kind, NULL AS event_id, NULL AS event_type, "
      "NULL AS event_status, 0 AS attempts, NULL AS error_message, COUNT(oi.id) AS items_not_in_kitchen "
      "FROM orders o CROSS JOIN aggregator_orders ao ON ao.order_id = o.id "
      "JOIN order_items oi ON oi.order_id = o.id "
      "WHERE o.business_date = ?1 AND o.status IN ('active', 'paid') AND ao.status NOT IN ('received', 'cancelled') "
      "AND oi.status = 'pending' AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.order_item_id = oi.id) "
      "AND EXISTS (SELECT 1 FROM aggregator_events e WHERE e.platform = ao.platform AND "
      "e.event_type = 'order_accepted' AND " TAVOLYN_NOTICE_ORDER("e") " = ao.platform_order_id) "
      "GROUP BY ao.id, ao.order_id ORDER BY ao.id",
      business_date);
}

// A deleted notice gives false, like one sent or given up. The answer holds only for the moment of
// reading, which is why mark_aggregator_event_sent tests the status again within its own update.
Result<bool, AggregatorError> notice_still_pending(db::Connection& conn, std::int64_t id) {
  auto status = conn.query_optional<std::string>("SELECT status FROM aggregator_events WHERE id = ?1", id);
  if (!status) return err(queue_failure("Failed to read event status: ", status.error()));
  return status->has_value() && **status == "pending";
}

// The notices are read in full before they are changed, because the caller gets them back and an
// UPDATE alone would only tell how many there were. Notices already sent are left as they are.
Result<std::vector<AggregatorEvent>, AggregatorError> drop_notices_of_cancelled_order(
    db::Connection& conn, std::string_view platform, std::string_view platform_order_id) {
  auto waiting = conn.query_map(
      "SELECT id, platform, event_type, payload, status, attempts, max_attempts, last_attempt, error_message, "
      "created_at FROM aggregator_events WHERE status = 'pending' AND platform = ?1 AND "
      TAVOLYN_NOTICE_ORDER("aggregator_events") " = ?2 ORDER BY id",
      models::RowReader<AggregatorEvent>{}, platform, platform_order_id);
  if (!waiting) return err(queue_failure("Failed to update event status: ", waiting.error()));
  // Never tried by the time the platform withdrew the order, a notice keeps
  // no stamp of an attempt: the row says it was not sent and why.
  for (auto& event : *waiting) {
    // The status is tested again here so that a notice sent since the read above keeps its sent
    // status in the table.
    auto dropped = conn.execute(
        "UPDATE aggregator_events SET status = 'expired', error_message = ?2 WHERE id = ?1 AND status = 'pending'",
        event.id, std::string_view(kNotSentOrderCancelled));
    // A failure part way leaves the notices before it already expired, unless the caller has a
    // transaction open and rolls it back.
    if (!dropped) return err(queue_failure("Failed to update event status: ", dropped.error()));
    event.status = "expired";
    event.error_message = kNotSentOrderCancelled;
  }
  if (!waiting->empty()) {
    log::get(kQueueLogTarget)
        ->info("Dropped {} notices to {} for order {}: the platform cancelled it", waiting->size(), platform,
               platform_order_id);
  }
  return std::move(waiting).value();
}

// Two sorts of notice qualify: pending ones with a message, left by a failed attempt or by
// hold_aggregator_event, and expired ones that no later notice replaces. If notice 7 expired and
// notice 9 of the same kind and order was sent, 7 is not listed. The orders are compared with IS
// because outlet notices have none: IS matches NULL with NULL, where an equals sign would never
// let a newer outlet notice replace an older one.
db::DbResult<std::vector<AggregatorEvent>> list_undelivered_events(db::Connection& conn, std::int32_t limit) {
  // A notice given up and queued again since (or followed by a newer one of
  // its kind for the same order or outlet) is that one's to show.
  auto stmt = TRY(conn.prepare_cached(
      "SELECT e.id, e.platform, e.event_type, e.payload, e.status, e.attempts, e.max_attempts, e.last_attempt, "
      "e.error_message, e.created_at FROM aggregator_events e WHERE ((e.status = 'pending' AND e.error_message IS "
      "NOT NULL) OR (e.status = 'expired' AND NOT EXISTS (SELECT 1 FROM aggregator_events l WHERE l.id > e.id AND "
      "l.platform = e.platform AND l.event_type = e.event_type AND " TAVOLYN_NOTICE_ORDER("l") " IS "
      TAVOLYN_NOTICE_ORDER("e") "))) AND e.created_at IS NOT NULL AND e.attempts IS NOT NULL AND "
      "e.max_attempts IS NOT NULL ORDER BY e.id DESC LIMIT ?1"));
  TRY(stmt.bind(1, limit));
  std::vector<AggregatorEvent> out;
  models::RowReader<AggregatorEvent> reader;
  while (TRY(stmt.step())) out.push_back(TRY(reader(stmt.row())));
  return out;
}

// True only when this call moved the notice from pending to sent. False covers a notice given up
// in the meantime, one already sent and one that no longer exists. The message of an earlier
// failed attempt stays on the row.
Result<bool, AggregatorError> mark_aggregator_event_sent(db::Connection& conn, std::int64_t id, SystemTime now) {
  const std::string stamp = utc_stamp(now);
  // Test and change are one statement, so a cancel cannot slip in between them.
  auto sent = conn.execute("UPDATE aggregator_events SET status = 'sent', last_attempt = ?2 WHERE id = ?1 AND "
                           "status = 'pending'",
                           id, stamp);
  if (!sent) return err(queue_failure("Failed to update event status: ", sent.error()));
  if (*sent > 0) {
    log::get(kQueueLogTarget)->debug("Marked event {} as sent", id);
    return true;
  }
  // Given up while its call was out (the platform cancelled the order): the
  // row keeps what the cancel wrote, and says only when the call went.
  auto stamped = conn.execute("UPDATE aggregator_events SET last_attempt = ?2 WHERE id = ?1 AND status = 'expired'",
                              id, stamp);
  if (!stamped) return err(queue_failure("Failed to update event status: ", stamped.error()));
  // No row changed in either update means the notice was already sent or has been deleted, and
  // that passes without a log line.
  if (*stamped > 0) log::get(kQueueLogTarget)->warn("Event {} reached its platform after it was given up", id);
  return false;
}

// The status is not changed, so a pending notice stays in the queue for another attempt. With
// max_attempts at 3, the third failure brings attempts to 3 and the row still waits; ending it
// takes a separate call to mark_aggregator_event_expired.
Result<void, AggregatorError> mark_aggregator_event_failed(db::Connection& conn, std::int64_t id,
                                                           std::string_view error, SystemTime now) {
  // A notice given up while its call was out (its order cancelled) stays
  // given up with its reason; the attempt is still counted.
  TRY(mark(conn,
           "UPDATE aggregator_events SET attempts = attempts + 1, last_attempt = ?2, error_message = CASE WHEN "
           "status = 'pending' THEN ?3 ELSE error_message END WHERE id = ?1",
           id, error, now));
  log::get(kQueueLogTarget)->debug("Marked event {} as failed: {}", id, error);
  return {};
}

// Does not raise attempts, so the last failure has to be counted by mark_aggregator_event_failed
// first. False means the notice was no longer pending; its status and reason then stay as whoever
// ended it wrote them.
Result<bool, AggregatorError> mark_aggregator_event_expired(db::Connection& conn, std::int64_t id,
                                                            std::string_view error, SystemTime now) {
  auto expired = conn.execute(
      "UPDATE aggregator_events SET status = 'expired', last_attempt = ?2, error_message = ?3 WHERE id = ?1 AND "
      "status = 'pending'",
      id, utc_stamp(now), error);
  if (!expired) return err(queue_failure("Failed to update event status: ", expired.error()));
  if (*expired == 0) return false;
  log::get(kQueueLogTarget)->warn("Marked event {} as expired: {}", id, error);
  return true;
}

// An empty result means the notice is gone, names no order or names one that is not stored. A
// failed query is kept apart from these as an error.
db::DbResult<std::optional<std::string>> notice_order_status(db::Connection& conn, std::int64_t id) {
  return conn.query_optional<std::string>(
      "SELECT ao.status FROM aggregator_events e JOIN aggregator_orders ao ON ao.platform = e.platform AND "
      "ao.platform_order_id = " TAVOLYN_NOTICE_ORDER("e") " WHERE e.id = ?1 LIMIT 1",
      id);
}

#undef TAVOLYN_NOTICE_ORDER

// Writes why a pending notice is waiting without counting an attempt or stamping a time; the
// message also makes it show in list_undelivered_events. IS NOT is needed for the first hold,
// since comparing a NULL message with <> would match no row. A second call with the same reason
// changes nothing and returns false, so the caller can tell a new reason from a repeated one.
Result<bool, AggregatorError> hold_aggregator_event(db::Connection& conn, std::int64_t id, std::string_view why) {
  auto held = conn.execute(
      "UPDATE aggregator_events SET error_message = ?2 WHERE id = ?1 AND status = 'pending' AND "
      "error_message IS NOT ?2",
      id, why);
  if (!held) return err(queue_failure("Failed to update event status: ", held.error()));
  return *held > 0;
}

// Pending notices are kept however old they are. Age counts from when the notice was queued, not
// from when it was sent, and the limit is strict: with days at 7, a row exactly 168 hours old
// stays. A time that julianday cannot read gives NULL, so its row stays too.
Result<int, AggregatorError> cleanup_aggregator_events(db::Connection& conn, std::int32_t days, SystemTime now) {
  auto cutoff = utc_stamp(now - std::chrono::days(days));
  auto deleted = conn.execute(
      "DELETE FROM aggregator_events WHERE status IN ('sent', 'expired') AND julianday(created_at) < julianday(?1)",
      cutoff);
  if (!deleted) return err(queue_failure("Failed to cleanup events: ", deleted.error()));
  if (*deleted > 0) log::get(kQueueLogTarget)->info("Cleaned up {} old aggregator events", *deleted);
  return *deleted;
}

// Items come by name within a platform, and among equal names the newest mapping comes first.
db::DbResult<std::vector<models::AggregatorItemMapping>> list_mappings(db::Connection& conn,
                                                                       const std::optional<std::string>& platform) {
  using Reader = models::RowReader<models::AggregatorItemMapping>;
  if (!platform) {
    return conn.query_map(mapping_query(" ORDER BY m.platform, m.platform_item_name, m.created_at DESC"), Reader{});
  }
  return conn.query_map(mapping_query(" WHERE m.platform = ?1 ORDER BY m.platform_item_name, m.created_at DESC"),
                        Reader{}, *platform);
}

db::DbResult<models::AggregatorItemMapping> read_mapping(db::Connection& conn, std::string_view id) {
  auto rows = TRY(conn.query_map(mapping_query(" WHERE m.id = ?1"), models::RowReader<models::AggregatorItemMapping>{}, id));
  if (rows.empty()) return err(db::DbError::no_rows());
  return std::move(rows.front());
}

// Gives nothing both for an unmapped item and for a failed query, so the caller cannot tell the
// two apart.
std::optional<std::string> find_mapping_id(db::Connection& conn, std::string_view platform,
                                           std::string_view platform_item_id) {
  auto id = conn.query_optional<std::string>(
      "SELECT id FROM aggregator_item_mappings WHERE platform = ?1 AND platform_item_id = ?2", platform,
      platform_item_id);
  if (!id) return std::nullopt;
  return *id;
}

// As in find_mapping_id, a failed query or an unreadable row gives the same empty result as an
// item without a mapping.
std::optional<MappingTarget> find_mapping(db::Connection& conn, std::string_view platform,
                                          std::string_view platform_item_id) {
  auto found = conn.query_row(
      "SELECT platform_item_name, local_item_id, local_variant_id FROM aggregator_item_mappings "
      "WHERE platform = ?1 AND platform_item_id = ?2",
      models::RowReader<MappingTarget>{}, platform, platform_item_id);
  if (!found) return std::nullopt;
  return std::move(found).value();
}

// Returns the id it makes for the new row. It does not look for a mapping of the same platform
// item; find_mapping_id does, and retarget_mapping then changes the one found.
db::DbResult<std::string> insert_mapping(db::Connection& conn, std::string_view platform,
                                         std::string_view platform_item_id, const MappingTarget& target,
                                         const std::string& now) {
  std::string id = new_uuid_v4();
  TRY(conn.execute(
      "INSERT INTO aggregator_item_mappings (id, platform, platform_item_id, platform_item_name, local_item_id, "
      "local_variant_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
      id, platform, platform_item_id, target.platform_item_name, target.local_item_id, target.local_variant_id, now));
  return id;
}

// The row keeps its id, platform, platform item and creation time; only the target, the stored
// item name and updated_at change. An id that matches no row still succeeds.
db::DbResult<void> retarget_mapping(db::Connection& conn, std::string_view id, const MappingTarget& target,
                                    const std::string& now) {
  TRY(conn.execute(
      "UPDATE aggregator_item_mappings SET platform_item_name = ?1, local_item_id = ?2, local_variant_id = ?3, "
      "updated_at = ?4 WHERE id = ?5",
      target.platform_item_name, target.local_item_id, target.local_variant_id, now, id));
  return {};
}

db::DbResult<bool> delete_mapping(db::Connection& conn, std::string_view id) {
  return TRY(conn.execute("DELETE FROM aggregator_item_mappings WHERE id = ?1", id)) > 0;
}

// Tells an unknown order, which is an empty value, from a failed query, which is an error, so a
// webhook's order is not taken for unknown because the database failed.
db::DbResult<std::optional<PlatformOrderState>> find_platform_order(db::Connection& conn, std::string_view platform,
                                                                    std::string_view platform_order_id) {
  auto found = TRY(conn.query_map(
      "SELECT id, order_id, status, rider_status FROM aggregator_orders WHERE platform = ?1 AND "
      "platform_order_id = ?2 LIMIT 1",
      models::RowReader<PlatformOrderState>{}, platform, platform_order_id));
  if (found.empty()) return std::optional<PlatformOrderState>{};
  return std::optional<PlatformOrderState>(std::move(found.front()));
}

// Changes the order's status and the rider's together. Like the next four updates, it does not
// look at the status before and returns the number of rows changed, so 0 means there is no such
// order.
db::DbResult<int> mark_platform_order_picked(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute(
      "UPDATE aggregator_orders SET status = 'picked', rider_status = 'picked', updated_at = ?2 WHERE id = ?1", id,
      now);
}

// All three rider fields are written each time, so after a change of rider the earlier one's phone
// does not stay beside the new name. The order's own status is left alone.
db::DbResult<int> assign_platform_rider(db::Connection& conn, std::string_view id,
                                        const std::optional<std::string>& rider_name,
                                        const std::optional<std::string>& rider_phone,
                                        std::string_view rider_status, std::string_view now) {
  return conn.execute(
      "UPDATE aggregator_orders SET rider_name = ?2, rider_phone = ?3, rider_status = ?4, updated_at = ?5 "
      "WHERE id = ?1",
      id, rider_name, rider_phone, rider_status, now);
}

// Only the rider's status moves; the order's own status changes at pick-up.
db::DbResult<int> mark_platform_rider_arrived(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute("UPDATE aggregator_orders SET rider_status = 'arrived', updated_at = ?2 WHERE id = ?1", id, now);
}

// The rider's status is left at its last value.
db::DbResult<int> mark_platform_order_delivered(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute("UPDATE aggregator_orders SET status = 'delivered', updated_at = ?2 WHERE id = ?1", id, now);
}

// Changes the order row only. Its waiting notices stay pending until
// drop_notices_of_cancelled_order is called.
db::DbResult<int> cancel_platform_order(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute("UPDATE aggregator_orders SET status = 'cancelled', updated_at = ?2 WHERE id = ?1", id, now);
}

// First of two steps in turning an order down. Only a received order can enter it, so 0 means the
// order has already moved on or does not exist, and the caller should not go on as if it were
// being rejected.
db::DbResult<int> mark_platform_order_rejecting(db::Connection& conn, std::string_view id, std::string_view now) {
  return conn.execute(
      "UPDATE aggregator_orders SET status = 'rejecting', updated_at = ?2 WHERE id = ?1 AND status = 'received'", id,
      now);
}

// Second step, from rejecting to rejected. The order is found by its platform and platform order
// id, which a rejection notice carries, and not by the row's id. A repeated call finds nothing in
// rejecting and returns 0.
db::DbResult<int> settle_platform_rejection(db::Connection& conn, std::string_view platform,
                                            std::string_view platform_order_id, std::string_view now) {
  return conn.execute(
      "UPDATE aggregator_orders SET status = 'rejected', updated_at = ?3 WHERE platform = ?1 AND "
      "platform_order_id = ?2 AND status = 'rejecting'",
      platform, platform_order_id, now);
}

// Goes by the POS order, so each platform order linked to it is cancelled, whatever its status,
// and the count can be more than one.
db::DbResult<int> cancel_platform_orders_of(db::Connection& conn, std::string_view order_id, std::string_view now) {
  return conn.execute("UPDATE aggregator_orders SET status = 'cancelled', updated_at = ?2 WHERE order_id = ?1",
                      order_id, now);
}

// Stores the body as received, marked as not processed, with an event type only if the caller has
// one. The returned row id can serve as the upper bound for drop_webhook_log_through.
db::DbResult<std::int64_t> log_webhook(db::Connection& conn, std::string_view platform,
                                       const std::optional<std::string>& event_type, std::string_view body,
                                       std::string_view received_at) {
  TRY(conn.execute(
      "INSERT INTO aggregator_webhooks (platform, event_type, request_body, received_at, processed) "
      "VALUES (?1, ?2, ?3, ?4, 0)",
      platform, event_type, body, received_at));
  return conn.last_insert_rowid();
}

// Deletes the entries of all platforms up to and including this id.
db::DbResult<int> drop_webhook_log_through(db::Connection& conn, std::int64_t last) {
  return conn.execute("DELETE FROM aggregator_webhooks WHERE id <= ?1", last);
}

// The times are compared as text, not through julianday as in the queue's cleanup, so the cutoff
// must be written in the same form and offset as received_at. An entry received exactly at the
// cutoff stays.
db::DbResult<int> prune_webhook_log(db::Connection& conn, std::string_view platform, std::string_view cutoff) {
  return conn.execute("DELETE FROM aggregator_webhooks WHERE platform = ?1 AND received_at < ?2", platform, cutoff);
}

}  // namespace tavolyn::aggregator
