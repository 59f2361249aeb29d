#pragma once
// The full-sync bundle built from the local database: the primary's answer to
// a pull, a client's push, the cloud upload.
//
// Every list is read by one exporter, in the bundle's declaration order. An
// exporter runs one statement and returns its whole list or one of three
// texts, each with its table word ("orders", "kot_items", "cn_tax_breakdown",
// "role_permissions", ...) and the database's error:
//   "Failed to prepare <word> export: "  the statement does not compile
//   "Failed to query <word>: "           its values do not bind
//   "Failed to collect <word>: "         a row does not step or read
// The first error ends the export with that text unchanged; no bundle is
// built. The reservations and the wait-list are the exception: a row that
// does not read is left out, and a failed step ends the list with the rows
// read before it.
//
// Rows travel by the modes of export_filters.hpp. Always whole: users, role
// permissions, categories, menu items, customers, Z-report tax breakdowns,
// every closed Z report; the active suppliers and stock items; the stock
// alerts still open or resolved since the local midnight seven days ago.
//
// Every bundle: each user's `passwordHash` is "" and `pin` null; the
// `users` rows of `masterData` have no "password_hash" or "pin"; `settings`
// lacks the columns local to this terminal (export_bundle_settings) and is
// absent when the settings row does not read; a master table that does not
// read is left out of `masterData` with a debug line.
//
// Runs on the caller's thread with a connection whose lock the caller holds
// for the whole run; opens no transaction, so each statement sees the
// database as committed when it starts. export_full_sync_bundle builds
// everything in memory; stream_full_sync_bundle writes the same bytes as it
// reads, holding no dated list.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/bundle_stream.hpp"
#include "sync/full_sync/export_filters.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::sync::full_sync {

// The 32 tables of `masterData`, in the order they are read.
using sync::kMasterTables;

// Of those, the restaurant's set-up that every terminal sells from and takes
// from the primary as it stands there (apply_master_tables), owners first:
// the roles, the menu and the floor plan. The others hold a terminal's own
// state (its counters, stock levels, printers) or travel in lists of their
// own (users, grants).
inline constexpr std::array<std::string_view, 6> kSetUpTables = {"roles",         "categories", "menu_items",
                                                                 "item_variants", "item_addons", "tables"};

Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id, bool full_history,
                                               std::optional<std::string> since);
// The same at the moment `now` (today, the business date, `syncDate`).
Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id,
                                               const ExportMode& mode);

// The same bundle written into `out` as its rows are read, byte for byte what
// serialize_full_sync_bundle(export_full_sync_bundle(conn, terminal_id,
// mode)) gives; `mode.stream` is ignored. Each dated list goes record by
// record; the whole tables, the settings and `masterData` (which the bundle
// writes last but is read before the ledgers, as always) are held while
// they are written. Errors: the exporters' texts, or the first failure of
// the stream's sink; after an error what `out` handed over is no bundle.
Status stream_full_sync_bundle(db::Connection& conn, std::string_view terminal_id, const ExportMode& mode,
                               BundleStream& out);

// The rows of the business dates [from_date, to_date) ("YYYY-MM-DD" each),
// for the cloud's history in chunks; `syncDate` is `to_date`. Each list
// takes the rows its full export takes, by the date its filter names (the
// order's business date for order lines, payments, refunds, tax breakdowns
// and aggregator orders; the KOT's for KOT lines; the purchase order's for
// its lines; a reservation's own date) or by the day of its timestamp. A row
// that lives on (a shift, a settlement, an open bottle, a count, a payout
// reconciliation) also belongs to the range in which it last changed, and a
// reconciliation result to the one in which it was resolved. Only with
// `include_master_data` are the whole tables (users, role permissions,
// closed Z reports and their breakdowns, categories, menu items, suppliers,
// stock items, stock alerts, customers), `settings` and `masterData` filled;
// otherwise they are empty and absent. Users' secrets are blanked as in
// every bundle. The dated lists read before the whole tables fail with
// "Failed to prepare <word> range export: ", those after them with
// "Failed to prepare <word> range: ", both with "Failed to query <word>
// range: " and "Failed to collect <word> range: "; a whole table with its
// own text.
Result<FullSyncBundle> export_full_sync_range(db::Connection& conn, std::string_view terminal_id,
                                              std::string_view from_date, std::string_view to_date,
                                              bool include_master_data);

