#include "commands/day_end/z_report_compute.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/day_end/drawer_cash.hpp"
#include "commands/day_end/prior_period.hpp"
#include "commands/day_end/projections.hpp"
#include "commands/day_end/refunds_off_sales.hpp"
#include "commands/day_end/tax_components.hpp"
#include "commands/day_end/z_report_store.hpp"
#include "commands/reports/sale_figures.hpp"
#include "common/random.hpp"
#include "models/money/projections.hpp"
#include "records/money.hpp"
#include "records/orders/merged_away.hpp"
#include "records/payments/payment_store.hpp"
#include "tax/tax.hpp"

namespace tavolyn::day_end {
namespace {

// Every query below takes the date as ?1 and the terminal as ?2.
constexpr std::string_view kDayOrders = "o.business_date = ?1 AND o.terminal_id = ?2";
constexpr std::string_view kSettled = TAVOLYN_SETTLED("o.");
// The terminal's shifts opened in the business day, whichever calendar date
// they began on (a bar's shift opened at 23:45 after a 23:30 close is the
// next day's).
constexpr std::string_view kShiftsOfTheDay = "terminal_id = ?2 AND business_date = ?1";

std::string day(std::string_view condition = {}) {
  std::string out(kDayOrders);
  if (!condition.empty()) out += " AND " + std::string(condition);
  return out;
}

// One figure query's row; all 0 when it fails, a NULL included.
template <class P>
P figure_row(db::Connection& conn, const std::string& sql, const std::string& date, const std::string& terminal) {
  auto row = conn.query_row(sql, [](const db::Row& r) { return models::from_row<P>(r); }, date, terminal);
  return row ? *row : P{};
}

// A one-value figure query; 0 when it fails or gives NULL.
double figure(db::Connection& conn, const std::string& sql, const std::string& date, const std::string& terminal) {
  auto value = conn.query_one<double>(sql, date, terminal);
  return value ? *value : 0;
}

std::int32_t count(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The figures as the row stores them, in the order of kFigureColumns.
struct Figures {
  double opening_cash = 0;
  std::int32_t total_orders = 0, completed_orders = 0, cancelled_orders = 0, void_count = 0, refund_count = 0;
  double refund_amount = 0, gross_sales = 0, discount_total = 0, net_sales = 0, tax_total = 0, cgst_total = 0,
         sgst_total = 0;
  std::string payment_breakdown;
  double expected_cash = 0;
  std::string terminal_id;
  double subtotal = 0, service_charge_total = 0, packaging_charge_total = 0, vat_total = 0, round_off_total = 0;
  std::int32_t unsettled_orders = 0, active_orders = 0, held_orders = 0;
  double food_subtotal = 0, liquor_subtotal = 0;
  std::int32_t same_day_refund_count = 0;
  double same_day_refund_amount = 0;
  std::int32_t prior_period_refund_count = 0;
  double prior_period_refund_amount = 0, cash_in_total = 0, cash_out_total = 0, manual_discount_total = 0,
         offer_discount_total = 0, direct_order_tax = 0, aggregator_order_tax = 0;
  std::int32_t exempt_order_count = 0;
  double exempt_order_amount = 0, loyalty_redemption_total = 0;
  std::int32_t no_shift_opened = 0;
  double cash_sales_total = 0, cash_refund_total = 0, refund_tax_total = 0;
  double net_after_refunds = 0, tax_after_refunds = 0;
  double overpaid_total = 0;
  std::string payment_refund_breakdown;
  std::int32_t refunds_off_sales_count = 0;
  double refunds_off_sales_amount = 0;
  double cash_before_first_shift = 0;
};

constexpr auto kFigureColumns = std::to_array<std::string_view>({
    "opening_cash", "total_orders", "completed_orders", "cancelled_orders", "void_count", "refund_count",
    "refund_amount", "gross_sales", "discount_total", "net_sales", "tax_total", "cgst_total", "sgst_total",
    "payment_breakdown", "expected_cash", "terminal_id", "subtotal", "service_charge_total",
    "packaging_charge_total", "vat_total", "round_off_total", "unsettled_orders", "active_orders", "held_orders",
    "food_subtotal", "liquor_subtotal", "same_day_refund_count", "same_day_refund_amount",
    "prior_period_refund_count", "prior_period_refund_amount", "cash_in_total", "cash_out_total",
    "manual_discount_total", "offer_discount_total", "direct_order_tax", "aggregator_order_tax",
    "exempt_order_count", "exempt_order_amount", "loyalty_redemption_total", "no_shift_opened",
    "cash_sales_total", "cash_refund_total", "refund_tax_total", "net_after_refunds", "tax_after_refunds",
    "overpaid_total", "payment_refund_breakdown", "refunds_off_sales_count", "refunds_off_sales_amount",
    "cash_before_first_shift"});
static_assert(kFigureColumns.size() == 50);

// Every amount the sums above add up is in whole paise, so each figure is
// too: the few ulps that adding doubles leaves are dropped before it is
// stored, and the row reads 9931, never 9930.999999999998.
void in_whole_paise(Figures& f) {
  for (double* figure :
       {&f.opening_cash, &f.refund_amount, &f.gross_sales, &f.discount_total, &f.net_sales, &f.tax_total,
        &f.cgst_total, &f.sgst_total, &f.expected_cash, &f.subtotal, &f.service_charge_total,
        &f.packaging_charge_total, &f.vat_total, &f.round_off_total, &f.food_subtotal, &f.liquor_subtotal,
        &f.same_day_refund_amount, &f.prior_period_refund_amount, &f.cash_in_total, &f.cash_out_total,
        &f.manual_discount_total, &f.offer_discount_total, &f.direct_order_tax, &f.aggregator_order_tax,
        &f.exempt_order_amount, &f.loyalty_redemption_total, &f.cash_sales_total, &f.cash_refund_total,
        &f.refund_tax_total, &f.net_after_refunds, &f.tax_after_refunds, &f.overpaid_total,
        &f.refunds_off_sales_amount, &f.cash_before_first_shift}) {
    *figure = commands::whole_paise(*figure);
  }
}

template <class F>
db::DbResult<int> with_figures(const Figures& f, F&& run) {
  return run(f.opening_cash, f.total_orders, f.completed_orders, f.cancelled_orders, f.void_count, f.refund_count,
             f.refund_amount, f.gross_sales, f.discount_total, f.net_sales, f.tax_total, f.cgst_total, f.sgst_total,
             f.payment_breakdown, f.expected_cash, f.terminal_id, f.subtotal, f.service_charge_total,
             f.packaging_charge_total, f.vat_total, f.round_off_total, f.unsettled_orders, f.active_orders,
             f.held_orders, f.food_subtotal, f.liquor_subtotal, f.same_day_refund_count, f.same_day_refund_amount,
             f.prior_period_refund_count, f.prior_period_refund_amount, f.cash_in_total, f.cash_out_total,
             f.manual_discount_total, f.offer_discount_total, f.direct_order_tax, f.aggregator_order_tax,
             f.exempt_order_count, f.exempt_order_amount, f.loyalty_redemption_total, f.no_shift_opened,
             f.cash_sales_total, f.cash_refund_total, f.refund_tax_total, f.net_after_refunds,
             f.tax_after_refunds, f.overpaid_total, f.payment_refund_breakdown, f.refunds_off_sales_count,
             f.refunds_off_sales_amount, f.cash_before_first_shift);
}

// "UPDATE z_reports SET opening_cash = ?1, ... WHERE id = ?47 AND status = 'open'"
std::string update_sql() {
  std::string sql = "UPDATE z_reports SET ";
  for (std::size_t i = 0; i < kFigureColumns.size(); ++i) {
    sql += (i ? ", " : "") + std::string(kFigureColumns[i]) + " = ?" + std::to_string(i + 1);
  }
  return sql + " WHERE id = ?" + std::to_string(kFigureColumns.size() + 1) + " AND status = 'open'";
}

// The figures, then id and report_date; created_at takes the table's default.
std::string insert_sql() {
  std::string columns, values;
  for (std::size_t i = 0; i < kFigureColumns.size(); ++i) {
    columns += std::string(kFigureColumns[i]) + ", ";
    values += "?" + std::to_string(i + 1) + ", ";
  }
  const std::size_t n = kFigureColumns.size();
  return "INSERT INTO z_reports (" + columns + "id, report_date, closing_cash, declared_cash, cash_variance, status) "
         "VALUES (" + values + "?" + std::to_string(n + 1) + ", ?" + std::to_string(n + 2) + ", 0, 0, 0, 'open')";
}

}  // namespace

Result<ComputedZReport> compute_z_report(db::Connection& conn, std::string_view date_view) {
  const std::string date(date_view);
  const std::string terminal = report_terminal_id(conn);

  std::optional<std::string> open_id;
  if (auto found = conn.query_one<std::string>(
          "SELECT id FROM z_reports WHERE report_date = ?1 AND status = 'open' AND terminal_id = ?2", date, terminal);
      found) {
    open_id = *found;
  }

  Figures f;
  f.terminal_id = terminal;
  // An order merged into another is neither one of the day's orders nor a
  // cancellation: its lines are on the order it went into (merged_away.hpp).
  const auto counts = figure_row<DayOrderCounts>(
      conn,
      "SELECT SUM(CASE WHEN o.status IN ('completed', 'paid', 'cancelled') THEN 1 ELSE 0 END) AS finished, "
      "SUM(CASE WHEN " + std::string(kSettled) + " THEN 1 ELSE 0 END) AS settled, "
      "SUM(CASE WHEN o.status = 'cancelled' AND NOT " TAVOLYN_REFUNDED_AFTER_ITS_DAY("o.") " THEN 1 ELSE 0 END) "
      "AS cancelled FROM orders o WHERE " + day("NOT " TAVOLYN_MERGED_AWAY("o.")),
      date, terminal);
  f.total_orders = count(counts.finished);
  f.completed_orders = count(counts.settled);
  f.cancelled_orders = count(counts.cancelled);
  // The lines cancelled or reduced, as the cancellation log names them. A
  // cancellation that issued a credit note is that note's refund, counted
  // once among the refunds below, and an order cancelled whole is among the
  // cancelled orders above: neither counts here again.
  f.void_count = static_cast<std::int32_t>(figure(
      conn, "SELECT COUNT(*) FROM order_cancellations c JOIN orders o ON o.id = c.order_id WHERE " +
                day("c.cancel_type IN ('full_item', 'partial_qty')"),
      date, terminal));

  // A credit note is same-day unless it refunds a sale of an earlier
  // business day (prior_period.hpp). A voided note was annulled: it counts nowhere.
  const std::string prior = prior_period_note_sql("n");
  const auto notes = figure_row<DayCreditNoteFigures>(
      conn,
      "SELECT COUNT(*) AS notes, COALESCE(SUM(total_amount), 0) AS amount, "
      "COALESCE(SUM(CASE WHEN prior THEN 0 ELSE 1 END), 0) AS same_day_notes, "
      "COALESCE(SUM(CASE WHEN prior THEN 0 ELSE total_amount END), 0) AS same_day_amount, "
      "COALESCE(SUM(CASE WHEN prior THEN 1 ELSE 0 END), 0) AS prior_period_notes, "
      "COALESCE(SUM(CASE WHEN prior THEN total_amount ELSE 0 END), 0) AS prior_period_amount "
      "FROM (SELECT n.total_amount, " + prior + " AS prior FROM credit_notes n "
      "WHERE n.business_date = ?1 AND n.terminal_id = ?2 AND n.status <> 'voided')",
      date, terminal);
  f.refund_count = count(notes.notes);
  f.refund_amount = notes.amount;
  f.same_day_refund_count = count(notes.same_day_notes);
  f.same_day_refund_amount = notes.same_day_amount;
  f.prior_period_refund_count = count(notes.prior_period_notes);
  f.prior_period_refund_amount = notes.prior_period_amount;

  const auto open = figure_row<DayOpenOrders>(conn,
                                              "SELECT SUM(CASE WHEN o.status = 'active' THEN 1 ELSE 0 END) AS active, "
                                              "SUM(CASE WHEN o.status = 'held' THEN 1 ELSE 0 END) AS held "
                                              "FROM orders o WHERE " + day("o.status IN ('active', 'held')"),
                                              date, terminal);
  f.active_orders = count(open.active);
  f.held_orders = count(open.held);

  // The day's sale figures as every report sums them (reports/sale_figures.hpp).
  const auto sums = figure_row<DaySettledSums>(
      conn,
      "WITH lines AS MATERIALIZED (" + reports::line_discounts_by_order(day(kSettled)) + ") "
      "SELECT SUM(" TAVOLYN_SALE_GROSS("o.", "o.line_discount") ") AS gross, "
      "SUM(o.subtotal + o.line_discount) AS subtotal, SUM(COALESCE(o.service_charge, 0)) AS service_charge, "
      "SUM(COALESCE(o.packaging_charge, 0)) AS packaging_charge, "
      "SUM(" TAVOLYN_SALE_DISCOUNT("o.", "o.line_discount") ") AS discount, "
      "SUM(" TAVOLYN_SALE_MANUAL_DISCOUNT("o.", "o.line_discount") ") AS manual_discount, "
      "SUM(" TAVOLYN_SALE_OFFER_DISCOUNT("o.") ") AS offer_discount, SUM(COALESCE(o.tax_amount, 0)) AS tax, "
      "SUM(COALESCE(o.cgst_amount, 0)) AS cgst, SUM(COALESCE(o.sgst_amount, 0)) AS sgst, "
      "SUM(COALESCE(o.vat_amount, 0)) AS vat, SUM(COALESCE(o.round_off, 0)) AS round_off, "
      // Food and liquor before their lines' discounts too, so that each group
      // adds up to the gross with its tax.
      "SUM(COALESCE(o.food_subtotal, 0) + o.line_discount - o.liquor_line_discount) AS food_subtotal, "
      "SUM(COALESCE(o.liquor_subtotal, 0) + o.liquor_line_discount) AS liquor_subtotal, "
      "SUM(COALESCE(o.loyalty_redemption_amount, 0)) AS loyalty_redemption, "
      "SUM(" TAVOLYN_SALE_GST_TAXABLE("o.") ") AS gst_taxable, SUM(" TAVOLYN_SALE_VAT_TAXABLE("o.") ") AS vat_taxable "
      "FROM (SELECT o.*, COALESCE(l.line_discount, 0) AS line_discount, "
      "COALESCE(l.liquor_line_discount, 0) AS liquor_line_discount FROM orders o LEFT JOIN lines l ON l.order_id = o.id "
      "WHERE " + day(kSettled) + ") o",
      date, terminal);
  f.gross_sales = sums.gross;
  f.subtotal = sums.subtotal;
  f.service_charge_total = sums.service_charge;
  f.packaging_charge_total = sums.packaging_charge;
  f.discount_total = sums.discount;
  f.manual_discount_total = sums.manual_discount;
  f.offer_discount_total = sums.offer_discount;
  f.tax_total = sums.tax;
  f.cgst_total = sums.cgst;
  f.sgst_total = sums.sgst;
  f.vat_total = sums.vat;
  f.round_off_total = sums.round_off;
  f.food_subtotal = sums.food_subtotal;
  f.liquor_subtotal = sums.liquor_subtotal;
  f.loyalty_redemption_total = sums.loyalty_redemption;

  // An aggregator's order other than dine-in carries no tax here: it is exempt.
  const auto split = figure_row<DayTaxSplit>(
      conn,
      "SELECT COALESCE(SUM(CASE WHEN agg = 0 THEN tax ELSE 0 END), 0) AS direct_tax, "
      "COALESCE(SUM(CASE WHEN agg = 1 AND order_type = 'dine_in' THEN tax ELSE 0 END), 0) AS aggregator_tax, "
      "COALESCE(SUM(CASE WHEN agg = 1 AND order_type <> 'dine_in' THEN 1 ELSE 0 END), 0) AS exempt_orders, "
      "COALESCE(SUM(CASE WHEN agg = 1 AND order_type <> 'dine_in' THEN subtotal ELSE 0 END), 0) AS exempt_amount "
      "FROM (SELECT COALESCE(o.tax_amount, 0) AS tax, o.order_type, COALESCE(o.subtotal, 0) AS subtotal, "
      "EXISTS (SELECT 1 FROM aggregator_orders a WHERE a.order_id = o.id) AS agg FROM orders o WHERE " +
          day(kSettled) + ")",
      date, terminal);
  f.direct_order_tax = split.direct_tax;
  f.aggregator_order_tax = split.aggregator_tax;
  f.exempt_order_count = count(split.exempt_orders);
  f.exempt_order_amount = split.exempt_amount;

  f.unsettled_orders = f.active_orders + f.held_orders;
  f.net_sales = reports::net_sales(f.gross_sales, f.tax_total, f.vat_total, f.discount_total);

  // The money this terminal's till took and paid back, by method, and its
  // drawer's cash of the same pass.
  const std::vector<MethodMoney> methods = money_by_method(conn, date, date, terminal);
  f.payment_breakdown = taken_by_method(methods);
  f.payment_refund_breakdown = refunded_by_method(methods);

  const DrawerCash cash = drawer_cash_of(conn, date, date, terminal, methods);
  {
    // A shift opened before the day and still open as it began held it too.
    auto shifts = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM shifts WHERE " + std::string(kShiftsOfTheDay), date, terminal);
    f.no_shift_opened = (!shifts || *shifts == 0) && !cash.shift_carried_in ? 1 : 0;
  }
  f.opening_cash = cash.opening_cash;
  f.cash_sales_total = cash.net_cash_sales();
  f.cash_refund_total = cash.cash_refunds;
  // Only the notes whose money the sums above still hold come off them, and
  // only those are listed against the net: a whole refund of the day is a
  // cancelled order, outside the sales already.
  const auto off_sales = refunds_off_sales_of(conn, date, terminal);
  f.refunds_off_sales_count = count(off_sales.notes);
  f.refunds_off_sales_amount = off_sales.amount;
  f.refund_tax_total = off_sales.tax;
  f.net_after_refunds = f.net_sales - (off_sales.amount - off_sales.tax);
  f.tax_after_refunds = f.tax_total + f.vat_total - off_sales.tax;
  f.cash_in_total = cash.cash_in;
  f.cash_out_total = cash.cash_out;
  f.cash_before_first_shift = cash.before_first_shift;
  f.expected_cash = cash.expected_cash();
  // The sales above are the bills', the cash the money taken; what was taken
  // beyond a bill stands on its own line, to be refunded.
  f.overpaid_total =
      figure(conn, "SELECT COALESCE(SUM(" TAVOLYN_OVERPAID_BY("o.") "), 0) FROM orders o WHERE " + day(), date, terminal);
  in_whole_paise(f);

  std::string id;
  if (open_id) {
    id = *open_id;
    auto updated = with_figures(f, [&](const auto&... v) { return conn.execute(update_sql(), v..., id); });
    if (!updated) return err("Failed to update Z-report: " + updated.error().text());
  } else {
    id = new_uuid_v4();
    auto inserted = with_figures(f, [&](const auto&... v) { return conn.execute(insert_sql(), v..., id, date); });
    if (!inserted) return err("Failed to insert Z-report: " + inserted.error().text());
  }

  if (auto cleared = conn.execute("DELETE FROM z_report_tax_breakdown WHERE z_report_id = ?1", id); !cleared) {
    return err("Failed to clear Z-report tax breakdown: " + cleared.error().text());
  }
  const std::vector<TaxComponentTotal> components =
      tax::tax_regime_from_settings(conn) == "india_gst"
          ? gst_components_from_totals(sums.gst_taxable, f.cgst_total, f.sgst_total, sums.vat_taxable, f.vat_total)
          : query_tax_components_by_date(conn, date, date, terminal);
  for (const PlacedComponent& placed : merge_components_by_code(components)) {
    const TaxComponentTotal& c = placed.component;
    if (c.total_amount == 0) continue;
    auto inserted = conn.execute(
        "INSERT INTO z_report_tax_breakdown (id, z_report_id, component_code, component_name, rate, "
        "taxable_amount, tax_amount, display_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        new_uuid_v4(), id, c.component_code, c.component_name, c.rate, c.total_taxable, c.total_amount,
        placed.position);
    if (!inserted) return err("Failed to insert Z-report tax breakdown: " + inserted.error().text());
  }
  return ComputedZReport{id, f.expected_cash};
}

}  // namespace tavolyn::day_end
