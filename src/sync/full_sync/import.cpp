#include "sync/full_sync/import.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "commands/kots/kot_store.hpp"
#include "commands/orders/order_store.hpp"
#include "commands/orders/totals.hpp"
#include "commands/payments/payment_store.hpp"
#include "commands/reports/report_figures.hpp"
#include "common/random.hpp"
#include "common/log.hpp"
#include "db/error_kinds.hpp"
#include "db/terminal.hpp"
#include "models/record_binding.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::sync::full_sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::full_sync"); }

using Columns = std::span<const std::string_view>;

// ---- column lists, in statement order ----

constexpr std::string_view kSupplierColumns[] = {"id",      "name",          "contact_person", "phone",
                                                 "email",   "address",       "gst_number",     "payment_terms",
                                                 "notes",   "is_active",     "created_at",     "updated_at"};
constexpr std::string_view kPurchaseOrderColumns[] = {
    "id",    "po_number",       "supplier_id", "status",     "order_date",  "expected_date",
    "received_date", "subtotal", "tax_amount", "discount_amount", "total", "shortage_amount",
    "notes", "created_by",      "terminal_id", "created_at", "updated_at"};
constexpr std::string_view kPurchaseOrderItemColumns[] = {"id",       "purchase_order_id", "stock_item_id",
                                                          "ordered_quantity", "received_quantity", "unit_cost",
                                                          "tax_rate", "total_cost", "notes", "created_at"};
constexpr std::string_view kCustomerColumns[] = {
    "id",           "phone",          "name",           "email",           "notes",        "total_orders",
    "total_spent",  "last_order_at",  "loyalty_points", "loyalty_tier",    "lifetime_spent", "consent_marketing",
    "consent_data_storage", "consent_given_at", "created_by", "terminal_id", "is_active", "created_at",
    "updated_at",   "credit_limit",   "credit_balance", "credit_enabled",  "deleted_at",   "deleted_by"};
constexpr std::string_view kReservationColumns[] = {
    "id",         "table_id",  "customer_name", "customer_phone", "party_size",   "reservation_date",
    "reservation_time", "status", "special_requests", "notes",     "confirmed_at", "seated_at",
    "completed_at", "cancelled_at", "cancel_reason", "created_by", "terminal_id", "created_at", "updated_at"};
constexpr std::string_view kPaymentColumns[] = {
    "id",           "order_id",       "amount",        "payment_method", "reference_number", "status",
    "received_amount", "change_amount", "idempotency_key", "gateway_name", "card_last_four", "card_type",
    "card_network", "bank_reference", "authorization_code", "shift_id",  "created_at"};
constexpr std::string_view kCreditNoteColumns[] = {
    "id",          "credit_note_number", "original_order_id", "original_order_number", "reason",
    "subtotal",    "tax_amount",         "cgst_amount",       "sgst_amount",           "vat_amount",
    "total_amount", "status",            "issued_by",         "issued_by_name",        "terminal_id",
    "created_at",  "business_date",      "original_invoice_date", "reason_code",       "recipient_gstin",
    "service_charge_refund", "packaging_charge_refund", "voided_at", "voided_by",    "voided_by_name",
    "void_reason"};
constexpr std::string_view kPaymentRefundColumns[] = {
    "id",     "original_payment_id", "order_id",    "credit_note_id", "amount",        "reason",
    "refund_method", "authorized_by", "authorized_by_name", "status", "terminal_id",  "created_at",
    "refund_type", "cgst_refunded", "sgst_refunded", "vat_refunded"};
constexpr std::string_view kOrderTaxColumns[] = {"id",   "order_id",      "component_code", "component_name",
                                                 "rate", "taxable_amount", "tax_amount",    "display_order"};
constexpr std::string_view kCreditNoteTaxColumns[] = {"id",   "credit_note_id", "component_code", "component_name",
                                                      "rate", "taxable_amount", "tax_amount",     "display_order"};
constexpr std::string_view kRefundTaxColumns[] = {"id",   "payment_refund_id", "component_code", "component_name",
                                                  "rate", "taxable_amount",    "tax_amount",     "display_order"};
constexpr std::string_view kZReportTaxColumns[] = {"id",   "z_report_id",    "component_code", "component_name",
                                                   "rate", "taxable_amount", "tax_amount",     "display_order"};
constexpr std::string_view kAggregatorOrderColumns[] = {
    "id",         "order_id",   "platform",   "platform_order_id", "platform_order_number", "status",
    "rider_name", "rider_phone", "rider_status", "estimated_delivery_time", "customer_name", "customer_phone",
    "delivery_address", "delivery_instructions", "platform_commission", "platform_discount", "platform_data",
    "created_at", "updated_at", "business_date"};
constexpr std::string_view kAuditLogColumns[] = {"id",        "user_id",   "username",    "action",
                                                 "entity_type", "entity_id", "details",   "terminal_id",
                                                 "created_at", "previous_hash", "entry_hash"};
constexpr std::string_view kZReportColumns[] = {
    "id", "report_date", "opening_cash", "closing_cash", "total_orders", "completed_orders", "cancelled_orders",
    "void_count", "refund_count", "refund_amount", "gross_sales", "subtotal", "service_charge_total",
    "packaging_charge_total", "discount_total", "net_sales", "tax_total", "cgst_total", "sgst_total",
    "payment_breakdown", "expected_cash", "declared_cash", "cash_variance", "food_subtotal", "liquor_subtotal",
    "status", "closed_by", "closed_by_name", "closed_at", "notes", "terminal_id", "created_at", "vat_total",
    "round_off_total", "unsettled_orders", "active_orders", "held_orders", "amendment_count",
    "same_day_refund_count", "same_day_refund_amount", "prior_period_refund_count", "prior_period_refund_amount",
    "cash_in_total", "cash_out_total", "manual_discount_total", "offer_discount_total", "direct_order_tax",
    "aggregator_order_tax", "exempt_order_count", "exempt_order_amount", "loyalty_redemption_total",
    "no_shift_opened", "denomination_breakdown", "cash_sales_total", "cash_refund_total", "refund_tax_total"};
constexpr std::string_view kWaitlistColumns[] = {"id",         "customer_name", "customer_phone", "party_size",
                                                 "status",     "quoted_wait_minutes", "notes",    "table_id",
                                                 "seated_at",  "cancelled_at",  "created_by",     "terminal_id",
                                                 "created_at", "updated_at"};
constexpr std::string_view kCreditTransactionColumns[] = {
    "id",        "customer_id",     "transaction_type", "amount",     "balance_after", "order_id", "payment_method",
    "reference_number", "notes",    "idempotency_key",  "created_by", "created_by_name", "terminal_id", "created_at"};
constexpr std::string_view kOrderItemAddonColumns[] = {"id",         "order_item_id", "addon_id",
                                                       "addon_name", "price",         "created_at"};
constexpr std::string_view kOrderOfferColumns[] = {"id",         "order_id",        "offer_id",
                                                   "offer_name", "discount_amount", "applied_automatically",
                                                   "items_affected", "created_at"};
constexpr std::string_view kCreditNoteItemColumns[] = {"id",        "credit_note_id", "order_item_id", "item_name",
                                                       "variant_name", "quantity",    "unit_price",    "tax_rate",
                                                       "total_price", "hsn_code",     "created_at"};
constexpr std::string_view kOrderCancellationColumns[] = {
    "id",           "order_id",   "order_item_id", "item_name", "original_qty", "cancelled_qty", "cancel_type",
    "reason",       "cancelled_by", "cancelled_by_name", "auth_level", "amount_impact", "created_at"};
constexpr std::string_view kKotStatusChangeColumns[] = {"id",         "kot_id",     "order_id",        "old_status",
                                                        "new_status", "changed_by", "changed_by_name", "reason",
                                                        "terminal_id", "created_at"};
constexpr std::string_view kKotCancellationColumns[] = {"id",         "kot_id",          "order_id",
                                                        "reason",     "cancelled_by",    "cancelled_by_name",
                                                        "auth_level", "items_cancelled", "amount_impact",
                                                        "terminal_id", "created_at"};
constexpr std::string_view kLoyaltyTransactionColumns[] = {"id",       "customer_id",   "transaction_type",
                                                           "points",   "balance_after", "order_id",
                                                           "reference_id", "description", "created_by",
                                                           "created_at"};
constexpr std::string_view kCouponUsageColumns[] = {"id",         "coupon_id",        "order_id",
                                                    "customer_phone", "discount_applied", "created_at"};
constexpr std::string_view kOfferUsageColumns[] = {"id",             "offer_id",         "order_id",
                                                   "customer_phone", "discount_applied", "items_affected",
                                                   "created_at"};
constexpr std::string_view kDiscountLogColumns[] = {"id",          "order_id",        "order_item_id",
                                                    "discount_type", "discount_value", "discount_amount",
                                                    "reason_id",   "reason_text",     "coupon_id",
                                                    "approved_by_pin", "created_at"};
