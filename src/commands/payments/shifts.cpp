#include <string>

#include "commands/payments/drawer.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/money/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/payments/payment_store.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::payments {
namespace {

constexpr const char* kShiftColumns =
    "SELECT id, user_id, user_name, start_at, end_at, opening_cash, closing_cash, expected_cash, cash_variance, "
    "status, notes, terminal_id, created_at, updated_at, COALESCE(business_date, substr(start_at, 1, 10)) AS "
    "business_date FROM shifts ";

constexpr std::int32_t kDefaultHistory = 20;
constexpr std::int32_t kMaxHistory = 100;

Result<Shift> read_shift(db::Connection& conn, const std::string& id) {
  auto shift = conn.query_row(std::string(kShiftColumns) + "WHERE id = ?1", models::RowReader<Shift>{}, id);
  if (!shift) return err(shift.error().text());
  return std::move(shift).value();
}

template <class T>
Result<T> db_value(db::DbResult<T> r) {
  if (!r) return err(r.error().text());
  return std::move(r).value();
}

// Received less change, over the completed cash payments of the shift's live orders.
constexpr const char* kCashTaken =
    "SELECT COALESCE(SUM(COALESCE(p.received_amount, p.amount) - COALESCE(p.change_amount, 0)), 0) "
    "FROM payments p JOIN orders o ON o.id = p.order_id WHERE o.shift_id = ?1 AND p.status = 'completed' "
    "AND p.payment_method = 'cash' AND o.status NOT IN ('cancelled', 'refunded')";

}  // namespace

db::DbResult<double> shift_cash_taken(db::Connection& conn, const std::string& shift_id) {
  return conn.query_one<double>(kCashTaken, shift_id);
}

double shift_cash_refund_total(db::Connection& conn, const std::string& shift_id) {
  return conn
      .query_one<double>(
          "SELECT COALESCE(SUM" TAVOLYN_REFUND_PAID_BACK("r.") ", 0) FROM orders o CROSS JOIN payment_refunds r "
          "ON r.order_id = o.id CROSS JOIN payments p ON p.id = r.original_payment_id WHERE o.shift_id = ?1 "
          "AND r.refund_method = 'cash' "
          "AND r.status <> 'voided' AND p.status = 'completed' AND o.status NOT IN ('cancelled', 'refunded')",
          shift_id)
      .value_or(0.0);
}

