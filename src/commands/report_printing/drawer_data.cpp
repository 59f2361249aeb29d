#include "commands/report_printing/drawer_data.hpp"

#include <algorithm>
#include <cstdlib>

#include "commands/day_end/drawer_cash.hpp"
#include "commands/day_end/z_report_store.hpp"
#include "commands/payments/drawer.hpp"
#include "commands/payments/shift_span.hpp"
#include "commands/printing/report_rows.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "commands/report_printing/report_reads.hpp"
#include "commands/reports/sale_figures.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/payments/payment_store.hpp"

namespace tavolyn::report_printing {
namespace {

using printing::report::CashDeclarationPrintData;
using printing::report::CountedDenomination;
using printing::report::ShiftClosePrintData;

struct DeclarationColumns {
  double declared_total = 0;
  std::optional<std::string> denominations;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
};
constexpr auto json_record(std::type_identity<DeclarationColumns>) {
  using D = DeclarationColumns;
  return json::record<D>("PrintedCashDeclaration", models::column("declared_total", &D::declared_total),
                         models::column("denominations", &D::denominations), models::column("notes", &D::notes),
                         models::column("created_by", &D::created_by));
}

struct ShiftColumns {
  std::string user_name;
  std::string start_at;
  std::string end_at;
  double opening_cash = 0;
  double closing_cash = 0;
  double expected_cash = 0;
  double cash_variance = 0;
  std::string terminal_id;
  std::int64_t closed = 0;
};
constexpr auto json_record(std::type_identity<ShiftColumns>) {
  using S = ShiftColumns;
  return json::record<S>("PrintedShift", models::column("user_name", &S::user_name),
                         models::column("start_at", &S::start_at), models::column("end_at", &S::end_at),
                         models::column("opening_cash", &S::opening_cash),
                         models::column("closing_cash", &S::closing_cash),
                         models::column("expected_cash", &S::expected_cash),
                         models::column("cash_variance", &S::cash_variance),
                         models::column("terminal_id", &S::terminal_id), models::column("closed", &S::closed));
}

struct ShiftSales {
  double gross_sales = 0;
  double discounts = 0;
  double tax_collected = 0;
  double cgst = 0;
  double sgst = 0;
  double vat_collected = 0;
};
constexpr auto json_record(std::type_identity<ShiftSales>) {
  using S = ShiftSales;
  return json::record<S>("ShiftSales", models::column("gross_sales", &S::gross_sales),
                         models::column("discounts", &S::discounts),
                         models::column("tax_collected", &S::tax_collected), models::column("cgst", &S::cgst),
                         models::column("sgst", &S::sgst), models::column("vat_collected", &S::vat_collected));
}

constexpr std::string_view kDeclaration =
    "SELECT declared_total, denominations, notes, created_by FROM cash_declarations "
    "WHERE declaration_date = ?1 AND terminal_id = ?2 LIMIT 1";

constexpr std::string_view kShift =
    "SELECT user_name, start_at, COALESCE(end_at, ?2) AS end_at, opening_cash, "
    "COALESCE(closing_cash, 0) AS closing_cash, COALESCE(expected_cash, 0) AS expected_cash, "
    "COALESCE(cash_variance, 0) AS cash_variance, COALESCE(terminal_id, '') AS terminal_id, end_at IS NOT NULL AS closed "
    "FROM shifts WHERE id = ?1";
// The shift's orders are those its summary and its Z lines count
// (payments/shift_span.hpp): its drawer's, whose first payment it holds.
// Each takes ?1 its terminal, ?2 its id, ?3 its start, ?4 its end and ?5 now.
#define SHIFT_ORDER TAVOLYN_SHIFT_HOLDS_ORDER("o.", "?1", "?2", "?3", "?4", "?5")
constexpr std::string_view kShiftOrderCounts =
    "SELECT COUNT(*) AS total_orders, "
    "COALESCE(SUM(CASE WHEN " TAVOLYN_SETTLED("o.") " THEN 1 ELSE 0 END), 0) AS completed_orders, "
    "COALESCE(SUM(CASE WHEN o.status = 'cancelled' AND NOT " TAVOLYN_REFUNDED_AFTER_ITS_DAY("o.") " THEN 1 "
    "ELSE 0 END), 0) AS cancelled_orders FROM orders o WHERE " SHIFT_ORDER;
// The shift's gross and discounts as the Z counts a day's
// (reports/sale_figures.hpp), the lines' discounts read once an order.
constexpr std::string_view kShiftSales =
    "SELECT COALESCE(SUM(" TAVOLYN_SALE_GROSS("", "line_discount") "), 0) AS gross_sales, "
    "COALESCE(SUM(" TAVOLYN_SALE_DISCOUNT("", "line_discount") "), 0) AS discounts, "
    "COALESCE(SUM(tax_amount), 0) AS tax_collected, COALESCE(SUM(cgst_amount), 0) AS cgst, "
    "COALESCE(SUM(sgst_amount), 0) AS sgst, COALESCE(SUM(vat_amount), 0) AS vat_collected "
    "FROM (SELECT o.*, " TAVOLYN_LINE_DISCOUNTS("o.") " AS line_discount FROM orders o "
    "WHERE " SHIFT_ORDER " AND " TAVOLYN_SETTLED("o.") ")";
constexpr std::string_view kShiftRefunds =
    "SELECT COALESCE(SUM" TAVOLYN_REFUND_PAID_BACK("pr.") ", 0) FROM orders o CROSS JOIN payment_refunds pr "
    "ON pr.order_id = o.id WHERE " SHIFT_ORDER " AND pr.status = 'completed'";
#undef SHIFT_ORDER

template <class... Args>
double sum_or_zero(db::Connection& conn, std::string_view sql, const Args&... args) {
  auto v = conn.query_one<double>(sql, args...);
  return v ? *v : 0;
}

// The screen stores {face value: count}; its lines read highest face first.
std::vector<CountedDenomination> counted_denominations(const std::optional<std::string>& stored) {
  std::vector<CountedDenomination> out;
  for (auto& line : print_commands::denomination_lines(stored)) {
    out.push_back(CountedDenomination{std::move(line.label), line.count, line.subtotal});
  }
  const auto first = stored ? stored->find_first_not_of(" \t\r\n") : std::string::npos;
  if (first != std::string::npos && (*stored)[first] == '{') {
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return std::strtod(a.label.c_str(), nullptr) > std::strtod(b.label.c_str(), nullptr);
    });
  }
  return out;
}

