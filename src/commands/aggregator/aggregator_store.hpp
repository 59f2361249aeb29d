#pragma once
// The one home of the statements that change `aggregator_configs`,
// `aggregator_item_mappings`, `aggregator_orders` and `aggregator_webhooks`,
// and the reads of their rows as the commands return them. Other files
// change a platform's row only through the named writes below.
//
// Every function runs on the caller's connection, under the caller's lock,
// and passes the database's own error text up. The credentials arrive here
// already encrypted (ConfigChange): nothing in this file sees a secret in
// plain text, and no row read here carries one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/platform.hpp"
#include "models/aggregator/aggregator.hpp"
#include "models/row.hpp"

namespace tavolyn::aggregator {

// The columns of a configuration row a caller sends; absent ones stay as
// stored. The credentials are their encrypted texts.
struct ConfigChange {
  std::optional<std::string> sealed_api_key;
  std::optional<std::string> sealed_api_secret;
  std::optional<std::string> sealed_webhook_secret;
  std::optional<std::string> restaurant_id;
  std::optional<bool> enabled;
  std::optional<bool> auto_accept;
  std::optional<std::int32_t> auto_accept_delay_seconds;
  std::optional<std::string> outlet_status;
};

// Every row, ordered by the platform's text; the first row that cannot be
// read (a NULL in a required column) fails the list.
db::DbResult<std::vector<models::AggregatorConfig>> list_configs(db::Connection& conn);

// The platform's row ("zomato", ...); no_rows when it has none.
db::DbResult<models::AggregatorConfig> read_config(db::Connection& conn, std::string_view platform);

// The outlet status of every platform's row, or of the one named (matched
// exactly), ordered by platform; a row that does not read (a NULL status) is
// left out.
db::DbResult<std::vector<models::AggregatorOutletStatus>> list_outlet_statuses(
    db::Connection& conn, const std::optional<std::string>& platform);

// Whether the platform has a row; a failed lookup counts as none.
bool config_exists(db::Connection& conn, std::string_view platform);

// A new row with the integration and auto-accept off, a delay of 30 s and
// the status "open", both times `now`.
db::DbResult<void> insert_config(db::Connection& conn, std::string_view platform, const std::string& now);

// Writes the present fields of `change` and `now` as updated_at.
db::DbResult<void> update_config(db::Connection& conn, std::string_view platform, const std::string& now,
                                 const ConfigChange& change);

// Whether any platform's integration is on (`enabled` exactly 1).
db::DbResult<bool> any_config_enabled(db::Connection& conn);

// ---- Platform orders and their outbound events ----

// The one form of every `aggregator_orders` stamp, whoever writes it (the
// intake, the platform's news, the counter's acceptance, a link or an order
// taken by hand): UTC, RFC 3339 with a fraction and "+00:00". The terminals
// keep the row with the later `updated_at`, compared as instants.
std::string platform_order_stamp(SystemTime at);

// Whether the platform already has an `aggregator_orders` row for its order
// id: the intake's refusal of a redelivered webhook.
db::DbResult<bool> aggregator_order_exists(db::Connection& conn, std::string_view platform,
                                           std::string_view platform_order_id);

// A platform order beside the POS order it became, in `status` ("received"
// unless the restaurant took it itself); the rider columns keep their
// defaults.
struct NewAggregatorOrder {
  std::string id;
  std::string order_id;
  std::string platform;
  std::string platform_order_id;
  std::optional<std::string> platform_order_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> delivery_address;
  std::optional<std::string> delivery_instructions;
  double platform_commission = 0;
  std::optional<std::string> estimated_delivery_time;
  std::optional<std::string> platform_data;
  std::string business_date;
  std::string at;  // created_at and updated_at
  std::string status = "received";
  double platform_discount = 0;
};
db::DbResult<void> insert_aggregator_order(db::Connection& conn, const NewAggregatorOrder& order);

// The platform orders whose POS order belongs to `business_date`, newest
// first (stamps compared as instants, whatever offset each was written
// with), narrowed to the platform and status given (matched exactly), at
// most `limit` rows (negative: all). A row that does not read fails the list.
db::DbResult<std::vector<models::AggregatorOrder>> list_day_orders(db::Connection& conn,
                                                                   std::string_view business_date,
                                                                   const std::optional<std::string>& platform,
                                                                   const std::optional<std::string>& status,
                                                                   std::int32_t limit);

// What an acceptance needs of its row; no_rows when the id names none.
struct AcceptanceTarget {
  std::string platform;
  std::string platform_order_id;
  std::string order_id;
  std::string status;
};
template <class = void>
constexpr auto json_record(std::type_identity<AcceptanceTarget>) {
  using T = AcceptanceTarget;
  return json::record<T>("AcceptanceTarget", models::column("platform", &T::platform),
                         models::column("platform_order_id", &T::platform_order_id),
                         models::column("order_id", &T::order_id), models::column("status", &T::status));
}
db::DbResult<AcceptanceTarget> read_acceptance_target(db::Connection& conn, std::string_view id);

// Whether the POS order already has a platform order; a failed lookup
// counts as none.
bool pos_order_linked(db::Connection& conn, std::string_view order_id);

// Whether `orders` holds the id; a failed lookup counts as none.
bool pos_order_exists(db::Connection& conn, std::string_view order_id);

// The platform order was accepted (by this terminal, at `at`).
db::DbResult<void> mark_aggregator_order_accepted(db::Connection& conn, std::string_view id, std::string_view at);

// The day's platform orders that need the cashier, in two kinds: every
// notice to the platform of such an order queued since `queued_since` (by
// id; the caller keeps what it needs), and each accepted one (its
// "order_accepted" notice queued) whose POS order is "active" (or "paid",
// a prepaid one settled on acceptance) with pending
// lines on no KOT.
db::DbResult<std::vector<models::AggregatorOrderAlert>> list_day_order_notices(db::Connection& conn,
                                                                                std::string_view business_date,
                                                                                SystemTime queued_since);
db::DbResult<std::vector<models::AggregatorOrderAlert>> list_day_orders_not_in_kitchen(
    db::Connection& conn, std::string_view business_date);

// ---- The outbound queue (`aggregator_events`) ----
// What the restaurant tells a platform waits here as a "pending" row until
// the event processor marks it "sent" or "expired" (both final). Times are
// UTC RFC 3339 with "+00:00", one form for every row, so that text order is
// time order. Each function is one statement; failures are Internal
// AggregatorErrors whose text begins with the message named, followed by
// the database's own text.

using models::AggregatorError;
using models::AggregatorEvent;

// A pending row with no attempts, queued `now`, named by a new random
// `notice_id` that every terminal knows it by; its id (this terminal's own).
// "Failed to queue event: ".
Result<std::int64_t, AggregatorError> queue_aggregator_event(db::Connection& conn, std::string_view platform,
                                                             std::string_view event_type, std::string_view payload,
                                                             std::int32_t max_attempts, SystemTime now);

// The typed notices (event_payloads.hpp), with the attempts each allows:
// an acceptance the caller's (5 from the counter, 3 when automatic), a
// rejection 3, the others 5.
Result<std::int64_t, AggregatorError> enqueue_order_accepted(db::Connection& conn, std::string_view platform,
                                                             std::string_view platform_order_id,
                                                             std::string_view pos_order_id,
                                                             std::optional<std::uint32_t> prep_time_mins,
                                                             std::int32_t max_attempts, SystemTime now);
Result<std::int64_t, AggregatorError> enqueue_order_rejected(db::Connection& conn, std::string_view platform,
                                                             std::string_view platform_order_id,
                                                             std::optional<std::string> pos_order_id,
                                                             std::string_view reason, SystemTime now);
Result<std::int64_t, AggregatorError> enqueue_order_ready(db::Connection& conn, std::string_view platform,
                                                          std::string_view platform_order_id,
                                                          std::string_view pos_order_id, SystemTime now);
Result<std::int64_t, AggregatorError> enqueue_order_picked(db::Connection& conn, std::string_view platform,
                                                           std::string_view platform_order_id,
                                                           std::string_view pos_order_id, SystemTime now);
Result<std::int64_t, AggregatorError> enqueue_outlet_status_changed(db::Connection& conn, std::string_view platform,
                                                                    models::OutletStatus status,
                                                                    std::optional<std::string> reason,
                                                                    SystemTime now);

// One row by id; no_rows when there is none.
db::DbResult<AggregatorEvent> read_aggregator_event(db::Connection& conn, std::int64_t id);

// Whether a notice of `event_type` for the platform's order is pending or
// sent (an expired one does not count). The order id is compared exactly
// with the payload's `platformOrderId`: no wildcard, no folding of case.
// A failed look-up counts as none, so that the caller queues.
bool notice_waiting_or_sent(db::Connection& conn, std::string_view platform, std::string_view event_type,
                            std::string_view platform_order_id);

// At most `limit` pending rows (a negative limit: all), oldest first; a row
// that does not read (a NULL in a required column) is left out without
// taking a place within the limit, and a failure while stepping ends the
// list with the rows read before it.
// "Failed to prepare query: ", "Failed to fetch events: ".
Result<std::vector<AggregatorEvent>, AggregatorError> fetch_pending_aggregator_events(db::Connection& conn,
                                                                                      std::int32_t limit);
// The pending rows, of every platform or of the one named (compared exactly).
// "Failed to count events: ".
Result<std::int64_t, AggregatorError> count_aggregator_events(db::Connection& conn,
                                                              const std::optional<std::string>& platform);

// The outcomes, each stamping `last_attempt`; no row of the id is no
// change. "Failed to update event status: ".
// Sent: whether the row was pending and is now sent. One given up while its
// call was out (its order cancelled by the platform) keeps its status and
// reason, only its `last_attempt` saying when the call went; false.
Result<bool, AggregatorError> mark_aggregator_event_sent(db::Connection& conn, std::int64_t id, SystemTime now);
// One attempt more and the error kept, the row pending still; a row given
// up meanwhile keeps its status and reason.
Result<void, AggregatorError> mark_aggregator_event_failed(db::Connection& conn, std::int64_t id,
                                                           std::string_view error, SystemTime now);
// Given up with `error`: whether the row was pending. One given up, sent or
// gone meanwhile is left as it stands (the cancel's reason kept).
Result<bool, AggregatorError> mark_aggregator_event_expired(db::Connection& conn, std::int64_t id,
                                                            std::string_view error, SystemTime now);
// The status of the platform order a notice names (`aggregator_orders`);
// none for a notice of no order (the outlet, an item) or an order this
// terminal does not hold.
db::DbResult<std::optional<std::string>> notice_order_status(db::Connection& conn, std::int64_t id);
// The notice cannot go out yet (its platform's client cannot be had: the
// integration or the platform switched off, no configuration, keys this
// machine cannot read): it stays pending with `why` as its error and no
// attempt counted, so that it is sent once the owner mends the cause.
// Whether the reason changed (false for the same one again, or a row no
// longer pending). "Failed to update event status: ".
Result<bool, AggregatorError> hold_aggregator_event(db::Connection& conn, std::int64_t id, std::string_view why);

// Whether a notice is still pending just before it goes out: one given up
// meanwhile (its order cancelled by the platform), sent or gone is not.
// "Failed to read event status: ".
Result<bool, AggregatorError> notice_still_pending(db::Connection& conn, std::int64_t id);

// The platform cancelled its order: every pending notice of it is given up
// with kNotSentOrderCancelled, untried ones keeping no attempt. The notices
// given up, as they now stand. "Failed to update event status: ".
Result<std::vector<AggregatorEvent>, AggregatorError> drop_notices_of_cancelled_order(
    db::Connection& conn, std::string_view platform, std::string_view platform_order_id);

// What the owner is shown of the notices that did not reach their platform:
// those pending with an error (held, or failing and retried) and those
// given up that no later notice of their kind (same platform, type and
// platform order, or outlet) has followed, newest first, at most `limit`
// (a negative limit: all).
db::DbResult<std::vector<AggregatorEvent>> list_undelivered_events(db::Connection& conn, std::int32_t limit);

// Deletes the sent and expired rows queued more than `days` days before
// `now` (as instants); pending rows stay whatever their age. The count.
// "Failed to cleanup events: ".
Result<int, AggregatorError> cleanup_aggregator_events(db::Connection& conn, std::int32_t days, SystemTime now);

// The mappings, with their menu item's and variant's names (absent when the
// row is gone): one platform's (matched exactly) ordered by platform item
// name, newest first within a name; without a platform, by platform first.
db::DbResult<std::vector<models::AggregatorItemMapping>> list_mappings(db::Connection& conn,
                                                                       const std::optional<std::string>& platform);
// One mapping by id; no_rows when none.
db::DbResult<models::AggregatorItemMapping> read_mapping(db::Connection& conn, std::string_view id);
// The id of the platform's mapping of `platform_item_id`; none when there is
// none or the lookup fails.
std::optional<std::string> find_mapping_id(db::Connection& conn, std::string_view platform,
                                           std::string_view platform_item_id);

// What a mapping points at.
struct MappingTarget {
  std::optional<std::string> platform_item_name;
  std::string local_item_id;
  std::optional<std::string> local_variant_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<MappingTarget>) {
  using T = MappingTarget;
  return json::record<T>("MappingTarget", models::column("platform_item_name", &T::platform_item_name),
                         models::column("local_item_id", &T::local_item_id),
                         models::column("local_variant_id", &T::local_variant_id));
}
// What the platform's `platform_item_id` is mapped to; none when there is no
// mapping or the lookup fails (the intake then books a placeholder line).
std::optional<MappingTarget> find_mapping(db::Connection& conn, std::string_view platform,
                                          std::string_view platform_item_id);
// A new mapping with `now` as both times; its id.
db::DbResult<std::string> insert_mapping(db::Connection& conn, std::string_view platform,
                                         std::string_view platform_item_id, const MappingTarget& target,
                                         const std::string& now);
// Points the mapping elsewhere (absent names write NULL) and sets updated_at.
db::DbResult<void> retarget_mapping(db::Connection& conn, std::string_view id, const MappingTarget& target,
                                    const std::string& now);
// Deletes the mapping; whether a row went.
db::DbResult<bool> delete_mapping(db::Connection& conn, std::string_view id);

// ---- Platform orders ----
// What a platform tells of its order, applied to the one row found; each
// write stamps `now` as updated_at and gives the rows it changed. Whether
// the news moves the order forward is the caller's to decide, from the
// state read here under the same transaction.

// Where the platform's order stands.
struct PlatformOrderState {
  std::string id;
  std::string order_id;  // the POS order it became
  std::string status;
  std::optional<std::string> rider_status;
};
template <class = void>
constexpr auto json_record(std::type_identity<PlatformOrderState>) {
  using T = PlatformOrderState;
  return json::record<T>("PlatformOrderState", models::column("id", &T::id),
                         models::column("order_id", &T::order_id), models::column("status", &T::status),
                         models::column("rider_status", &T::rider_status));
}
// The platform's order `platform_order_id` (both matched exactly); none
// when it was never stored.
db::DbResult<std::optional<PlatformOrderState>> find_platform_order(db::Connection& conn, std::string_view platform,
                                                                    std::string_view platform_order_id);

// Status and rider status 'picked'.
db::DbResult<int> mark_platform_order_picked(db::Connection& conn, std::string_view id, std::string_view now);
// The rider's name and phone as given (absent ones become NULL, replacing
// what an earlier assignment stored), and `rider_status`.
db::DbResult<int> assign_platform_rider(db::Connection& conn, std::string_view id,
                                        const std::optional<std::string>& rider_name,
                                        const std::optional<std::string>& rider_phone,
                                        std::string_view rider_status, std::string_view now);
// Rider status 'arrived'.
db::DbResult<int> mark_platform_rider_arrived(db::Connection& conn, std::string_view id, std::string_view now);
// Status 'delivered'.
db::DbResult<int> mark_platform_order_delivered(db::Connection& conn, std::string_view id, std::string_view now);
// Status 'cancelled' (the platform cancelled it).
db::DbResult<int> cancel_platform_order(db::Connection& conn, std::string_view id, std::string_view now);
// The restaurant refused the order while it was still 'received': it becomes
// 'rejecting' (its rejection waits in the queue); the rows changed, 0 when it
// had moved on.
db::DbResult<int> mark_platform_order_rejecting(db::Connection& conn, std::string_view id, std::string_view now);
// The platform took the rejection: its order, when still 'rejecting',
// becomes 'rejected'; the rows changed.
db::DbResult<int> settle_platform_rejection(db::Connection& conn, std::string_view platform,
                                            std::string_view platform_order_id, std::string_view now);
// Every platform row of the POS order becomes 'cancelled': the order was
// cancelled or refunded at this terminal.
db::DbResult<int> cancel_platform_orders_of(db::Connection& conn, std::string_view order_id, std::string_view now);

// ---- Webhook log ----
// One request as a platform sent it (its body as the caller kept it):
// `processed` 0, no reply kept; the new row's id.
db::DbResult<std::int64_t> log_webhook(db::Connection& conn, std::string_view platform,
                                       const std::optional<std::string>& event_type, std::string_view body,
                                       std::string_view received_at);
// Drops every logged request up to and including id `last` (the oldest,
// as ids only grow); the count.
db::DbResult<int> drop_webhook_log_through(db::Connection& conn, std::int64_t last);
// Drops the platform's requests received before `cutoff` (the same text
// form as `received_at`, so that text order is time order); the count.
db::DbResult<int> prune_webhook_log(db::Connection& conn, std::string_view platform, std::string_view cutoff);

}  // namespace tavolyn::aggregator