constexpr std::string_view kShiftColumns[] = {"id",           "user_id",       "user_name",     "start_at",
                                              "end_at",       "opening_cash",  "closing_cash",  "expected_cash",
                                              "cash_variance", "status",       "notes",         "terminal_id",
                                              "created_at",   "updated_at"};
constexpr std::string_view kCashDeclarationColumns[] = {"id",        "declaration_date", "denominations",
                                                        "declared_total", "expected_cash", "variance",
                                                        "notes",     "created_by",       "created_at",
                                                        "terminal_id"};
constexpr std::string_view kCashEntryColumns[] = {"id",      "entry_type", "amount",      "reason",
                                                  "notes",   "user_id",    "user_name",   "terminal_id",
                                                  "business_date", "created_at"};
constexpr std::string_view kSettlementColumns[] = {
    "id",            "settlement_date", "payment_method", "gateway_name", "pos_amount",    "settled_amount",
    "gateway_fees",  "difference",      "status",         "bank_reference", "notes",       "settled_by",
    "settled_by_name", "terminal_id",   "expected_fees",  "expected_fee_breakdown", "created_at", "updated_at"};
constexpr std::string_view kBottlePourColumns[] = {"id",         "open_bottle_id",   "order_item_id", "quantity_ml",
                                                   "pour_type",  "balance_after_ml", "created_by",    "created_at"};
constexpr std::string_view kOpenBottleColumns[] = {"id",         "stock_item_id", "location_id", "bottle_size_ml",
                                                   "opened_at",  "opened_by",     "initial_ml",  "current_ml",
                                                   "status",     "closed_at",     "closed_reason", "notes",
                                                   "created_at", "updated_at"};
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
constexpr std::string_view kAggregatorEventColumns[] = {"id",         "platform",     "event_type",   "payload",
                                                        "status",     "attempts",     "max_attempts", "last_attempt",
                                                        "error_message", "created_at"};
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

// Settings columns that a bundle never writes, beside the terminal-only set
// that a bundle never carries: the restaurant's identity stays this
// installation's own.
constexpr std::string_view kImportLocalOnlySettings[] = {
    "id",          "terminal_id",     "terminal_name",   "restaurant_uid",    "printer_bill",
    "printer_kot", "printer_counter", "bill_paper_width", "kot_paper_width",  "counter_paper_width",
    "cloud_api_key", "cloud_api_url", "cloud_full_sync_done", "cloud_settings_hash", "cloud_master_data_hash",
    "cloud_last_successful_sync_at", "cloud_backfill_watermark", "audit_key_seed", "audit_hmac_key_backup",
    "encryption_key_source", "setup_completed", "last_successful_lan_sync_date", "last_backup_at",
    "last_backup_error", "backup_consecutive_failures"};

bool never_imported_setting(std::string_view column) {
  for (std::string_view name : kImportLocalOnlySettings) {
    if (name == column) return true;
  }
  return is_local_only_setting(column);
}

// ---- one record, one statement ----

template <class R>
std::string id_text(const R& record) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.id)>, std::string>) {
    return record.id;
  } else {
    return std::to_string(record.id);
  }
}

bool is_foreign_key_error(const db::DbError& e) { return e.extended_code == SQLITE_CONSTRAINT_FOREIGNKEY; }

// What a record that the database refuses does to the import.
enum class Refused {
  EndsImport,  // the first refusal ends and rolls back the import
  Skipped,     // logged at WARN, left out, the import goes on
};

// A table whose rows are copied from one list of the bundle.
struct TableStep {
  std::string_view kind;  // the record's name in messages: "order_item"
  std::string sql;
  Refused refused = Refused::EndsImport;
  std::string rows_sql;  // the same for models::kRowsPerWrite records
};

template <class R>
struct BoundStep {
  TableStep step;
  Result<models::ColumnBinder<R>> binder;
};

template <class R>
BoundStep<R> make_step(std::string_view kind, std::string_view verb, std::string_view table, Columns columns,
                       std::string_view tail, Refused refused = Refused::EndsImport) {
  const std::string rule = tail.empty() ? std::string() : " " + std::string(tail);
  return {TableStep{kind, models::insert_head(verb, table, columns) + rule, refused,
                    models::insert_head(verb, table, columns, models::kRowsPerWrite) + rule},
          models::ColumnBinder<R>::for_columns(columns)};
}

std::string failure_text(std::string_view kind, std::string_view id, std::string_view cause) {
  return "Failed to import " + std::string(kind) + " " + std::string(id) + ": " + std::string(cause);
}

// What one record did: the rows it changed, or that it was passed over.
struct Applied {
  std::uint64_t changed = 0;
  bool passed_over = false;
};

// The outcome of one record, or the refusal that ends the import.
template <class Write>
Result<Applied> apply_record(std::string_view kind, const std::string& id, Refused refused, Write&& write) {
  db::DbResult<int> changed = write();
  if (changed) return Applied{static_cast<std::uint64_t>(*changed), false};
  const std::string message = failure_text(kind, id, changed.error().text());
  if (is_foreign_key_error(changed.error()) || refused == Refused::Skipped) {
    logger()->warn("{}", message);
    return Applied{0, true};
  }
  return err(message);
}

template <class R>
db::DbResult<int> run_bound(db::Connection& conn, const BoundStep<R>& step, const R& record) {
  return models::write_record(conn, step.step.sql, step.binder, record);
}

// ---- the import as a list of pieces ----

// One piece of the import: the records of one list, applied one at a time,
// or a step that only runs whole (count 1). A sliced import may commit
// between any two calls, so each call leaves the database as a finished
// import of the records before it would.
struct Piece {
  std::size_t count = 1;
  std::function<Status(db::Connection&, std::size_t)> apply;
};

Piece whole(std::function<Status(db::Connection&)> step) {
  return {1, [step = std::move(step)](db::Connection& conn, std::size_t) { return step(conn); }};
}

struct NoOrder {
  template <class R>
  void operator()(const R&) const {}
};

// Each record of `records` through `write`: the rows it changed go to
// `counter`, and a record that changed any is handed to `changed`.
template <class R, class Write, class Changed = NoOrder>
Piece records_of(std::string_view kind, Refused refused, const std::vector<R>& records, std::uint64_t* counter,
                 Write write, Changed changed = {}) {
  return {records.size(), [kind, refused, &records, counter, write, changed](db::Connection& conn,
                                                                              std::size_t i) -> Status {
            const R& record = records[i];
            auto applied = TRY(apply_record(kind, id_text(record), refused, [&] { return write(conn, record); }));
            if (counter != nullptr) *counter += applied.changed;
            if (applied.changed > 0) changed(record);
            return {};
          }};
}

// Whether a step must hand each record that changed a row to its `changed`:
// only when the caller asked which orders changed. A statement of several
// rows tells only how many it changed, not which.
enum class Watched { no, yes };

// The pieces of `one_by_one` (a records_of over `records`) taken
// models::kRowsPerWrite at a time through `write_many`, one statement each,
// which costs a fraction of that many statements; `one_by_one` itself when
// each changed record must be named. A statement that fails has written
// nothing (SQLite backs it out), so its records are written again one at a
// time, each under its own rule: the import's outcome and its texts are
// those of one_by_one. The last records short of a whole statement go one
// at a time too.
template <class R, class WriteMany>
Piece in_statements_of_rows(Piece one_by_one, Watched watched, std::string_view kind, const std::vector<R>& records,
                            std::uint64_t* counter, WriteMany write_many) {
  if (watched == Watched::yes) return one_by_one;
  constexpr std::size_t kRows = models::kRowsPerWrite;
  return {(records.size() + kRows - 1) / kRows,
          [one = std::move(one_by_one.apply), kind, &records, counter, write_many](db::Connection& conn,
                                                                                  std::size_t batch) -> Status {
            const std::size_t from = batch * kRows;
            const std::size_t to = std::min(records.size(), from + kRows);
            if (to - from == kRows) {
              db::DbResult<int> changed = write_many(conn, std::span<const R, kRows>(records.data() + from, kRows));
              if (changed) {
                if (counter != nullptr) *counter += static_cast<std::uint64_t>(*changed);
                return {};
              }
              // An error that took the transaction with it leaves nothing to write again into.
              if (!conn.in_transaction()) {
                return err(failure_text(kind, id_text(records[from]), changed.error().text()));
              }
            }
            for (std::size_t i = from; i < to; ++i) TRY(one(conn, i));
            return {};
          }};
}

