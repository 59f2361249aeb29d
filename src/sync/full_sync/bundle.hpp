#pragma once
// The full-sync bundle: one terminal's whole data as one JSON document (the
// primary's answer to a pull, a client's push, the cloud upload), and the
// primary's reply to a push.
//
// Wire form of the bundle (compact, keys in the order of the members below):
//   {"terminalId":T,"syncDate":D,"orders":[..],"orderItems":[..],"kots":[..],
//    "kotItems":[..],"payments":[..],"creditNotes":[..], L*, "settings":V?, L*, "masterData":M?}
// The first eight keys are always written; every later list L only when it
// holds a record; "settings" and "masterData" only when present. Each element
// is its record's own object form. Inside "settings" and "masterData" every
// object is written with its keys in ascending byte order, each key once.
//
// Reading takes the object form (keys in any order, unknown keys skipped, a
// repeated key refused, the first eight keys required, a missing list empty,
// a missing or null "settings" / "masterData" absent) or the array form (the
// values in member order, the first eight needed), and every element of a
// list in either form, by the rules of json/record.hpp. The body is read in
// one pass: only "settings" and "masterData" become trees.
//
// All functions work only on their arguments; a bundle owns everything in it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/json.hpp"
#include "models/aggregator/aggregator.hpp"
#include "models/audit/audit.hpp"
#include "models/bar/bar.hpp"
#include "models/customers/credit.hpp"
#include "models/customers/customer.hpp"
#include "models/customers/loyalty.hpp"
#include "models/floor/reservation.hpp"
#include "models/floor/table.hpp"
#include "models/inventory/inventory.hpp"
#include "models/kots/kot.hpp"
#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/daily_aggregate.hpp"
#include "models/money/payment.hpp"
#include "models/money/settlement.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "models/orders/order_logs.hpp"
#include "models/users/user.hpp"

