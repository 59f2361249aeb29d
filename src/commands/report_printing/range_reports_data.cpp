#include "commands/report_printing/range_reports_data.hpp"

#include <algorithm>

#include "commands/day_end/drawer_cash.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "commands/report_printing/report_reads.hpp"
#include "commands/reports/report_figures.hpp"
#include "db/app_error.hpp"
#include "models/row.hpp"

namespace tavolyn::report_printing {
namespace {

using printing::report::ItemSalesLine;
using printing::report::SalesGroupLine;

struct RangeSales {
  double gross_sales = 0;
  double subtotal = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  double total_discounts = 0;
  double manual_discounts = 0;
  double offer_discounts = 0;
  double tax = 0;
  double vat = 0;
};
constexpr auto json_record(std::type_identity<RangeSales>) {
  using S = RangeSales;
  return json::record<S>("RangeSales", models::column("gross_sales", &S::gross_sales),
                         models::column("subtotal", &S::subtotal), models::column("service_charge", &S::service_charge),
                         models::column("packaging_charge", &S::packaging_charge),
                         models::column("total_discounts", &S::total_discounts),
                         models::column("manual_discounts", &S::manual_discounts),
                         models::column("offer_discounts", &S::offer_discounts), models::column("tax", &S::tax),
                         models::column("vat", &S::vat));
}

struct GroupColumns {
  std::string name;
  std::int32_t order_count = 0;
  double amount = 0;
};
constexpr auto json_record(std::type_identity<GroupColumns>) {
  using G = GroupColumns;
  return json::record<G>("SalesGroupColumns", models::column("name", &G::name),
                         models::column("order_count", &G::order_count), models::column("amount", &G::amount));
}

// One menu item's lines of the range (the item, its menu row and category
// absent when gone). Columns: name, category_id, category_name, quantity,
// revenue.
struct ItemAggregate {
  std::optional<std::string> name;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  std::int64_t quantity = 0;
  double revenue = 0;
};
constexpr auto json_record(std::type_identity<ItemAggregate>) {
  using I = ItemAggregate;
  return json::record<I>("ItemSalesAggregate", models::column("name", &I::name),
                         models::column("category_id", &I::category_id),
                         models::column("category_name", &I::category_name), models::column("quantity", &I::quantity),
                         models::column("revenue", &I::revenue));
}

// The range's orders and lines from the kept day figures of its fresh days
// and the rows of the others (commands/reports/report_figures.hpp).
constexpr std::string_view kRangeCounts =
    TAVOLYN_ORDER_FIGURES "SELECT COALESCE(SUM(all_orders), 0) AS total_orders, "
                          "COALESCE(SUM(completed_orders), 0) AS completed_orders, "
                          "COALESCE(SUM(cancelled_orders), 0) AS cancelled_orders FROM figures";

constexpr std::string_view kRangeSales =
    TAVOLYN_ORDER_FIGURES "SELECT COALESCE(SUM(gross_sales), 0) AS gross_sales, COALESCE(SUM(listed_subtotal), 0) "
                          "AS subtotal, COALESCE(SUM(service_charge), 0) AS service_charge, "
                          "COALESCE(SUM(packaging_charge), 0) AS packaging_charge, COALESCE(SUM(discounts), 0) AS "
                          "total_discounts, COALESCE(SUM(manual_discounts), 0) AS manual_discounts, "
                          "COALESCE(SUM(offer_discounts), 0) AS offer_discounts, COALESCE(SUM(tax_collected), 0) AS "
                          "tax, COALESCE(SUM(vat_collected), 0) AS vat FROM figures";

// The payment methods and order types with a sale, in the order of their
// names: the methods' payments as the screen and the Z count them.
constexpr std::string_view kByPaymentMode =
    TAVOLYN_PAYMENT_FIGURES "SELECT COALESCE(method, '') AS name, SUM(payments) AS order_count, "
                            "SUM(amount) AS amount FROM figures GROUP BY method HAVING SUM(payments) > 0";

constexpr std::string_view kByOrderType =
    TAVOLYN_ORDER_FIGURES "SELECT COALESCE(order_type, '') AS name, SUM(completed_orders) AS order_count, "
                          "SUM(grand_total) AS amount FROM figures GROUP BY order_type "
                          "HAVING SUM(completed_orders) > 0";

// Every line of the range's finished orders, summed per menu item in one
// pass; the totals, the top category and the three lists all come from it.
constexpr std::string_view kItemAggregates =
    "WITH " TAVOLYN_ITEM_FIGURES "SELECT mi.name AS name, mi.category_id AS category_id, c.name AS category_name, "
    "COALESCE(SUM(f.quantity), 0) AS quantity, COALESCE(SUM(f.revenue), 0) AS revenue FROM figures f "
    "LEFT JOIN menu_items mi ON mi.id = f.item_id LEFT JOIN categories c ON c.id = mi.category_id "
    "GROUP BY f.item_id";

struct StaffSales {
  double gross = 0;
  double discounts = 0;
  double tax = 0;
  double vat = 0;
};
constexpr auto json_record(std::type_identity<StaffSales>) {
  using S = StaffSales;
  return json::record<S>("StaffSales", models::column("gross", &S::gross), models::column("discounts", &S::discounts),
                         models::column("tax", &S::tax), models::column("vat", &S::vat));
}

// ?3 is the staff member, NULL for everyone.
constexpr std::string_view kStaffName = "SELECT COALESCE(display_name, username) FROM users WHERE id = ?1";
constexpr std::string_view kStaffCounts =
    "SELECT COUNT(*) AS total_orders, "
    "COALESCE(SUM(CASE WHEN " TAVOLYN_SETTLED("orders.") " THEN 1 ELSE 0 END), 0) AS completed_orders, "
    "COALESCE(SUM(CASE WHEN status = 'cancelled' AND NOT " TAVOLYN_REFUNDED_AFTER_ITS_DAY("orders.") " THEN 1 "
    "ELSE 0 END), 0) AS cancelled_orders "
    "FROM orders WHERE business_date BETWEEN ?1 AND ?2 AND (?3 IS NULL OR created_by = ?3) AND NOT "
    TAVOLYN_MERGED_AWAY("orders.");
constexpr std::string_view kStaffSales =
    "SELECT COALESCE(SUM(" TAVOLYN_SALE_GROSS("", "line_discount") "), 0) AS gross, "
    "COALESCE(SUM(" TAVOLYN_SALE_DISCOUNT("", "line_discount") "), 0) AS discounts, "
    "COALESCE(SUM(tax_amount), 0) AS tax, COALESCE(SUM(COALESCE(vat_amount, 0)), 0) AS vat FROM (SELECT o.*, "
    TAVOLYN_LINE_DISCOUNTS("o.") " AS line_discount FROM orders o WHERE o.business_date BETWEEN ?1 AND ?2 AND "
    TAVOLYN_SETTLED("o.") " AND (?3 IS NULL OR o.created_by = ?3))";
// The range's orders lead (CROSS JOIN keeps them the outer loop), each then
// reaching its few payments: on a year's statistics `status = 'completed'`
// looks selective, and every completed payment ever taken would be read to
// find one day's.
constexpr std::string_view kStaffTakings =
    "SELECT p.payment_method AS method, COALESCE(SUM(p.amount), 0) AS amount "
    "FROM orders o CROSS JOIN payments p ON p.order_id = o.id WHERE o.business_date BETWEEN ?1 AND ?2 "
    "AND p.status = 'completed' AND (?3 IS NULL OR o.created_by = ?3) GROUP BY p.payment_method";
// A staff member's KOTs are those of the orders they created. The range's
// KOTs come from the index of their business day, each then looking up its
// own order: a list of every order the member ever created would be read
// for every report.
constexpr std::string_view kStaffKots =
    "SELECT COUNT(*) FROM kots k WHERE COALESCE(k.business_date, SUBSTR(k.created_at, 1, 10)) BETWEEN ?1 AND ?2 "
    "AND (?3 IS NULL OR EXISTS (SELECT 1 FROM orders o WHERE o.id = k.order_id AND o.created_by = ?3))";

// A list of the range, read from its figure days, or "Database error: <cause>"
// when its query cannot be prepared or bound.
template <class Columns>
Result<std::vector<Columns>> report_list(db::Connection& conn, std::string_view sql, const std::string& start,
                                         const std::string& end, const reports::FigureDays& days) {
  auto rows =
      readable_rows<Columns>(days.reader(conn), sql, start, end, nullptr, days.stale_json, days.settings.variant());
  if (!rows) return err(AppError::database(std::move(rows).error()).display());
  return std::move(rows).value();
}

Result<std::vector<SalesGroupLine>> groups(db::Connection& conn, std::string_view sql, const std::string& start,
                                           const std::string& end, const reports::FigureDays& days) {
  std::vector<SalesGroupLine> out;
  for (auto& g : TRY(report_list<GroupColumns>(conn, sql, start, end, days))) {
    out.push_back({std::move(g.name), g.order_count, g.amount});
  }
  return out;
}

// The first `limit` items of `all` by `key`, highest first; ties keep their order.
template <class Key>
std::vector<ItemSalesLine> best(std::vector<ItemSalesLine> all, Key key, std::size_t limit) {
  std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return key(a) > key(b); });
  if (all.size() > limit) all.resize(limit);
  return all;
}

}  // namespace