template <class R, class Changed = NoOrder>
Piece rows_of(const BoundStep<R>& step, const std::vector<R>& records, std::uint64_t* counter = nullptr,
              Changed changed = {}, Watched watched = Watched::no) {
  Piece one_by_one = records_of(
      step.step.kind, step.step.refused, records, counter,
      [&step](db::Connection& conn, const R& record) { return run_bound(conn, step, record); }, changed);
  // A step that names no changed order has nothing to name.
  if (std::is_same_v<Changed, NoOrder>) watched = Watched::no;
  return in_statements_of_rows(std::move(one_by_one), watched, step.step.kind, records, counter,
                               [&step](db::Connection& conn, std::span<const R, models::kRowsPerWrite> rows) {
                                 return models::write_records(conn, step.step.rows_sql, step.binder,
                                                              std::span<const R>(rows));
                               });
}

// Rows that exist once per key by nature (one aggregate per day, one offer
// per order): a row of another id for a key already stored is passed over
// with a warning, and the stored row stays.
template <class R>
Piece once_per_key(const BoundStep<R>& step, std::string_view table, std::string_view key_column,
                   const std::vector<R>& records) {
  return {records.size(), [&step, table, key_column, &records](db::Connection& conn, std::size_t i) -> Status {
            const R& record = records[i];
            const std::string id = id_text(record);
            auto applied =
                TRY(apply_record(step.step.kind, id, step.step.refused, [&] { return run_bound(conn, step, record); }));
            if (applied.changed > 0 || applied.passed_over) return {};
            auto has_id = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM " + std::string(table) + " WHERE id = ?1", id);
            if (has_id && *has_id == 0) {
              logger()->warn("{}", failure_text(step.step.kind, id,
                                                std::string(key_column) + " already stored under another id"));
            }
            return {};
          }};
}

// ---- users and role permissions ----

constexpr std::string_view kUserColumns[] = {"id",         "username",      "display_name", "role",
                                             "email",      "phone",         "is_active",    "last_login_at",
                                             "created_by", "created_at",    "updated_at",   "must_change_password",
                                             "role_id",    "alert_sound_enabled"};

Status import_users(db::Connection& conn, const FullSyncBundle& bundle, ImportStats& stats) {
  static const auto binder = models::ColumnBinder<models::SyncUser>::for_columns(kUserColumns);
  // Credentials are this terminal's own: a new user has none until one is
  // set here, and a stored user's are never touched.
  static const std::string sql =
      "INSERT INTO users (id, username, display_name, role, email, phone, is_active, last_login_at, created_by, "
      "created_at, updated_at, must_change_password, role_id, alert_sound_enabled, password_hash, pin) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, '', NULL) "
      "ON CONFLICT(id) DO UPDATE SET username = excluded.username, display_name = excluded.display_name, "
      "role = excluded.role, email = excluded.email, phone = excluded.phone, is_active = excluded.is_active, "
      "last_login_at = excluded.last_login_at, created_by = excluded.created_by, updated_at = excluded.updated_at, "
      "must_change_password = excluded.must_change_password, role_id = excluded.role_id, "
      "alert_sound_enabled = excluded.alert_sound_enabled WHERE excluded.updated_at > users.updated_at";
  for (const auto& user : bundle.users) {
    db::DbResult<int> changed = models::write_record(conn, sql, binder, user);
    if (changed) {
      stats.users += static_cast<std::uint64_t>(*changed);
      continue;
    }
    const std::string& cause = changed.error().text();
    // The id's own conflict is the upsert's; the only other unique rule is the username.
    if (db::is_unique_violation(changed.error())) {
      logger()->warn("Skipping user {} (username '{}' already taken by a different ID)", user.id, user.username);
      continue;
    }
    const std::string message = failure_text("user", user.id, cause);
    if (is_foreign_key_error(changed.error())) {
      logger()->warn("{}", message);
      continue;
    }
    return err(message);
  }
  return {};
}

Status import_role_permissions(db::Connection& conn, const FullSyncBundle& bundle, ImportStats& stats) {
  if (bundle.role_permissions.empty()) return {};
  if (auto cleared = conn.execute("DELETE FROM role_permissions_v2"); !cleared) {
    return err("Failed to clear role_permissions_v2: " + cleared.error().text());
  }
  for (const auto& grant : bundle.role_permissions) {
    auto inserted = conn.execute(
        "INSERT INTO role_permissions_v2 (role_id, permission_id, created_at) VALUES (?1, ?2, ?3)", grant.role_id,
        grant.permission_id, grant.created_at);
    if (!inserted) {
      const std::string message = "Failed to import role_permission: " + inserted.error().text();
      // A grant of a role or permission that this terminal does not know.
      if (is_foreign_key_error(inserted.error())) {
        logger()->warn("{}", message);
        continue;
      }
      return err(message);
    }
    stats.role_permissions += static_cast<std::uint64_t>(*inserted);
  }
  return {};
}

// ---- settings ----

db::DbResult<void> bind_setting(db::Statement& stmt, const json::Value& value) {
  if (value.is_null()) return stmt.bind(1, db::Null{});
  if (value.is_bool()) return stmt.bind(1, value.as_bool() ? 1 : 0);
  if (value.is_string()) return stmt.bind(1, value.as_string());
  if (value.kind() == json::Value::Kind::Int) return stmt.bind(1, value.as_int());
  if (value.kind() == json::Value::Kind::UInt) {
    // Above the signed range: the nearest double.
    if (value.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return stmt.bind(1, static_cast<std::int64_t>(value.as_uint()));
    }
    return stmt.bind(1, static_cast<double>(value.as_uint()));
  }
  if (value.is_float()) return stmt.bind(1, value.as_float());
  return stmt.bind(1, db::Null{});
}

Status import_settings(db::Connection& conn, const FullSyncBundle& bundle, ImportStats& stats) {
  if (!bundle.settings || !bundle.settings->value.is_object()) return {};
  auto schema = conn.prepare("PRAGMA table_info(settings)");
  if (!schema) return err("Failed to query settings schema: " + schema.error().text());
  if (schema->parameter_count() != 0) {
    return err("Failed to read settings schema: statement expects " + std::to_string(schema->parameter_count()) +
               " parameters");
  }
  const auto names = collect_text_column(*schema, 1);
  const std::set<std::string, std::less<>> local(names.begin(), names.end());
  // Sorted by key, the last of a repeated key standing, as the bundle holds it.
  std::map<std::string_view, const json::Value*> members;
  for (const auto& m : bundle.settings->value.as_object()) members[m.key] = &m.value;
  for (const auto& [key, value] : members) {
    if (never_imported_setting(key)) continue;
    if (!local.contains(key)) {
      logger()->debug("import_settings: skipping unknown column '{}'", key);
      continue;
    }
    if (value->is_array() || value->is_object()) {
      logger()->debug("import_settings: skipping non-scalar column '{}'", key);
      continue;
    }
    // The name is one the local table itself reported, byte for byte.
    auto updated = [&]() -> db::DbResult<void> {
      auto stmt = TRY(conn.prepare("UPDATE settings SET \"" + std::string(key) + "\" = ?1 WHERE id = 1"));
      TRY(bind_setting(stmt, *value));
      TRY(stmt.step());
      return {};
    }();
    if (!updated) {
      logger()->debug("import_settings: failed to update column '{}': {}", key, updated.error().text());
      continue;
    }
    stats.settings_updated = true;
  }
  return {};
}

// ---- orders and KOTs, through their stores ----

Status clean_up_orphaned_kot_items(db::Connection& conn, const FullSyncBundle& bundle) {
  const auto cancelled = collect_cancelled_kot_ids(bundle.kots);
  if (cancelled.empty()) return {};
  std::unordered_set<std::string_view> carried;
  carried.reserve(bundle.kot_items.size());
  for (const auto& item : bundle.kot_items) carried.insert(item.id);
  for (const auto& kot_id : cancelled) {
    auto local = kots::kot_line_ids(conn, kot_id);
    if (!local) return err("M-1 cleanup query failed: " + local.error().text());
    for (const auto& item_id : *local) {
      if (carried.contains(item_id)) continue;
      if (auto deleted = kots::delete_kot_line(conn, item_id); !deleted) {
        return err("M-1 cleanup delete failed: " + deleted.error().text());
      }
      logger()->debug("M-1: Cleaned up orphaned kot_item {} for cancelled KOT {}", item_id, kot_id);
    }
  }
  return {};
}

// ---- Z reports and their breakdowns ----

Status import_z_reports(db::Connection& conn, const FullSyncBundle& bundle, const std::string& local_terminal,
                        ImportStats& stats) {
  static const std::string_view kKept[] = {"id", "report_date", "terminal_id", "created_at"};
  static const auto step = make_step<models::ZReport>(
      "z_report", "INSERT", "z_reports", kZReportColumns,
      "ON CONFLICT(report_date, terminal_id) DO UPDATE SET " + models::excluded_assignments(kZReportColumns, kKept));
  for (const auto& report : bundle.z_reports) {
    // This terminal's own reports are made here, never taken from a copy.
    if (report.terminal_id && *report.terminal_id == local_terminal) continue;
    stats.z_reports += TRY(apply_record("z_report", report.id, Refused::EndsImport,
                                        [&] { return run_bound(conn, step, report); })).changed;
  }
  return {};
}

