/*
 * Computes the sales report, the comparison of a range with three earlier periods, and two lists
 * for a single day. The range reports ask figure_days which days are stale, then run their
 * statements on the connection its reader gives, binding the range, the order type, the stale days
 * as JSON and the settings variant, in that order. When done they pass the stale days to
 * refresh_later. refresh_sales rewrites the kept order and payment rows of the days it is given.
 * Refunds and the single-day lists are read from the caller's connection instead.
 */
#include "commands/reports/sales_report.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "commands/day_end/drawer_cash.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/reports/report_days.hpp"
#include "commands/reports/report_figures.hpp"
#include "models/row.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::sums_or_zero;
using day_end::UnreadRow;

// The range's counts and sums, read in one statement: on stale days each
// statement sums the days' orders again.
struct SalesSums {
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;
  // Filled from the figures' listed_subtotal, which kSums renames.
  double subtotal = 0;
  double discounts = 0;
  double manual_discounts = 0;
  double offer_discounts = 0;
  double tax_collected = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  double vat_collected = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
};
// The names are the aliases in kSums; an alias changed there has to change here too.
constexpr auto json_record(std::type_identity<SalesSums>) {
  using T = SalesSums;
  return json::record<T>(
      "SalesSums", models::column("total_orders", &T::total_orders),
      models::column("completed_orders", &T::completed_orders),
      models::column("cancelled_orders", &T::cancelled_orders), models::column("gross_sales", &T::gross_sales),
      models::column("subtotal", &T::subtotal), models::column("discounts", &T::discounts),
      models::column("manual_discounts", &T::manual_discounts), models::column("offer_discounts", &T::offer_discounts),
      models::column("tax_collected", &T::tax_collected), models::column("service_charge", &T::service_charge),
      models::column("packaging_charge", &T::packaging_charge), models::column("vat_collected", &T::vat_collected),
      models::column("food_subtotal", &T::food_subtotal), models::column("liquor_subtotal", &T::liquor_subtotal));
}

struct PeriodTotals {
  // Holds the completed orders, unlike the field of the same name in SalesSums: kPeriodTotals sums
  // completed_orders under this alias.
  std::int32_t total_orders = 0;
  double gross_sales = 0;
  double discounts = 0;
  double taxes = 0;
  double vat = 0;
};
constexpr auto json_record(std::type_identity<PeriodTotals>) {
  using T = PeriodTotals;
  return json::record<T>("PeriodTotals", models::column("total_orders", &T::total_orders),
                         models::column("gross_sales", &T::gross_sales), models::column("discounts", &T::discounts),
                         models::column("taxes", &T::taxes), models::column("vat", &T::vat));
}

struct ItemsSold {
  std::int32_t items_sold = 0;
};
constexpr auto json_record(std::type_identity<ItemsSold>) {
  return json::record<ItemsSold>("ItemsSold", models::column("items_sold", &ItemsSold::items_sold));
}

// With no order in the range the sums are NULL and the counts read 0.
// The orders' figures per business date, order type and payment mode, and
// their payments per method (commands/reports/report_figures.hpp). ?3 an
// order type or NULL for every one.
#define OF_TYPE "(?3 IS NULL OR order_type = ?3)"

// With no order in the range the sums are NULL and the counts read 0.
constexpr const char* kSums =
    TAVOLYN_ORDER_FIGURES "SELECT SUM(total_orders) AS total_orders, SUM(completed_orders) AS completed_orders, "
                  "SUM(cancelled_orders) AS cancelled_orders, "
                  "COALESCE(SUM(gross_sales), 0) AS gross_sales, COALESCE(SUM(listed_subtotal), 0) AS subtotal, "
                  "COALESCE(SUM(discounts), 0) AS discounts, COALESCE(SUM(manual_discounts), 0) AS "
                  "manual_discounts, COALESCE(SUM(offer_discounts), 0) AS offer_discounts, "
                  "COALESCE(SUM(tax_collected), 0) AS tax_collected, COALESCE(SUM(service_charge), 0) AS "
                  "service_charge, COALESCE(SUM(packaging_charge), 0) AS packaging_charge, "
                  "COALESCE(SUM(vat_collected), 0) AS vat_collected, COALESCE(SUM(food_subtotal), 0) AS "
                  "food_subtotal, COALESCE(SUM(liquor_subtotal), 0) AS liquor_subtotal FROM figures WHERE " OF_TYPE;

