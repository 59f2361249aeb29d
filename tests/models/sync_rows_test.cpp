#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>

#include "models/aggregator/aggregator.hpp"
#include "models/bar/bar.hpp"
#include "models/inventory/inventory.hpp"
#include "models/money/shift.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

// A select of every column a record names: it prepares only when the table
// of a fresh database has each of them, so that its rows can be read by name.
template <class R>
std::string select_of(std::string_view table) {
  std::string sql = "SELECT ";
  bool first = true;
  json::for_each_field(json::Codec<R>::spec.fields, [&](const auto& f) {
    sql += (first ? "" : ", ") + std::string(f.column_name);
    first = false;
  });
  return sql + " FROM " + std::string(table);
}

class SyncRowColumns : public RowTest {
 protected:
  template <class R>
  void expect_columns(std::string_view table) {
    const std::string sql = select_of<R>(table);
    EXPECT_TRUE(has_columns(sql)) << sql;
  }
};

TEST_F(SyncRowColumns, EveryKeyOfTheBundlesRowsIsAColumnOfItsTable) {
  expect_columns<SyncSupplier>("suppliers");
  expect_columns<SyncStockItem>("stock_items");
  expect_columns<SyncStockMovement>("stock_movements");
  expect_columns<SyncStockAlert>("stock_alerts");
  expect_columns<SyncPurchaseOrder>("purchase_orders");
  expect_columns<SyncPurchaseOrderItem>("purchase_order_items");
  expect_columns<SyncPhysicalCount>("physical_counts");
  expect_columns<SyncPhysicalCountItem>("physical_count_items");
  expect_columns<SyncFoodWastageRecord>("food_wastage_records");
  expect_columns<SyncOpenBottle>("open_bottles");
  expect_columns<SyncBottlePour>("bottle_pours");
  expect_columns<SyncBarWastageRecord>("bar_wastage_records");
  expect_columns<AggregatorOrder>("aggregator_orders");
  expect_columns<SyncAggregatorEvent>("aggregator_events");
  expect_columns<SyncAggregatorReconciliation>("aggregator_reconciliations");
  expect_columns<SyncAggregatorPayoutRow>("aggregator_payout_rows");
  expect_columns<SyncAggregatorReconResult>("aggregator_recon_results");
  expect_columns<SyncCashDeclaration>("cash_declarations");
}

}  // namespace
}  // namespace tavolyn::models::testing
