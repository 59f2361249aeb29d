// The import's drawer, stock and platform records: shifts, cash
// declarations and entries, settlements, open bottles and their pours,
// stock counts, wastage, daily aggregates, the menu and table audits, and
// the platforms' events and reconciliations.
#include "sync/full_sync/import_plan.hpp"

#include <string>

#include "db/business_date.hpp"

namespace tavolyn::sync::full_sync::import_plan {
namespace {

// ---- column lists, in statement order ----

constexpr std::string_view kShiftColumns[] = {"id",           "user_id",       "user_name",     "start_at",
                                              "end_at",       "opening_cash",  "closing_cash",  "expected_cash",
                                              "cash_variance", "status",       "notes",         "terminal_id",
                                              "created_at",   "updated_at",    "business_date",
                                              "closed_figures"};
constexpr std::string_view kCashDeclarationColumns[] = {"id",        "declaration_date", "denominations",
                                                        "declared_total", "expected_cash", "variance",
                                                        "notes",     "created_by",       "created_at",
                                                        "terminal_id"};
constexpr std::string_view kCashEntryColumns[] = {"id",      "entry_type", "amount",      "reason",
                                                  "notes",   "user_id",    "user_name",   "terminal_id",
                                                  "business_date", "created_at", "drawer_shift_id"};
constexpr std::string_view kSettlementColumns[] = {
    "id",            "settlement_date", "payment_method", "gateway_name", "pos_amount",    "settled_amount",
    "gateway_fees",  "difference",      "status",         "bank_reference", "notes",       "settled_by",
    "settled_by_name", "terminal_id",   "expected_fees",  "expected_fee_breakdown", "created_at", "updated_at"};
constexpr std::string_view kOpenBottleColumns[] = {"id",         "stock_item_id", "location_id", "bottle_size_ml",
                                                   "opened_at",  "opened_by",     "initial_ml",  "current_ml",
                                                   "status",     "closed_at",     "closed_reason", "notes",
                                                   "created_at", "updated_at"};
constexpr std::string_view kBottlePourColumns[] = {"id",         "open_bottle_id",   "order_item_id", "quantity_ml",
                                                   "pour_type",  "balance_after_ml", "created_by",    "created_at"};
constexpr std::string_view kPhysicalCountColumns[] = {"id",       "count_date",   "count_time", "location_id",
                                                      "status",   "counted_by",   "completed_at", "notes",
                                                      "created_at", "updated_at"};
constexpr std::string_view kPhysicalCountItemColumns[] = {
    "id",           "physical_count_id", "stock_item_id", "open_bottle_id", "count_type", "sealed_count",
    "tenths_level", "actual_ml",         "theoretical_ml", "variance_ml",   "variance_value", "notes", "created_at"};
constexpr std::string_view kFoodWastageColumns[] = {
    "id",          "stock_item_id", "location_id", "category_id", "quantity",    "unit",        "estimated_value",
    "reason",      "status",        "approved_by", "approval_at", "rejected_reason", "rejected_by", "rejected_at",
    "recorded_by", "terminal_id",   "notes",       "photo_path",  "business_date", "created_at", "updated_at"};
constexpr std::string_view kDailyAggregateColumns[] = {
    "id",            "aggregate_date", "total_orders",    "completed_orders", "cancelled_orders", "gross_sales",
    "net_sales",     "discount_amount", "tax_collected",  "cgst_amount",      "sgst_amount",      "service_charge",
    "packaging_charge", "total_items_sold", "by_payment_method", "by_order_type", "by_category", "hourly_sales",
    "peak_hour",     "peak_hour_sales", "computed_at",    "created_at"};
constexpr std::string_view kMenuItemAuditColumns[] = {"id",         "item_id",    "item_name",       "field_changed",
                                                      "old_value",  "new_value",  "changed_by",      "changed_by_name",
                                                      "terminal_id", "created_at"};
constexpr std::string_view kTableOperationsAuditColumns[] = {"id",           "operation_type",    "details",
                                                             "performed_by", "performed_by_name", "reason",
                                                             "terminal_id",  "created_at"};
// A notice is known by its `notice_id`; its integer id is each terminal's own.
constexpr std::string_view kAggregatorEventColumns[] = {"notice_id",  "platform",     "event_type",   "payload",
                                                        "status",     "attempts",     "max_attempts", "last_attempt",
                                                        "error_message", "created_at"};
// How far a notice has come: given up or delivered, it never goes back to
// waiting; delivered outranks given up (the platform has it).
#define TAVOLYN_NOTICE_RANK(e) "(CASE " e ".status WHEN 'sent' THEN 2 WHEN 'expired' THEN 1 ELSE 0 END)"
constexpr std::string_view kReconciliationColumns[] = {
    "id", "platform", "start_date", "end_date", "filename", "total_rows", "matched_count", "mismatch_count",
    "missing_in_pos_count", "missing_in_payout_count", "resolved_count", "disputed_count", "total_payout_amount",
    "total_pos_amount", "total_commission_csv", "total_commission_expected", "status", "settlement_record_id",
    "created_by", "created_by_name", "created_at", "updated_at"};
constexpr std::string_view kPayoutRowColumns[] = {"id",           "reconciliation_id", "platform_order_id",
                                                  "order_date",   "order_amount",      "commission_amount",
                                                  "payout_amount", "other_deductions", "raw_data",
                                                  "row_number",   "created_at"};
constexpr std::string_view kReconResultColumns[] = {
    "id", "reconciliation_id", "payout_row_id", "order_id", "aggregator_order_id", "platform_order_id",
    "match_status", "csv_order_amount", "csv_commission", "csv_payout", "pos_order_amount", "pos_commission",
    "amount_difference", "commission_difference", "payout_difference", "resolution_status", "dispute_reason",
    "resolution_notes", "resolved_by", "resolved_by_name", "resolved_at", "created_at"};

}  // namespace

void plan_back_office(ImportState& state, std::vector<Piece>& pieces) {
  const FullSyncBundle& bundle = state.bundle;
  auto add = [&pieces](Piece piece) { pieces.push_back(std::move(piece)); };

  static const std::string_view kShiftUpdated[] = {"end_at", "status", "closing_cash", "expected_cash",
                                                   "cash_variance", "notes", "updated_at"};
  static const auto shifts = make_step<models::SyncShift>(
      "shift", "INSERT", "shifts", kShiftColumns,
      // The figures a shift closed with are kept once made: a copy from a
      // terminal that keeps none leaves them.
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kShiftUpdated) +
          ", closed_figures = COALESCE(excluded.closed_figures, shifts.closed_figures) WHERE " +
          later_instant("shifts") +
          // Stamps are whole seconds: a shift closed in the second it opened
          // still closes here. A shift only ever moves from open to closed.
          " OR (" + same_instant("shifts") + " AND shifts.status = 'open' AND excluded.status = 'closed')");
  static const auto cash_declarations = make_step<models::SyncCashDeclaration>(
      "cash_declaration", "INSERT", "cash_declarations", kCashDeclarationColumns, kOnce);
  static const auto cash_entries =
      make_step<models::SyncCashEntry>("cash_entry", "INSERT", "cash_entries", kCashEntryColumns, kOnce);
  static const std::string_view kSettlementUpdated[] = {
      "settled_amount", "gateway_fees", "difference", "status", "bank_reference", "notes", "settled_by",
      "settled_by_name", "expected_fees", "expected_fee_breakdown", "updated_at"};
  static const auto settlements = make_step<models::SyncSettlementRecord>(
      "settlement_record", "INSERT", "settlement_records", kSettlementColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kSettlementUpdated) + " WHERE " +
          later_instant("settlement_records"));
  add(rows_of(shifts, bundle.shifts));
  // A terminal of an earlier release sends its shifts without their day.
  if (!bundle.shifts.empty()) {
    add(whole([](db::Connection& conn) -> Status {
      if (auto placed = db::fill_shift_business_dates(conn); !placed) return err(placed.error().text());
      return {};
    }));
  }
  // A declaration is one drawer's: one that does not name its terminal
  // belongs to the terminal that sent it.
  state.declarations = bundle.cash_declarations;
  for (auto& d : state.declarations) {
    if (!d.terminal_id) d.terminal_id = bundle.terminal_id;
  }
  add(rows_of(cash_declarations, state.declarations));
  add(rows_of(cash_entries, bundle.cash_entries));
  add(rows_of(settlements, bundle.settlement_records));

  static const std::string_view kBottleUpdated[] = {"current_ml", "status", "closed_at", "closed_reason", "notes",
                                                    "updated_at"};
  static const auto open_bottles = make_step<models::SyncOpenBottle>(
      "open_bottle", "INSERT", "open_bottles", kOpenBottleColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kBottleUpdated) + " WHERE " + later_instant("open_bottles"));
  static const auto pours =
      make_step<models::SyncBottlePour>("bottle_pour", "INSERT", "bottle_pours", kBottlePourColumns, kOnce);
  static const std::string_view kCountUpdated[] = {"status", "completed_at", "notes", "updated_at"};
  static const auto counts = make_step<models::SyncPhysicalCount>(
      "physical_count", "INSERT", "physical_counts", kPhysicalCountColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kCountUpdated) + " WHERE " + later_instant("physical_counts"));
  static const auto count_items = make_step<models::SyncPhysicalCountItem>(
      "physical_count_item", "INSERT", "physical_count_items", kPhysicalCountItemColumns, kOnce);
  static const std::string_view kWastageUpdated[] = {"status",      "approved_by", "approval_at", "rejected_reason",
                                                     "rejected_by", "rejected_at", "notes",       "updated_at"};
  static const auto wastage = make_step<models::SyncFoodWastageRecord>(
      "food_wastage_record", "INSERT", "food_wastage_records", kFoodWastageColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kWastageUpdated) + " WHERE " +
          later_instant("food_wastage_records"));
  add(rows_of(open_bottles, bundle.open_bottles));
  add(rows_of(pours, bundle.bottle_pours));
  add(rows_of(counts, bundle.physical_counts));
  add(rows_of(count_items, bundle.physical_count_items));
  add(rows_of(wastage, bundle.food_wastage_records));

  // One aggregate per day, whichever terminal computed it first.
  static const auto aggregates = make_step<models::SyncDailyAggregate>(
      "daily_aggregate", "INSERT", "daily_aggregates", kDailyAggregateColumns, "ON CONFLICT DO NOTHING");
  static const auto menu_audit = make_step<models::SyncMenuItemAudit>("menu_item_audit", "INSERT", "menu_item_audit",
                                                                     kMenuItemAuditColumns, kOnce);
  static const auto table_audit = make_step<models::SyncTableOperationsAudit>(
      "table_operations_audit", "INSERT", "table_operations_audit", kTableOperationsAuditColumns, kOnce);
  // Every terminal comes to the one state of a notice: the one further on,
  // then the one tried more often, then the one tried last (as instants).
  static const auto events = make_step<models::SyncAggregatorEvent>(
      "aggregator_event", "INSERT", "aggregator_events", kAggregatorEventColumns,
      "ON CONFLICT(notice_id) DO UPDATE SET status = excluded.status, attempts = excluded.attempts, "
      "last_attempt = excluded.last_attempt, error_message = excluded.error_message WHERE "
      TAVOLYN_NOTICE_RANK("excluded") " > " TAVOLYN_NOTICE_RANK("aggregator_events") " OR ("
      TAVOLYN_NOTICE_RANK("excluded") " = " TAVOLYN_NOTICE_RANK("aggregator_events") " AND ("
      "COALESCE(excluded.attempts, 0) > COALESCE(aggregator_events.attempts, 0) OR ("
      "COALESCE(excluded.attempts, 0) = COALESCE(aggregator_events.attempts, 0) AND "
      "julianday(excluded.last_attempt) > COALESCE(julianday(aggregator_events.last_attempt), 0))))");
  static const std::string_view kReconciliationUpdated[] = {
      "matched_count", "mismatch_count", "missing_in_pos_count", "missing_in_payout_count", "resolved_count",
      "disputed_count", "total_payout_amount", "total_pos_amount", "total_commission_csv",
      "total_commission_expected", "status", "settlement_record_id", "updated_at"};
  static const auto reconciliations = make_step<models::SyncAggregatorReconciliation>(
      "aggregator_reconciliation", "INSERT", "aggregator_reconciliations", kReconciliationColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kReconciliationUpdated) +
          " WHERE " + later_instant("aggregator_reconciliations"));
  static const auto payout_rows = make_step<models::SyncAggregatorPayoutRow>(
      "aggregator_payout_row", "INSERT", "aggregator_payout_rows", kPayoutRowColumns, kOnce);
  static const std::string_view kResolution[] = {"resolution_status", "dispute_reason", "resolution_notes",
                                                 "resolved_by", "resolved_by_name", "resolved_at"};
  static const auto recon_results = make_step<models::SyncAggregatorReconResult>(
      "aggregator_recon_result", "INSERT", "aggregator_recon_results", kReconResultColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kResolution) +
          " WHERE " + later_instant("aggregator_recon_results", "created_at") +
          " OR (excluded.resolution_status != aggregator_recon_results.resolution_status)");
  add(once_per_key(aggregates, "daily_aggregates", "aggregate_date", bundle.daily_aggregates));
  add(rows_of(menu_audit, bundle.menu_item_audit));
  add(rows_of(table_audit, bundle.table_operations_audit));
  // A notice from a terminal that predates their names goes by the name its
  // copies share (models::legacy_notice_id), as the stored ones were named.
  state.notices = bundle.aggregator_events;
  for (auto& n : state.notices) {
    if (!n.notice_id || n.notice_id->empty()) {
      n.notice_id = models::legacy_notice_id(n.platform, n.event_type, n.created_at, n.payload);
    }
  }
  add(rows_of(events, state.notices));
  add(rows_of(reconciliations, bundle.aggregator_reconciliations));
  add(rows_of(payout_rows, bundle.aggregator_payout_rows));
  add(rows_of(recon_results, bundle.aggregator_recon_results));
}

#undef TAVOLYN_NOTICE_RANK

}  // namespace tavolyn::sync::full_sync::import_plan
