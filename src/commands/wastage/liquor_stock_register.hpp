#pragma once
// The liquor stock register: for every active liquor item and a range of
// business dates, the stock at the start of the range, what came in, what
// was sold and wasted, and the stock at the end, in sealed bottles and ml.
//
// No snapshot of past stock is kept, so the register works back from the
// stock held now (sealed bottles plus the ml left in open bottles): the
// closing stock undoes everything after the range, the opening stock then
// undoes everything within it. Bottles in are "stock_in" and "bar_transfer"
// movements by business date; sales are pours of type "sale" and opening
// bottles are placed by the calendar date of their creation time; wastage
// is approved bar wastage by business date (loose ml plus whole bottles).
//
// Runs on the caller's connection under the caller's lock (or read
// transaction), so the stock held now and the history undone come from one
// state of the database; it only reads and checks neither the dates' form
// nor a session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::wastage {

// One bar location or liquor supplier of the register's pick lists.
struct IdNameEntry {
  std::string id;
  std::string name;
};
template <class = void>
constexpr auto json_record(std::type_identity<IdNameEntry>) {
  using namespace tavolyn::json;
  using R = IdNameEntry;
  return record<R>("IdNameEntry", field("id", &R::id).column("id"), field("name", &R::name).column("name"));
}

// One active liquor item's line. A bottle size that is not set, or 0 or
// below (which would divide by nothing), counts as 750 ml, as the excise
// register takes it; each figure is floored at 0 where the undone history
// exceeds what is held now.
struct LiquorStockItem {
  std::string stock_item_id;
  std::string stock_item_name;
  std::int32_t bottle_size_ml = 750;
  std::optional<std::string> sku;
  std::optional<std::string> supplier_name;
  double opening_sealed_bottles = 0;
  double opening_open_ml = 0;
  double opening_total_ml = 0;
  double stock_in_bottles = 0;
  double stock_in_ml = 0;
  double sales_ml = 0;
  double wastage_ml = 0;
  double closing_sealed_bottles = 0;
  double closing_open_ml = 0;
  double closing_total_ml = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<LiquorStockItem>) {
  using namespace tavolyn::json;
  using R = LiquorStockItem;
  return record<R>("LiquorStockItem", field("stockItemId", &R::stock_item_id),
                   field("stockItemName", &R::stock_item_name), field("bottleSizeMl", &R::bottle_size_ml),
                   field("sku", &R::sku), field("supplierName", &R::supplier_name),
                   field("openingSealedBottles", &R::opening_sealed_bottles),
                   field("openingOpenMl", &R::opening_open_ml), field("openingTotalMl", &R::opening_total_ml),
                   field("stockInBottles", &R::stock_in_bottles), field("stockInMl", &R::stock_in_ml),
                   field("salesMl", &R::sales_ml), field("wastageMl", &R::wastage_ml),
                   field("closingSealedBottles", &R::closing_sealed_bottles),
                   field("closingOpenMl", &R::closing_open_ml), field("closingTotalMl", &R::closing_total_ml));
}

struct LiquorStockSummary {
  std::int32_t total_items = 0;
  double total_opening_ml = 0;
  double total_stock_in_ml = 0;
  double total_sales_ml = 0;
  double total_wastage_ml = 0;
  double total_closing_ml = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<LiquorStockSummary>) {
  using namespace tavolyn::json;
  using R = LiquorStockSummary;
  return record<R>("LiquorStockSummary", field("totalItems", &R::total_items),
                   field("totalOpeningMl", &R::total_opening_ml), field("totalStockInMl", &R::total_stock_in_ml),
                   field("totalSalesMl", &R::total_sales_ml), field("totalWastageMl", &R::total_wastage_ml),
                   field("totalClosingMl", &R::total_closing_ml));
}

struct LiquorStockReport {
  std::vector<LiquorStockItem> items;  // by item name
  LiquorStockSummary summary;
  std::vector<IdNameEntry> locations;  // active locations mapped to the station "bar"
  std::vector<IdNameEntry> suppliers;  // active suppliers of active liquor items
};
template <class = void>
constexpr auto json_record(std::type_identity<LiquorStockReport>) {
  using namespace tavolyn::json;
  using R = LiquorStockReport;
  return record<R>("LiquorStockReport", field("items", &R::items), field("summary", &R::summary),
                   field("locations", &R::locations), field("suppliers", &R::suppliers));
}

// The register of `start_date` to `end_date`, both included, compared as
// text with the stored dates; a start after the end undoes nothing within.
// Fails with the database's own text when the locations, suppliers or items
// cannot be read; a per-item figure whose query fails counts 0 instead.
Result<LiquorStockReport> compute_liquor_stock_register(db::Connection& conn, const std::string& start_date,
                                                        const std::string& end_date);

}  // namespace tavolyn::wastage