// "YYYY-MM-DD HH:MM" of a stored time; a shorter text as stored.
std::string to_the_minute(const std::string& stored) {
  if (stored.size() < 16) return stored;
  return stored.substr(0, 10) + " " + stored.substr(11, 5);
}

}  // namespace

CashDeclarationPrintData fetch_cash_declaration_print_data(db::Connection& conn, std::string_view date) {
  CashDeclarationPrintData d;
  d.header = read_report_header(conn);
  d.date = std::string(date);
  const std::string terminal = day_end::report_terminal_id(conn);
  auto declared = conn.query_row(kDeclaration, models::from_row<DeclarationColumns>, d.date, terminal);
  if (declared) {
    d.declared_total = declared->declared_total;
    d.denominations = counted_denominations(declared->denominations);
    d.notes = std::move(declared->notes);
    d.declared_by = std::move(declared->created_by);
  }
  // The count is of the whole drawer, so it is set against the drawer's
  // whole expected cash, the Z's: the float, the cash the sales left after
  // change and refunds, and the cash put in and taken out.
  const day_end::DrawerCash cash = day_end::compute_drawer_cash(conn, d.date, d.date, terminal);
  d.expected_cash = cash.expected_cash();
  d.variance = d.declared_total - d.expected_cash;
  return d;
}

Result<ShiftClosePrintData> fetch_shift_close_print_data(db::Connection& conn, std::string_view shift_id,
                                                         std::string_view now_local) {
  const std::string id(shift_id);
  auto shift = conn.query_row(kShift, models::from_row<ShiftColumns>, id, std::string(now_local));
  if (!shift) return err("Shift not found: " + id);
  ShiftClosePrintData d;
  d.header = read_report_header(conn);
  d.terminal_id = shift->terminal_id;
  d.user_name = shift->user_name;
  d.start_at = to_the_minute(shift->start_at);
  d.end_at = to_the_minute(shift->end_at);
  d.opening_cash = shift->opening_cash;
  d.expected_cash = shift->expected_cash;
  d.closing_cash = shift->closing_cash;
  d.cash_variance = shift->cash_variance;
  // Its orders and what crossed its drawer while it was open, as its close and its summary count them.
  const payments::ShiftSpan span{id, shift->terminal_id.empty() ? db::get_terminal_id_or_default(conn)
                                                                : shift->terminal_id,
                                 shift->start_at, shift->closed != 0 ? std::optional(shift->end_at) : std::nullopt};
  const std::string now(now_local);
  if (auto counts = conn.query_row(kShiftOrderCounts, models::from_row<OrderCounts>, span.terminal_id, id,
                                   shift->start_at, shift->end_at, now)) {
    d.total_orders = counts->total_orders;
    d.completed_orders = counts->completed_orders;
    d.cancelled_orders = counts->cancelled_orders;
  }
  if (auto sales = conn.query_row(kShiftSales, models::from_row<ShiftSales>, span.terminal_id, id, shift->start_at,
                                  shift->end_at, now)) {
    d.gross_sales = sales->gross_sales;
    d.net_sales = reports::net_sales(sales->gross_sales, sales->tax_collected, sales->vat_collected, sales->discounts);
    d.discounts = sales->discounts;
    d.tax_collected = sales->tax_collected;
    d.cgst = sales->cgst;
    d.sgst = sales->sgst;
    d.vat_collected = sales->vat_collected;
  }
  if (auto takings = payments::shift_takings(conn, span, now)) {
    for (auto& t : *takings) d.payments_taken.push_back({std::move(t.payment_method), t.total});
  }
  if (auto cash = payments::shift_cash(conn, span, now)) {
    d.cash_received = cash->taken;
    d.cash_refunds = cash->refunds;
    d.cash_in = cash->cash_in;
    d.cash_out = cash->cash_out;
    // A shift still open expects what its close would.
    if (shift->closed == 0) d.expected_cash = cash->expected(shift->opening_cash);
  }
  d.refund_total = sum_or_zero(conn, kShiftRefunds, span.terminal_id, id, shift->start_at, shift->end_at, now);
  return d;
}

}  // namespace tavolyn::report_printing
