#pragma once
// The excise daily stock register: per active liquor item, one date's
// opening stock, receipts, sales, wastage and closing stock in sealed
// bottles, open millilitres and bulk litres (1 BL = 1000 ml). It is computed
// on request and stored nowhere, so these records have no columns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace tavolyn::models {

// The totals of the excise reports, over their rows in row order.
struct ExciseBlTotals {
  std::int32_t total_items = 0;
  double total_opening_bl = 0;
  double total_receipt_bl = 0;
  double total_sales_bl = 0;
  double total_wastage_bl = 0;
  double total_closing_bl = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ExciseBlTotals>) {
  using namespace tavolyn::json;
  using R = ExciseBlTotals;
  return record<R>("ExciseBlTotals",
      field("totalItems", &R::total_items),
      field("totalOpeningBl", &R::total_opening_bl),
      field("totalReceiptBl", &R::total_receipt_bl),
      field("totalSalesBl", &R::total_sales_bl),
      field("totalWastageBl", &R::total_wastage_bl),
      field("totalClosingBl", &R::total_closing_bl));
}

// One liquor item of the register. No figure is rounded.
struct ExciseStockRegisterRow {
  std::string stock_item_id;
  std::string brand_name;
  std::optional<std::string> category_name;  // the item's storage location text
  std::int32_t size_ml = 0;
  std::optional<double> alcohol_percentage;
  double opening_sealed_bottles = 0;
  double opening_open_bottles_ml = 0;
  double opening_total_ml = 0;
  double opening_bl = 0;
  double receipt_bottles = 0;
  double receipt_ml = 0;
  double receipt_bl = 0;
  std::vector<std::string> permit_numbers;
  std::vector<std::string> invoice_numbers;
  double sales_bottle_count = 0;
  double sales_bottle_ml = 0;
  double sales_peg_ml = 0;
  double sales_total_ml = 0;
  double sales_bl = 0;
  double breakage_bottles = 0;
  double breakage_ml = 0;
  double spillage_ml = 0;
  double comp_ml = 0;
  double wastage_total_ml = 0;
  double wastage_bl = 0;
  double closing_sealed_bottles = 0;
  double closing_open_bottles_ml = 0;
  double closing_total_ml = 0;
  double closing_bl = 0;
  std::optional<std::string> remarks;  // never filled in
};

template <class = void>
constexpr auto json_record(std::type_identity<ExciseStockRegisterRow>) {
  using namespace tavolyn::json;
  using R = ExciseStockRegisterRow;
  return record<R>("ExciseStockRegisterRow",
      field("stockItemId", &R::stock_item_id),
      field("brandName", &R::brand_name),
      field("categoryName", &R::category_name),
      field("sizeMl", &R::size_ml),
      field("alcoholPercentage", &R::alcohol_percentage),
      field("openingSealedBottles", &R::opening_sealed_bottles),
      field("openingOpenBottlesMl", &R::opening_open_bottles_ml),
      field("openingTotalMl", &R::opening_total_ml),
      field("openingBl", &R::opening_bl),
      field("receiptBottles", &R::receipt_bottles),
      field("receiptMl", &R::receipt_ml),
      field("receiptBl", &R::receipt_bl),
      field("permitNumbers", &R::permit_numbers),
      field("invoiceNumbers", &R::invoice_numbers),
      field("salesBottleCount", &R::sales_bottle_count),
      field("salesBottleMl", &R::sales_bottle_ml),
      field("salesPegMl", &R::sales_peg_ml),
      field("salesTotalMl", &R::sales_total_ml),
      field("salesBl", &R::sales_bl),
      field("breakageBottles", &R::breakage_bottles),
      field("breakageMl", &R::breakage_ml),
      field("spillageMl", &R::spillage_ml),
      field("compMl", &R::comp_ml),
      field("wastageTotalMl", &R::wastage_total_ml),
      field("wastageBl", &R::wastage_bl),
      field("closingSealedBottles", &R::closing_sealed_bottles),
      field("closingOpenBottlesMl", &R::closing_open_bottles_ml),
      field("closingTotalMl", &R::closing_total_ml),
      field("closingBl", &R::closing_bl),
      field("remarks", &R::remarks));
}

struct ExciseStockRegister {
  std::string date;  // as the caller sent it
  std::vector<ExciseStockRegisterRow> items;
  ExciseBlTotals summary;
  std::string group_by;  // echoed only: it changes neither the rows nor their order
};

template <class = void>
constexpr auto json_record(std::type_identity<ExciseStockRegister>) {
  using namespace tavolyn::json;
  using R = ExciseStockRegister;
  return record<R>("ExciseStockRegister",
      field("date", &R::date),
      field("items", &R::items),
      field("summary", &R::summary),
      field("groupBy", &R::group_by));
}

// One liquor item of the BL report over a range of dates. Bottle figures
// keep their fractions; proof litres are null without an alcohol percentage.
struct ExciseBlRow {
  std::string stock_item_id;
  std::string brand_name;
  std::optional<std::string> category_name;  // the item's storage location text
  std::int32_t size_ml = 0;
  double opening_bottles = 0;
  double opening_bl = 0;
  double receipt_bottles = 0;
  double receipt_bl = 0;
  double sales_bottles = 0;
  double sales_peg_ml = 0;
  double sales_total_bl = 0;
  double wastage_bottles = 0;
  double wastage_bl = 0;
  double closing_bottles = 0;
  double closing_bl = 0;
  std::optional<double> alcohol_percentage;
  std::optional<double> opening_lpl;
  std::optional<double> closing_lpl;
};

template <class = void>
constexpr auto json_record(std::type_identity<ExciseBlRow>) {
  using namespace tavolyn::json;
  using R = ExciseBlRow;
  return record<R>("ExciseBlRow",
      field("stockItemId", &R::stock_item_id),
      field("brandName", &R::brand_name),
      field("categoryName", &R::category_name),
      field("sizeMl", &R::size_ml),
      field("openingBottles", &R::opening_bottles),
      field("openingBl", &R::opening_bl),
      field("receiptBottles", &R::receipt_bottles),
      field("receiptBl", &R::receipt_bl),
      field("salesBottles", &R::sales_bottles),
      field("salesPegMl", &R::sales_peg_ml),
      field("salesTotalBl", &R::sales_total_bl),
      field("wastageBottles", &R::wastage_bottles),
      field("wastageBl", &R::wastage_bl),
      field("closingBottles", &R::closing_bottles),
      field("closingBl", &R::closing_bl),
      field("alcoholPercentage", &R::alcohol_percentage),
      field("openingLpl", &R::opening_lpl),
      field("closingLpl", &R::closing_lpl));
}

struct ExciseBlReport {
  std::string start_date;  // both as the caller sent them
  std::string end_date;
  std::vector<ExciseBlRow> items;
  ExciseBlTotals summary;
  std::string group_by;  // echoed only
};

template <class = void>
constexpr auto json_record(std::type_identity<ExciseBlReport>) {
  using namespace tavolyn::json;
  using R = ExciseBlReport;
  return record<R>("ExciseBlReport",
      field("startDate", &R::start_date),
      field("endDate", &R::end_date),
      field("items", &R::items),
      field("summary", &R::summary),
      field("groupBy", &R::group_by));
}

}  // namespace tavolyn::models