// The stored rows of one order: the order, its lines and their add-ons, its
// tax rows, payments and refunds with the refunds' tax rows, the credit notes
// issued against it with their lines and tax rows, its KOTs and their lines,
// the cancellations of its lines and of its KOTs, each list in the
// form and with the readers of its full export; `syncDate` is the order's
// business date. An order stored nowhere gives empty lists. Errors: the
// exporters'.
Result<FullSyncBundle> export_order_records(db::Connection& conn, std::string_view terminal_id,
                                            std::string_view order_id);

// What one change wrote of one order, by the rows' ids: the rows of the
// order that a change log entry carries instead of the whole order.
struct OrderChanges {
  bool top = false;  // the order's own row
  std::vector<std::string> lines, addons, payments, refunds, kots, kot_lines;
  bool tax_rows = false;           // its tax rows: all of them travel (a recalculation rewrites them)
  bool refund_tax_rows = false;    // the refunds' tax rows: all of the order's
  bool credit_notes = false;       // its credit notes with their lines and tax rows: all of them
  bool line_cancellations = false; // the cancellations of its lines: all of them
  bool kot_cancellations = false;  // the cancellations of its KOTs: all of them
};

// The rows that `changes` names of `order_id`, each list in the form and
// with the readers of export_order_records; the order's row itself only
// with `top` (it gives `syncDate` then). Rows named that are stored nowhere
// any more are left out. Errors: the exporters'.
Result<FullSyncBundle> export_order_changes(db::Connection& conn, std::string_view terminal_id,
                                            std::string_view order_id, const OrderChanges& changes);

// The rows that a change names (RecordsChangedEvent): "<table>/<id>" gives
// that one row of "cash_entries", "shifts" or "customers" in its list; with `authority`
// (the primary), "settings" gives the bundle's settings, "users" every user
// (without secrets), "role_permissions" every grant, and the name of a
// table of kSetUpTables all its rows in `masterData`. Anything else is left
// out with a debug line. Errors: the exporters'.
Result<FullSyncBundle> export_named_records(db::Connection& conn, std::string_view terminal_id,
                                            const std::vector<std::string>& changed, bool authority);
// One row of a terminal's drawer by id, for export_named_records; none when
// it is stored nowhere.
Result<std::vector<models::SyncShift>> export_shift_row(db::Connection& conn, std::string_view id);
Result<std::vector<models::SyncCashEntry>> export_cash_entry_row(db::Connection& conn, std::string_view id);
// One customer by id: a till's new customer reaches the others before the
// orders that name them.
Result<std::vector<models::Customer>> export_customer_row(db::Connection& conn, std::string_view id);
// The ledger rows stored under the ids asked for (credit, points) and the
// customers asked for or named by those rows, each as the pull reads it;
// an id stored nowhere is left out. Errors: the exporters'.
struct LedgerRowIds {
  std::vector<std::string> credit;     // credit_transactions
  std::vector<std::string> points;     // loyalty_transactions
  std::vector<std::string> customers;  // customers
};
Result<FullSyncBundle> export_ledger_rows(db::Connection& conn, const LedgerRowIds& ids);

