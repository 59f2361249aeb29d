#include "commands/printing/report_rows.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/reader.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::print_commands {
namespace {

using db::DbResult;
using db::Row;
using models::column;

// The columns behind the rows whose fields are worked out from what was read:
// the stored flags (true only for 1), the unit costs and the missing item's
// name.
struct WastageItemColumns : WastageItemRow {
  std::int32_t liquor_flag = 0;
  WastageItemRow row() && {
    is_liquor = liquor_flag == 1;
    return std::move(static_cast<WastageItemRow&>(*this));
  }
};

constexpr auto json_record(std::type_identity<WastageItemColumns>) {
  using R = WastageItemColumns;
  return json::record<R>("WastageItemRow", column("item_name", &R::item_name),
                         column("total_quantity", &R::total_quantity), column("unit", &R::unit),
                         column("total_value", &R::total_value), column("incident_count", &R::incident_count),
                         json::field("is_liquor", &R::liquor_flag).column("is_liquor"));
}

struct BarTransferLineColumns : BarTransferLineRow {
  double unit_cost = 0;
  BarTransferLineRow row() && {
    value = quantity * unit_cost;
    return std::move(static_cast<BarTransferLineRow&>(*this));
  }
};

constexpr auto json_record(std::type_identity<BarTransferLineColumns>) {
  using R = BarTransferLineColumns;
  return json::record<R>("BarTransferLineRow", column("name", &R::name), column("quantity", &R::quantity),
                         column("unit", &R::unit), column("unit_cost", &R::unit_cost));
}

struct StockOverviewColumns : StockOverviewRow {
  double cost_per_unit = 0;
  std::int32_t liquor_flag = 0;
  StockOverviewRow row() && {
    is_liquor = liquor_flag == 1;
    // An open bottle is worth what it still holds.
    const double held = is_liquor ? models::liquor_bottles_held(current_sealed_bottles, open_bottles_total_ml,
                                                                bottle_size_ml)
                                  : current_stock;
    stock_value = cost_per_unit * held;
    is_low_stock = current_stock < minimum_stock;
    return std::move(static_cast<StockOverviewRow&>(*this));
  }
};

constexpr auto json_record(std::type_identity<StockOverviewColumns>) {
  using R = StockOverviewColumns;
  return json::record<R>("StockOverviewRow", column("name", &R::name), column("unit", &R::unit),
                         column("current_stock", &R::current_stock), column("minimum_stock", &R::minimum_stock),
                         column("cost_per_unit", &R::cost_per_unit), column("supplier_name", &R::supplier_name),
                         json::field("is_liquor", &R::liquor_flag).column("is_liquor"),
                         column("current_sealed_bottles", &R::current_sealed_bottles),
                         column("current_open_bottles", &R::current_open_bottles),
                         column("open_bottles_total_ml", &R::open_bottles_total_ml),
                         column("bottle_size_ml", &R::bottle_size_ml));
}

struct PurchaseOrderLineColumns : PurchaseOrderLineRow {
  std::optional<std::string> stored_item_name;
  PurchaseOrderLineRow row() && {
    item_name = std::move(stored_item_name).value_or("Unknown Item");
    return std::move(static_cast<PurchaseOrderLineRow&>(*this));
  }
};

constexpr auto json_record(std::type_identity<PurchaseOrderLineColumns>) {
  using R = PurchaseOrderLineColumns;
  return json::record<R>("PurchaseOrderLineRow", json::field("item_name", &R::stored_item_name).column("item_name"),
                         column("unit", &R::unit), column("ordered_quantity", &R::ordered_quantity),
                         column("unit_cost", &R::unit_cost), column("total_cost", &R::total_cost));
}


// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> int64_of(const json::Value& v) {
  if (v.kind() == json::Value::Kind::Int) return v.as_int();
  if (v.kind() == json::Value::Kind::UInt && v.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(v.as_uint());
  }
  return std::nullopt;
}

std::int32_t low_32_bits(std::int64_t n) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n))); }

// The cash declaration screen's form: {"500": 3, "100": 2}. The value is the
// key read as a number; a key that is not one, or a count that is not a
// whole number, gives no line.
std::optional<DenominationLine> line_of_member(const json::Member& m) {
  auto count = int64_of(m.value);
  if (!count) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(m.key.c_str(), &end);
  if (m.key.empty() || end != m.key.c_str() + m.key.size() || !std::isfinite(value)) return std::nullopt;
  return DenominationLine{m.key, low_32_bits(*count), value * static_cast<double>(*count)};
}

}  // namespace

DbResult<LabelCountAmountRow> read_label_count_amount_row(const Row& r) {
  return models::from_row<LabelCountAmountRow>(r);
}

DbResult<WastageItemRow> read_wastage_item_row(const Row& r) {
  return TRY(models::from_row<WastageItemColumns>(r)).row();
}

DbResult<BarSyncLogRow> read_bar_sync_log_row(const Row& r) { return models::from_row<BarSyncLogRow>(r); }

DbResult<BarTransferLineRow> read_bar_transfer_line_row(const Row& r) {
  return TRY(models::from_row<BarTransferLineColumns>(r)).row();
}

DbResult<StockOverviewRow> read_stock_overview_row(const Row& r) {
  return TRY(models::from_row<StockOverviewColumns>(r)).row();
}

DbResult<PurchaseOrderLineRow> read_purchase_order_line_row(const Row& r) {
  return TRY(models::from_row<PurchaseOrderLineColumns>(r)).row();
}

std::optional<DenominationLine> denomination_line_from_json(const json::Value& element) {
  if (!element.is_object()) return std::nullopt;
  const auto* label = element.find("label");
  const auto* count = element.find("count");
  const auto* subtotal = element.find("subtotal");
  if (!label || !label->is_string() || !count || !subtotal || !subtotal->is_number()) return std::nullopt;
  auto n = int64_of(*count);
  if (!n) return std::nullopt;
  return DenominationLine{label->as_string(), low_32_bits(*n), subtotal->to_double()};
}

std::vector<DenominationLine> denomination_lines(const std::optional<std::string>& stored) {
  std::vector<DenominationLine> out;
  if (!stored) return out;
  auto parsed = json::parse(*stored);
  if (!parsed) return out;
  if (parsed->is_array()) {
    for (const auto& element : parsed->as_array()) {
      if (auto line = denomination_line_from_json(element)) out.push_back(std::move(*line));
    }
  } else if (parsed->is_object()) {
    for (const auto& member : parsed->as_object()) {
      if (auto line = line_of_member(member)) out.push_back(std::move(*line));
    }
  }
  return out;
}

}  // namespace tavolyn::print_commands