// Gives the takings alone; add_refunds fills in the refunded and net amounts afterwards.
constexpr const char* kByPaymentMethod =
    TAVOLYN_PAYMENT_FIGURES "SELECT method, SUM(payments) AS count, SUM(amount) AS amount FROM figures WHERE " OF_TYPE
    " GROUP BY method ORDER BY SUM(amount) DESC";

// The order types and days with a sale.
constexpr const char* kByOrderType =
    TAVOLYN_ORDER_FIGURES "SELECT order_type, SUM(completed_orders) AS count, SUM(grand_total) AS amount FROM figures "
                  "WHERE " OF_TYPE " GROUP BY order_type HAVING SUM(completed_orders) > 0 "
                  "ORDER BY SUM(grand_total) DESC";

// Lines whose menu item or category is gone are left out; a category is
// liquor when its lines carry the flag 1 (another value is no flag). The
// lines are summed per menu item first, so a year's lines look up a few
// menu items instead of one each.
constexpr const char* kByCategory =
    "WITH " TAVOLYN_ITEM_FIGURES "SELECT c.id AS category_id, c.name AS category_name, SUM(s.quantity) AS "
    "quantity_sold, SUM(s.amount) AS amount, MAX(s.liquor) = 1 AS is_liquor FROM (SELECT item_id, "
    "SUM(quantity) AS quantity, SUM(revenue) AS amount, MAX(liquor) AS liquor FROM figures WHERE " OF_TYPE
    " GROUP BY item_id) s JOIN menu_items mi ON s.item_id = mi.id JOIN categories c ON mi.category_id = c.id "
    "GROUP BY c.id, c.name ORDER BY SUM(s.amount) DESC";

// A day whose orders were all cancelled gets no row, nor does a day without orders. The amount
// sums grand_total, so the days need not add up to the report's gross sales.
constexpr const char* kByDay =
    TAVOLYN_ORDER_FIGURES "SELECT day AS date, SUM(completed_orders) AS order_count, SUM(grand_total) AS amount "
                  "FROM figures WHERE " OF_TYPE " GROUP BY day HAVING SUM(completed_orders) > 0 ORDER BY day";

constexpr const char* kPeriodTotals =
    TAVOLYN_ORDER_FIGURES "SELECT COALESCE(SUM(completed_orders), 0) AS total_orders, COALESCE(SUM(gross_sales), 0) AS "
                  "gross_sales, COALESCE(SUM(discounts), 0) AS discounts, COALESCE(SUM(tax_collected), 0) AS "
                  "taxes, COALESCE(SUM(vat_collected), 0) AS vat FROM figures";

// The WITH stands here because TAVOLYN_ITEM_FIGURES, unlike TAVOLYN_ORDER_FIGURES, is written
// after one.
constexpr const char* kPeriodItems =
    "WITH " TAVOLYN_ITEM_FIGURES "SELECT COALESCE(SUM(quantity), 0) AS items_sold FROM figures";

// A plain INSERT, so the days' earlier rows must be gone before it runs. The same column macro on
// both sides keeps names and values in one order.
constexpr const char* kKeepOrders =
    "INSERT INTO report_day_orders (business_date, order_type, " TAVOLYN_ORDER_COLUMNS ") SELECT day, order_type, "
    TAVOLYN_ORDER_COLUMNS " FROM (" TAVOLYN_DAY_ORDERS ")";
// Columns are matched by position: the query's amount is stored as taken.
constexpr const char* kKeepPayments =
    "INSERT INTO report_day_payments (business_date, order_type, method, payments, taken) "
    "SELECT day, order_type, method, payments, amount FROM (" TAVOLYN_DAY_PAYMENTS ")";

#undef OF_TYPE

