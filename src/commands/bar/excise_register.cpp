#include "commands/bar/excise_register.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavolyn::bar {
namespace {

constexpr double kDefaultBottleMl = 750;

// Shared with the bulk-litre report: the active liquor items by name, each
// with its stock now (sealed bottles and the millilitres of its open bottles
// at every location).
constexpr const char* kLiquorItems =
    "SELECT si.id, si.name, CAST(si.bottle_size_ml AS INTEGER), si.storage_location, si.alcohol_percentage, "
    "COALESCE(si.current_sealed_bottles, 0), "
    "(SELECT COALESCE(SUM(ob.current_ml), 0) FROM open_bottles ob "
    " WHERE ob.stock_item_id = si.id AND ob.status = 'open') "
    "FROM stock_items si WHERE si.is_liquor = 1 AND si.is_active = 1 ORDER BY si.name";

// ?1 the item, ?2 the date. Receipts after and on the date; whole bottles
// sold on it, should they ever be booked as 'sale' movements.
constexpr const char* kMovements =
    "SELECT COALESCE(SUM(CASE WHEN movement_type = 'stock_in' AND business_date > ?2 THEN quantity END), 0), "
    "COALESCE(SUM(CASE WHEN movement_type = 'stock_in' AND business_date = ?2 THEN quantity END), 0), "
    "COALESCE(SUM(CASE WHEN movement_type = 'sale' AND business_date = ?2 THEN ABS(quantity) END), 0) "
    "FROM stock_movements WHERE stock_item_id = ?1 AND movement_type IN ('stock_in', 'sale') "
    "AND business_date >= ?2";

// A pour's day is the date date() gives its stored time (which applies the
// time's offset), never its text.
constexpr const char* kPours =
    "SELECT COALESCE(SUM(CASE WHEN date(bp.created_at) > ?2 THEN bp.quantity_ml END), 0), "
    "COALESCE(SUM(CASE WHEN date(bp.created_at) = ?2 THEN bp.quantity_ml END), 0) "
    "FROM open_bottles ob JOIN bottle_pours bp ON bp.open_bottle_id = ob.id "
    "WHERE ob.stock_item_id = ?1 AND bp.pour_type = 'sale'";

// ?3 the bottle size. Every approved type after the date; of the date only
// breakage (with its bottles), spillage and complimentary pours.
constexpr const char* kWastage =
    "SELECT COALESCE(SUM(CASE WHEN business_date > ?2 "
    " THEN COALESCE(quantity_ml, 0) + COALESCE(quantity_bottles, 0) * ?3 END), 0), "
    "COALESCE(SUM(CASE WHEN business_date = ?2 AND wastage_type = 'breakage' THEN quantity_bottles END), 0), "
    "COALESCE(SUM(CASE WHEN business_date = ?2 AND wastage_type = 'breakage' THEN quantity_ml END), 0), "
    "COALESCE(SUM(CASE WHEN business_date = ?2 AND wastage_type = 'spillage' THEN quantity_ml END), 0), "
    "COALESCE(SUM(CASE WHEN business_date = ?2 AND wastage_type = 'comp' THEN quantity_ml END), 0) "
    "FROM bar_wastage_records WHERE stock_item_id = ?1 AND status = 'approved' AND business_date >= ?2";

constexpr const char* kPermitNumbers =
    "SELECT DISTINCT permit_number FROM stock_movements WHERE stock_item_id = ?1 AND movement_type = 'stock_in' "
    "AND business_date = ?2 AND permit_number IS NOT NULL";
constexpr const char* kInvoiceNumbers =
    "SELECT DISTINCT invoice_number FROM stock_movements WHERE stock_item_id = ?1 AND movement_type = 'stock_in' "
    "AND business_date = ?2 AND invoice_number IS NOT NULL";

struct LiquorItem {
  std::string id;
  std::string name;
  std::int32_t size_ml = 0;
  std::optional<std::string> storage_location;
  std::optional<double> alcohol_percentage;
  double sealed_bottles = 0;
  double open_ml = 0;
};

db::DbResult<LiquorItem> read_item(const db::Row& r) {
  LiquorItem item;
  item.id = TRY(r.get<std::string>(0));
  item.name = TRY(r.get<std::string>(1));
  const auto size = TRY(r.get<std::optional<std::int32_t>>(2));
  item.size_ml = size && *size > 0 ? *size : static_cast<std::int32_t>(kDefaultBottleMl);
  item.storage_location = TRY(r.get<std::optional<std::string>>(3));
  item.alcohol_percentage = TRY(r.get<std::optional<double>>(4));
  item.sealed_bottles = TRY(r.get<double>(5));
  item.open_ml = TRY(r.get<double>(6));
  return item;
}

// The sums of one row of a per-item query; all 0 when it cannot run, since
// one item's unreadable figures must not hide the others' register.
template <std::size_t N, class... A>
std::array<double, N> sums_or_zero(db::Connection& conn, const char* sql, const A&... params) {
  std::array<double, N> out{};
  auto row = conn.query_row(
      sql,
      [](const db::Row& r) -> db::DbResult<std::array<double, N>> {
        std::array<double, N> v{};
        for (std::size_t i = 0; i < N; ++i) v[i] = TRY(r.get<double>(static_cast<int>(i)));
        return v;
      },
      params...);
  if (row) out = *row;
  return out;
}

// The receipts' numbers. A query that cannot be prepared or bound fails the
// register; once it runs, an unreadable value is left out and a failing step
// ends the list with what was read.
Result<std::vector<std::string>> receipt_numbers(db::Connection& conn, const char* sql, const std::string& item,
                                                 const std::string& date) {
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(item, date));
  std::vector<std::string> out;
  for (;;) {
    auto more = stmt.step();
    if (!more || !*more) break;
    if (auto text = stmt.row().get<std::string>(0)) out.push_back(std::move(*text));
  }
  return out;
}

}  // namespace