Status import_z_report_breakdowns(db::Connection& conn, const FullSyncBundle& bundle,
                                  const std::string& local_terminal, ImportStats& stats) {
  static const auto step = make_step<models::ZReportTaxBreakdown>(
      "z_report_tax_breakdown", "INSERT OR REPLACE", "z_report_tax_breakdown", kZReportTaxColumns, "");
  std::unordered_set<std::string_view> own_reports;
  for (const auto& report : bundle.z_reports) {
    if (report.terminal_id && *report.terminal_id == local_terminal) own_reports.insert(report.id);
  }
  for (const auto& row : bundle.z_report_tax_breakdowns) {
    if (own_reports.contains(row.z_report_id)) continue;
    auto stored_terminal = conn.query_optional<std::optional<std::string>>(
        "SELECT terminal_id FROM z_reports WHERE id = ?1", row.z_report_id);
    if (stored_terminal && *stored_terminal && **stored_terminal == local_terminal) continue;
    stats.z_report_tax_breakdowns += TRY(apply_record("z_report_tax_breakdown", row.id, Refused::EndsImport,
                                                      [&] { return run_bound(conn, step, row); })).changed;
  }
  return {};
}

// ---- the end of the import ----

Status cancel_orphaned_payments(db::Connection& conn, ImportStats& stats) {
  auto select = conn.prepare(
      "SELECT p.id FROM payments p\n"
      "JOIN orders o ON o.id = p.order_id\n"
      "WHERE p.status = 'completed' AND o.status = 'cancelled'");
  if (!select) return err(select.error().text());
  const auto ids = collect_text_column(*select, 0);
  for (const auto& id : ids) {
    if (auto updated = payments::mark_payment_cancelled(conn, id); !updated) {
      return err("Failed to cancel orphaned payment " + id + ": " + updated.error().text());
    }
    logger()->warn("Cancelled orphaned payment {} (order was cancelled during sync)", id);
  }
  stats.payments_reconciled = ids.size();
  return {};
}

// The guard of rows that change: a newer `updated_at`, or one where the
// stored row has none.
std::string newer_or_first(std::string_view table) {
  const std::string t(table);
  return " WHERE excluded.updated_at > " + t + ".updated_at OR (excluded.updated_at IS NOT NULL AND " + t +
         ".updated_at IS NULL)";
}

std::string update_only(std::span<const std::string_view> columns) {
  std::string out;
  for (std::string_view c : columns) {
    if (!out.empty()) out += ", ";
    out += std::string(c) + " = excluded." + std::string(c);
  }
  return out;
}

// ---- lines that cancellations removed ----

// What one import run keeps beside its pieces.
struct ImportState {
  ImportState(const FullSyncBundle& b, ImportStats& s, ChangedOrders* c) : bundle(b), stats(s), changed(c) {
    // Only a caller that asks which orders changed needs a year's lines and
    // tickets mapped to their orders.
    if (changed == nullptr) return;
    for (const auto& line : bundle.order_items) lines_to_orders.emplace(line.id, line.order_id);
    for (const auto& kot : bundle.kots) kots_to_orders.emplace(kot.id, kot.order_id);
  }
  const FullSyncBundle& bundle;
  ImportStats& stats;
  ChangedOrders* changed;
  std::vector<models::SyncCashDeclaration> declarations;
  std::unordered_map<std::string_view, std::string_view> lines_to_orders;
  std::unordered_map<std::string_view, std::string_view> kots_to_orders;

  std::string_view order_of_line(std::string_view id) const {
    auto it = lines_to_orders.find(id);
    return it == lines_to_orders.end() ? std::string_view() : it->second;
  }
  std::string_view order_of_kot(std::string_view id) const {
    auto it = kots_to_orders.find(id);
    return it == kots_to_orders.end() ? std::string_view() : it->second;
  }
  void touched(std::string_view order_id) {
    if (changed != nullptr && !order_id.empty()) changed->emplace(order_id);
  }
};

// Removes the stored lines of `ids` (with their add-ons and ticket lines)
// as the cancelling terminal removed them, and bills each order that lost
// one from what it holds now.
Status remove_lines(db::Connection& conn, ImportState& state, const std::set<std::string>& ids) {
  std::set<std::string> orders_left;
  for (const auto& id : ids) {
    auto order = conn.query_optional<std::string>("SELECT order_id FROM order_items WHERE id = ?1", id);
    if (!order) return err("Failed to read cancelled line " + id + ": " + order.error().text());
    if (!*order) continue;
    if (auto r = orders::delete_line_addons(conn, id); !r) return err("Failed to remove cancelled line " + id + ": " + r.error().text());
    if (auto r = kots::delete_kot_lines_of_order_item(conn, id); !r) {
      return err("Failed to remove cancelled line " + id + ": " + r.error().text());
    }
    if (auto r = orders::delete_line(conn, id); !r) return err("Failed to remove cancelled line " + id + ": " + r.error().text());
    logger()->debug("Removed line {} of order {}: cancelled on another terminal", id, **order);
    orders_left.insert(**order);
  }
  for (const auto& order : orders_left) {
    TRY(rebill_keeping_stamp(conn, order, std::chrono::system_clock::now()));
    state.touched(order);
  }
  return {};
}

// A ticket cancelled whole took its lines with it and left no per-line row.
// The ticket lines stored here name its lines: all of them when the copy
// still shows the ticket open (its sender had not heard of the
// cancellation), else those the copy no longer carries. One piece with the
// clean-up of the ticket lines, which would otherwise hide them.
Status remove_lines_of_cancelled_kots(db::Connection& conn, ImportState& state) {
  // The stored tickets cancelled whole are few against a year of tickets:
  // one read of them all, not one query per ticket of the copy, and the
  // copy's tickets and lines looked at only for those.
  auto stmt = conn.prepare_cached(
      "SELECT ki.kot_id, ki.order_item_id FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
      "WHERE k.status = 'cancelled' AND EXISTS (SELECT 1 FROM kot_cancellations c WHERE c.kot_id = ki.kot_id)");
  if (!stmt) return err("Failed to read lines of cancelled KOTs: " + stmt.error().text());
  std::vector<std::pair<std::string, std::string>> stored;  // ticket, line
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return err("Failed to read lines of cancelled KOTs: " + has_row.error().text());
    if (!*has_row) break;
    auto kot = stmt->row().get<std::string>(0);
    auto id = stmt->row().get<std::string>(1);
    if (kot && id) stored.emplace_back(std::move(*kot), std::move(*id));
  }
  std::set<std::string> lines;
  if (!stored.empty()) {
    std::unordered_set<std::string_view> wanted;
    for (const auto& row : stored) wanted.insert(row.first);
    // Whether the copy shows each of those tickets cancelled; one that only
    // its cancellations name counts as not.
    std::unordered_map<std::string_view, bool> named;
    for (const auto& kot : state.bundle.kots) {
      if (wanted.contains(kot.id)) named.insert_or_assign(kot.id, kot.status == "cancelled");
    }
    for (const auto& c : state.bundle.kot_cancellations) {
      if (wanted.contains(c.kot_id)) named.emplace(c.kot_id, false);
    }
    std::set<std::pair<std::string_view, std::string_view>> carried;
    for (const auto& item : state.bundle.kot_items) {
      if (named.contains(item.kot_id)) carried.emplace(item.kot_id, item.order_item_id);
    }
    for (auto& [kot, id] : stored) {
      auto found = named.find(kot);
      if (found == named.end()) continue;
      if (!found->second || !carried.contains({kot, id})) lines.insert(id);
    }
  }
  TRY(clean_up_orphaned_kot_items(conn, state.bundle));
  return remove_lines(conn, state, lines);
}

// A line cancelled whole, on whichever terminal: its cancellation row is
// the one trace that travels.
Status remove_cancelled_lines(db::Connection& conn, ImportState& state) {
  // One pass over the cancellations (no index on their line), not one per
  // line of a year's copy; the copy's lines looked at only when some line
  // stored here was cancelled whole.
  auto whole_lines = conn.query_column<std::string>(
      "SELECT DISTINCT order_item_id FROM order_cancellations "
      "WHERE cancel_type = 'full_item' AND order_item_id IS NOT NULL");
  if (!whole_lines) return err("Failed to read cancellations of lines: " + whole_lines.error().text());
  std::set<std::string> cancelled;
  if (!whole_lines->empty()) {
    const std::unordered_set<std::string_view> whole(whole_lines->begin(), whole_lines->end());
    for (const auto& line : state.bundle.order_items) {
      if (whole.contains(line.id)) cancelled.insert(line.id);
    }
    for (const auto& c : state.bundle.order_cancellations) {
      if (c.cancel_type == "full_item" && c.order_item_id && whole.contains(*c.order_item_id)) {
        cancelled.insert(*c.order_item_id);
      }
    }
  }
  return remove_lines(conn, state, cancelled);
}