// Reads the orders themselves, not the kept figures, and sums the gross of settled orders, where
// kByOrderType sums grand_total. ORDER BY 3 means the third column, the amount.
constexpr const char* kDayByOrderType =
    "SELECT order_type, COUNT(*) AS count, SUM(" TAVOLYN_SALE_GROSS("orders.", TAVOLYN_LINE_DISCOUNTS("orders."))
    ") AS amount FROM orders WHERE business_date = ?1 AND " TAVOLYN_SETTLED("orders.") " GROUP BY order_type ORDER BY 3 DESC";

// The refunds by method set beside each method's takings: a method only
// refunded in the range comes last, and every method's net is what it kept.
void add_refunds(std::vector<models::PaymentMethodSales>& methods,
                 const std::vector<day_end::MethodMoney>& refunds) {
  for (const auto& r : refunds) {
    auto found = std::find_if(methods.begin(), methods.end(), [&](const auto& m) { return m.method == r.method; });
    // insert may move the vector's storage, so the iterator it returns replaces the old one and
    // the next line writes to the new entry.
    if (found == methods.end()) found = methods.insert(methods.end(), models::PaymentMethodSales{r.method, 0, 0, 0, 0});
    found->refunded = r.refunded;
  }
  // Runs over all methods, since one without refunds needs its net too. 200 taken and 50 refunded
  // leave 150; a method with refunds alone ends below zero.
  for (auto& m : methods) m.net = commands::whole_paise(m.amount - m.refunded);
}

// A period without orders has an average of 0 instead of a division by zero.
double per_order(double net, std::int32_t orders) { return orders > 0 ? net / orders : 0; }

// The change in percent: 150 after 120 gives 25. From an earlier 0 no percentage exists, so a
// nonzero current value counts as 100 and two zeros as 0.
double change(double current, double earlier) {
  if (earlier == 0) return current != 0 ? 100 : 0;
  return (current - earlier) / earlier * 100;
}

}  // namespace

namespace figures {

// For each table the old rows are deleted before the new ones are inserted. In the other order the
// delete would take away the rows just written.
db::DbResult<void> refresh_sales(db::Connection& conn, const std::string& days_json) {
  return run_day_statements(conn,
                            {TAVOLYN_FORGET_DAYS("report_day_orders"), kKeepOrders,
                             TAVOLYN_FORGET_DAYS("report_day_payments"), kKeepPayments},
                            days_json);
}

}  // namespace figures

// Expects a range the command has already checked. Sums that cannot be read show as 0, while an
// error from a list's query ends the report through TRY.
Result<models::SalesReport> get_sales_report(db::Connection& conn, const Services& services, const Actor&,
                                             const std::string& start_date, const std::string& end_date,
                                             const std::optional<std::string>& order_type) {
  // An empty type becomes NULL, which the statements take as every type. Passed on as it is, it
  // would match only orders whose type is the empty text.
  const std::optional<std::string> type =
      order_type && !order_type->empty() ? order_type : std::optional<std::string>{};
  models::SalesReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  // Both families are asked for because by_category reads the item figures and the other lists
  // read the sales figures.
  const FigureDays days =
      TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free, family::sales | family::items));
  db::Connection& kept = days.reader(conn);
  const std::int64_t variant = days.settings.variant();
  // The order of these arguments is the order of the statement's parameters; the list queries
  // below bind the same five.
  const auto sums = sums_or_zero<SalesSums>(kept, kSums, start_date, end_date, type, days.stale_json, variant);
  out.total_orders = sums.total_orders;
  out.completed_orders = sums.completed_orders;
  out.cancelled_orders = sums.cancelled_orders;
  out.gross_sales = sums.gross_sales;
  out.subtotal = sums.subtotal;
  out.discounts = sums.discounts;
  out.manual_discounts = sums.manual_discounts;
  out.offer_discounts = sums.offer_discounts;
  out.tax_collected = sums.tax_collected;
  out.service_charge_collected = sums.service_charge;
  out.packaging_charge_collected = sums.packaging_charge;
  out.vat_collected = sums.vat_collected;
  out.food_subtotal = sums.food_subtotal;
  out.liquor_subtotal = sums.liquor_subtotal;
  // Worked out from the sums already read: a gross of 1180 with 180 tax, no VAT and 100 discounts
  // gives 900.
  out.net_sales = reports::net_sales(out.gross_sales, out.tax_collected, out.vat_collected, out.discounts);
  // Divided by the completed orders, so cancelled ones do not lower the average: 900 over 3
  // completed orders is 300, even with a fourth cancelled.
  out.average_order_value = per_order(out.net_sales, out.completed_orders);
  out.by_payment_method = TRY(read_rows<models::PaymentMethodSales>(kept, kByPaymentMethod, UnreadRow::skip, "",
                                                                    start_date, end_date, type, days.stale_json, variant));
  // Takes the same order type as the takings, so that each net compares like with like. It must
  // follow the read above, which assigns the whole list.
  add_refunds(out.by_payment_method, day_end::refunds_by_method(conn, start_date, end_date, type));
  out.by_order_type =
      TRY(read_rows<models::OrderTypeSales>(kept, kByOrderType, UnreadRow::skip, "", start_date, end_date, type, days.stale_json, variant));
  out.by_category =
      TRY(read_rows<models::CategorySales>(kept, kByCategory, UnreadRow::skip, "", start_date, end_date, type, days.stale_json, variant));
  out.daily_breakdown =
      TRY(read_rows<models::DailySales>(kept, kByDay, UnreadRow::skip, "", start_date, end_date, type, days.stale_json, variant));
  // Reached once the lists above have been read; an earlier error returns without asking for a
  // refresh.
  refresh_later(services, days);
  return out;
}

