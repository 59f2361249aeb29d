/*
 * Copies the log and ledger tables whole into the lists of a bundle the caller owns, one table to
 * one list, through rows_of; each assignment replaces what the list held.
 */
#include "sync/full_sync/day_bundle.hpp"

namespace tavolyn::sync::full_sync {

void read_day_ledgers(db::Connection& c, FullSyncBundle& b) {
  // rows_of selects without a date, so the day is whatever the database was seeded with. A table
  // that can't be read records a test failure and leaves its list empty, and the lines after it
  // still run.
  b.order_item_addons = rows_of<models::SyncOrderItemAddon>(c, "order_item_addons");
  b.order_offers = rows_of<models::SyncOrderOffer>(c, "order_offers");
  b.credit_note_items = rows_of<models::SyncCreditNoteItem>(c, "credit_note_items");
  b.order_cancellations = rows_of<models::SyncOrderCancellation>(c, "order_cancellations");
  b.kot_status_changes = rows_of<models::SyncKotStatusChange>(c, "kot_status_changes");
  b.kot_cancellations = rows_of<models::SyncKotCancellation>(c, "kot_cancellations");
  b.loyalty_transactions = rows_of<models::SyncLoyaltyTransaction>(c, "loyalty_transactions");
  b.coupon_usages = rows_of<models::SyncCouponUsage>(c, "coupon_usages");
  b.offer_usages = rows_of<models::SyncOfferUsage>(c, "offer_usages");
  b.discount_logs = rows_of<models::SyncDiscountLog>(c, "discount_logs");
  b.shifts = rows_of<models::SyncShift>(c, "shifts");
  b.cash_declarations = rows_of<models::SyncCashDeclaration>(c, "cash_declarations");
  b.cash_entries = rows_of<models::SyncCashEntry>(c, "cash_entries");
  b.settlement_records = rows_of<models::SyncSettlementRecord>(c, "settlement_records");
  b.bottle_pours = rows_of<models::SyncBottlePour>(c, "bottle_pours");
  b.open_bottles = rows_of<models::SyncOpenBottle>(c, "open_bottles");
  b.physical_counts = rows_of<models::SyncPhysicalCount>(c, "physical_counts");
  b.physical_count_items = rows_of<models::SyncPhysicalCountItem>(c, "physical_count_items");
  b.food_wastage_records = rows_of<models::SyncFoodWastageRecord>(c, "food_wastage_records");
  b.daily_aggregates = rows_of<models::SyncDailyAggregate>(c, "daily_aggregates");
  b.menu_item_audit = rows_of<models::SyncMenuItemAudit>(c, "menu_item_audit");
  b.table_operations_audit = rows_of<models::SyncTableOperationsAudit>(c, "table_operations_audit");
  // The row type decides how the columns are read, the string which table they come from. The
  // compiler checks the type against the list, but a wrong table name shows up when the query
  // runs.
  b.aggregator_events = rows_of<models::SyncAggregatorEvent>(c, "aggregator_events");
  b.aggregator_reconciliations = rows_of<models::SyncAggregatorReconciliation>(c, "aggregator_reconciliations");
  b.aggregator_payout_rows = rows_of<models::SyncAggregatorPayoutRow>(c, "aggregator_payout_rows");
  b.aggregator_recon_results = rows_of<models::SyncAggregatorReconResult>(c, "aggregator_recon_results");
}

}  // namespace tavolyn::sync::full_sync
