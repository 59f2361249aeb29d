#include "commands/wastage/liquor_stock_register.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "db/local_time.hpp"
#include "models/row.hpp"

namespace tavolyn::wastage {
namespace {

constexpr std::string_view kBarLocations =
    "SELECT sl.id AS id, sl.name AS name FROM storage_locations sl "
    "JOIN station_location_mapping slm ON sl.id = slm.location_id "
    "WHERE slm.station = 'bar' AND sl.is_active = 1 ORDER BY sl.display_order, sl.name";

constexpr std::string_view kLiquorSuppliers =
    "SELECT DISTINCT s.id AS id, s.name AS name FROM suppliers s JOIN stock_items si ON s.id = si.supplier_id "
    "WHERE si.is_liquor = 1 AND si.is_active = 1 AND s.is_active = 1 ORDER BY s.name";

constexpr std::string_view kLiquorItems =
    "SELECT si.id AS id, si.name AS name, CASE WHEN si.bottle_size_ml > 0 THEN si.bottle_size_ml ELSE 750 END AS "
    "bottle_size_ml, si.sku AS sku, "
    "sup.name AS supplier_name, COALESCE(si.current_sealed_bottles, 0) AS current_sealed_bottles, "
    "COALESCE((SELECT SUM(ob.current_ml) FROM open_bottles ob WHERE ob.stock_item_id = si.id "
    "AND ob.status = 'open'), 0) AS current_open_ml "
    "FROM stock_items si LEFT JOIN suppliers sup ON si.supplier_id = sup.id "
    "WHERE si.is_liquor = 1 AND si.is_active = 1 ORDER BY si.name";

// Each figure of an item's history is read for both spans in one pass over
// the item's rows: the days after the range (later than the end date) and
// the range itself (from the start to the end date, both included; nothing
// when the start lies after the end). A pass per span would read a year's
// pours twice for a register of last month.
#define TAVOLYN_SPANS(day, value, start, end)                                                         \
  "SELECT COALESCE(SUM(CASE WHEN " day " > ?" end " THEN " value " END), 0) AS after_range, "         \
  "COALESCE(SUM(CASE WHEN " day " >= ?" start " AND " day " <= ?" end " THEN " value " END), 0) AS within_range "

// Bottles in: ?1 the item, ?2 and ?3 the range.
constexpr std::string_view kBottlesIn =
    TAVOLYN_SPANS("sm.business_date", "sm.quantity", "2", "3")
    "FROM stock_movements sm WHERE sm.stock_item_id = ?1 AND sm.movement_type IN ('stock_in', 'bar_transfer')";

// Sales, placed by the local calendar date of the pour: summed by day
// first, so that each pour's day is worked out once, not once for each span.
constexpr std::string_view kSales =
    TAVOLYN_SPANS("day", "ml", "2", "3")
    "FROM (SELECT " TAVOLYN_SQL_LOCAL_DATE("bp.created_at") " AS day, SUM(bp.quantity_ml) AS ml FROM bottle_pours bp "
    "JOIN open_bottles ob ON bp.open_bottle_id = ob.id WHERE ob.stock_item_id = ?1 AND bp.pour_type = 'sale' "
    "GROUP BY day)";

// Wastage in ml, whole bottles at the bottle size: ?1 the bottle size, ?2
// the item, ?3 and ?4 the range. A record before both spans counts in
// neither: the item's records are read from the first day either holds,
// by the item's index, never every year of wastage kept.
constexpr std::string_view kWastage =
    TAVOLYN_SPANS("bw.business_date", "bw.quantity_ml + bw.quantity_bottles * ?1", "3", "4")
    "FROM bar_wastage_records bw WHERE bw.stock_item_id = ?2 AND bw.business_date >= MIN(?3, date(?4, '+1 day')) "
    "AND bw.status = 'approved'";

// What each part-used bottle entered as opening stock already lacked: its
// bottle size less all it is known to have held. Parameters as for wastage.
constexpr std::string_view kShortfall =
    TAVOLYN_SPANS(TAVOLYN_SQL_LOCAL_DATE("ob.created_at"),
                  "?1 - (ob.current_ml + "
                  "COALESCE((SELECT SUM(bp.quantity_ml) FROM bottle_pours bp WHERE bp.open_bottle_id = ob.id), 0) + "
                  "COALESCE((SELECT SUM(bw.quantity_ml) FROM bar_wastage_records bw WHERE bw.open_bottle_id = ob.id "
                  "AND bw.status = 'approved'), 0))",
                  "3", "4")
    "FROM open_bottles ob WHERE ob.stock_item_id = ?2 AND ob.opened_by IS NULL";

#undef TAVOLYN_SPANS

// An active liquor item with the stock it holds now.
struct ItemSource {
  std::string id;
  std::string name;
  std::int32_t bottle_size_ml = 0;
  std::optional<std::string> sku;
  std::optional<std::string> supplier_name;
  double current_sealed_bottles = 0;
  double current_open_ml = 0;
};
constexpr auto json_record(std::type_identity<ItemSource>) {
  using R = ItemSource;
  return json::record<R>("LiquorStockItemSource", models::column("id", &R::id), models::column("name", &R::name),
                         models::column("bottle_size_ml", &R::bottle_size_ml), models::column("sku", &R::sku),
                         models::column("supplier_name", &R::supplier_name),
                         models::column("current_sealed_bottles", &R::current_sealed_bottles),
                         models::column("current_open_ml", &R::current_open_ml));
}

// What happened to one item over one span of days.
struct Span {
  double bottles_in = 0;
  double sales_ml = 0;
  double wastage_ml = 0;
  double shortfall_ml = 0;
};

struct Spans {
  Span after;
  Span within;
};

// One figure of an item's history over both spans (TAVOLYN_SPANS's columns).
struct SpanFigure {
  double after_range = 0;
  double within_range = 0;
};
constexpr auto json_record(std::type_identity<SpanFigure>) {
  return json::record<SpanFigure>("SpanFigure", models::column("after_range", &SpanFigure::after_range),
                                  models::column("within_range", &SpanFigure::within_range));
}

// One figure over both spans: a query that fails counts 0 in both.
template <class... Args>
void figure(db::Connection& conn, std::string_view sql, double Span::*into, Spans& spans, const Args&... args) {
  auto both = conn.query_row(sql, models::RowReader<SpanFigure>{}, args...);
  if (!both.ok()) return;
  spans.after.*into = both->after_range;
  spans.within.*into = both->within_range;
}

Spans history(db::Connection& conn, const ItemSource& item, const std::string& start, const std::string& end) {
  const std::int32_t b = item.bottle_size_ml;
  Spans spans;
  figure(conn, kBottlesIn, &Span::bottles_in, spans, item.id, start, end);
  figure(conn, kSales, &Span::sales_ml, spans, item.id, start, end);
  figure(conn, kWastage, &Span::wastage_ml, spans, b, item.id, start, end);
  figure(conn, kShortfall, &Span::shortfall_ml, spans, b, item.id, start, end);
  return spans;
}

// A stock-in of an opening bottle counts a whole bottle; its shortfall
// takes back what that bottle lacked.
double stock_in_ml(const Span& s, double bottle) { return s.bottles_in * bottle - std::max(s.shortfall_ml, 0.0); }

LiquorStockItem register_line(db::Connection& conn, ItemSource&& item, const std::string& start,
                              const std::string& end) {
  const auto [after, within] = history(conn, item, start, end);
  const double b = item.bottle_size_ml;

  LiquorStockItem line;
  line.stock_item_id = std::move(item.id);
  line.stock_item_name = std::move(item.name);
  line.bottle_size_ml = item.bottle_size_ml;
  line.sku = std::move(item.sku);
  line.supplier_name = std::move(item.supplier_name);

  // The opening is worked back from the unfloored closing, so history that
  // outruns the stock held now is not counted twice.
  const double closing = item.current_sealed_bottles * b + item.current_open_ml - stock_in_ml(after, b) +
                         after.sales_ml + after.wastage_ml;
  const double closing_sealed = std::max(std::floor(closing / b), 0.0);
  line.closing_sealed_bottles = closing_sealed;
  line.closing_open_ml = std::max(closing - b * closing_sealed, 0.0);
  line.closing_total_ml = std::max(closing, 0.0);

  const double opening =
      std::max(closing - stock_in_ml(within, b) + within.sales_ml + within.wastage_ml, 0.0);
  line.opening_total_ml = opening;
  line.opening_sealed_bottles = std::floor(opening / b);
  line.opening_open_ml = std::max(opening - b * line.opening_sealed_bottles, 0.0);

  line.stock_in_bottles = within.bottles_in;
  line.stock_in_ml = stock_in_ml(within, b);
  line.sales_ml = within.sales_ml;
  line.wastage_ml = within.wastage_ml;
  return line;
}

}  // namespace

Result<LiquorStockReport> compute_liquor_stock_register(db::Connection& conn, const std::string& start_date,
                                                        const std::string& end_date) {
  LiquorStockReport report;
  report.locations = TRY(conn.query_map(kBarLocations, models::RowReader<IdNameEntry>{}));
  report.suppliers = TRY(conn.query_map(kLiquorSuppliers, models::RowReader<IdNameEntry>{}));
  auto sources = TRY(conn.query_map(kLiquorItems, models::RowReader<ItemSource>{}));
  report.items.reserve(sources.size());
  for (auto& source : sources) {
    auto line = register_line(conn, std::move(source), start_date, end_date);
    auto& s = report.summary;
    s.total_opening_ml += line.opening_total_ml;
    s.total_stock_in_ml += line.stock_in_ml;
    s.total_sales_ml += line.sales_ml;
    s.total_wastage_ml += line.wastage_ml;
    s.total_closing_ml += line.closing_total_ml;
    report.items.push_back(std::move(line));
  }
  report.summary.total_items = static_cast<std::int32_t>(report.items.size());
  return report;
}

}  // namespace tavolyn::wastage
