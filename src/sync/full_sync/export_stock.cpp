/*
 * Reads the stock, bar, wastage, day-summary and aggregator lists of a full sync, one function per
 * list. Each builds a SELECT whose columns come from the record type and hands it on with a filter
 * chosen by the export mode. Rows that belong to one day go through by_calendar_day or
 * date_or_since_filter, while rows that live on go through created_or_changed. Stock alerts alone
 * take the current time instead of a mode. The NaiveTimes argument says how a stamp without an
 * offset is read, so it has to match whatever writes that table.
 */
#include "sync/full_sync/export.hpp"

#include "sync/full_sync/export_rows.hpp"

namespace tavolyn::sync::full_sync {
using namespace export_rows;

// ---------------------------------------------------------------- stock

Result<std::vector<models::SyncStockMovement>> export_stock_movements(db::Connection& conn, const ExportMode& mode) {
  // The ledger's stamps are local, with or without an offset.
  static const std::string select = "SELECT " + select_list<models::SyncStockMovement>("") + " FROM stock_movements";
  // A movement is weighed by created_at, so in a "since" export it counts from its entry; the day
  // test uses business_date instead.
  return filtered<models::SyncStockMovement>(
      conn, mode, "stock_movements", select,
      date_or_since_filter(mode, conn, "business_date", "created_at", NaiveTimes::local));
}

Result<std::vector<models::SyncStockAlert>> export_stock_alerts(db::Connection& conn, SystemTime now) {
  // An unresolved alert goes out whatever its age. A resolved one needs a resolved_at on or after
  // the bound start, so one without that stamp is left out. With now a Thursday at 14:00, the
  // bound is 00:00 of the Thursday before: resolved at 09:00 that day is sent, resolved late on
  // Wednesday is not. Both sides are compared as Julian days, since stamps with differing offsets
  // do not sort as text.
  static const std::string select = "SELECT " + select_list<models::SyncStockAlert>("") +
                                    " FROM stock_alerts WHERE is_resolved = 0 OR (resolved_at IS NOT NULL AND " +
                                    instant_sql("resolved_at", NaiveTimes::local) + " >= julianday(?))";
  // From the local midnight that began the day seven days ago.
  return collect<models::SyncStockAlert>(conn, texts_for("stock_alerts", ExportMode::Wording::full), select,
                                         {local_day_bounds(now - std::chrono::days(7)).start});
}

// ---------------------------------------------------------------- bar

Result<std::vector<models::SyncBarWastageRecord>> export_bar_wastage_records(db::Connection& conn,
                                                                           const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncBarWastageRecord>("") + " FROM bar_wastage_records";
  // Weighed by updated_at, unlike the stock ledger, so a record corrected later is picked up again
  // by its new stamp.
  return filtered<models::SyncBarWastageRecord>(
      conn, mode, "bar_wastage_records", select,
      date_or_since_filter(mode, conn, "business_date", "updated_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncBottlePour>> export_bottle_pours(db::Connection& conn, const ExportMode& mode) {
  // No day or stamp column is named here: the helper gets only the table name, so the table must
  // have the columns it filters on.
  return by_calendar_day<models::SyncBottlePour>(conn, mode, "bottle_pours", NaiveTimes::utc);
}

namespace {

// A row that lives on after its day (a bottle, a count, a reconciliation):
// by the day it was created, or when it changed since; a range takes it in
// the range of either.
template <json::Record R>
Result<std::vector<R>> created_or_changed(db::Connection& conn, const ExportMode& mode, std::string_view table,
                                          std::string_view changed, NaiveTimes naive,
                                          const std::vector<Expr>& exprs = {}) {
  // Not static, unlike the other selects: the text depends on the arguments, and a static would
  // keep those of the first call for R. The table name is spliced in as it stands, so callers must
  // pass fixed names and never received text.
  const std::string select = "SELECT " + select_list<R>("", exprs) + " FROM " + std::string(table);
  // A full history wins over a range: with both set, the branch below runs.
  if (mode.range && !mode.full_history) {
    return filtered<R>(conn, mode, table, select, opened_or_changed_in_range(*mode.range, changed));
  }
  // The day is the first ten characters of the stamp as written, with no shift of zone. A row
  // stamped 23:30 on the 5th belongs to the 5th, even where the local clock already shows the 6th.
  return filtered<R>(conn, mode, table, select,
                     date_or_since_filter(mode, conn, "SUBSTR(created_at, 1, 10)", changed, naive));
}

}  // namespace

Result<std::vector<models::SyncOpenBottle>> export_open_bottles(db::Connection& conn, const ExportMode& mode) {
  // Bottles opened with a new item carry its local stamp; the bar's own writes carry an offset.
  return created_or_changed<models::SyncOpenBottle>(conn, mode, "open_bottles", "updated_at", NaiveTimes::local);
}

// ---------------------------------------------------------------- counts and wastage

Result<std::vector<models::SyncPhysicalCount>> export_physical_counts(db::Connection& conn, const ExportMode& mode) {
  return created_or_changed<models::SyncPhysicalCount>(conn, mode, "physical_counts", "updated_at", NaiveTimes::utc);
}

Result<std::vector<models::SyncPhysicalCountItem>> export_physical_count_items(db::Connection& conn,
                                                                              const ExportMode& mode) {
  return by_calendar_day<models::SyncPhysicalCountItem>(conn, mode, "physical_count_items", NaiveTimes::utc);
}

Result<std::vector<models::SyncFoodWastageRecord>> export_food_wastage_records(db::Connection& conn,
                                                                             const ExportMode& mode) {
  static const std::string select =
      "SELECT " + select_list<models::SyncFoodWastageRecord>("") + " FROM food_wastage_records";
  // A NULL day would match no date comparison, so a record without a business_date falls back to
  // the day written in its created_at.
  return filtered<models::SyncFoodWastageRecord>(
      conn, mode, "food_wastage_records", select,
      date_or_since_filter(mode, conn, "COALESCE(business_date, SUBSTR(created_at, 1, 10))", "updated_at",
                           NaiveTimes::utc));
}

// ---------------------------------------------------------------- day summaries

Result<std::vector<models::SyncDailyAggregate>> export_daily_aggregates(db::Connection& conn,
                                                                       const ExportMode& mode) {
  // The dashboard stamps a summary with its local clock.
  return by_calendar_day<models::SyncDailyAggregate>(conn, mode, "daily_aggregates", NaiveTimes::local);
}

// ---------------------------------------------------------------- delivery aggregators

Result<std::vector<models::AggregatorOrder>> export_aggregator_orders(db::Connection& conn, const ExportMode& mode) {
  // The join is there for the order's business_date, and it drops an aggregator row whose order is
  // not held. Both tables share column names such as id, hence the "ao." prefix on the list.
  static const std::string select =
      "SELECT " +
      select_list<models::AggregatorOrder>("ao.", {{"platform_commission", zero_if_null("ao.platform_commission")},
                                                   {"platform_discount", zero_if_null("ao.platform_discount")}}) +
      " FROM aggregator_orders ao JOIN orders o ON o.id = ao.order_id";
  // The day is the order's, but the change stamp is the aggregator row's own.
  return filtered<models::AggregatorOrder>(
      conn, mode, "aggregator_orders", select,
      date_or_since_filter(mode, conn, "o.business_date", "ao.updated_at", NaiveTimes::utc));
}

Result<std::vector<models::SyncAggregatorEvent>> export_aggregator_events(db::Connection& conn,
                                                                         const ExportMode& mode) {
  return by_calendar_day<models::SyncAggregatorEvent>(conn, mode, "aggregator_events", NaiveTimes::utc);
}

Result<std::vector<models::SyncAggregatorReconciliation>> export_aggregator_reconciliations(db::Connection& conn,
                                                                                           const ExportMode& mode) {
  return created_or_changed<models::SyncAggregatorReconciliation>(conn, mode, "aggregator_reconciliations",
                                                                  "updated_at", NaiveTimes::local);
}

Result<std::vector<models::SyncAggregatorPayoutRow>> export_aggregator_payout_rows(db::Connection& conn,
                                                                                 const ExportMode& mode) {
  return by_calendar_day<models::SyncAggregatorPayoutRow>(conn, mode, "aggregator_payout_rows", NaiveTimes::local);
}

// The change stamp may be an SQL expression, not just a column. A result created on Monday and
// resolved on Thursday passes a "since Tuesday" export by its Thursday stamp; unresolved, it is
// weighed by Monday.
Result<std::vector<models::SyncAggregatorReconResult>> export_aggregator_recon_results(db::Connection& conn,
                                                                                     const ExportMode& mode) {
  // A result counts as changed when it is resolved, and until then from its creation.
  return created_or_changed<models::SyncAggregatorReconResult>(conn, mode, "aggregator_recon_results",
                                                               "COALESCE(resolved_at, created_at)", NaiveTimes::local);
}


}  // namespace tavolyn::sync::full_sync

// Stays outside the namespace, because the macro spells out tavolyn::json in full. The header
// declares these writers extern, so without this line the linker could find no definition for
// them.
TAVOLYN_FULL_SYNC_WRITERS(TAVOLYN_FULL_SYNC_STOCK_RECORDS)