// Has no error to return: a failure shows as zeros. `stale_days` may be null and is added to, not
// replaced, so one list can collect several periods. With `known` null the days are looked up
// here.
models::PeriodSummary compute_period_summary(db::Connection& conn, const std::string& start_date,
                                             const std::string& end_date, std::vector<std::string>* stale_days,
                                             const FigureDays* known) {
  models::PeriodSummary out;
  // Days found over a range that holds this one show its figures too; the
  // raw rows of stale days are summed per period, since a period's
  // statements sum every day of its list.
  auto days = known != nullptr ? Result<FigureDays>(*known) : figure_days(conn, start_date, end_date);
  if (!days) return out;
  db::Connection& kept = days->reader(conn);
  const std::int64_t variant = days->settings.variant();
  // When get_sales_comparison passes the days of its wide range, which have `found` set, it has
  // already copied their stale list; adding it here would repeat it for each period.
  if (stale_days != nullptr && !days->found) {
    stale_days->insert(stale_days->end(), days->stale.begin(), days->stale.end());
  }
  // The null holds the place of the order type, so that the stale days and the variant stay fourth
  // and fifth, as in get_sales_report.
  const auto totals =
      sums_or_zero<PeriodTotals>(kept, kPeriodTotals, start_date, end_date, nullptr, days->stale_json, variant);
  out.total_orders = totals.total_orders;
  out.gross_sales = totals.gross_sales;
  out.discounts = totals.discounts;
  out.taxes = totals.taxes;
  out.vat = totals.vat;
  out.net_sales = reports::net_sales(out.gross_sales, out.taxes, out.vat, out.discounts);
  out.average_order_value = per_order(out.net_sales, out.total_orders);
  out.items_sold =
      sums_or_zero<ItemsSold>(kept, kPeriodItems, start_date, end_date, nullptr, days->stale_json, variant).items_sold;
  return out;
}

// The values are given by position: orders, net sales, average order value, items sold.
models::PeriodChange compare_periods(const models::PeriodSummary& current, const models::PeriodSummary& earlier) {
  return {change(current.total_orders, earlier.total_orders), change(current.net_sales, earlier.net_sales),
          change(current.average_order_value, earlier.average_order_value),
          change(current.items_sold, earlier.items_sold)};
}