Result<printing::report::SalesReportPrintData> fetch_sales_report_print_data(db::Connection& conn,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date) {
  printing::report::SalesReportPrintData d;
  d.header = read_report_header(conn);
  d.start_date = start_date;
  d.end_date = end_date;
  const auto days =
      reports::figure_days(conn, start_date, end_date, reports::FigureKind::settings_free, reports::family::sales);
  if (!days) return err(AppError::database(db::DbError::other(days.error())).display());
  db::Connection& kept = days->reader(conn);
  const std::int64_t variant = days->settings.variant();
  if (auto c = kept.query_row(kRangeCounts, models::from_row<OrderCounts>, start_date, end_date, nullptr,
                              days->stale_json, variant)) {
    d.total_orders = c->total_orders;
    d.completed_orders = c->completed_orders;
    d.cancelled_orders = c->cancelled_orders;
  }
  if (auto s = kept.query_row(kRangeSales, models::from_row<RangeSales>, start_date, end_date, nullptr,
                              days->stale_json, variant)) {
    d.gross_sales = s->gross_sales;
    d.subtotal = s->subtotal;
    d.service_charge_collected = s->service_charge;
    d.packaging_charge_collected = s->packaging_charge;
    d.discounts = s->total_discounts;
    d.manual_discounts = s->manual_discounts;
    d.offer_discounts = s->offer_discounts;
    d.tax_collected = s->tax;
    d.vat_collected = s->vat;
    d.net_sales = reports::net_sales(s->gross_sales, s->tax, s->vat, s->total_discounts);
  }
  d.average_order_value = d.completed_orders >= 1 ? d.net_sales / d.completed_orders : 0;
  d.by_payment_mode = TRY(groups(conn, kByPaymentMode, start_date, end_date, *days));
  for (const auto& r : day_end::refunds_by_method(conn, start_date, end_date, std::nullopt)) {
    auto found = std::find_if(d.by_payment_mode.begin(), d.by_payment_mode.end(),
                              [&](const auto& g) { return g.name == r.method; });
    if (found == d.by_payment_mode.end()) found = d.by_payment_mode.insert(d.by_payment_mode.end(), {r.method, 0, 0, 0});
    found->refunded = r.refunded;
  }
  d.by_order_type = TRY(groups(conn, kByOrderType, start_date, end_date, *days));
  return d;
}

