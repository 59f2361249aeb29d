#pragma once
// The delivery-platform rows that the full-sync bundle carries: the platforms'
// orders, the outbound event queue and the payout reconciliations.
// `businessDate` of an aggregator order is left out when absent, as the order
// lists of the aggregator commands write it.
// Their JSON forms are the wire form of the full-sync bundle's lists; the
// names of the columns let the exports read each row by column name.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// One `aggregator_orders` row: a delivery platform's order beside the POS order it became.
struct AggregatorOrder {
  std::string id;
  std::string order_id;
  std::string platform;
  std::string platform_order_id;
  std::optional<std::string> platform_order_number;
  std::string status;
  std::optional<std::string> rider_name;
  std::optional<std::string> rider_phone;
  std::optional<std::string> rider_status;
  std::optional<std::string> estimated_delivery_time;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> delivery_address;
  std::optional<std::string> delivery_instructions;
  double platform_commission = 0;
  double platform_discount = 0;
  std::optional<std::string> platform_data;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<AggregatorOrder>) {
  using namespace tavolyn::json;
  using R = AggregatorOrder;
  return record<R>("AggregatorOrder",
      field("id", &R::id).column("id"),
      field("orderId", &R::order_id).column("order_id"),
      field("platform", &R::platform).column("platform"),
      field("platformOrderId", &R::platform_order_id).column("platform_order_id"),
      field("platformOrderNumber", &R::platform_order_number).column("platform_order_number"),
      field("status", &R::status).column("status"),
      field("riderName", &R::rider_name).column("rider_name"),
      field("riderPhone", &R::rider_phone).column("rider_phone"),
      field("riderStatus", &R::rider_status).column("rider_status"),
      field("estimatedDeliveryTime", &R::estimated_delivery_time).column("estimated_delivery_time"),
      field("customerName", &R::customer_name).column("customer_name"),
      field("customerPhone", &R::customer_phone).column("customer_phone"),
      field("deliveryAddress", &R::delivery_address).column("delivery_address"),
      field("deliveryInstructions", &R::delivery_instructions).column("delivery_instructions"),
      field("platformCommission", &R::platform_commission).column("platform_commission"),
      field("platformDiscount", &R::platform_discount).defaults_to(0).column("platform_discount"),
      field("platformData", &R::platform_data).column("platform_data"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"),
      field("businessDate", &R::business_date).column("business_date").skip_if_absent());
}

// One `aggregator_events` row, an outbound platform event, as the terminals
// hand it on: `id` is the sender's own integer key, which means nothing to a
// receiver; `notice_id` names the notice on every terminal (absent only in
// a bundle of a terminal that predates it).
struct SyncAggregatorEvent {
  std::int32_t id = 0;
  std::string platform;
  std::string event_type;
  std::string payload;
  std::string status;
  std::int32_t attempts = 0;
  std::int32_t max_attempts = 0;
  std::optional<std::string> last_attempt;
  std::optional<std::string> error_message;
  std::string created_at;
  std::optional<std::string> notice_id;
};

// The declaration both forms of an `aggregator_events` row share, and the
// fields one form adds after them.
template <class R, class... Extra>
constexpr auto aggregator_event_record(std::string_view name, Extra... extra) {
  using namespace tavolyn::json;
  return record<R>(name,
      field("id", &R::id).column("id"),
      field("platform", &R::platform).column("platform"),
      field("eventType", &R::event_type).column("event_type"),
      field("payload", &R::payload).column("payload"),
      field("status", &R::status).column("status"),
      field("attempts", &R::attempts).column("attempts"),
      field("maxAttempts", &R::max_attempts).column("max_attempts"),
      field("lastAttempt", &R::last_attempt).column("last_attempt"),
      field("errorMessage", &R::error_message).column("error_message"),
      field("createdAt", &R::created_at).column("created_at"),
      extra...);
}

template <class = void>
constexpr auto json_record(std::type_identity<SyncAggregatorEvent>) {
  using R = SyncAggregatorEvent;
  return aggregator_event_record<R>(
      "SyncAggregatorEvent", json::field("noticeId", &R::notice_id).column("notice_id").skip_if_absent());
}

// The name a notice stored before notices carried one goes by: made of what
// every copy of it holds alike (the import copies these four unchanged), so
// that its copies on two terminals are one notice.
inline std::string legacy_notice_id(std::string_view platform, std::string_view event_type,
                                    std::string_view created_at, std::string_view payload) {
  std::string out = "legacy:";
  for (std::string_view part : {platform, event_type, created_at}) {
    out += part;
    out += '|';
  }
  out += payload;
  return out;
}

// One `aggregator_events` row as the queue and its commands see it: the same
// row as SyncAggregatorEvent with the table's full 64-bit id. Written only.
struct AggregatorEvent {
  std::int64_t id = 0;
  std::string platform;
  std::string event_type;
  std::string payload;  // the event's own JSON document, carried as a string
  std::string status;
  std::int32_t attempts = 0;
  std::int32_t max_attempts = 0;
  std::optional<std::string> last_attempt;
  std::optional<std::string> error_message;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<AggregatorEvent>) {
  return aggregator_event_record<AggregatorEvent>("AggregatorEvent");
}

// One platform's `aggregator_configs` row as the front end sees it. The three
// secrets are not part of it, so no reply can ever carry them: only
// StoredAggregatorConfig below holds them, for the credentials reader.
// The flags are true exactly when the column holds 1; a query reads them as
// `(enabled = 1) AS enabled`, `(auto_accept = 1) AS auto_accept`, so that a
// NULL still fails the row. Written only.
struct AggregatorConfig {
  std::string id;
  std::string platform;
  bool enabled = false;
  std::optional<std::string> restaurant_id;
  bool auto_accept = false;
  std::int32_t auto_accept_delay_seconds = 0;
  std::string outlet_status;
  std::string created_at;
  std::string updated_at;
  // A stored credential this machine cannot read (saved on another, as a
  // restored backup brings): no column, the settings screen's reads set it.
  bool keys_unreadable = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<AggregatorConfig>) {
  using namespace tavolyn::json;
  using R = AggregatorConfig;
  return record<R>("AggregatorConfig",
      field("id", &R::id).column("id"),
      field("platform", &R::platform).column("platform"),
      field("enabled", &R::enabled).column("enabled"),
      field("restaurantId", &R::restaurant_id).column("restaurant_id"),
      field("autoAccept", &R::auto_accept).column("auto_accept"),
      field("autoAcceptDelaySeconds", &R::auto_accept_delay_seconds).column("auto_accept_delay_seconds"),
      field("outletStatus", &R::outlet_status).column("outlet_status"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"),
      field("keysUnreadable", &R::keys_unreadable));
}

// The whole configuration row with its secrets as stored (encrypted), read
// only by the credentials reader. Never written to JSON.
struct StoredAggregatorConfig {
  AggregatorConfig config;
  std::optional<std::string> api_key;
  std::optional<std::string> api_secret;
  std::optional<std::string> webhook_secret;
};

template <class = void>
constexpr auto json_record(std::type_identity<StoredAggregatorConfig>) {
  using namespace tavolyn::json;
  using R = StoredAggregatorConfig;
  return record<R>("StoredAggregatorConfig",
      same_row("config", &R::config),
      field("apiKey", &R::api_key).column("api_key"),
      field("apiSecret", &R::api_secret).column("api_secret"),
      field("webhookSecret", &R::webhook_secret).column("webhook_secret"));
}

// Four columns of a configuration row: whether a platform takes orders. Written only.
struct AggregatorOutletStatus {
  std::string platform;
  bool enabled = false;  // read as `(enabled = 1) AS enabled`
  std::string outlet_status;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<AggregatorOutletStatus>) {
  using namespace tavolyn::json;
  using R = AggregatorOutletStatus;
  return record<R>("AggregatorOutletStatus",
      field("platform", &R::platform).column("platform"),
      field("enabled", &R::enabled).column("enabled"),
      field("outletStatus", &R::outlet_status).column("outlet_status"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One `aggregator_item_mappings` row with the names of its menu item and
// variant joined in (absent when no row matches). Written only.
struct AggregatorItemMapping {
  std::string id;
  std::string platform;
  std::string platform_item_id;
  std::optional<std::string> platform_item_name;
  std::string local_item_id;
  std::optional<std::string> local_item_name;     // menu_items.name AS local_item_name
  std::optional<std::string> local_variant_id;
  std::optional<std::string> local_variant_name;  // item_variants.name AS local_variant_name
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<AggregatorItemMapping>) {
  using namespace tavolyn::json;
  using R = AggregatorItemMapping;
  return record<R>("AggregatorItemMapping",
      field("id", &R::id).column("id"),
      field("platform", &R::platform).column("platform"),
      field("platformItemId", &R::platform_item_id).column("platform_item_id"),
      field("platformItemName", &R::platform_item_name).column("platform_item_name"),
      field("localItemId", &R::local_item_id).column("local_item_id"),
      field("localItemName", &R::local_item_name).column("local_item_name"),
      field("localVariantId", &R::local_variant_id).column("local_variant_id"),
      field("localVariantName", &R::local_variant_name).column("local_variant_name"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One `aggregator_reconciliations` row: one imported payout report against the
// POS. The commands answer with 64-bit counts and an update time always
// present (AggregatorReconciliation, models/aggregator/reconciliation.hpp);
// the bundle carries 32-bit counts and may carry no update time.
template <class Count, class UpdatedAt>
struct BasicReconciliation {
  std::string id;
  std::string platform;
  std::string start_date;
  std::string end_date;
  std::string filename;
  Count total_rows = 0;
  Count matched_count = 0;
  Count mismatch_count = 0;
  Count missing_in_pos_count = 0;
  Count missing_in_payout_count = 0;
  Count resolved_count = 0;
  Count disputed_count = 0;
  double total_payout_amount = 0;
  double total_pos_amount = 0;
  double total_commission_csv = 0;
  double total_commission_expected = 0;
  std::string status;
  std::optional<std::string> settlement_record_id;
  std::optional<std::string> created_by;
  std::optional<std::string> created_by_name;
  std::string created_at;
  UpdatedAt updated_at;
};

using SyncAggregatorReconciliation = BasicReconciliation<std::int32_t, std::optional<std::string>>;

// The declaration both forms of a session share.
template <class R>
constexpr auto reconciliation_record(std::string_view name) {
  using namespace tavolyn::json;
  return record<R>(name,
      field("id", &R::id).column("id"),
      field("platform", &R::platform).column("platform"),
      field("startDate", &R::start_date).column("start_date"),
      field("endDate", &R::end_date).column("end_date"),
      field("filename", &R::filename).column("filename"),
      field("totalRows", &R::total_rows).column("total_rows"),
      field("matchedCount", &R::matched_count).column("matched_count"),
      field("mismatchCount", &R::mismatch_count).column("mismatch_count"),
      field("missingInPosCount", &R::missing_in_pos_count).column("missing_in_pos_count"),
      field("missingInPayoutCount", &R::missing_in_payout_count).column("missing_in_payout_count"),
      field("resolvedCount", &R::resolved_count).column("resolved_count"),
      field("disputedCount", &R::disputed_count).column("disputed_count"),
      field("totalPayoutAmount", &R::total_payout_amount).column("total_payout_amount"),
      field("totalPosAmount", &R::total_pos_amount).column("total_pos_amount"),
      field("totalCommissionCsv", &R::total_commission_csv).column("total_commission_csv"),
      field("totalCommissionExpected", &R::total_commission_expected).column("total_commission_expected"),
      field("status", &R::status).column("status"),
      field("settlementRecordId", &R::settlement_record_id).column("settlement_record_id"),
      field("createdBy", &R::created_by).column("created_by"),
      field("createdByName", &R::created_by_name).column("created_by_name"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

template <class = void>
constexpr auto json_record(std::type_identity<SyncAggregatorReconciliation>) {
  return reconciliation_record<SyncAggregatorReconciliation>("SyncAggregatorReconciliation");
}

// One `aggregator_payout_rows` row, a line of an imported payout report.
struct SyncAggregatorPayoutRow {
  std::string id;
  std::string reconciliation_id;
  std::optional<std::string> platform_order_id;
  std::optional<std::string> order_date;
  double order_amount = 0;
  double commission_amount = 0;
  double payout_amount = 0;
  double other_deductions = 0;
  std::optional<std::string> raw_data;
  std::optional<std::int32_t> row_number;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncAggregatorPayoutRow>) {
  using namespace tavolyn::json;
  using R = SyncAggregatorPayoutRow;
  return record<R>("SyncAggregatorPayoutRow",
      field("id", &R::id).column("id"),
      field("reconciliationId", &R::reconciliation_id).column("reconciliation_id"),
      field("platformOrderId", &R::platform_order_id).column("platform_order_id"),
      field("orderDate", &R::order_date).column("order_date"),
      field("orderAmount", &R::order_amount).column("order_amount"),
      field("commissionAmount", &R::commission_amount).column("commission_amount"),
      field("payoutAmount", &R::payout_amount).column("payout_amount"),
      field("otherDeductions", &R::other_deductions).column("other_deductions"),
      field("rawData", &R::raw_data).column("raw_data"),
      field("rowNumber", &R::row_number).column("row_number"),
      field("createdAt", &R::created_at).column("created_at"));
}

// One `aggregator_recon_results` row: how one payout line matched the POS.
struct SyncAggregatorReconResult {
  std::string id;
  std::string reconciliation_id;
  std::optional<std::string> payout_row_id;
  std::optional<std::string> order_id;
  std::optional<std::string> aggregator_order_id;
  std::optional<std::string> platform_order_id;
  std::string match_status;
  std::optional<double> csv_order_amount;
  std::optional<double> csv_commission;
  std::optional<double> csv_payout;
  std::optional<double> pos_order_amount;
  std::optional<double> pos_commission;
  double amount_difference = 0;
  double commission_difference = 0;
  double payout_difference = 0;
  std::string resolution_status;
  std::optional<std::string> dispute_reason;
  std::optional<std::string> resolution_notes;
  std::optional<std::string> resolved_by;
  std::optional<std::string> resolved_by_name;
  std::optional<std::string> resolved_at;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncAggregatorReconResult>) {
  using namespace tavolyn::json;
  using R = SyncAggregatorReconResult;
  return record<R>("SyncAggregatorReconResult",
      field("id", &R::id).column("id"),
      field("reconciliationId", &R::reconciliation_id).column("reconciliation_id"),
      field("payoutRowId", &R::payout_row_id).column("payout_row_id"),
      field("orderId", &R::order_id).column("order_id"),
      field("aggregatorOrderId", &R::aggregator_order_id).column("aggregator_order_id"),
      field("platformOrderId", &R::platform_order_id).column("platform_order_id"),
      field("matchStatus", &R::match_status).column("match_status"),
      field("csvOrderAmount", &R::csv_order_amount).column("csv_order_amount"),
      field("csvCommission", &R::csv_commission).column("csv_commission"),
      field("csvPayout", &R::csv_payout).column("csv_payout"),
      field("posOrderAmount", &R::pos_order_amount).column("pos_order_amount"),
      field("posCommission", &R::pos_commission).column("pos_commission"),
      field("amountDifference", &R::amount_difference).column("amount_difference"),
      field("commissionDifference", &R::commission_difference).column("commission_difference"),
      field("payoutDifference", &R::payout_difference).column("payout_difference"),
      field("resolutionStatus", &R::resolution_status).column("resolution_status"),
      field("disputeReason", &R::dispute_reason).column("dispute_reason"),
      field("resolutionNotes", &R::resolution_notes).column("resolution_notes"),
      field("resolvedBy", &R::resolved_by).column("resolved_by"),
      field("resolvedByName", &R::resolved_by_name).column("resolved_by_name"),
      field("resolvedAt", &R::resolved_at).column("resolved_at"),
      field("createdAt", &R::created_at).column("created_at"));
}

// What needs the cashier on one of the day's platform orders (the orders
// panel's mark): a notice to its platform that failed and is being retried
// ("pending") or was given up ("expired"), or lines the kitchen never got.
struct AggregatorOrderAlert {
  std::string aggregator_order_id;
  std::string order_id;                        // the POS order
  std::string kind;                            // "notice" or "kitchen"
  std::optional<std::int64_t> event_id;        // a notice's
  std::optional<std::string> event_type;       // a notice's
  std::optional<std::string> event_status;     // "pending" or "expired"
  std::int32_t attempts = 0;                   // a notice's failed attempts
  std::optional<std::string> error_message;    // a notice's latest failure
  std::int32_t items_not_in_kitchen = 0;       // the kitchen's: lines on no KOT
  bool operator==(const AggregatorOrderAlert&) const = default;
};

template <class = void>
constexpr auto json_record(std::type_identity<AggregatorOrderAlert>) {
  using namespace tavolyn::json;
  using R = AggregatorOrderAlert;
  return record<R>("AggregatorOrderAlert",
      field("aggregatorOrderId", &R::aggregator_order_id).column("aggregator_order_id"),
      field("orderId", &R::order_id).column("order_id"),
      field("kind", &R::kind).column("kind"),
      field("eventId", &R::event_id).column("event_id"),
      field("eventType", &R::event_type).column("event_type"),
      field("eventStatus", &R::event_status).column("event_status"),
      field("attempts", &R::attempts).column("attempts"),
      field("errorMessage", &R::error_message).column("error_message"),
      field("itemsNotInKitchen", &R::items_not_in_kitchen).column("items_not_in_kitchen"));
}

}  // namespace tavolyn::models