namespace tavolyn::sync::full_sync {

// Any JSON value, held as it was read and written with the keys of every
// object in ascending byte order (a key given twice: its last value), so that
// two terminals that hold the same settings write the same bytes.
struct SortedJson {
  json::Value value;
};

struct FullSyncBundle {
  std::string terminal_id;
  std::string sync_date;  // YYYY-MM-DD, as the sender wrote it
  std::vector<models::Order> orders;
  std::vector<models::OrderItem> order_items;
  std::vector<models::SyncKot> kots;
  std::vector<models::SyncKotItem> kot_items;
  std::vector<models::Payment> payments;
  std::vector<models::CreditNote> credit_notes;
  std::vector<models::PaymentRefund> payment_refunds;
  std::vector<models::SyncUser> users;
  std::vector<models::SyncRolePermission> role_permissions;
  std::vector<models::AggregatorOrder> aggregator_orders;
  std::vector<models::AuditLog> audit_logs;
  std::vector<models::ZReport> z_reports;
  std::vector<models::Reservation> reservations;
  std::vector<models::WaitlistEntry> waitlist;
  std::vector<models::OrderTaxBreakdown> order_tax_breakdowns;
  std::vector<models::CreditNoteTaxBreakdown> credit_note_tax_breakdowns;
  std::vector<models::PaymentRefundTaxBreakdown> payment_refund_tax_breakdowns;
  std::vector<models::ZReportTaxBreakdown> z_report_tax_breakdowns;
  std::vector<models::CreditTransaction> credit_transactions;
  std::vector<models::Category> categories;
  std::vector<models::MenuItem> menu_items;
  std::vector<models::SyncSupplier> suppliers;
  std::vector<models::SyncStockItem> stock_items;
  std::vector<models::SyncStockMovement> stock_movements;
  std::vector<models::SyncPurchaseOrder> purchase_orders;
  std::vector<models::SyncPurchaseOrderItem> purchase_order_items;
  std::vector<models::SyncStockAlert> stock_alerts;
  std::vector<models::SyncBarWastageRecord> bar_wastage_records;
  std::vector<models::Customer> customers;
  std::optional<SortedJson> settings;  // the settings row, any JSON value
  std::vector<models::SyncOrderItemAddon> order_item_addons;
  std::vector<models::SyncOrderOffer> order_offers;
  std::vector<models::SyncCreditNoteItem> credit_note_items;
  std::vector<models::SyncOrderCancellation> order_cancellations;
  std::vector<models::SyncKotStatusChange> kot_status_changes;
  std::vector<models::SyncKotCancellation> kot_cancellations;
  std::vector<models::SyncLoyaltyTransaction> loyalty_transactions;
  std::vector<models::SyncCouponUsage> coupon_usages;
  std::vector<models::SyncOfferUsage> offer_usages;
  std::vector<models::SyncDiscountLog> discount_logs;
  std::vector<models::SyncShift> shifts;
  std::vector<models::SyncCashDeclaration> cash_declarations;
  std::vector<models::SyncCashEntry> cash_entries;
  std::vector<models::SyncSettlementRecord> settlement_records;
  std::vector<models::SyncBottlePour> bottle_pours;
  std::vector<models::SyncOpenBottle> open_bottles;
  std::vector<models::SyncPhysicalCount> physical_counts;
  std::vector<models::SyncPhysicalCountItem> physical_count_items;
  std::vector<models::SyncFoodWastageRecord> food_wastage_records;
  std::vector<models::SyncDailyAggregate> daily_aggregates;
  std::vector<models::SyncMenuItemAudit> menu_item_audit;
  std::vector<models::SyncTableOperationsAudit> table_operations_audit;
  std::vector<models::SyncAggregatorEvent> aggregator_events;
  std::vector<models::SyncAggregatorReconciliation> aggregator_reconciliations;
  std::vector<models::SyncAggregatorPayoutRow> aggregator_payout_rows;
  std::vector<models::SyncAggregatorReconResult> aggregator_recon_results;
  std::optional<std::map<std::string, SortedJson>> master_data;  // table name to its rows
};

// The readers of one list of the bundle. Each list's are compiled in one of
// the bundle_lists_*.cpp units, so that the unit reading the whole bundle
// calls them instead of making every list's record readers itself, which
// took it a minute to compile.
template <class R>
struct BundleListReader {
  // The list in place, as Codec<std::vector<R>>::read_text reads it.
  static bool read_list(json::TextReader& r, std::vector<R>& out);
  // The list from its own part of the bundle's text, in `runs` runs of its
  // records side by side when it is that long (bundle_parts.hpp). Only for a
  // list whose records hold no tree: those read alike on their own and in
  // their list.
  static bool read_part(std::string_view part, std::size_t runs, std::vector<R>& out);
};

// A list of the bundle, read through its BundleListReader.
template <class R>
constexpr auto bundle_list(std::string_view key, std::vector<R> FullSyncBundle::*member) {
  return json::field(key, member).read_text_by(&BundleListReader<R>::read_list);
}

template <class = void>
constexpr auto json_record(std::type_identity<FullSyncBundle>) {
  using namespace tavolyn::json;
  using B = FullSyncBundle;
  return record<B>("FullSyncBundle",
      field("terminalId", &B::terminal_id),
      field("syncDate", &B::sync_date),
      bundle_list("orders", &B::orders),
      bundle_list("orderItems", &B::order_items),
      bundle_list("kots", &B::kots),
      bundle_list("kotItems", &B::kot_items),
      bundle_list("payments", &B::payments),
      bundle_list("creditNotes", &B::credit_notes),
      bundle_list("paymentRefunds", &B::payment_refunds).skip_if_empty().defaults_to_empty(),
      bundle_list("users", &B::users).skip_if_empty().defaults_to_empty(),
      bundle_list("rolePermissions", &B::role_permissions).skip_if_empty().defaults_to_empty(),
      bundle_list("aggregatorOrders", &B::aggregator_orders).skip_if_empty().defaults_to_empty(),
      bundle_list("auditLogs", &B::audit_logs).skip_if_empty().defaults_to_empty(),
      bundle_list("zReports", &B::z_reports).skip_if_empty().defaults_to_empty(),
      bundle_list("reservations", &B::reservations).skip_if_empty().defaults_to_empty(),
      bundle_list("waitlist", &B::waitlist).skip_if_empty().defaults_to_empty(),
      bundle_list("orderTaxBreakdowns", &B::order_tax_breakdowns).skip_if_empty().defaults_to_empty(),
      bundle_list("creditNoteTaxBreakdowns", &B::credit_note_tax_breakdowns).skip_if_empty().defaults_to_empty(),
      bundle_list("paymentRefundTaxBreakdowns", &B::payment_refund_tax_breakdowns).skip_if_empty().defaults_to_empty(),
      bundle_list("zReportTaxBreakdowns", &B::z_report_tax_breakdowns).skip_if_empty().defaults_to_empty(),
      bundle_list("creditTransactions", &B::credit_transactions).skip_if_empty().defaults_to_empty(),
      bundle_list("categories", &B::categories).skip_if_empty().defaults_to_empty(),
      bundle_list("menuItems", &B::menu_items).skip_if_empty().defaults_to_empty(),
      bundle_list("suppliers", &B::suppliers).skip_if_empty().defaults_to_empty(),
      bundle_list("stockItems", &B::stock_items).skip_if_empty().defaults_to_empty(),
      bundle_list("stockMovements", &B::stock_movements).skip_if_empty().defaults_to_empty(),
      bundle_list("purchaseOrders", &B::purchase_orders).skip_if_empty().defaults_to_empty(),
      bundle_list("purchaseOrderItems", &B::purchase_order_items).skip_if_empty().defaults_to_empty(),
      bundle_list("stockAlerts", &B::stock_alerts).skip_if_empty().defaults_to_empty(),
      bundle_list("barWastageRecords", &B::bar_wastage_records).skip_if_empty().defaults_to_empty(),
      bundle_list("customers", &B::customers).skip_if_empty().defaults_to_empty(),
      field("settings", &B::settings).skip_if_absent().defaults_to_empty(),
      bundle_list("orderItemAddons", &B::order_item_addons).skip_if_empty().defaults_to_empty(),
      bundle_list("orderOffers", &B::order_offers).skip_if_empty().defaults_to_empty(),
      bundle_list("creditNoteItems", &B::credit_note_items).skip_if_empty().defaults_to_empty(),
      bundle_list("orderCancellations", &B::order_cancellations).skip_if_empty().defaults_to_empty(),
      bundle_list("kotStatusChanges", &B::kot_status_changes).skip_if_empty().defaults_to_empty(),
      bundle_list("kotCancellations", &B::kot_cancellations).skip_if_empty().defaults_to_empty(),
      bundle_list("loyaltyTransactions", &B::loyalty_transactions).skip_if_empty().defaults_to_empty(),
      bundle_list("couponUsages", &B::coupon_usages).skip_if_empty().defaults_to_empty(),
      bundle_list("offerUsages", &B::offer_usages).skip_if_empty().defaults_to_empty(),
      bundle_list("discountLogs", &B::discount_logs).skip_if_empty().defaults_to_empty(),
      bundle_list("shifts", &B::shifts).skip_if_empty().defaults_to_empty(),
      bundle_list("cashDeclarations", &B::cash_declarations).skip_if_empty().defaults_to_empty(),
      bundle_list("cashEntries", &B::cash_entries).skip_if_empty().defaults_to_empty(),
      bundle_list("settlementRecords", &B::settlement_records).skip_if_empty().defaults_to_empty(),
      bundle_list("bottlePours", &B::bottle_pours).skip_if_empty().defaults_to_empty(),
      bundle_list("openBottles", &B::open_bottles).skip_if_empty().defaults_to_empty(),
      bundle_list("physicalCounts", &B::physical_counts).skip_if_empty().defaults_to_empty(),
      bundle_list("physicalCountItems", &B::physical_count_items).skip_if_empty().defaults_to_empty(),
      bundle_list("foodWastageRecords", &B::food_wastage_records).skip_if_empty().defaults_to_empty(),
      bundle_list("dailyAggregates", &B::daily_aggregates).skip_if_empty().defaults_to_empty(),
      bundle_list("menuItemAudit", &B::menu_item_audit).skip_if_empty().defaults_to_empty(),
      bundle_list("tableOperationsAudit", &B::table_operations_audit).skip_if_empty().defaults_to_empty(),
      bundle_list("aggregatorEvents", &B::aggregator_events).skip_if_empty().defaults_to_empty(),
      bundle_list("aggregatorReconciliations", &B::aggregator_reconciliations).skip_if_empty().defaults_to_empty(),
      bundle_list("aggregatorPayoutRows", &B::aggregator_payout_rows).skip_if_empty().defaults_to_empty(),
      bundle_list("aggregatorReconResults", &B::aggregator_recon_results).skip_if_empty().defaults_to_empty(),
      field("masterData", &B::master_data).skip_if_absent().defaults_to_empty());
}

// What an import of a bundle applied: the rows written per list (the lists
// up to "customers" less "paymentRefunds") and whether the settings changed.
// `payments_reconciled` stays on the wire for the terminals that read it,
// and is 0: an import cancels no payment of its own accord (a cancelled
// order that still holds a completed payment is refused where it is
// received, result_checks.hpp).
struct ImportStats {
  std::uint64_t orders = 0;
  std::uint64_t order_items = 0;
  std::uint64_t kots = 0;
  std::uint64_t kot_items = 0;
  std::uint64_t payments = 0;
  std::uint64_t credit_notes = 0;
  std::uint64_t users = 0;
  std::uint64_t role_permissions = 0;
  std::uint64_t aggregator_orders = 0;
  std::uint64_t audit_logs = 0;
  std::uint64_t z_reports = 0;
  std::uint64_t reservations = 0;
  std::uint64_t waitlist = 0;
  std::uint64_t order_tax_breakdowns = 0;
  std::uint64_t credit_note_tax_breakdowns = 0;
  std::uint64_t payment_refund_tax_breakdowns = 0;
  std::uint64_t z_report_tax_breakdowns = 0;
  std::uint64_t credit_transactions = 0;
  std::uint64_t categories = 0;
  std::uint64_t menu_items = 0;
  std::uint64_t suppliers = 0;
  std::uint64_t stock_items = 0;
  std::uint64_t stock_movements = 0;
  std::uint64_t purchase_orders = 0;
  std::uint64_t purchase_order_items = 0;
  std::uint64_t stock_alerts = 0;
  std::uint64_t bar_wastage_records = 0;
  std::uint64_t customers = 0;
  std::uint64_t payments_reconciled = 0;
  bool settings_updated = false;
};

// Every key is always written; on reading the first six counters are
// required and the rest read as 0 (false) when missing.
template <class = void>
constexpr auto json_record(std::type_identity<ImportStats>) {
  using namespace tavolyn::json;
  using S = ImportStats;
  return record<S>("ImportStats", field("orders", &S::orders), field("orderItems", &S::order_items),
      field("kots", &S::kots), field("kotItems", &S::kot_items), field("payments", &S::payments),
      field("creditNotes", &S::credit_notes),
      field("users", &S::users).defaults_to_empty(),
      field("rolePermissions", &S::role_permissions).defaults_to_empty(),
      field("aggregatorOrders", &S::aggregator_orders).defaults_to_empty(),
      field("auditLogs", &S::audit_logs).defaults_to_empty(),
      field("zReports", &S::z_reports).defaults_to_empty(),
      field("reservations", &S::reservations).defaults_to_empty(),
      field("waitlist", &S::waitlist).defaults_to_empty(),
      field("orderTaxBreakdowns", &S::order_tax_breakdowns).defaults_to_empty(),
      field("creditNoteTaxBreakdowns", &S::credit_note_tax_breakdowns).defaults_to_empty(),
      field("paymentRefundTaxBreakdowns", &S::payment_refund_tax_breakdowns).defaults_to_empty(),
      field("zReportTaxBreakdowns", &S::z_report_tax_breakdowns).defaults_to_empty(),
      field("creditTransactions", &S::credit_transactions).defaults_to_empty(),
      field("categories", &S::categories).defaults_to_empty(),
      field("menuItems", &S::menu_items).defaults_to_empty(),
      field("suppliers", &S::suppliers).defaults_to_empty(),
      field("stockItems", &S::stock_items).defaults_to_empty(),
      field("stockMovements", &S::stock_movements).defaults_to_empty(),
      field("purchaseOrders", &S::purchase_orders).defaults_to_empty(),
      field("purchaseOrderItems", &S::purchase_order_items).defaults_to_empty(),
      field("stockAlerts", &S::stock_alerts).defaults_to_empty(),
      field("barWastageRecords", &S::bar_wastage_records).defaults_to_empty(),
      field("customers", &S::customers).defaults_to_empty(),
      field("paymentsReconciled", &S::payments_reconciled).defaults_to_empty(),
      field("settingsUpdated", &S::settings_updated).defaults_to_empty());
}

// The primary's answer to a push. `stats` is always there: a refused push
// carries the all-zero statistics, since the pushing terminal reads every
// answer by one reader that requires them.
struct PushResponse {
  bool success = false;
  std::string message;
  ImportStats stats;
};

template <class = void>
constexpr auto json_record(std::type_identity<PushResponse>) {
  using namespace tavolyn::json;
  using P = PushResponse;
  return record<P>("PushResponse", field("success", &P::success), field("message", &P::message),
                   field("stats", &P::stats));
}

inline constexpr std::string_view kImportSuccessful = "Import successful";

// An imported push: "Import successful" and the import's counters.
PushResponse push_accepted(const ImportStats& stats);
// A refused push (wrong token, a date in the future, a failed import): the
// reason and the all-zero statistics.
PushResponse push_refused(std::string message);

// ---- writing ----
// The compact text. Writing into memory has no failure of its own.
std::string serialize_full_sync_bundle(const FullSyncBundle& bundle);
// The same bytes appended to `out`; fails with "failed to write whole buffer"
// when `out` cannot grow (what it held before is kept, anything appended is
// taken back).
Result<void> serialize_full_sync_bundle_to(std::string& out, const FullSyncBundle& bundle);
std::string serialize_import_stats(const ImportStats& stats);
Result<void> serialize_import_stats_to(std::string& out, const ImportStats& stats);
Result<void> serialize_push_response(std::string& out, const PushResponse& response);

// ---- reading ----
// The deepest a bundle nests: the bundle, a list, a record, and in
// "masterData" a table's rows and their columns' values come to 5 levels.
// Both readers refuse a text that nests deeper, before reading any of it,
// as the JSON reader words a recursion it refuses.
inline constexpr std::size_t kMaxBundleDepth = 16;
// A pulled bundle (the primary's answer): the reader's message with
// " at line L column C", no path. Only white space may follow the bundle.
Result<FullSyncBundle> read_full_sync_bundle(std::string_view text);
// A pushed bundle (the body of the push): on failure the answer to send,
// 422 "Failed to deserialize the JSON body into the target type: " with the
// path to the failing value ("kots[0].version: invalid type: ...") for JSON
// that does not fit, 400 for JSON that is not well formed. Whatever follows
// the bundle is not read. Both read a large bundle's lists side by side
// (bundle_parts.hpp).
Result<FullSyncBundle, json::BodyRejection> read_pushed_full_sync_bundle(std::string_view body);
Result<ImportStats> read_import_stats(std::string_view text);
Result<PushResponse> read_push_response(std::string_view text);

// The position of a key among the bundle's 59 members (0 for "terminalId"
// to 58 for "masterData"), or 59 for any other text: exact, case-sensitive.
std::size_t full_sync_bundle_field_from_str(std::string_view key);
// The same for the 30 keys of ImportStats: 0 to 29, or 30.
std::size_t import_stats_field_from_str(std::string_view key);

}  // namespace tavolyn::sync::full_sync

namespace tavolyn::json {

template <>
struct Codec<sync::full_sync::SortedJson> {
  static std::string expected() { return "any valid JSON value"; }
  static void write(std::string& out, const sync::full_sync::SortedJson& v);
  static Value to_value(const sync::full_sync::SortedJson& v) { return Codec<Value>::to_value(v.value); }
  static bool read_text(TextReader& r, sync::full_sync::SortedJson& out) { return r.parse_value(out.value); }
  static bool read_tree(TreeReader&, const Value& v, sync::full_sync::SortedJson& out) {
    out.value = v;
    return true;
  }
};

// The whole bundle's reader and writer, made once, in bundle_readers.cpp and
// bundle.cpp (the writer alone some twenty seconds of a unit's compile), and
// called from every other unit that reads or writes a whole bundle.
extern template Result<sync::full_sync::FullSyncBundle> from_json<sync::full_sync::FullSyncBundle>(std::string_view);
extern template std::string to_json<sync::full_sync::FullSyncBundle>(const sync::full_sync::FullSyncBundle&);

}  // namespace tavolyn::json