Result<models::SalesComparison> get_sales_comparison(db::Connection& conn, const Services& services, const Actor&,
                                                     const std::string& start_date, const std::string& end_date) {
  models::SalesComparison out;
  // Serves to carry the stale days of the four periods to refresh_later.
  FigureDays met;
  const auto from = parse_report_day(start_date);
  const auto to = parse_report_day(end_date);
  if (!from || !to) return err("Invalid start date format. Use YYYY-MM-DD");
  // The distance between first and last day, one less than the number of days. For 10 to 16 March
  // it is 6, so the previous period ends on 9 March and starts on 3 March, again seven days.
  const auto length = *to - *from;
  const auto previous_end = *from - std::chrono::days{1};
  // The four periods lie within one range: their stale days, when many,
  // are found once for all of them (a long range's periods overlap).
  const std::pair<std::chrono::sys_days, std::chrono::sys_days> periods[] = {
      {*from, *to},
      {previous_end - length, previous_end},
      {*from - std::chrono::days{7}, *to - std::chrono::days{7}},
      {*from - std::chrono::days{30}, *to - std::chrono::days{30}}};
  // A period whose lookup fails stays empty here, and compute_period_summary then gets null and
  // tries the lookup itself.
  std::array<std::optional<FigureDays>, std::size(periods)> own;
  // Summed over the periods, so a stale day that lies in two of them counts twice.
  std::size_t stale = 0;
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (auto d = figure_days(conn, format_report_day(periods[i].first), format_report_day(periods[i].second))) {
      stale += d->stale.size();
      own[i] = std::move(*d);
    }
  }
  std::optional<FigureDays> all;
  // The first test keeps the wide lookup from running when nothing is stale, whatever the
  // threshold is.
  if (stale > 0 && stale >= stale_days_found_from()) {
    // The week-back period starts after the month-back one, so two starts are enough to compare.
    // For 10 to 16 March the month-back start is the earlier; for a range of 60 days the previous
    // period starts 60 days back and wins.
    auto days = figure_days(conn, format_report_day(std::min(periods[1].first, periods[3].first)), end_date,
                            FigureKind::settings_free, family::sales | family::items);
    // Otherwise `all` stays empty and each period uses its own days.
    if (days && days->found) all = std::move(*days);
  }
  if (all) met.stale = all->stale;
  const auto summary = [&](std::size_t i) {
    // Points into `all` or `own`, which both outlive the calls below.
    const FigureDays* days = all ? &*all : own[i] ? &*own[i] : nullptr;
    return compute_period_summary(conn, format_report_day(periods[i].first), format_report_day(periods[i].second),
                                  &met.stale, days);
  };
  out.current_period = summary(0);
  out.previous_period = summary(1);
  // Seven days back, so each weekday is set against the same weekday.
  out.last_week = summary(2);
  // Thirty days back, not a calendar month: 31 March is set against 1 March.
  out.last_month = summary(3);
  // The earlier periods are optional in the result; they can be dereferenced here because they
  // were assigned just above.
  out.vs_previous = compare_periods(out.current_period, *out.previous_period);
  out.vs_last_week = compare_periods(out.current_period, *out.last_week);
  out.vs_last_month = compare_periods(out.current_period, *out.last_month);
  // unique drops only neighbouring repeats, so the days are sorted first. Overlapping periods can
  // name a day twice: 1 to 10 March and the same range a week earlier share 1 to 3 March.
  std::sort(met.stale.begin(), met.stale.end());
  met.stale.erase(std::unique(met.stale.begin(), met.stale.end()), met.stale.end());
  refresh_later(services, met);
  return out;
}

Result<std::vector<models::OrderTypeSales>> get_sales_by_order_type(db::Connection& conn, const Services&,
                                                                    const Actor&, const std::string& date) {
  // Asks for UnreadRow::fail with a message, where the range report's lists skip such a row.
  return read_rows<models::OrderTypeSales>(conn, kDayByOrderType, UnreadRow::fail,
                                           "Failed to parse order type sales: ", date);
}

Result<std::vector<models::PaymentMethodSales>> get_sales_by_payment_method(db::Connection& conn, const Services&,
                                                                            const Actor&, const std::string& date) {
  std::vector<models::PaymentMethodSales> out;
  // The one date is both ends of the range, and no order type is set.
  for (const auto& m : day_end::money_by_method(conn, date, date, std::nullopt)) {
    out.push_back({m.method, static_cast<std::int32_t>(m.payments), m.taken, m.refunded, m.net()});
  }
  // Largest takings first, before refunds; methods with equal takings keep the order
  // money_by_method gave them.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.amount > b.amount; });
  return out;
}

}  // namespace tavolyn::reports