Result<Shift> open_shift(db::Connection& conn, const Services& services, const Actor& actor,
                         const OpenShiftInput& input) {
  const double opening_cash = TRY(commands::money_input(input.opening_cash, "Opening cash"));
  auto open = TRY(db_value(conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM shifts WHERE user_id = ?1 AND status = 'open'", actor.user_id)));
  if (open >= 1) return err("User already has an open shift. Close the current shift before opening a new one.");
  std::string id = new_uuid_v4();
  std::string now = services.now_text();
  // The terminal's Z counts the float under the day open now: after an early
  // close, or a late one, that is not the calendar date.
  const std::string terminal = db::get_terminal_id_or_default(conn);
  const std::string day = db::current_business_date(conn, services.now());
  TRY(db_value(conn.execute(
      "INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, created_at, "
      "updated_at, business_date) VALUES (?1, ?2, ?3, ?4, ?5, 'open', ?6, ?4, ?4, ?7)",
      id, actor.user_id, actor.username, now, opening_cash, terminal, day)));
  sync::announce_records(services.sync(), {"shifts/" + id});
  return read_shift(conn, id);
}

Result<Shift> close_shift(db::Connection& conn, const Services& services, const Actor& actor,
                          const std::string& shift_id, const CloseShiftInput& input) {
  const double closing_cash = TRY(commands::money_input(input.closing_cash, "Closing cash"));
  auto shift = read_shift(conn, shift_id);
  if (!shift) return err("Shift not found");
  if (shift->status != "open") return err("Shift is not open");
  if (shift->user_id != actor.user_id) return err("You can only close your own shift");
  std::string now = services.now_text();
  double taken = TRY(db_value(shift_cash_taken(conn, shift_id)));
  double refunds = shift_cash_refund_total(conn, shift_id);
  auto [cash_in, cash_out] = cash_entry_totals(conn, shift->terminal_id.value_or(""), shift->start_at, now);
  double expected = cash_in + (taken + shift->opening_cash - refunds) - cash_out;
  double variance = closing_cash - expected;
  TRY(db_value(conn.execute(
      "UPDATE shifts SET end_at = ?1, closing_cash = ?2, expected_cash = ?3, cash_variance = ?4, status = 'closed', "
      "notes = ?5, updated_at = ?1 WHERE id = ?6",
      now, closing_cash, expected, variance, input.notes, shift_id)));
  sync::announce_records(services.sync(), {"shifts/" + shift_id});
  return read_shift(conn, shift_id);
}

Result<std::optional<Shift>> get_current_shift(db::Connection& conn, const Services&, const Actor& actor) {
  auto rows = TRY(db_value(conn.query_map(std::string(kShiftColumns) + "WHERE user_id = ?1 AND status = 'open' LIMIT 1",
                                          models::RowReader<Shift>{}, actor.user_id)));
  if (rows.empty()) return std::optional<Shift>{};
  return std::optional<Shift>(std::move(rows.front()));
}

Result<std::vector<Shift>> get_shift_history(db::Connection& conn, const Services&, const Actor&,
                                             std::optional<std::int32_t> limit) {
  std::int32_t n = limit ? (*limit < kMaxHistory ? *limit : kMaxHistory) : kDefaultHistory;
  return db_value(conn.query_map(std::string(kShiftColumns) + "ORDER BY created_at DESC LIMIT ?1",
                                 models::RowReader<Shift>{}, n));
}

Result<ShiftSummary> get_shift_summary(db::Connection& conn, const Services& services, const Actor&,
                                       const std::string& shift_id) {
  auto shift = read_shift(conn, shift_id);
  if (!shift) return err("Shift not found");
  ShiftSummary s;
  auto order_figures = conn.query_row(
      "SELECT COUNT(*) AS total_orders, "
      "COALESCE(SUM(CASE WHEN status NOT IN ('cancelled', 'refunded') THEN grand_total END), 0) AS total_sales, "
      "COALESCE(SUM(CASE WHEN status NOT IN ('cancelled', 'refunded') THEN COALESCE(discount_amount, 0) + "
      "COALESCE(offer_discount_amount, 0) END), 0) AS discount_total, "
      "COALESCE(SUM(CASE WHEN status = 'refunded' THEN grand_total END), 0) AS refund_total "
      "FROM orders WHERE shift_id = ?1",
      models::RowReader<models::ShiftOrderFigures>{}, shift_id);
  auto orders = TRY(db_value(std::move(order_figures)));
  s.total_orders = orders.total_orders;
  s.total_sales = orders.total_sales;
  s.discount_total = orders.discount_total;
  s.refund_total = orders.refund_total;
  // The shift's orders lead (CROSS JOIN keeps them the outer loop): on a
  // year's statistics every completed payment would otherwise be read.
  auto method_sums = conn.query_map(
      "SELECT p.payment_method, SUM(p.amount) AS total FROM orders o CROSS JOIN payments p ON p.order_id = o.id "
      "WHERE o.shift_id = ?1 AND p.status = 'completed' AND o.status NOT IN ('cancelled', 'refunded') "
      "GROUP BY p.payment_method",
      models::RowReader<models::PaymentMethodSum>{}, shift_id);
  auto methods = TRY(db_value(std::move(method_sums)));
  for (const auto& [method, sum] : methods) {
    if (method == "cash") {
      s.cash_sales = sum;
    } else if (method == "card") {
      s.card_sales = sum;
    } else if (method == "upi") {
      s.upi_sales = sum;
    } else {
      s.other_sales += sum;
    }
  }
  s.cash_refund_total = shift_cash_refund_total(conn, shift_id);
  std::string end = shift->end_at.value_or(services.now_text());
  std::tie(s.cash_in_total, s.cash_out_total) =
      cash_entry_totals(conn, shift->terminal_id.value_or(""), shift->start_at, end);
  s.shift = std::move(shift).value();
  return s;
}

}  // namespace tavolyn::payments
