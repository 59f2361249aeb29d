#include <string>

#include "commands/payments/drawer.hpp"
#include "commands/payments/shift_span.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"
#include "models/money/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/payments/payment_store.hpp"
#include "records/payments/taken_payments.hpp"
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

// Every statement of a shift's drawer takes ?1 its terminal, ?2 its start,
// ?3 its end (now while open), ?4 its id and ?5 now (shift_span.hpp).
#define HOLDS(jd) TAVOLYN_SHIFT_HOLDS(jd, "?1", "?4", "?2", "?3", "?5")
// The rows a day either side of the span, through the stamp's own index: a
// loose bound whatever form or offset the stamp has (each begins with its
// date), so that a year of rows is never read for one shift; HOLDS decides.
#define NEAR_DATES(c) c " >= date(?2, '-1 day') AND " c " < date(?3, '+2 day')"
#define SHIFT_PAYMENTS                                                                           \
  "FROM payments p JOIN orders o ON o.id = p.order_id WHERE " TAVOLYN_PAYMENT_DRAWER("p.", "o.") \
  " = ?1 AND " HOLDS("julianday(p.created_at)") " AND " TAVOLYN_DRAWER_PAYMENT("p.", "o.")

// The money taken in the shift, by method (TAVOLYN_DRAWER_PAYMENT): a
// payment that a refund later gave back was taken all the same, and its
// refund is what takes it out again.
constexpr const char* kTakings =
    "SELECT p.payment_method, SUM(p.amount) AS total " SHIFT_PAYMENTS " GROUP BY p.payment_method";
// Received less change, over the same cash payments.
constexpr const char* kCashTaken =
    "SELECT COALESCE(SUM(COALESCE(p.received_amount, p.amount) - COALESCE(p.change_amount, 0)), 0) "
    SHIFT_PAYMENTS " AND p.payment_method = 'cash'";
// What the completed cash refunds paid out of the drawer in the shift,
// whoever sold the bill and whenever.
constexpr const char* kCashRefunds =
    "SELECT COALESCE(SUM" TAVOLYN_REFUND_PAID_BACK("r.") ", 0) FROM payment_refunds r "
    "LEFT JOIN credit_notes n ON n.id = r.credit_note_id LEFT JOIN orders o ON o.id = r.order_id "
    "WHERE r.refund_method = 'cash' AND r.status = 'completed' AND " TAVOLYN_REFUND_DRAWER("r.", "n.", "o.")
    " = ?1 AND " NEAR_DATES("r.created_at") " AND " HOLDS(TAVOLYN_STAMP_JD("r.created_at"));
// ?6 this terminal: an entry that names none is this drawer's.
constexpr const char* kCashEntries =
    "SELECT COALESCE(SUM(CASE WHEN entry_type = 'cash_in' THEN amount END), 0) AS cash_in, "
    "COALESCE(SUM(CASE WHEN entry_type = 'cash_out' THEN amount END), 0) AS cash_out FROM cash_entries e "
    "WHERE COALESCE(NULLIF(e.terminal_id, ''), ?6) = ?1 AND julianday(e.created_at) >= julianday(?2, '-1 day') "
    "AND julianday(e.created_at) < julianday(?3, '+1 day') AND " HOLDS(TAVOLYN_STAMP_JD("e.created_at"));
// The shift's orders are those its Z lines count (day_end/shift_breakdown.cpp):
// its drawer's orders whose first payment it holds, their figures over the
// settled ones as the Z's sales are.
constexpr const char* kOrderFigures =
    "SELECT COALESCE(SUM(CASE WHEN " TAVOLYN_SETTLED("o.") " THEN 1 END), 0) AS total_orders, "
    "COALESCE(SUM(CASE WHEN " TAVOLYN_SETTLED("o.") " THEN o.grand_total END), 0) AS total_sales, "
    "COALESCE(SUM(CASE WHEN " TAVOLYN_SETTLED("o.") " THEN COALESCE(o.discount_amount, 0) + "
    "COALESCE(o.offer_discount_amount, 0) END), 0) AS discount_total, "
    "COALESCE(SUM(CASE WHEN o.status = 'refunded' THEN o.grand_total END), 0) AS refund_total "
    "FROM orders o WHERE " TAVOLYN_SHIFT_HOLDS_ORDER("o.", "?1", "?4", "?2", "?3", "?5");
#undef SHIFT_PAYMENTS
#undef NEAR_DATES
#undef HOLDS

}  // namespace

ShiftSpan shift_span(db::Connection& conn, const Shift& shift) {
  std::string terminal = shift.terminal_id.value_or("");
  if (terminal.empty()) terminal = db::get_terminal_id_or_default(conn);
  return {shift.id, std::move(terminal), shift.start_at, shift.end_at};
}

Result<ShiftCash> shift_cash(db::Connection& conn, const ShiftSpan& span, const std::string& now_local) {
  const std::string end = span.end_at.value_or(now_local);
  ShiftCash out;
  out.taken = commands::whole_paise(
      TRY(db_value(conn.query_one<double>(kCashTaken, span.terminal_id, span.start_at, end, span.id, now_local))));
  out.refunds = commands::whole_paise(
      TRY(db_value(conn.query_one<double>(kCashRefunds, span.terminal_id, span.start_at, end, span.id, now_local))));
  auto entries = TRY(db_value(conn.query_row(kCashEntries, models::RowReader<models::CashEntryTotals>{},
                                             span.terminal_id, span.start_at, end, span.id, now_local,
                                             db::get_terminal_id_or_default(conn))));
  out.cash_in = commands::whole_paise(entries.cash_in);
  out.cash_out = commands::whole_paise(entries.cash_out);
  return out;
}

Result<std::vector<models::PaymentMethodSum>> shift_takings(db::Connection& conn, const ShiftSpan& span,
                                                            const std::string& now_local) {
  return db_value(conn.query_map(kTakings, models::RowReader<models::PaymentMethodSum>{}, span.terminal_id,
                                 span.start_at, span.end_at.value_or(now_local), span.id, now_local));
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
  // Counted up to the close: the shift's span then ends now.
  const ShiftCash cash = TRY(shift_cash(conn, shift_span(conn, *shift), now));
  double expected = cash.expected(shift->opening_cash);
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
  // Its orders and its money are what crossed its drawer while it was open,
  // by the one rule of shift_span.hpp, whoever opened the bill and when.
  const std::string now = services.now_text();
  const ShiftSpan span = shift_span(conn, *shift);
  auto orders = TRY(db_value(conn.query_row(kOrderFigures, models::RowReader<models::ShiftOrderFigures>{},
                                            span.terminal_id, span.start_at, span.end_at.value_or(now), span.id,
                                            now)));
  s.total_orders = orders.total_orders;
  s.total_sales = orders.total_sales;
  s.discount_total = orders.discount_total;
  s.refund_total = orders.refund_total;
  for (const auto& [method, sum] : TRY(shift_takings(conn, span, now))) {
    if (method == "card") {
      s.card_sales = sum;
    } else if (method == "upi") {
      s.upi_sales = sum;
    } else if (method != "cash") {
      s.other_sales += sum;
    }
  }
  const ShiftCash cash = TRY(shift_cash(conn, span, now));
  // The cash the sales left in the drawer, change given back, as the close counts it.
  s.cash_sales = cash.taken;
  s.cash_refund_total = cash.refunds;
  s.cash_in_total = cash.cash_in;
  s.cash_out_total = cash.cash_out;
  s.shift = std::move(shift).value();
  return s;
}

}  // namespace tavolyn::payments