std::vector<Piece> plan_pieces(ImportState& state) {
  const FullSyncBundle& bundle = state.bundle;
  ImportStats& stats = state.stats;
  ImportState* const run = &state;
  std::vector<Piece> pieces;
  auto add = [&pieces](Piece piece) { pieces.push_back(std::move(piece)); };
  add(whole([run](db::Connection& conn) { return import_users(conn, run->bundle, run->stats); }));
  add(whole([run](db::Connection& conn) { return import_role_permissions(conn, run->bundle, run->stats); }));
  add(whole([run](db::Connection& conn) { return import_settings(conn, run->bundle, run->stats); }));

  // Purchasing: a refused row never ends the import.
  static const auto suppliers = make_step<models::SyncSupplier>(
      "supplier", "INSERT", "suppliers", kSupplierColumns,
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, contact_person = excluded.contact_person, "
      "phone = excluded.phone, email = excluded.email, address = excluded.address, "
      "gst_number = excluded.gst_number, payment_terms = excluded.payment_terms, notes = excluded.notes, "
      "is_active = excluded.is_active, updated_at = excluded.updated_at "
      "WHERE excluded.updated_at > suppliers.updated_at",
      Refused::Skipped);
  static const auto purchase_orders = make_step<models::SyncPurchaseOrder>(
      "purchase_order", "INSERT", "purchase_orders", kPurchaseOrderColumns,
      "ON CONFLICT(id) DO UPDATE SET status = excluded.status, received_date = excluded.received_date, "
      "subtotal = excluded.subtotal, tax_amount = excluded.tax_amount, discount_amount = excluded.discount_amount, "
      "total = excluded.total, shortage_amount = excluded.shortage_amount, notes = excluded.notes, "
      "updated_at = excluded.updated_at WHERE excluded.updated_at > purchase_orders.updated_at",
      Refused::Skipped);
  static const auto purchase_order_items = make_step<models::SyncPurchaseOrderItem>(
      "purchase_order_item", "INSERT", "purchase_order_items", kPurchaseOrderItemColumns,
      "ON CONFLICT(id) DO UPDATE SET ordered_quantity = excluded.ordered_quantity, "
      "received_quantity = MAX(excluded.received_quantity, purchase_order_items.received_quantity), "
      "unit_cost = excluded.unit_cost, tax_rate = excluded.tax_rate, total_cost = excluded.total_cost, "
      "notes = excluded.notes",
      Refused::Skipped);
  add(rows_of(suppliers, bundle.suppliers, &stats.suppliers));
  add(rows_of(purchase_orders, bundle.purchase_orders, &stats.purchase_orders));
  add(rows_of(purchase_order_items, bundle.purchase_order_items, &stats.purchase_order_items));

  // Owners of later rows: customers (credit sales), reservations (orders).
  static const auto customers = make_step<models::Customer>("customer", "INSERT", "customers", kCustomerColumns,
                                                            "ON CONFLICT(id) DO NOTHING", Refused::Skipped);
  add(rows_of(customers, bundle.customers, &stats.customers));
  static const std::string_view kReservationTimes[] = {"confirmed_at", "seated_at", "completed_at",
                                                       "cancelled_at"};
  static const std::string_view kReservationUpdated[] = {
      "table_id", "customer_name", "customer_phone", "party_size", "reservation_date", "reservation_time",
      "status", "special_requests", "notes", "cancel_reason", "updated_at"};
  static const auto reservations = [&] {
    std::string set = update_only(kReservationUpdated);
    for (std::string_view c : kReservationTimes) {
      set += ", " + std::string(c) + " = COALESCE(excluded." + std::string(c) + ", reservations." + std::string(c) + ")";
    }
    return make_step<models::Reservation>("reservation", "INSERT", "reservations", kReservationColumns,
                                          "ON CONFLICT(id) DO UPDATE SET " + set +
                                              " WHERE excluded.updated_at > reservations.updated_at");
  }();
  add(rows_of(reservations, bundle.reservations, &stats.reservations));

  const Watched watched = state.changed != nullptr ? Watched::yes : Watched::no;
  // A store's records, through its statement of several rows unless each
  // changed record must be named.
  const auto from_store = [watched](std::string_view kind, const auto& records, std::uint64_t* counter,
                                    auto write_one, auto write_many, auto changed) {
    return in_statements_of_rows(records_of(kind, Refused::EndsImport, records, counter, write_one, changed), watched,
                                 kind, records, counter, write_many);
  };
  auto order_changed = [run](const auto& row) { run->touched(row.order_id); };
  add(from_store("order", bundle.orders, &stats.orders, orders::merge_received_order,
                 orders::merge_received_orders, [run](const models::Order& o) { run->touched(o.id); }));
  add(from_store("order_item", bundle.order_items, &stats.order_items, orders::merge_received_line,
                 orders::merge_received_lines, order_changed));
  add(from_store("kot", bundle.kots, &stats.kots, kots::merge_received_kot, kots::merge_received_kots,
                 order_changed));
  add(from_store("kot_item", bundle.kot_items, &stats.kot_items, kots::merge_received_kot_line,
                 kots::merge_received_kot_lines,
                 [run](const models::SyncKotItem& i) { run->touched(run->order_of_kot(i.kot_id)); }));
  // A ticket's cancellation before its lines' removal and clean-up.
  static const auto kot_cancellations = make_step<models::SyncKotCancellation>(
      "kot_cancellation", "INSERT", "kot_cancellations", kKotCancellationColumns, "ON CONFLICT(id) DO NOTHING");
  add(rows_of(kot_cancellations, bundle.kot_cancellations));
  add(whole([run](db::Connection& conn) { return remove_lines_of_cancelled_kots(conn, *run); }));

  static const auto payments =
      make_step<models::Payment>("payment", "INSERT OR IGNORE", "payments", kPaymentColumns, "");
  static const auto credit_notes =
      make_step<models::CreditNote>("credit_note", "INSERT OR IGNORE", "credit_notes", kCreditNoteColumns, "");
  static const auto refunds = make_step<models::PaymentRefund>("payment_refund", "INSERT OR IGNORE",
                                                               "payment_refunds", kPaymentRefundColumns, "");
  static const auto order_tax = make_step<models::OrderTaxBreakdown>(
      "order_tax_breakdown", "INSERT OR REPLACE", "order_tax_breakdown", kOrderTaxColumns, "");
  static const auto credit_note_tax = make_step<models::CreditNoteTaxBreakdown>(
      "cn_tax_breakdown", "INSERT OR REPLACE", "credit_note_tax_breakdown", kCreditNoteTaxColumns, "");
  static const auto refund_tax = make_step<models::PaymentRefundTaxBreakdown>(
      "payment_refund_tax_breakdown", "INSERT OR REPLACE", "payment_refund_tax_breakdown", kRefundTaxColumns, "");
  add(rows_of(payments, bundle.payments, &stats.payments, order_changed, watched));
  add(rows_of(credit_notes, bundle.credit_notes, &stats.credit_notes));
  add(rows_of(refunds, bundle.payment_refunds, nullptr, order_changed, watched));
  add(rows_of(order_tax, bundle.order_tax_breakdowns, &stats.order_tax_breakdowns));
  add(rows_of(credit_note_tax, bundle.credit_note_tax_breakdowns, &stats.credit_note_tax_breakdowns));
  add(rows_of(refund_tax, bundle.payment_refund_tax_breakdowns, &stats.payment_refund_tax_breakdowns));
  add(whole([run](db::Connection& conn) {
    return import_z_reports(conn, run->bundle, db::get_terminal_id_or_default(conn), run->stats);
  }));
  add(whole([run](db::Connection& conn) {
    return import_z_report_breakdowns(conn, run->bundle, db::get_terminal_id_or_default(conn), run->stats);
  }));

  static const std::string_view kAggregatorUpdated[] = {
      "status", "rider_name", "rider_phone", "rider_status", "estimated_delivery_time", "customer_name",
      "customer_phone", "delivery_address", "delivery_instructions", "platform_commission", "platform_discount",
      "platform_data"};
  static const auto aggregator_orders = make_step<models::AggregatorOrder>(
      "aggregator_order", "INSERT", "aggregator_orders", kAggregatorOrderColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kAggregatorUpdated) +
          ", business_date = COALESCE(excluded.business_date, aggregator_orders.business_date), "
          "updated_at = excluded.updated_at WHERE excluded.updated_at > aggregator_orders.updated_at");
  static const auto audit_logs =
      make_step<models::AuditLog>("audit_log", "INSERT OR IGNORE", "audit_logs", kAuditLogColumns, "");
  static const std::string_view kWaitlistUpdated[] = {"customer_name", "customer_phone", "party_size", "status",
                                                      "quoted_wait_minutes", "notes", "table_id"};
  static const auto waitlist = make_step<models::WaitlistEntry>(
      "waitlist entry", "INSERT", "waitlist", kWaitlistColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kWaitlistUpdated) +
          ", seated_at = COALESCE(excluded.seated_at, waitlist.seated_at), "
          "cancelled_at = COALESCE(excluded.cancelled_at, waitlist.cancelled_at), updated_at = excluded.updated_at "
          "WHERE excluded.updated_at > waitlist.updated_at");
  add(rows_of(aggregator_orders, bundle.aggregator_orders, &stats.aggregator_orders));
  add(rows_of(audit_logs, bundle.audit_logs, &stats.audit_logs));
  add(rows_of(waitlist, bundle.waitlist, &stats.waitlist));

  static const auto credit_transactions = make_step<models::CreditTransaction>(
      "credit_transaction", "INSERT OR IGNORE", "credit_transactions", kCreditTransactionColumns, "");
  add(rows_of(credit_transactions, bundle.credit_transactions, &stats.credit_transactions));
  if (!bundle.credit_transactions.empty()) {
    add(whole([](db::Connection& conn) -> Status {
      // A balance is what the ledger sums to, never a sender's figure.
      auto recalculated = conn.execute(
          "UPDATE customers SET credit_balance = COALESCE((SELECT SUM(amount) FROM credit_transactions "
          "WHERE customer_id = customers.id), 0.0) WHERE id IN (SELECT DISTINCT customer_id FROM "
          "credit_transactions)");
      if (!recalculated) return err("Failed to recalculate credit balances: " + recalculated.error().text());
      return {};
    }));
  }

  constexpr std::string_view kOnce = "ON CONFLICT(id) DO NOTHING";
  static const auto addons = make_step<models::SyncOrderItemAddon>("order_item_addon", "INSERT", "order_item_addons",
                                                                  kOrderItemAddonColumns, kOnce);
  // One offer per order, whichever terminal applied it first.
  static const auto offers = make_step<models::SyncOrderOffer>("order_offer", "INSERT", "order_offers",
                                                              kOrderOfferColumns, "ON CONFLICT DO NOTHING");
  static const auto credit_note_items = make_step<models::SyncCreditNoteItem>(
      "credit_note_item", "INSERT", "credit_note_items", kCreditNoteItemColumns, kOnce);
  static const auto order_cancellations = make_step<models::SyncOrderCancellation>(
      "order_cancellation", "INSERT", "order_cancellations", kOrderCancellationColumns, kOnce);
  static const auto kot_status_changes = make_step<models::SyncKotStatusChange>(
      "kot_status_change", "INSERT", "kot_status_changes", kKotStatusChangeColumns, kOnce);
  static const auto loyalty = make_step<models::SyncLoyaltyTransaction>(
      "loyalty_transaction", "INSERT", "loyalty_transactions", kLoyaltyTransactionColumns, kOnce);
  static const auto coupon_usages =
      make_step<models::SyncCouponUsage>("coupon_usage", "INSERT", "coupon_usages", kCouponUsageColumns, kOnce);
  static const auto offer_usages =
      make_step<models::SyncOfferUsage>("offer_usage", "INSERT", "offer_usages", kOfferUsageColumns, kOnce);
  static const auto discount_logs =
      make_step<models::SyncDiscountLog>("discount_log", "INSERT", "discount_logs", kDiscountLogColumns, kOnce);
  add(rows_of(
      addons, bundle.order_item_addons, nullptr,
      [run](const models::SyncOrderItemAddon& a) { run->touched(run->order_of_line(a.order_item_id)); }, watched));
  add(once_per_key(offers, "order_offers", "order_id", bundle.order_offers));
  add(rows_of(credit_note_items, bundle.credit_note_items));
  add(rows_of(order_cancellations, bundle.order_cancellations));
  add(whole([run](db::Connection& conn) { return remove_cancelled_lines(conn, *run); }));
  add(rows_of(kot_status_changes, bundle.kot_status_changes));
  add(rows_of(loyalty, bundle.loyalty_transactions));
  add(rows_of(coupon_usages, bundle.coupon_usages));
  add(rows_of(offer_usages, bundle.offer_usages));
  add(rows_of(discount_logs, bundle.discount_logs));

  static const std::string_view kShiftUpdated[] = {"end_at", "status", "closing_cash", "expected_cash",
                                                   "cash_variance", "notes", "updated_at"};
  static const auto shifts = make_step<models::SyncShift>(
      "shift", "INSERT", "shifts", kShiftColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kShiftUpdated) + newer_or_first("shifts"));
  static const auto cash_declarations = make_step<models::SyncCashDeclaration>(
      "cash_declaration", "INSERT", "cash_declarations", kCashDeclarationColumns, kOnce);
  static const auto cash_entries =
      make_step<models::SyncCashEntry>("cash_entry", "INSERT", "cash_entries", kCashEntryColumns, kOnce);
  static const std::string_view kSettlementUpdated[] = {
      "settled_amount", "gateway_fees", "difference", "status", "bank_reference", "notes", "settled_by",
      "settled_by_name", "expected_fees", "expected_fee_breakdown", "updated_at"};
  static const auto settlements = make_step<models::SyncSettlementRecord>(
      "settlement_record", "INSERT", "settlement_records", kSettlementColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kSettlementUpdated) + newer_or_first("settlement_records"));
  add(rows_of(shifts, bundle.shifts));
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
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kBottleUpdated) + newer_or_first("open_bottles"));
  static const auto pours =
      make_step<models::SyncBottlePour>("bottle_pour", "INSERT", "bottle_pours", kBottlePourColumns, kOnce);
  static const std::string_view kCountUpdated[] = {"status", "completed_at", "notes", "updated_at"};
  static const auto counts = make_step<models::SyncPhysicalCount>(
      "physical_count", "INSERT", "physical_counts", kPhysicalCountColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kCountUpdated) + newer_or_first("physical_counts"));
  static const auto count_items = make_step<models::SyncPhysicalCountItem>(
      "physical_count_item", "INSERT", "physical_count_items", kPhysicalCountItemColumns, kOnce);
  static const std::string_view kWastageUpdated[] = {"status",      "approved_by", "approval_at", "rejected_reason",
                                                     "rejected_by", "rejected_at", "notes",       "updated_at"};
  static const auto wastage = make_step<models::SyncFoodWastageRecord>(
      "food_wastage_record", "INSERT", "food_wastage_records", kFoodWastageColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kWastageUpdated) + newer_or_first("food_wastage_records"));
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
  static const auto events = make_step<models::SyncAggregatorEvent>("aggregator_event", "INSERT OR IGNORE",
                                                                   "aggregator_events", kAggregatorEventColumns, "");
  static const std::string_view kReconciliationUpdated[] = {
      "matched_count", "mismatch_count", "missing_in_pos_count", "missing_in_payout_count", "resolved_count",
      "disputed_count", "total_payout_amount", "total_pos_amount", "total_commission_csv",
      "total_commission_expected", "status", "settlement_record_id", "updated_at"};
  static const auto reconciliations = make_step<models::SyncAggregatorReconciliation>(
      "aggregator_reconciliation", "INSERT", "aggregator_reconciliations", kReconciliationColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kReconciliationUpdated) +
          newer_or_first("aggregator_reconciliations"));
  static const auto payout_rows = make_step<models::SyncAggregatorPayoutRow>(
      "aggregator_payout_row", "INSERT", "aggregator_payout_rows", kPayoutRowColumns, kOnce);
  static const std::string_view kResolution[] = {"resolution_status", "dispute_reason", "resolution_notes",
                                                 "resolved_by", "resolved_by_name", "resolved_at"};
  static const auto recon_results = make_step<models::SyncAggregatorReconResult>(
      "aggregator_recon_result", "INSERT", "aggregator_recon_results", kReconResultColumns,
      "ON CONFLICT(id) DO UPDATE SET " + update_only(kResolution) +
          " WHERE excluded.created_at > aggregator_recon_results.created_at "
          "OR (excluded.resolution_status != aggregator_recon_results.resolution_status)");
  add(once_per_key(aggregates, "daily_aggregates", "aggregate_date", bundle.daily_aggregates));
  add(rows_of(menu_audit, bundle.menu_item_audit));
  add(rows_of(table_audit, bundle.table_operations_audit));
  add(rows_of(events, bundle.aggregator_events));
  add(rows_of(reconciliations, bundle.aggregator_reconciliations));
  add(rows_of(payout_rows, bundle.aggregator_payout_rows));
  add(rows_of(recon_results, bundle.aggregator_recon_results));

  add(whole([run](db::Connection& conn) { return cancel_orphaned_payments(conn, run->stats); }));
  return pieces;
}


