/*
 * Runs the dated ledgers through a receiver one after another: each step hands over a bundle
 * member and a callable that queries its rows. With Fill the returned vector is assigned to the
 * member; when the mode carries a stream, the shared readers write each record to it as it is read
 * and return an empty vector. The first list that fails ends the run, and the lists after it are
 * not read.
 */
#include "sync/full_sync/export_members.hpp"

namespace tavolyn::sync::full_sync::export_members {

template <class Out>
Status ledger_lists(db::Connection& conn, const ExportMode& mode, Out& out) {
  // The lambda puts off the query until list() calls it. It captures conn and mode by reference,
  // so a receiver must not keep it past this call.
  TRY(out.list(&B::order_item_addons, [&] { return export_order_item_addons(conn, mode); }));
  TRY(out.list(&B::order_offers, [&] { return export_order_offers(conn, mode); }));
  TRY(out.list(&B::credit_note_items, [&] { return export_credit_note_items(conn, mode); }));
  TRY(out.list(&B::order_cancellations, [&] { return export_order_cancellations(conn, mode); }));
  TRY(out.list(&B::kot_status_changes, [&] { return export_kot_status_changes(conn, mode); }));
  TRY(out.list(&B::kot_cancellations, [&] { return export_kot_cancellations(conn, mode); }));
  TRY(out.list(&B::loyalty_transactions, [&] { return export_loyalty_transactions(conn, mode); }));
  TRY(out.list(&B::coupon_usages, [&] { return export_coupon_usages(conn, mode); }));
  TRY(out.list(&B::offer_usages, [&] { return export_offer_usages(conn, mode); }));
  TRY(out.list(&B::discount_logs, [&] { return export_discount_logs(conn, mode); }));
  TRY(out.list(&B::shifts, [&] { return export_shifts(conn, mode); }));
  TRY(out.list(&B::cash_declarations, [&] { return export_cash_declarations(conn, mode); }));
  TRY(out.list(&B::cash_entries, [&] { return export_cash_entries(conn, mode); }));
  TRY(out.list(&B::settlement_records, [&] { return export_settlement_records(conn, mode); }));
  TRY(out.list(&B::bottle_pours, [&] { return export_bottle_pours(conn, mode); }));
  TRY(out.list(&B::open_bottles, [&] { return export_open_bottles(conn, mode); }));
  TRY(out.list(&B::physical_counts, [&] { return export_physical_counts(conn, mode); }));
  TRY(out.list(&B::physical_count_items, [&] { return export_physical_count_items(conn, mode); }));
  TRY(out.list(&B::food_wastage_records, [&] { return export_food_wastage_records(conn, mode); }));
  TRY(out.list(&B::daily_aggregates, [&] { return export_daily_aggregates(conn, mode); }));
  TRY(out.list(&B::menu_item_audit, [&] { return export_menu_item_audit(conn, mode); }));
  TRY(out.list(&B::table_operations_audit, [&] { return export_table_operations_audit(conn, mode); }));
  TRY(out.list(&B::aggregator_events, [&] { return export_aggregator_events(conn, mode); }));
  TRY(out.list(&B::aggregator_reconciliations, [&] { return export_aggregator_reconciliations(conn, mode); }));
  TRY(out.list(&B::aggregator_payout_rows, [&] { return export_aggregator_payout_rows(conn, mode); }));
  // The last list's Status is the result of the whole run; a list added after it would need this
  // return turned into a TRY.
  return out.list(&B::aggregator_recon_results, [&] { return export_aggregator_recon_results(conn, mode); });
}

// The template's body is in this file alone, so a receiver must be instantiated here; a caller
// with another one would compile and then fail to link.
template Status ledger_lists<Fill>(db::Connection&, const ExportMode&, Fill&);
template Status ledger_lists<BundleStream>(db::Connection&, const ExportMode&, BundleStream&);

}  // namespace tavolyn::sync::full_sync::export_members
