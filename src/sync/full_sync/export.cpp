#include "sync/full_sync/export.hpp"

#include "common/log.hpp"
#include "sync/full_sync/export_rows.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::sync::full_sync {
using namespace export_rows;

namespace {

constexpr std::string_view kLogTarget = "tavolyn_lib::sync::full_sync";

// `bundle` names the bundle in the line of a table that is passed over.
std::map<std::string, SortedJson> dump_master_tables(db::Connection& conn, std::string_view bundle = "sync bundle") {
  std::map<std::string, SortedJson> out;
  for (std::string_view table : kMasterTables) {
    auto rows = sync::export_table_as_json(conn, table);
    if (!rows) {
      log::get(kLogTarget)->debug("Skipping table {} in {}: {}", table, bundle, rows.error());
      continue;
    }
    if (table == "users") {
      for (auto& row : *rows) {
        if (!row.is_object()) continue;
        std::erase_if(row.as_object(), [](const json::Member& m) { return m.key == "password_hash" || m.key == "pin"; });
      }
    }
    out.emplace(std::string(table), SortedJson{json::Value(std::move(rows).value())});
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- the bundle

namespace {

// The dated lists of sales and money, read first in every bundle.
Status export_sales_lists(db::Connection& conn, const ExportMode& mode, FullSyncBundle& b) {
  b.orders = TRY(export_orders(conn, mode));
  b.order_items = TRY(export_order_items(conn, mode));
  b.kots = TRY(export_kots(conn, mode));
  b.kot_items = TRY(export_kot_items(conn, mode));
  b.payments = TRY(export_payments(conn, mode));
  b.credit_notes = TRY(export_credit_notes(conn, mode));
  b.payment_refunds = TRY(export_payment_refunds(conn, mode));
  return {};
}

// The dated logs and ledgers, read after the whole tables.
Status export_ledger_lists(db::Connection& conn, const ExportMode& mode, FullSyncBundle& b) {
  b.order_item_addons = TRY(export_order_item_addons(conn, mode));
  b.order_offers = TRY(export_order_offers(conn, mode));
  b.credit_note_items = TRY(export_credit_note_items(conn, mode));
  b.order_cancellations = TRY(export_order_cancellations(conn, mode));
  b.kot_status_changes = TRY(export_kot_status_changes(conn, mode));
  b.kot_cancellations = TRY(export_kot_cancellations(conn, mode));
  b.loyalty_transactions = TRY(export_loyalty_transactions(conn, mode));
  b.coupon_usages = TRY(export_coupon_usages(conn, mode));
  b.offer_usages = TRY(export_offer_usages(conn, mode));
  b.discount_logs = TRY(export_discount_logs(conn, mode));
  b.shifts = TRY(export_shifts(conn, mode));
  b.cash_declarations = TRY(export_cash_declarations(conn, mode));
  b.cash_entries = TRY(export_cash_entries(conn, mode));
  b.settlement_records = TRY(export_settlement_records(conn, mode));
  b.bottle_pours = TRY(export_bottle_pours(conn, mode));
  b.open_bottles = TRY(export_open_bottles(conn, mode));
  b.physical_counts = TRY(export_physical_counts(conn, mode));
  b.physical_count_items = TRY(export_physical_count_items(conn, mode));
  b.food_wastage_records = TRY(export_food_wastage_records(conn, mode));
  b.daily_aggregates = TRY(export_daily_aggregates(conn, mode));
  b.menu_item_audit = TRY(export_menu_item_audit(conn, mode));
  b.table_operations_audit = TRY(export_table_operations_audit(conn, mode));
  b.aggregator_events = TRY(export_aggregator_events(conn, mode));
  b.aggregator_reconciliations = TRY(export_aggregator_reconciliations(conn, mode));
  b.aggregator_payout_rows = TRY(export_aggregator_payout_rows(conn, mode));
  b.aggregator_recon_results = TRY(export_aggregator_recon_results(conn, mode));
  return {};
}

// No bundle carries a user's password hash or PIN.
void blank_user_secrets(FullSyncBundle& b) {
  for (auto& user : b.users) {
    user.password_hash.clear();
    user.pin.reset();
  }
}

}  // namespace

Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id, bool full_history,
                                               std::optional<std::string> since) {
  return export_full_sync_bundle(conn, terminal_id,
                                 ExportMode{full_history, std::move(since), std::chrono::system_clock::now()});
}

Result<FullSyncBundle> export_full_sync_range(db::Connection& conn, std::string_view terminal_id,
                                              std::string_view from_date, std::string_view to_date,
                                              bool include_master_data) {
  ExportMode mode;
  mode.now = std::chrono::system_clock::now();
  mode.range = DateRange{std::string(from_date), std::string(to_date)};
  mode.wording = ExportMode::Wording::range_head;
  FullSyncBundle b;
  TRY(export_sales_lists(conn, mode, b));
  b.aggregator_orders = TRY(export_aggregator_orders(conn, mode));
  b.audit_logs = TRY(export_audit_logs(conn, mode));
  b.reservations = TRY(export_reservations(conn, mode));
  b.waitlist = TRY(export_waitlist(conn, mode));
  b.order_tax_breakdowns = TRY(export_order_tax_breakdowns(conn, mode));
  b.credit_note_tax_breakdowns = TRY(export_credit_note_tax_breakdowns(conn, mode));
  b.payment_refund_tax_breakdowns = TRY(export_payment_refund_tax_breakdowns(conn, mode));
  b.credit_transactions = TRY(export_credit_transactions(conn, mode));
  b.stock_movements = TRY(export_stock_movements(conn, mode));
  b.purchase_orders = TRY(export_purchase_orders(conn, mode));
  b.purchase_order_items = TRY(export_purchase_order_items(conn, mode));
  b.bar_wastage_records = TRY(export_bar_wastage_records(conn, mode));
  b.terminal_id = std::string(terminal_id);
  b.sync_date = std::string(to_date);
  if (include_master_data) {
    b.users = TRY(export_users(conn));
    b.role_permissions = TRY(export_role_permissions(conn));
    b.z_reports = TRY(export_z_reports(conn));
    b.z_report_tax_breakdowns = TRY(export_z_report_tax_breakdowns(conn));
    b.categories = TRY(export_categories(conn));
    b.menu_items = TRY(export_menu_items(conn));
    b.suppliers = TRY(export_suppliers(conn));
    b.stock_items = TRY(export_stock_items(conn));
    b.stock_alerts = TRY(export_stock_alerts(conn, mode.now));
    b.customers = TRY(export_customers(conn));
    if (auto settings = sync::export_bundle_settings(conn)) b.settings = SortedJson{std::move(settings).value()};
    b.master_data = dump_master_tables(conn, "range sync bundle");
  }
  mode.wording = ExportMode::Wording::range_tail;
  TRY(export_ledger_lists(conn, mode, b));
  blank_user_secrets(b);
  return b;
}

Result<FullSyncBundle> export_full_sync_bundle(db::Connection& conn, std::string_view terminal_id,
                                               const ExportMode& mode) {
  FullSyncBundle b;
  b.terminal_id = std::string(terminal_id);
  b.sync_date = local_date(mode.now);
  TRY(export_sales_lists(conn, mode, b));
  b.users = TRY(export_users(conn));
  b.role_permissions = TRY(export_role_permissions(conn));
  b.aggregator_orders = TRY(export_aggregator_orders(conn, mode));
  b.audit_logs = TRY(export_audit_logs(conn, mode));
  b.z_reports = TRY(export_z_reports(conn));
  b.reservations = TRY(export_reservations(conn, mode));
  b.waitlist = TRY(export_waitlist(conn, mode));
  b.order_tax_breakdowns = TRY(export_order_tax_breakdowns(conn, mode));
  b.credit_note_tax_breakdowns = TRY(export_credit_note_tax_breakdowns(conn, mode));
  b.payment_refund_tax_breakdowns = TRY(export_payment_refund_tax_breakdowns(conn, mode));
  b.z_report_tax_breakdowns = TRY(export_z_report_tax_breakdowns(conn));
  b.credit_transactions = TRY(export_credit_transactions(conn, mode));
  b.categories = TRY(export_categories(conn));
  b.menu_items = TRY(export_menu_items(conn));
  b.suppliers = TRY(export_suppliers(conn));
  b.stock_items = TRY(export_stock_items(conn));
  b.stock_movements = TRY(export_stock_movements(conn, mode));
  b.purchase_orders = TRY(export_purchase_orders(conn, mode));
  b.purchase_order_items = TRY(export_purchase_order_items(conn, mode));
  b.stock_alerts = TRY(export_stock_alerts(conn, mode.now));
  b.bar_wastage_records = TRY(export_bar_wastage_records(conn, mode));
  b.customers = TRY(export_customers(conn));
  if (auto settings = sync::export_bundle_settings(conn)) b.settings = SortedJson{std::move(settings).value()};
  b.master_data = dump_master_tables(conn);
  TRY(export_ledger_lists(conn, mode, b));
  blank_user_secrets(b);
  return b;
}


}  // namespace tavolyn::sync::full_sync