// The pieces in order, and which comes next.
class ImportPlan {
 public:
  ImportPlan(const FullSyncBundle& bundle, ImportStats& stats, ChangedOrders* changed)
      : state_(bundle, stats, changed), pieces_(plan_pieces(state_)) {
    skip_empty();
  }
  ImportPlan(const ImportPlan&) = delete;
  ImportPlan& operator=(const ImportPlan&) = delete;

  bool done() const { return piece_ == pieces_.size(); }

  // The next record of a list, or the next whole step.
  Status step(db::Connection& conn) {
    if (done()) return {};
    TRY(pieces_[piece_].apply(conn, index_));
    if (++index_ == pieces_[piece_].count) {
      ++piece_;
      index_ = 0;
      skip_empty();
    }
    return {};
  }

  Status run_all(db::Connection& conn) {
    while (!done()) TRY(step(conn));
    return {};
  }

 private:
  void skip_empty() {
    while (piece_ < pieces_.size() && pieces_[piece_].count == 0) ++piece_;
  }

  ImportState state_;
  std::vector<Piece> pieces_;
  std::size_t piece_ = 0;
  std::size_t index_ = 0;
};

// The connection that a sliced import began on is still the shared one: a
// restore parks it and opens another, which holds none of its marks.
constexpr std::string_view kRunMarks = "CREATE TEMP TABLE IF NOT EXISTS full_sync_import_runs (mark TEXT PRIMARY KEY)";

