#include "commands/bar/excise_register.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/inventory/projections.hpp"

namespace tavolyn::bar {
namespace {

constexpr double kDefaultBottleMl = 750;

// The active liquor items by name, each with its stock now (sealed bottles
// and the millilitres of its open bottles at every location).
constexpr const char* kLiquorItems =
    "SELECT si.id AS id, si.name AS name, CAST(si.bottle_size_ml AS INTEGER) AS bottle_size_ml, si.storage_location "
    "AS storage_location, si.alcohol_percentage AS alcohol_percentage, COALESCE(si.current_sealed_bottles, 0) AS "
    "current_sealed_bottles, (SELECT COALESCE(SUM(ob.current_ml), 0) FROM open_bottles ob "
    " WHERE ob.stock_item_id = si.id AND ob.status = 'open') AS open_ml "
    "FROM stock_items si WHERE si.is_liquor = 1 AND si.is_active = 1 ORDER BY si.name";

// ?1 the item, ?2 the first date, ?3 the last. Receipts after and within
// the dates; whole bottles sold within them, should they ever be booked as
// 'sale' movements; and what physical counts found short or over (in
// bottles, the open bottles' millilitres over the bottle size), which the
// stock now holds and the walk back must undo: a shortage counted on a day
// belongs to that day, not to the stock it opened with.
constexpr const char* kMovements =
    "SELECT COALESCE(SUM(CASE WHEN movement_type = 'stock_in' AND business_date > ?3 THEN quantity END), 0) AS "
    "receipts_after, "
    "COALESCE(SUM(CASE WHEN movement_type = 'stock_in' AND business_date <= ?3 THEN quantity END), 0) AS "
    "receipts_within, "
    "COALESCE(SUM(CASE WHEN movement_type = 'sale' AND business_date <= ?3 THEN ABS(quantity) END), 0) AS "
    "sold_within, "
    "COALESCE(SUM(CASE WHEN movement_type = 'adjustment' AND business_date > ?3 THEN quantity END), 0) AS "
    "counted_after, "
    "COALESCE(SUM(CASE WHEN movement_type = 'adjustment' AND business_date <= ?3 THEN quantity END), 0) AS "
    "counted_within "
    "FROM stock_movements WHERE stock_item_id = ?1 AND (movement_type IN ('stock_in', 'sale') OR "
    "(movement_type = 'adjustment' AND reference_type = 'physical_count')) "
    "AND business_date >= ?2";

// The sums below are taken once for the whole bar, not once per item: an
// item's pours and wastage lie scattered over the year, and looking each of
// them up by item costs far more than one pass over the table.

// Sale pours come from their per-item daily totals (kept by triggers on
// bottle_pours), whose day is the local calendar date of a pour's stored
// time: a year of pours is one row per item and day. ?1 the first date, ?2 the last.
constexpr const char* kSalePours =
    "SELECT stock_item_id, SUM(CASE WHEN day <= ?2 THEN quantity_ml END) AS within_range, SUM(CASE WHEN day > ?2 "
    "THEN quantity_ml END) AS after_range FROM bar_pour_day_totals WHERE day >= ?1 GROUP BY stock_item_id";

// Every approved type after the last date and within the dates (millilitres
// and bottles apart, since the bottle size is the item's); within them also
// breakage (with its bottles), spillage and complimentary pours apart.
constexpr const char* kApprovedWastage =
    "SELECT stock_item_id, "
    "COALESCE(SUM(CASE WHEN business_date > ?2 THEN quantity_ml END), 0) AS ml_after, "
    "COALESCE(SUM(CASE WHEN business_date > ?2 THEN quantity_bottles END), 0) AS bottles_after, "
    "COALESCE(SUM(CASE WHEN business_date <= ?2 THEN quantity_ml END), 0) AS ml_within, "
    "COALESCE(SUM(CASE WHEN business_date <= ?2 THEN quantity_bottles END), 0) AS bottles_within, "
    "COALESCE(SUM(CASE WHEN business_date <= ?2 AND wastage_type = 'breakage' THEN quantity_bottles END), 0) AS "
    "breakage_bottles, "
    "COALESCE(SUM(CASE WHEN business_date <= ?2 AND wastage_type = 'breakage' THEN quantity_ml END), 0) AS "
    "breakage_ml, "
    "COALESCE(SUM(CASE WHEN business_date <= ?2 AND wastage_type = 'spillage' THEN quantity_ml END), 0) AS "
    "spillage_ml, "
    "COALESCE(SUM(CASE WHEN business_date <= ?2 AND wastage_type = 'comp' THEN quantity_ml END), 0) AS comp_ml "
    "FROM bar_wastage_records WHERE status = 'approved' AND business_date >= ?1 GROUP BY stock_item_id";

// The day's receipts of one item, found through the item's own movements
// (the unary + keeps SQLite from reading the whole day's, kitchen's
// included, through the date's index). Each number is kept once in
// receipt_numbers.
constexpr const char* kReceiptNumbers =
    "SELECT permit_number, invoice_number FROM stock_movements WHERE stock_item_id = ?1 "
    "AND +movement_type = 'stock_in' AND +business_date = ?2";

struct LiquorItem {
  std::string id;
  std::string name;
  std::int32_t size_ml = 0;
  std::optional<std::string> storage_location;
  std::optional<double> alcohol_percentage;
  double sealed_bottles = 0;
  double open_ml = 0;
};

LiquorItem counted(models::ExciseLiquorItem row) {
  const auto size = row.bottle_size_ml;
  return {std::move(row.id),
          std::move(row.name),
          size && *size > 0 ? *size : static_cast<std::int32_t>(kDefaultBottleMl),
          std::move(row.storage_location),
          row.alcohol_percentage,
          row.current_sealed_bottles,
          row.open_ml};
}

using models::column;

// One item's receipts, sold bottles and counted differences (kMovements).
struct MovementSums {
  double receipts_after = 0;
  double receipts_within = 0;
  double sold_within = 0;
  double counted_after = 0;
  double counted_within = 0;
};
constexpr auto json_record(std::type_identity<MovementSums>) {
  using R = MovementSums;
  return json::record<R>("MovementSums", column("receipts_after", &R::receipts_after),
                         column("receipts_within", &R::receipts_within), column("sold_within", &R::sold_within),
                         column("counted_after", &R::counted_after), column("counted_within", &R::counted_within));
}

// All 0 when the query cannot run, since one item's unreadable figures must
// not hide the others' register.
MovementSums movement_sums(db::Connection& conn, const std::string& item, const std::string& first,
                           const std::string& last) {
  return conn.query_row(kMovements, models::RowReader<MovementSums>{}, item, first, last).value_or(MovementSums{});
}

struct ReceiptNumbers {
  std::vector<std::string> permits;
  std::vector<std::string> invoices;
};

void keep_once(std::vector<std::string>& list, models::IfReadable<std::string> number) {
  auto& value = number.value;
  if (value && std::find(list.begin(), list.end(), *value) == list.end()) list.push_back(std::move(*value));
}

// A query that cannot be prepared or bound fails the register; once it runs,
// a value that is not text is left out and a failing step ends the lists
// with what was read.
Result<ReceiptNumbers> receipt_numbers(db::Connection& conn, const std::string& item, const std::string& date) {
  auto stmt = TRY(conn.prepare_cached(kReceiptNumbers));
  TRY(stmt.bind_all(item, date));
  ReceiptNumbers out;
  models::RowReader<models::ReceiptReference> read;
  for (;;) {
    auto more = stmt.step();
    if (!more || !*more) break;
    auto numbers = read(stmt.row());
    if (!numbers) break;
    keep_once(out.permits, std::move(numbers->permit_number));
    keep_once(out.invoices, std::move(numbers->invoice_number));
  }
  return out;
}

struct PourSums {
  double after = 0;
  double within = 0;
};

// One item's row of kSalePours; a sum that is not a number counts nothing.
struct ItemPours {
  std::string stock_item_id;
  models::IfReadable<double> within;
  models::IfReadable<double> after;
};
constexpr auto json_record(std::type_identity<ItemPours>) {
  return json::record<ItemPours>("ItemPours", column("stock_item_id", &ItemPours::stock_item_id),
                                 column("within_range", &ItemPours::within), column("after_range", &ItemPours::after));
}

// Per item; none when the query cannot run, and a row that cannot be read
// is left out.
std::unordered_map<std::string, PourSums> sale_pours(db::Connection& conn, const std::string& first,
                                                     const std::string& last) {
  std::unordered_map<std::string, PourSums> out;
  auto stmt = conn.prepare_cached(kSalePours);
  if (!stmt || !stmt->bind_all(first, last)) return out;
  models::RowReader<ItemPours> read;
  for (;;) {
    auto more = stmt->step();
    if (!more || !*more) break;
    auto row = read(stmt->row());
    if (!row) continue;
    PourSums& sums = out[row->stock_item_id];
    if (row->within.value) sums.within += *row->within.value;
    if (row->after.value) sums.after += *row->after.value;
  }
  return out;
}

struct WastageSums {
  double ml_after = 0;
  double bottles_after = 0;
  double ml_within = 0;
  double bottles_within = 0;
  double breakage_bottles = 0;
  double breakage_ml = 0;
  double spillage_ml = 0;
  double comp_ml = 0;
};
constexpr auto json_record(std::type_identity<WastageSums>) {
  using R = WastageSums;
  return json::record<R>("WastageSums", column("ml_after", &R::ml_after), column("bottles_after", &R::bottles_after),
                         column("ml_within", &R::ml_within), column("bottles_within", &R::bottles_within),
                         column("breakage_bottles", &R::breakage_bottles), column("breakage_ml", &R::breakage_ml),
                         column("spillage_ml", &R::spillage_ml), column("comp_ml", &R::comp_ml));
}

// One item's row of kApprovedWastage.
struct ItemWastage {
  std::string stock_item_id;
  WastageSums sums;
};
constexpr auto json_record(std::type_identity<ItemWastage>) {
  return json::record<ItemWastage>("ItemWastage", column("stock_item_id", &ItemWastage::stock_item_id),
                                   models::same_row("sums", &ItemWastage::sums));
}

std::unordered_map<std::string, WastageSums> approved_wastage(db::Connection& conn, const std::string& first,
                                                              const std::string& last) {
  std::unordered_map<std::string, WastageSums> out;
  auto rows = conn.query_map(kApprovedWastage, models::RowReader<ItemWastage>{}, first, last);
  if (rows) {
    for (auto& row : *rows) out.emplace(std::move(row.stock_item_id), row.sums);
  }
  return out;
}

// What the excise reports share: the items, and for each what happened
// within the dates and after the last of them.
struct RangeFigures {
  std::vector<LiquorItem> items;
  std::unordered_map<std::string, PourSums> pours;
  std::unordered_map<std::string, WastageSums> wastage;
};

Result<RangeFigures> range_figures(db::Connection& conn, const std::string& first, const std::string& last) {
  RangeFigures f;
  for (auto& row : TRY(conn.query_map(kLiquorItems, models::RowReader<models::ExciseLiquorItem>{}))) {
    f.items.push_back(counted(std::move(row)));
  }
  f.pours = sale_pours(conn, first, last);
  f.wastage = approved_wastage(conn, first, last);
  return f;
}

template <class M>
typename M::mapped_type figures_of(const M& map, const std::string& item) {
  const auto found = map.find(item);
  return found == map.end() ? typename M::mapped_type{} : found->second;
}

// The stock at the end of `last`: the stock now, less receipts and counted
// differences after it, plus sale pours and approved wastage after it;
// never below 0.
double closing_ml(const LiquorItem& item, const MovementSums& moved, const PourSums& poured,
                  const WastageSums& wasted) {
  const double s = item.size_ml;
  return std::max(0.0, item.sealed_bottles * s + item.open_ml - (moved.receipts_after + moved.counted_after) * s +
                           poured.after + wasted.ml_after + wasted.bottles_after * s);
}

}  // namespace

Status validate_excise_report_date(std::string_view date) {
  if (date.size() != 10 || std::count(date.begin(), date.end(), '-') != 2) {
    return err(std::string(kInvalidExciseDate));
  }
  return {};
}

Status validate_excise_range(std::string_view start_date, std::string_view end_date) {
  if (start_date > end_date) return err(std::string(kReversedExciseRange));
  return {};
}

Result<models::ExciseStockRegister> excise_register_rows(db::Connection& conn, const std::string& date,
                                                         const std::optional<std::string>& group_by) {
  TRY(validate_excise_report_date(date));
  models::ExciseStockRegister reg;
  reg.date = date;
  reg.group_by = group_by.value_or("brand");
  const auto figures = TRY(range_figures(conn, date, date));
  for (const auto& item : figures.items) {
    const double s = item.size_ml;
    const auto moved = movement_sums(conn, item.id, date, date);
    const double receipt_bottles = moved.receipts_within, sold_bottles = moved.sold_within;
    // The day's count differences have no column of their own: the opening
    // is the stock before them.
    const double counted_ml = moved.counted_within * s;
    const auto poured = figures_of(figures.pours, item.id);
    const auto wasted = figures_of(figures.wastage, item.id);
    const double peg_ml = poured.within;
    const double breakage_bottles = wasted.breakage_bottles, breakage_ml = wasted.breakage_ml;
    const double spillage_ml = wasted.spillage_ml, comp_ml = wasted.comp_ml;

    models::ExciseStockRegisterRow row;
    row.stock_item_id = item.id;
    row.brand_name = item.name;
    row.category_name = item.storage_location;
    row.size_ml = item.size_ml;
    row.alcohol_percentage = item.alcohol_percentage;

    row.closing_total_ml = closing_ml(item, moved, poured, wasted);
    row.closing_sealed_bottles = std::max(0.0, std::floor(row.closing_total_ml / s));
    row.closing_open_bottles_ml = std::max(0.0, row.closing_total_ml - s * row.closing_sealed_bottles);
    row.closing_bl = row.closing_total_ml / 1000;

    row.receipt_bottles = receipt_bottles;
    auto numbers = TRY(receipt_numbers(conn, item.id, date));
    row.permit_numbers = std::move(numbers.permits);
    row.invoice_numbers = std::move(numbers.invoices);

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

    row.opening_total_ml = std::max(
        0.0, row.closing_total_ml - receipt_bottles * s + row.sales_total_ml + row.wastage_total_ml - counted_ml);
    row.opening_sealed_bottles = std::floor(row.opening_total_ml / s);
    row.opening_open_bottles_ml = std::max(0.0, row.opening_total_ml - s * row.opening_sealed_bottles);
    row.opening_bl = row.opening_total_ml / 1000;

    // From the balance, not the bottle count: the two differ only where a
    // clamp at 0 took effect.
    row.receipt_ml = std::max(
        0.0, row.closing_total_ml - row.opening_total_ml + row.sales_total_ml + row.wastage_total_ml - counted_ml);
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

Result<models::ExciseBlReport> excise_bl_report(db::Connection& conn, const std::string& start_date,
                                                const std::string& end_date,
                                                const std::optional<std::string>& group_by) {
  TRY(validate_excise_report_date(start_date));
  TRY(validate_excise_report_date(end_date));
  TRY(validate_excise_range(start_date, end_date));
  models::ExciseBlReport report;
  report.start_date = start_date;
  report.end_date = end_date;
  report.group_by = group_by.value_or("brand");
  const auto figures = TRY(range_figures(conn, start_date, end_date));
  for (const auto& item : figures.items) {
    const double s = item.size_ml;
    const auto moved = movement_sums(conn, item.id, start_date, end_date);
    const double received = moved.receipts_within, sold_bottles = moved.sold_within;
    const auto poured = figures_of(figures.pours, item.id);
    const auto wasted = figures_of(figures.wastage, item.id);
    const double closing = closing_ml(item, moved, poured, wasted);
    const double wastage_ml = wasted.ml_within + wasted.bottles_within * s;
    const double sales_ml = sold_bottles * s + poured.within;
    const double opening = std::max(0.0, closing - (received + moved.counted_within) * s + sales_ml + wastage_ml);

    models::ExciseBlRow row;
    row.stock_item_id = item.id;
    row.brand_name = item.name;
    row.category_name = item.storage_location;
    row.size_ml = item.size_ml;
    row.opening_bottles = opening / s;
    row.opening_bl = opening / 1000;
    row.receipt_bottles = received;
    row.receipt_bl = received * s / 1000;
    row.sales_bottles = sold_bottles;
    row.sales_peg_ml = poured.within;
    row.sales_total_bl = sales_ml / 1000;
    row.wastage_bottles = wastage_ml / s;
    row.wastage_bl = wastage_ml / 1000;
    row.closing_bottles = closing / s;
    row.closing_bl = closing / 1000;
    row.alcohol_percentage = item.alcohol_percentage;
    // Proof spirit is 57.1 % alcohol by volume.
    if (item.alcohol_percentage) {
      row.opening_lpl = row.opening_bl * (*item.alcohol_percentage / 57.1);
      row.closing_lpl = (*item.alcohol_percentage / 57.1) * row.closing_bl;
    }
    report.summary.total_opening_bl += row.opening_bl;
    report.summary.total_receipt_bl += row.receipt_bl;
    report.summary.total_sales_bl += row.sales_total_bl;
    report.summary.total_wastage_bl += row.wastage_bl;
    report.summary.total_closing_bl += row.closing_bl;
    report.items.push_back(std::move(row));
  }
  report.summary.total_items = static_cast<std::int32_t>(report.items.size());
  return report;
}

}  // namespace tavolyn::bar
