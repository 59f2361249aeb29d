#include "commands/printing/report_rows.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/reader.hpp"

namespace tavolyn::print_commands {
namespace {

using db::DbResult;
using db::Row;

DbResult<bool> flag(const Row& r, int i) { return TRY(r.get<std::int32_t>(i)) == 1; }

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
  return LabelCountAmountRow{TRY(r.get<std::string>(0)), TRY(r.get<std::int32_t>(1)), TRY(r.get<double>(2))};
}

DbResult<WastageItemRow> read_wastage_item_row(const Row& r) {
  WastageItemRow w;
  w.item_name = TRY(r.get<std::string>(0));
  w.total_quantity = TRY(r.get<double>(1));
  w.unit = TRY(r.get<std::string>(2));
  w.total_value = TRY(r.get<double>(3));
  w.incident_count = TRY(r.get<std::int32_t>(4));
  w.is_liquor = TRY(flag(r, 5));
  return w;
}

DbResult<BarSyncLogRow> read_bar_sync_log_row(const Row& r) {
  BarSyncLogRow b;
  b.id = TRY(r.get<std::string>(0));
  b.php_transfer_id = TRY(r.get<std::int64_t>(1));
  b.transfer_date = TRY(r.get<std::optional<std::string>>(2));
  b.items_processed = TRY(r.get<std::int32_t>(3));
  b.items_skipped = TRY(r.get<std::int32_t>(4));
  b.status = TRY(r.get<std::string>(5));
  b.error_message = TRY(r.get<std::optional<std::string>>(6));
  b.synced_at = TRY(r.get<std::string>(7));
  return b;
}

DbResult<BarTransferLineRow> read_bar_transfer_line_row(const Row& r) {
  BarTransferLineRow l;
  l.name = TRY(r.get<std::string>(0));
  l.quantity = TRY(r.get<double>(1));
  l.unit = TRY(r.get<std::string>(2));
  l.value = l.quantity * TRY(r.get<double>(3));
  return l;
}

DbResult<StockOverviewRow> read_stock_overview_row(const Row& r) {
  StockOverviewRow s;
  s.name = TRY(r.get<std::string>(0));
  s.unit = TRY(r.get<std::string>(2));
  s.current_stock = TRY(r.get<double>(3));
  s.minimum_stock = TRY(r.get<double>(4));
  const double cost = TRY(r.get<double>(5));
  s.supplier_name = TRY(r.get<std::optional<std::string>>(6));
  s.is_liquor = TRY(flag(r, 7));
  s.current_sealed_bottles = TRY(r.get<double>(8));
  s.current_open_bottles = TRY(r.get<std::int32_t>(9));
  s.open_bottles_total_ml = TRY(r.get<std::optional<double>>(10));
  s.bottle_size_ml = TRY(r.get<std::optional<std::int32_t>>(11));
  s.stock_value = cost * s.current_stock;
  s.is_low_stock = s.current_stock < s.minimum_stock;
  return s;
}

DbResult<PurchaseOrderLineRow> read_purchase_order_line_row(const Row& r) {
  PurchaseOrderLineRow p;
  p.item_name = TRY(r.get<std::optional<std::string>>(0)).value_or("Unknown Item");
  p.unit = TRY(r.get<std::optional<std::string>>(1));
  p.ordered_quantity = TRY(r.get<double>(2));
  p.unit_cost = TRY(r.get<double>(3));
  p.total_cost = TRY(r.get<double>(4));
  return p;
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
