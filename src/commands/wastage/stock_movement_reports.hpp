#pragma once
// The stock movement report (a range of business dates from the ledger,
// newest first, with totals by kind over the whole range) and the opening
// balance report (the stock items' first stock, with its value).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/wastage/inventory_report_rows.hpp"
#include "commands/wastage/wastage_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::wastage {

// Signed sums as stored: what goes out counts below 0. Wastage is kept out
// of the net change; a kind named nowhere here ("bottle_open") is listed by
// the report but counted in no total.
struct StockMovementSummary {
  double total_in = 0;
  double total_out = 0;
  double total_adjustments = 0;
  double total_wastage = 0;
  double total_transfers = 0;
  double net_change = 0;
  double value_in = 0;
  double value_out = 0;
  double value_wastage = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<StockMovementSummary>) {
  using namespace tavolyn::json;
  using R = StockMovementSummary;
  return record<R>("StockMovementSummary", field("totalIn", &R::total_in),
                   field("totalOut", &R::total_out),
                   field("totalAdjustments", &R::total_adjustments),
                   field("totalWastage", &R::total_wastage),
                   field("totalTransfers", &R::total_transfers),
                   field("netChange", &R::net_change), field("valueIn", &R::value_in),
                   field("valueOut", &R::value_out),
                   field("valueWastage", &R::value_wastage));
}

struct StockMovementReport {
  std::vector<StockMovementReportRow> movements;  // at most 1,000, the latest
  StockMovementSummary summary;
};
template <class = void>
constexpr auto json_record(std::type_identity<StockMovementReport>) {
  using namespace tavolyn::json;
  using R = StockMovementReport;
  return record<R>("StockMovementReport", field("movements", &R::movements), field("summary", &R::summary));
}

struct OpeningBalanceItem {
  std::string id;
  std::string stock_item_id;
  std::string stock_item_name;
  std::optional<std::string> sku;
  std::string unit;
  double quantity = 0;
  double unit_cost = 0;
  double total_value = 0;  // quantity x unit_cost
  std::optional<std::string> location_name;
  std::optional<std::string> created_by;
  std::string created_at;
  bool is_liquor = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<OpeningBalanceItem>) {
  using namespace tavolyn::json;
  using R = OpeningBalanceItem;
  return record<R>("OpeningBalanceItem", field("id", &R::id).column("id"),
                   field("stockItemId", &R::stock_item_id).column("stock_item_id"),
                   field("stockItemName", &R::stock_item_name).column("name"), field("sku", &R::sku).column("sku"),
                   field("unit", &R::unit).column("unit"), field("quantity", &R::quantity).column("quantity"),
                   field("unitCost", &R::unit_cost).column("unit_cost"), field("totalValue", &R::total_value),
                   field("locationName", &R::location_name).column("location_name"),
                   field("createdBy", &R::created_by).column("created_by"),
                   field("createdAt", &R::created_at).column("created_at"),
                   field("isLiquor", &R::is_liquor).column("is_liquor"));
}

struct OpeningBalanceSummary {
  std::int32_t total_items = 0;
  double total_value = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<OpeningBalanceSummary>) {
  using namespace tavolyn::json;
  using R = OpeningBalanceSummary;
  return record<R>("OpeningBalanceSummary", field("totalItems", &R::total_items),
                   field("totalValue", &R::total_value));
}

struct OpeningBalanceReport {
  std::vector<OpeningBalanceItem> items;  // by item name
  OpeningBalanceSummary summary;
};
template <class = void>
constexpr auto json_record(std::type_identity<OpeningBalanceReport>) {
  using namespace tavolyn::json;
  using R = OpeningBalanceReport;
  return record<R>("OpeningBalanceReport", field("items", &R::items), field("summary", &R::summary));
}

// The dates are the caller's to check. A filter that is present (an empty
// text too) narrows the list only.
Result<StockMovementReport> get_stock_movement_report(db::Connection& conn, const commands::Services&,
                                                      const commands::Actor&,
                                                      const commands::GetStockMovementReportArgs& args);

// The stock-in movements written when an item was created with stock, of
// every item, active or not, and whatever their business date.
Result<OpeningBalanceReport> get_opening_balance_report(db::Connection& conn, const commands::Services&,
                                                        const commands::Actor&);

}  // namespace tavolyn::wastage