// ---- the exporters, one list each ----
Result<std::vector<models::Order>> export_orders(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::OrderItem>> export_order_items(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncKot>> export_kots(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncKotItem>> export_kot_items(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::Payment>> export_payments(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::CreditNote>> export_credit_notes(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::PaymentRefund>> export_payment_refunds(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncUser>> export_users(db::Connection& conn);
Result<std::vector<models::SyncRolePermission>> export_role_permissions(db::Connection& conn);
Result<std::vector<models::AuditLog>> export_audit_logs(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::ZReport>> export_z_reports(db::Connection& conn);
Result<std::vector<models::Reservation>> export_reservations(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::WaitlistEntry>> export_waitlist(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::OrderTaxBreakdown>> export_order_tax_breakdowns(db::Connection& conn,
                                                                          const ExportMode& mode);
Result<std::vector<models::CreditNoteTaxBreakdown>> export_credit_note_tax_breakdowns(db::Connection& conn,
                                                                                     const ExportMode& mode);
Result<std::vector<models::PaymentRefundTaxBreakdown>> export_payment_refund_tax_breakdowns(db::Connection& conn,
                                                                                           const ExportMode& mode);
Result<std::vector<models::ZReportTaxBreakdown>> export_z_report_tax_breakdowns(db::Connection& conn);
Result<std::vector<models::CreditTransaction>> export_credit_transactions(db::Connection& conn,
                                                                         const ExportMode& mode);
Result<std::vector<models::Category>> export_categories(db::Connection& conn);
Result<std::vector<models::MenuItem>> export_menu_items(db::Connection& conn);
Result<std::vector<models::Customer>> export_customers(db::Connection& conn);
Result<std::vector<models::SyncOrderItemAddon>> export_order_item_addons(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncOrderOffer>> export_order_offers(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncCreditNoteItem>> export_credit_note_items(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncOrderCancellation>> export_order_cancellations(db::Connection& conn,
                                                                             const ExportMode& mode);
Result<std::vector<models::SyncKotStatusChange>> export_kot_status_changes(db::Connection& conn,
                                                                          const ExportMode& mode);
Result<std::vector<models::SyncKotCancellation>> export_kot_cancellations(db::Connection& conn,
                                                                         const ExportMode& mode);
Result<std::vector<models::SyncLoyaltyTransaction>> export_loyalty_transactions(db::Connection& conn,
                                                                               const ExportMode& mode);
Result<std::vector<models::SyncCouponUsage>> export_coupon_usages(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncOfferUsage>> export_offer_usages(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncDiscountLog>> export_discount_logs(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncShift>> export_shifts(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncCashDeclaration>> export_cash_declarations(db::Connection& conn,
                                                                         const ExportMode& mode);
Result<std::vector<models::SyncCashEntry>> export_cash_entries(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncSettlementRecord>> export_settlement_records(db::Connection& conn,
                                                                           const ExportMode& mode);
Result<std::vector<models::SyncMenuItemAudit>> export_menu_item_audit(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncTableOperationsAudit>> export_table_operations_audit(db::Connection& conn,
                                                                                   const ExportMode& mode);

Result<std::vector<models::SyncStockMovement>> export_stock_movements(db::Connection& conn, const ExportMode& mode);
// The alerts still open, and those resolved since the local midnight that
// began the day seven days before `now`, in every mode.
Result<std::vector<models::SyncStockAlert>> export_stock_alerts(db::Connection& conn,
                                                               SystemTime now = std::chrono::system_clock::now());
Result<std::vector<models::SyncBarWastageRecord>> export_bar_wastage_records(db::Connection& conn,
                                                                           const ExportMode& mode);
Result<std::vector<models::SyncBottlePour>> export_bottle_pours(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncOpenBottle>> export_open_bottles(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncPhysicalCount>> export_physical_counts(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncPhysicalCountItem>> export_physical_count_items(db::Connection& conn,
                                                                              const ExportMode& mode);
Result<std::vector<models::SyncFoodWastageRecord>> export_food_wastage_records(db::Connection& conn,
                                                                             const ExportMode& mode);
Result<std::vector<models::SyncDailyAggregate>> export_daily_aggregates(db::Connection& conn,
                                                                       const ExportMode& mode);
// Only those whose local order exists, on that order's business date; a
// NULL commission or platform discount travels as 0.
Result<std::vector<models::AggregatorOrder>> export_aggregator_orders(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncAggregatorEvent>> export_aggregator_events(db::Connection& conn,
                                                                         const ExportMode& mode);
Result<std::vector<models::SyncAggregatorReconciliation>> export_aggregator_reconciliations(db::Connection& conn,
                                                                                           const ExportMode& mode);
Result<std::vector<models::SyncAggregatorPayoutRow>> export_aggregator_payout_rows(db::Connection& conn,
                                                                                 const ExportMode& mode);
Result<std::vector<models::SyncAggregatorReconResult>> export_aggregator_recon_results(db::Connection& conn,
                                                                                     const ExportMode& mode);

// ---- the purchasing data that a client fetches from the primary ----
// Every supplier and stock item with `is_active` = 1; the purchase orders by
// the mode (every one with full history; otherwise those of the day or
// changed since), and their items by their order's `order_date`, an item
// whose order is missing never.
Result<std::vector<models::SyncSupplier>> export_suppliers(db::Connection& conn);
Result<std::vector<models::SyncStockItem>> export_stock_items(db::Connection& conn);
Result<std::vector<models::SyncPurchaseOrder>> export_purchase_orders(db::Connection& conn, const ExportMode& mode);
Result<std::vector<models::SyncPurchaseOrderItem>> export_purchase_order_items(db::Connection& conn,
                                                                              const ExportMode& mode);

// ---- the lenient row mappers of the reservations and the wait-list ----
// One record from a row of the wait-list's 14 columns or the reservations'
// 19, or the first column that does not read.
db::DbResult<models::WaitlistEntry> waitlist_entry_from_row(const db::Row& row);
db::DbResult<models::Reservation> reservation_from_row(const db::Row& row);

}  // namespace tavolyn::sync::full_sync