Status validate_excise_report_date(std::string_view date) {
  if (date.size() != 10 || std::count(date.begin(), date.end(), '-') != 2) {
    return err(std::string(kInvalidExciseDate));
  }
  return {};
}

Result<models::ExciseStockRegister> excise_register_rows(db::Connection& conn, const std::string& date,
                                                         const std::optional<std::string>& group_by) {
  TRY(validate_excise_report_date(date));
  models::ExciseStockRegister reg;
  reg.date = date;
  reg.group_by = group_by.value_or("brand");
  const auto items = TRY(conn.query_map(kLiquorItems, read_item));
  for (const auto& item : items) {
    const double s = item.size_ml;
    const auto [receipts_after, receipt_bottles, sold_bottles] = sums_or_zero<3>(conn, kMovements, item.id, date);
    const auto [pours_after, peg_ml] = sums_or_zero<2>(conn, kPours, item.id, date);
    const auto [wastage_after, breakage_bottles, breakage_ml, spillage_ml, comp_ml] =
        sums_or_zero<5>(conn, kWastage, item.id, date, s);

    models::ExciseStockRegisterRow row;
    row.stock_item_id = item.id;
    row.brand_name = item.name;
    row.category_name = item.storage_location;
    row.size_ml = item.size_ml;
    row.alcohol_percentage = item.alcohol_percentage;

    row.closing_total_ml =
        std::max(0.0, item.sealed_bottles * s + item.open_ml - receipts_after * s + pours_after + wastage_after);
    row.closing_sealed_bottles = std::max(0.0, std::floor(row.closing_total_ml / s));
    row.closing_open_bottles_ml = std::max(0.0, row.closing_total_ml - s * row.closing_sealed_bottles);
    row.closing_bl = row.closing_total_ml / 1000;

    row.receipt_bottles = receipt_bottles;
    row.permit_numbers = TRY(receipt_numbers(conn, kPermitNumbers, item.id, date));
    row.invoice_numbers = TRY(receipt_numbers(conn, kInvoiceNumbers, item.id, date));

    row.sales_peg_ml = peg_ml;
    row.sales_bottle_count = sold_bottles;
    row.sales_bottle_ml = sold_bottles * s;
    row.sales_total_ml = row.sales_peg_ml + row.sales_bottle_ml;
    row.sales_bl = row.sales_total_ml / 1000;

    row.breakage_bottles = breakage_bottles;
    row.breakage_ml = breakage_ml + breakage_bottles * s;
    row.spillage_ml = spillage_ml;
    row.comp_ml = comp_ml;
    row.wastage_total_ml = row.breakage_ml + row.spillage_ml + row.comp_ml;
    row.wastage_bl = row.wastage_total_ml / 1000;

    row.opening_total_ml =
        std::max(0.0, row.closing_total_ml - receipt_bottles * s + row.sales_total_ml + row.wastage_total_ml);
    row.opening_sealed_bottles = std::floor(row.opening_total_ml / s);
    row.opening_open_bottles_ml = std::max(0.0, row.opening_total_ml - s * row.opening_sealed_bottles);
    row.opening_bl = row.opening_total_ml / 1000;

    // From the balance, not the bottle count: the two differ only where a
    // clamp at 0 took effect.
    row.receipt_ml =
        std::max(0.0, row.closing_total_ml - row.opening_total_ml + row.sales_total_ml + row.wastage_total_ml);
    row.receipt_bl = row.receipt_ml / 1000;

    reg.summary.total_opening_bl += row.opening_bl;
    reg.summary.total_receipt_bl += row.receipt_bl;
    reg.summary.total_sales_bl += row.sales_bl;
    reg.summary.total_wastage_bl += row.wastage_bl;
    reg.summary.total_closing_bl += row.closing_bl;
    reg.items.push_back(std::move(row));
  }
  reg.summary.total_items = static_cast<std::int32_t>(reg.items.size());
  return reg;
}

}  // namespace tavolyn::bar