Status mark_run(db::Connection& conn, const std::string& mark) {
  auto made = conn.execute_batch(std::string(kRunMarks));
  if (!made) return err("Failed to start import transaction: " + made.error().text());
  auto marked = conn.execute("INSERT INTO temp.full_sync_import_runs (mark) VALUES (?1)", mark);
  if (!marked) return err("Failed to start import transaction: " + marked.error().text());
  return {};
}

// A slice's commit need not wait for the disk: with the log, a commit
// without it can be lost to a power cut but never leaves the file broken,
// and a lost slice only moves rows forward that the next bundle brings
// again. The till's own commits, between the slices, keep waiting for it,
// and the first of them makes every slice before it durable with it.
// The level is set outside the slice's transaction (SQLite refuses it
// inside) and put back however the slice ends.
class SliceWithoutSync {
 public:
  explicit SliceWithoutSync(db::Connection& conn) : conn_(conn) {
    auto usual = conn_.query_one<std::int64_t>("PRAGMA synchronous");
    if (usual && *usual > 1 && conn_.execute_batch("PRAGMA synchronous = NORMAL")) usual_ = *usual;
  }
  ~SliceWithoutSync() {
    // A pragma takes no bound value; this one is the connection's own level.
    if (usual_) (void)conn_.execute_batch("PRAGMA synchronous = " + std::to_string(*usual_));
  }
  SliceWithoutSync(const SliceWithoutSync&) = delete;
  SliceWithoutSync& operator=(const SliceWithoutSync&) = delete;

 private:
  db::Connection& conn_;
  std::optional<std::int64_t> usual_;
};

// What a year's import asks of SQLite that a till's day does not. Its
// slices dirty far more pages than the default cache of 2 MB holds, so
// they spilled to the log in the middle of a slice; the cache grows to
// kImportCacheKib for the import and shrinks back after it (also when the
// import fails; a connection replaced in between is closed with its
// setting). The log is copied into the file by the database's copier,
// beside the slices and with no lock held (see db::Database); the import
// only asks for a copy once the log has passed `log_pages`, and once it has
// passed `log_bound` copies it itself before its next slice, with no lock
// held, so that SQLite can start the log afresh: a slice's commit then
// never finds the log past the point where a commit copies it itself.
inline constexpr int kImportCacheKib = 64 * 1024;
static_assert(kImportLogBound * 2 <= db::LogCopyLimits{}.commit_frames,
              "a slice's commit must find the log short of where a commit copies it");

class ImportTuning {
 public:
  ImportTuning(db::Database& db, const SlicedImport& options)
      : db_(db), log_pages_(options.log_pages), log_bound_(options.log_bound) {}
  ImportTuning(const ImportTuning&) = delete;
  ImportTuning& operator=(const ImportTuning&) = delete;

  // On the shared connection, before the first slice.
  void apply(db::Connection& conn) {
    auto cache = conn.query_one<std::int64_t>("PRAGMA cache_size");
    if (!cache) return;
    if (!conn.execute_batch("PRAGMA cache_size = " + std::to_string(-kImportCacheKib))) return;
    usual_cache_ = *cache;
  }

  // On the shared connection, after the last slice or a failed one.
  void restore(db::Connection& conn) {
    // A pragma takes no bound value; this is the connection's own level.
    if (usual_cache_) (void)conn.execute_batch("PRAGMA cache_size = " + std::to_string(*usual_cache_));
    usual_cache_.reset();
  }

  // After a slice, with no lock held.
  void after_slice() {
    const int frames = db_.log_frames();
    if (frames >= log_bound_) {
      db_.copy_log();
    } else if (frames >= log_pages_) {
      db_.request_log_copy();
    }
  }

  // All of the log, so that the file alone holds what the import wrote.
  void copy_all() { db_.copy_log(); }

 private:
  db::Database& db_;
  int log_pages_;
  int log_bound_;
  std::optional<std::int64_t> usual_cache_;
};

// ---- a fresh terminal's first import: the big tables' indexes set aside ----

// A fresh terminal's first pull writes a year into empty tables. Kept up
// row by row, their secondary indexes cost more than the rows themselves
// (an order enters some twenty of them, each at its own place); made again
// from the whole tables at the end, they cost a fraction of that. So when
// every one of these tables is empty at the start and the bundle brings at
// least SlicedImport::rebuild_indexes_from of their rows, the indexes that
// may go are dropped in the first slice and made again, one per slice,
// after the last. What stays: every UNIQUE index (a rule the import obeys
// as it writes), the primary keys, and for each foreign-key column that no
// whole UNIQUE index leads with the narrowest index that leads with it (the
// import's own lookups of a row's dependants, such as a line's order being
// billed again). Each dropped index is listed in kSetAsideTable in the
// transaction that drops it and struck off in the one that makes it again,
// so that an import that ends in between leaves it to the next opening,
// which makes it again (db/migrations.cpp).
constexpr std::string_view kBulkTables[] = {"orders",    "order_items", "kots",
                                            "kot_items", "payments",    "order_tax_breakdown"};
constexpr std::string_view kSetAsideTable =
    "CREATE TABLE IF NOT EXISTS full_sync_dropped_indexes (name TEXT PRIMARY KEY, sql TEXT NOT NULL)";

std::uint64_t bulk_rows(const FullSyncBundle& b) {
  return b.orders.size() + b.order_items.size() + b.kots.size() + b.kot_items.size() + b.payments.size() +
         b.order_tax_breakdowns.size();
}

struct SetAsideIndex {
  std::string name;
  std::string sql;
};

// The indexes of `table` that may go, by the rule above.
db::DbResult<std::vector<SetAsideIndex>> indexes_that_may_go(db::Connection& conn, std::string_view table) {
  const auto keys = TRY(conn.query_column<std::string>("SELECT \"from\" FROM pragma_foreign_key_list(?1)", table));
  struct Candidate {
    SetAsideIndex index;
    std::optional<std::string> first;  // none for an expression
    std::int64_t columns = 0;
  };
  std::vector<Candidate> candidates;
  auto stmt = TRY(conn.prepare(
      "SELECT il.name, m.sql, (SELECT name FROM pragma_index_info(il.name) WHERE seqno = 0), "
      "(SELECT COUNT(*) FROM pragma_index_info(il.name)) "
      "FROM pragma_index_list(?1) il JOIN sqlite_master m ON m.type = 'index' AND m.name = il.name "
      "WHERE il.origin = 'c' AND il.\"unique\" = 0 AND m.sql IS NOT NULL ORDER BY il.name"));
  TRY(stmt.bind_all(table));
  for (;;) {
    if (!TRY(stmt.step())) break;
    db::Row row = stmt.row();
    Candidate c;
    c.index.name = TRY(row.get<std::string>(0));
    c.index.sql = TRY(row.get<std::string>(1));
    c.first = TRY(row.get<std::optional<std::string>>(2));
    c.columns = TRY(row.get<std::int64_t>(3));
    candidates.push_back(std::move(c));
  }
  // A whole UNIQUE index that leads with a key serves its lookups already:
  // the tax rows' (order, component) rule, say, for their order.
  const auto led = TRY(conn.query_column<std::optional<std::string>>(
      "SELECT (SELECT name FROM pragma_index_info(il.name) WHERE seqno = 0) FROM pragma_index_list(?1) il "
      "WHERE il.\"unique\" = 1 AND il.partial = 0",
      table));
  const std::set<std::optional<std::string>> led_by_unique(led.begin(), led.end());
  std::set<std::string> stays;
  for (const auto& key : keys) {
    if (led_by_unique.contains(key)) continue;
    const Candidate* narrowest = nullptr;
    for (const auto& c : candidates) {
      if (c.first == key && (narrowest == nullptr || c.columns < narrowest->columns)) narrowest = &c;
    }
    if (narrowest != nullptr) stays.insert(narrowest->index.name);
  }
  std::vector<SetAsideIndex> out;
  for (auto& c : candidates) {
    if (!stays.contains(c.index.name)) out.push_back(std::move(c.index));
  }
  return out;
}