printing::report::ShiftReportPrintData fetch_shift_report_print_data(db::Connection& conn,
                                                                     const std::string& start_date,
                                                                     const std::string& end_date,
                                                                     const std::optional<std::string>& staff_id) {
  printing::report::ShiftReportPrintData d;
  d.header = read_report_header(conn);
  d.start_date = start_date;
  d.end_date = end_date;
  if (staff_id) {
    if (auto name = conn.query_one<std::string>(kStaffName, *staff_id)) d.staff_name = std::move(*name);
  }
  if (auto c = conn.query_row(kStaffCounts, models::from_row<OrderCounts>, start_date, end_date, staff_id)) {
    d.total_orders = c->total_orders;
    d.completed_orders = c->completed_orders;
    d.cancelled_orders = c->cancelled_orders;
  }
  if (auto s = conn.query_row(kStaffSales, models::from_row<StaffSales>, start_date, end_date, staff_id)) {
    d.gross_sales = s->gross;
    d.discounts = s->discounts;
    d.tax_collected = s->tax;
    d.vat_collected = s->vat;
    d.net_sales = reports::net_sales(s->gross, s->tax, s->vat, s->discounts);
  }
  if (auto t = readable_rows<MethodTaking>(conn, kStaffTakings, start_date, end_date, staff_id)) {
    for (auto& m : *t) d.payments_taken.push_back({std::move(m.method), m.amount});
  }
  if (auto k = conn.query_one<std::int64_t>(kStaffKots, start_date, end_date, staff_id)) {
    d.kots_generated = static_cast<std::int32_t>(*k);
  }
  return d;
}

Result<printing::report::ItemsReportPrintData> fetch_items_report_print_data(db::Connection& conn,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date) {
  printing::report::ItemsReportPrintData d;
  d.header = read_report_header(conn);
  d.start_date = start_date;
  d.end_date = end_date;
  const auto days =
      reports::figure_days(conn, start_date, end_date, reports::FigureKind::settings_free, reports::family::items);
  if (!days) return err(AppError::database(db::DbError::other(days.error())).display());
  const auto rows = TRY(report_list<ItemAggregate>(conn, kItemAggregates, start_date, end_date, *days));
  std::vector<ItemSalesLine> sold;
  std::vector<std::pair<std::string, double>> categories;  // by id, then name
  std::vector<std::string> category_ids;
  std::int64_t quantity = 0;
  for (const auto& r : rows) {
    quantity += r.quantity;
    d.total_revenue += r.revenue;
    if (!r.name) continue;
    sold.push_back({*r.name, static_cast<std::int32_t>(r.quantity), r.revenue});
    if (!r.category_id || !r.category_name) continue;
    auto at = std::find(category_ids.begin(), category_ids.end(), *r.category_id);
    if (at == category_ids.end()) {
      category_ids.push_back(*r.category_id);
      categories.emplace_back(*r.category_name, r.revenue);
    } else {
      categories[static_cast<std::size_t>(at - category_ids.begin())].second += r.revenue;
    }
  }
  d.total_quantity = static_cast<std::int32_t>(quantity);
  if (!categories.empty()) {
    d.top_category = std::max_element(categories.begin(), categories.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                     })->first;
  }
  const auto by_quantity = [](const ItemSalesLine& l) { return l.quantity; };
  d.top_by_quantity = best(sold, by_quantity, 10);
  d.top_by_revenue = best(sold, [](const ItemSalesLine& l) { return l.revenue; }, 10);
  d.all_items = best(std::move(sold), by_quantity, 50);
  return d;
}

}  // namespace tavolyn::report_printing
