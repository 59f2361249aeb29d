#pragma once
// Row readers of the report prints and report screens: each turns one
// result row into one record by the names of its columns (each record's
// comment lists them; other columns are not read), and a list is collected
// whole or not at all (the first row that does not read fails the list
// with its error). The queries belong to the commands that run them.
//
// Column kinds: text refuses NULL and other classes (optional text is absent
// for NULL); a real takes REAL or INTEGER; a 32-bit integer only an INTEGER
// that fits; a flag is a 32-bit integer that is true only for 1.
//
// Denomination lines come from the JSON text a cash declaration stores:
// either an array of {"label", "count", "subtotal"} objects, or an object
// mapping each denomination's value to its count (what the cash
// declaration screen saves). Anything unusable gives no line; reading them
// never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "json/value.hpp"
#include "models/row.hpp"

namespace tavolyn::print_commands {

// Columns: label, count, amount.
struct LabelCountAmountRow {
  std::string label;
  std::int32_t count = 0;
  double amount = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<LabelCountAmountRow>) {
  using R = LabelCountAmountRow;
  using models::column;
  return json::record<R>("LabelCountAmountRow", column("label", &R::label), column("count", &R::count),
                         column("amount", &R::amount));
}

// Columns: item_name, total_quantity, unit, total_value, incident_count,
// is_liquor. The printed slip's line; the wastage report's own row of eight
// keys is wastage::WastageItemRow (commands/wastage/inventory_report_rows.hpp).
struct WastageItemRow {
  std::string item_name;
  double total_quantity = 0;
  std::string unit;
  double total_value = 0;
  std::int32_t incident_count = 0;
  bool is_liquor = false;
};

// Columns: the fields' names.
struct BarSyncLogRow {
  std::string id;
  std::int64_t php_transfer_id = 0;
  std::optional<std::string> transfer_date;
  std::int32_t items_processed = 0;
  std::int32_t items_skipped = 0;
  std::string status;
  std::optional<std::string> error_message;
  std::string synced_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarSyncLogRow>) {
  using R = BarSyncLogRow;
  using models::column;
  return json::record<R>("BarSyncLogRow", column("id", &R::id), column("php_transfer_id", &R::php_transfer_id),
                         column("transfer_date", &R::transfer_date), column("items_processed", &R::items_processed),
                         column("items_skipped", &R::items_skipped), column("status", &R::status),
                         column("error_message", &R::error_message), column("synced_at", &R::synced_at));
}

// Columns: name, quantity, unit, unit_cost.
struct BarTransferLineRow {
  std::string name;
  double quantity = 0;
  std::string unit;
  double value = 0;  // quantity x unit_cost
};

// Columns: name, unit, current_stock, minimum_stock, cost_per_unit,
// supplier_name, is_liquor, current_sealed_bottles, current_open_bottles,
// open_bottles_total_ml, bottle_size_ml.
struct StockOverviewRow {
  std::string name;
  std::string unit;
  double current_stock = 0;
  double minimum_stock = 0;
  std::optional<std::string> supplier_name;
  bool is_liquor = false;
  double current_sealed_bottles = 0;
  std::int32_t current_open_bottles = 0;
  std::optional<double> open_bottles_total_ml;
  std::optional<std::int32_t> bottle_size_ml;
  double stock_value = 0;  // cost_per_unit x current stock; a liquor item's open bottles by what they hold
  bool is_low_stock = false;  // current stock strictly below the minimum
};

// Columns: item_name (NULL when the stock item is gone), unit,
// ordered_quantity, unit_cost, total_cost.
struct PurchaseOrderLineRow {
  std::string item_name;  // "Unknown Item" when the stock item is gone
  std::optional<std::string> unit;
  double ordered_quantity = 0;
  double unit_cost = 0;
  double total_cost = 0;
};

struct DenominationLine {
  std::string label;
  std::int32_t count = 0;
  double subtotal = 0;
};

db::DbResult<LabelCountAmountRow> read_label_count_amount_row(const db::Row& r);
db::DbResult<WastageItemRow> read_wastage_item_row(const db::Row& r);
db::DbResult<BarSyncLogRow> read_bar_sync_log_row(const db::Row& r);
db::DbResult<BarTransferLineRow> read_bar_transfer_line_row(const db::Row& r);
db::DbResult<StockOverviewRow> read_stock_overview_row(const db::Row& r);
db::DbResult<PurchaseOrderLineRow> read_purchase_order_line_row(const db::Row& r);

// Every row of the prepared and bound statement, or the first failing row's
// (or step's) error.
template <class Read>
auto collect_report_rows(db::Statement& stmt, Read&& read)
    -> db::DbResult<std::vector<typename std::invoke_result_t<Read&, const db::Row&>::value_type>> {
  std::vector<typename std::invoke_result_t<Read&, const db::Row&>::value_type> out;
  for (;;) {
    bool has = TRY(stmt.step());
    if (!has) return out;
    out.push_back(TRY(read(stmt.row())));
  }
}

// One element of the stored array; nothing when it is not an object with a
// string "label", an integer "count" within 64 bits (its low 32 bits kept)
// and a numeric "subtotal".
std::optional<DenominationLine> denomination_line_from_json(const json::Value& element);

// The lines of a stored denominations text; absent text gives none.
std::vector<DenominationLine> denomination_lines(const std::optional<std::string>& stored);

}  // namespace tavolyn::print_commands