// Inside the first slice's transaction: the indexes dropped and listed, or
// none when the terminal holds rows of its own or the bundle is small.
Result<std::vector<SetAsideIndex>> set_indexes_aside(db::Connection& conn, const FullSyncBundle& bundle,
                                                     std::uint64_t from) {
  std::vector<SetAsideIndex> dropped;
  if (bulk_rows(bundle) < from) return dropped;
  const auto failed = [](const db::DbError& e) { return err("Failed to set the indexes aside: " + e.text()); };
  for (std::string_view table : kBulkTables) {
    // The table names are this file's own.
    auto held = conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM " + std::string(table) + ")");
    if (!held) return failed(held.error());
    if (*held != 0) return dropped;
  }
  if (auto made = conn.execute_batch(std::string(kSetAsideTable)); !made) return failed(made.error());
  for (std::string_view table : kBulkTables) {
    auto indexes = indexes_that_may_go(conn, table);
    if (!indexes) return failed(indexes.error());
    for (auto& index : *indexes) {
      auto listed = conn.execute("INSERT INTO full_sync_dropped_indexes (name, sql) VALUES (?1, ?2)", index.name,
                                 index.sql);
      if (!listed) return failed(listed.error());
      // The name is one SQLite itself reported.
      auto gone = conn.execute_batch("DROP INDEX \"" + index.name + "\"");
      if (!gone) return failed(gone.error());
      dropped.push_back(std::move(index));
    }
  }
  return dropped;
}

// Inside a transaction of its own: `index` made again and struck off.
Status make_index_again(db::Connection& conn, const SetAsideIndex& index) {
  if (auto made = conn.execute_batch(index.sql); !made) {
    return err("Failed to make index " + index.name + " again: " + made.error().text());
  }
  if (auto struck = conn.execute("DELETE FROM full_sync_dropped_indexes WHERE name = ?1", index.name); !struck) {
    return err("Failed to make index " + index.name + " again: " + struck.error().text());
  }
  return {};
}

bool still_marked(db::Connection& conn, const std::string& mark) {
  auto held = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM temp.sqlite_master WHERE name = 'full_sync_import_runs'");
  if (!held || *held == 0) return false;
  auto found = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM temp.full_sync_import_runs WHERE mark = ?1", mark);
  return found && *found > 0;
}

}  // namespace

std::vector<std::string> collect_text_column(db::Statement& rows, int column) {
  std::vector<std::string> texts;
  for (;;) {
    auto has_row = rows.step();
    if (!has_row || !*has_row) break;
    db::Row row = rows.row();
    if (column < 0 || column >= row.column_count()) continue;
    if (auto text = row.get<std::string>(column)) texts.push_back(std::move(*text));
  }
  (void)rows.reset();
  return texts;
}

std::vector<std::string> collect_cancelled_kot_ids(const std::vector<models::SyncKot>& kots) {
  std::vector<std::string> ids;
  for (const auto& kot : kots) {
    if (kot.status == "cancelled") ids.push_back(kot.id);
  }
  return ids;
}

Result<ImportStats> import_full_sync_bundle(db::Connection& conn, const FullSyncBundle& bundle,
                                           ChangedOrders* changed) {
  auto transaction = conn.immediate_transaction();
  if (!transaction) return err("Failed to start import transaction: " + transaction.error().text());
  ImportStats stats;
  ImportPlan plan(bundle, stats, changed);
  TRY(plan.run_all(conn));
  if (auto committed = transaction->commit(); !committed) {
    return err("Failed to commit import transaction: " + committed.error().text());
  }
  return stats;
}

Result<ImportStats> import_bundle_in_transaction(db::Connection& conn, const FullSyncBundle& bundle) {
  ImportStats stats;
  ImportPlan plan(bundle, stats, nullptr);
  TRY(plan.run_all(conn));
  return stats;
}

Result<ImportStats> import_bundle_in_slices(db::Database& db, const FullSyncBundle& bundle,
                                            const SlicedImport& options) {
  ImportStats stats;
  ImportPlan plan(bundle, stats, options.changed);
  const std::string mark = new_uuid_v4();
  ImportTuning tuning(db, options);
  // The connection as it was before the import, when it is still the one
  // the import began on.
  const auto finish = [&] {
    (void)db.run([&](db::LockedConnection& locked) -> Status {
      if (still_marked(*locked, mark)) {
        tuning.restore(*locked);
        (void)locked->execute("DELETE FROM temp.full_sync_import_runs WHERE mark = ?1", mark);
      }
      return {};
    });
  };
  // A transaction of its own on the shared connection, when it is still the
  // one the import began on.
  const auto slice_of = [&](auto&& work) -> Status {
    return db.run([&](db::LockedConnection& locked) -> Status {
      db::Connection& conn = *locked;
      if (!still_marked(conn, mark)) return err(std::string(kImportStoppedByReplacement));
      const SliceWithoutSync unsynced(conn);
      auto transaction = conn.immediate_transaction();
      if (!transaction) return err("Failed to start import transaction: " + transaction.error().text());
      TRY(work(conn));
      if (auto committed = transaction->commit(); !committed) {
        return err("Failed to commit import transaction: " + committed.error().text());
      }
      return {};
    });
  };
  // The indexes set aside, made again one per slice: after the last slice,
  // and also after a failed one, so that the till's reads find them.
  std::vector<SetAsideIndex> set_aside;
  const auto make_indexes_again = [&]() -> Status {
    for (; !set_aside.empty(); set_aside.pop_back()) {
      TRY(slice_of([&](db::Connection& conn) { return make_index_again(conn, set_aside.back()); }));
    }
    return {};
  };
  const auto ended = [&](const std::string& why) -> Result<ImportStats> {
    logger()->warn("Import ended after its committed slices: {}", why);
    if (why != kImportStoppedByReplacement) {
      if (auto made = make_indexes_again(); !made) {
        logger()->warn("Indexes left to the next opening: {}", made.error());
      }
      tuning.copy_all();
    }
    finish();
    return err(why);
  };
  bool first = true;
  while (!plan.done()) {
    std::vector<SetAsideIndex> dropped;
    Status slice = [&]() -> Status {
      if (first) {
        Status marked = db.run([&](db::LockedConnection& locked) -> Status {
          TRY(mark_run(*locked, mark));
          tuning.apply(*locked);
          return {};
        });
        if (!marked) return marked;
      }
      return slice_of([&](db::Connection& conn) -> Status {
        if (first) dropped = TRY(set_indexes_aside(conn, bundle, options.rebuild_indexes_from));
        const auto until = std::chrono::steady_clock::now() + options.slice;
        do {
          TRY(plan.step(conn));
        } while (!plan.done() && std::chrono::steady_clock::now() < until);
        return {};
      });
    }();
    first = false;
    if (!slice) return ended(slice.error());
    set_aside.insert(set_aside.end(), dropped.begin(), dropped.end());
    tuning.after_slice();
    if (options.after_slice) options.after_slice();
  }
  // A fresh terminal has just taken its whole history: its days are kept
  // now, before the first report, while no till of its own is at work.
  const bool fresh_terminal = !set_aside.empty();
  if (auto made = make_indexes_again(); !made) return ended(made.error());
  tuning.copy_all();
  finish();
  if (fresh_terminal) {
    const auto started = std::chrono::steady_clock::now();
    if (auto kept = reports::keep_imported_history(db); !kept) {
      logger()->warn("Imported days left to the report refresher: {}", kept.error());
    } else {
      logger()->info("Kept the report figures of {} imported days in {} ms (longest write {} ms)", kept->kept.size(),
                     std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                         .count(),
                     std::chrono::duration_cast<std::chrono::milliseconds>(kept->longest_write).count());
    }
  }
  return stats;
}

Status rebill_keeping_stamp(db::Connection& conn, std::string_view order_id, SystemTime now) {
  auto stamp = conn.query_one<std::optional<std::string>>("SELECT updated_at FROM orders WHERE id = ?1", order_id);
  if (!stamp) return err(stamp.error().text());
  TRY(orders::recalculate_order_totals_in_tx(conn, order_id, now));
  if (auto kept = conn.execute("UPDATE orders SET updated_at = ?2 WHERE id = ?1", order_id, *stamp); !kept) {
    return err(kept.error().text());
  }
  return {};
}

}  // namespace tavolyn::sync::full_sync
