#include "commands/report_printing/drawer_data.hpp"

#include <algorithm>
#include <cstdlib>

#include "commands/day_end/drawer_cash.hpp"
#include "commands/day_end/z_report_store.hpp"
#include "commands/payments/drawer.hpp"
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

constexpr std::string_view kDeclaration =
    "SELECT declared_total, denominations, notes, created_by FROM cash_declarations "
    "WHERE declaration_date = ?1 AND terminal_id = ?2 LIMIT 1";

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
  const std::string id(shift_id), now(now_local);
  auto shift = payments::find_shift(conn, id);
  if (!shift) return err("Shift not found: " + id);
  ShiftClosePrintData d;
  d.header = read_report_header(conn);
  d.terminal_id = shift->terminal_id.value_or("");
  d.user_name = shift->user_name;
  d.start_at = to_the_minute(shift->start_at);
  d.end_at = to_the_minute(shift->end_at.value_or(now));
  d.opening_cash = shift->opening_cash;
  // Its orders and what crossed its drawer while it was open, as its close
  // and its summary count them; a closed shift's as it closed.
  const auto figures = payments::shift_figures_as_closed(conn, *shift, now);
  const models::ShiftFigures f = figures ? *figures : models::ShiftFigures{};
  const models::ShiftOrderFigures& o = f.orders;
  d.total_orders = o.total_orders;
  d.completed_orders = o.completed_orders;
  d.cancelled_orders = o.cancelled_orders;
  d.gross_sales = o.gross_sales;
  d.net_sales = reports::net_sales(o.gross_sales, o.tax_collected, o.vat_collected, o.discounts);
  d.discounts = o.discounts;
  d.tax_collected = o.tax_collected;
  d.cgst = o.cgst;
  d.sgst = o.sgst;
  d.vat_collected = o.vat_collected;
  d.loyalty_redemption = o.loyalty_redemption;
  for (const auto& [method, amount] : f.taken) d.payments_taken.push_back({method, amount});
  for (const auto& [method, amount] : f.refunded) d.payments_refunded.push_back({method, amount});
  d.refund_total = f.refund_total;
  d.cash_received = f.cash_taken;
  d.cash_refunds = f.cash_refunds;
  d.cash_in = f.cash_in;
  d.cash_out = f.cash_out;
  if (shift->status == "closed") {
    d.expected_cash = shift->expected_cash.value_or(0);
    d.closing_cash = shift->closing_cash.value_or(0);
    d.cash_variance = shift->cash_variance.value_or(0);
  } else {
    // A shift still open expects what its close would.
    d.expected_cash = payments::expected_cash(shift->opening_cash, f);
  }
  return d;
}

}  // namespace tavolyn::report_printing
