#include <algorithm>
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
#include "records/orders/merged_away.hpp"
#include "records/orders/sale_sums.hpp"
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
// ?3 its end (now while open), ?4 its id and ?5 now; that of its orders
// also ?6 and ?7, the first and last business day whose orders it can hold
// (shift_span.hpp).
#define TAKES(named, jd) TAVOLYN_SHIFT_TAKES(named, jd, "?1", "?4", "?2", "?3", "?5")
// A row that names the shift was written while it was open, so its moment
// lies in its span: the span's bound reads the rows by the index of their
// moment, never a year of them, and TAKES decides.
#define IN_SPAN(jd) TAVOLYN_IN_SHIFT_SPAN(jd, "?2", "?3")
// The same bound on a stamp's text, for the tables whose index is of the
// text: a day either side of the span, whatever form or offset the stamp
// has (each begins with its date).
#define NEAR_DATES(c) c " >= date(?2, '-1 day') AND " c " < date(?3, '+2 day')"

// The money taken in the shift by method (TAVOLYN_DRAWER_PAYMENT), and the
// cash of it received less change: a payment that a refund later gave back
// was taken all the same, and its refund is what takes it out again.
constexpr const char* kTakings =
    "SELECT p.payment_method, SUM(p.amount) AS total, "
    "SUM(CASE WHEN p.payment_method = 'cash' THEN COALESCE(p.received_amount, p.amount) - "
    "COALESCE(p.change_amount, 0) ELSE 0 END) AS cash_taken "
    "FROM payments p JOIN orders o ON o.id = p.order_id WHERE " TAVOLYN_PAYMENT_DRAWER("p.", "o.") " = ?1 AND "
    IN_SPAN("julianday(p.created_at)") " AND " TAKES("p.drawer_shift_id", "julianday(p.created_at)") " AND "
    TAVOLYN_DRAWER_PAYMENT("p.", "o.") " GROUP BY p.payment_method";
// What the completed refunds paid back out of the drawer in the shift, by
// method, whoever sold the bill and whenever.
#define REFUND_JD TAVOLYN_STAMP_JD("r.created_at")
constexpr const char* kRefunds =
    "SELECT r.refund_method AS payment_method, SUM" TAVOLYN_REFUND_PAID_BACK("r.") " AS total "
    "FROM payment_refunds r "
    "LEFT JOIN credit_notes n ON n.id = r.credit_note_id LEFT JOIN orders o ON o.id = r.order_id "
    "WHERE r.status = 'completed' AND " TAVOLYN_REFUND_DRAWER("r.", "n.", "o.") " = ?1 AND "
    NEAR_DATES("r.created_at") " AND " IN_SPAN(REFUND_JD) " AND " TAKES("r.drawer_shift_id", REFUND_JD)
    " GROUP BY r.refund_method";
#undef REFUND_JD
// ?6 this terminal: an entry that names none is this drawer's.
#define ENTRY_JD TAVOLYN_STAMP_JD("e.created_at")
constexpr const char* kCashEntries =
    "SELECT COALESCE(SUM(CASE WHEN entry_type = 'cash_in' THEN amount END), 0) AS cash_in, "
    "COALESCE(SUM(CASE WHEN entry_type = 'cash_out' THEN amount END), 0) AS cash_out FROM cash_entries e "
    "WHERE COALESCE(NULLIF(e.terminal_id, ''), ?6) = ?1 AND julianday(e.created_at) >= julianday(?2, '-1 day') "
    "AND julianday(e.created_at) < julianday(?3, '+1 day') AND " IN_SPAN(ENTRY_JD) " AND "
    TAKES("e.drawer_shift_id", ENTRY_JD);
#undef ENTRY_JD
// The shift's orders are those its Z lines count (day_end/shift_breakdown.cpp):
// its drawer's, settled (or, unpaid, opened) in it. Its sales are the
// settled ones', as the Z counts a day's (reports/sale_figures.hpp), the
// lines' discounts read once an order; a whole refund the shift made of its
// own day takes an order out of them, one of a later day does not, and one
// another shift made (TAVOLYN_SHIFT_SALE) is that shift's act, not this one's.
// An order merged into another is none of its orders: its lines are on the
// order it went into (records/orders/merged_away.hpp).
constexpr const char* kOrderFigures =
    "SELECT COUNT(*) AS total_orders, COALESCE(SUM(settled), 0) AS completed_orders, "
    "COALESCE(SUM(CASE WHEN settled THEN 0 ELSE cancelled END), 0) AS cancelled_orders, "
    "COALESCE(SUM(CASE WHEN settled THEN grand_total END), 0) AS total_sales, "
    "COALESCE(SUM(CASE WHEN settled THEN COALESCE(discount_amount, 0) + COALESCE(offer_discount_amount, 0) END), 0) "
    "AS discount_total, "
    "COALESCE(SUM(CASE WHEN settled THEN " TAVOLYN_SALE_GROSS("", "line_discount") " END), 0) AS gross_sales, "
    "COALESCE(SUM(CASE WHEN settled THEN " TAVOLYN_SALE_DISCOUNT("", "line_discount") " END), 0) AS discounts, "
    "COALESCE(SUM(CASE WHEN settled THEN tax_amount END), 0) AS tax_collected, "
    "COALESCE(SUM(CASE WHEN settled THEN cgst_amount END), 0) AS cgst, "
    "COALESCE(SUM(CASE WHEN settled THEN sgst_amount END), 0) AS sgst, "
    "COALESCE(SUM(CASE WHEN settled THEN vat_amount END), 0) AS vat_collected, "
    "COALESCE(SUM(CASE WHEN settled THEN COALESCE(loyalty_redemption_amount, 0) END), 0) AS loyalty_redemption "
    "FROM (SELECT o.subtotal, o.service_charge, o.packaging_charge, o.tax_amount, o.vat_amount, o.round_off, "
    "o.discount_amount, o.offer_discount_amount, o.grand_total, o.cgst_amount, o.sgst_amount, "
    "o.loyalty_redemption_amount, " TAVOLYN_LINE_DISCOUNTS("o.") " AS line_discount, "
    TAVOLYN_SHIFT_SALE(TAVOLYN_SETTLED("o."), "+o.status = 'cancelled'", TAVOLYN_WHOLE_REFUND_SHIFT("o."),
                       TAVOLYN_WHOLE_REFUND_JD("o."), "?1", "?4", "?2", "?3", "?5")
    " AS settled, (o.status = 'cancelled') AS cancelled FROM orders o "
    TAVOLYN_SETTLING_PAYMENT("o.", "sp") " WHERE "
    TAVOLYN_SHIFT_HOLDS_ORDER("o.", "sp", "?1", "?4", "?2", "?3", "?5", "?6", "?7") " AND NOT "
    TAVOLYN_MERGED_AWAY("o.") ")";
#undef NEAR_DATES
#undef IN_SPAN
#undef TAKES

struct MethodTaken {
  std::string payment_method;
  double total = 0;
  double cash_taken = 0;
};
constexpr auto json_record(std::type_identity<MethodTaken>) {
  using M = MethodTaken;
  return json::record<M>("ShiftMethodTaken", models::column("payment_method", &M::payment_method),
                         models::column("total", &M::total), models::column("cash_taken", &M::cash_taken));
}

// What a shift's refunds paid back by each method, and in all, in whole paise.
Status refunds_by_method(db::Connection& conn, const ShiftSpan& span, const std::string& end,
                         const std::string& now_local, models::ShiftFigures& out) {
  const auto methods = TRY(db_value(conn.query_map(kRefunds, models::RowReader<models::PaymentMethodSum>{},
                                                   span.terminal_id, span.start_at, end, span.id, now_local)));
  double all = 0;
  out.refunded.clear();
  for (const auto& m : methods) {
    out.refunded[m.payment_method] = commands::whole_paise(m.total);
    all += m.total;
  }
  out.refund_total = commands::whole_paise(all);
  out.cash_refunds = out.refunded.contains("cash") ? out.refunded["cash"] : 0;
  return {};
}

// The figures a closed shift kept; none where it kept none or they cannot be read.
std::optional<models::ShiftFigures> kept_figures(db::Connection& conn, const std::string& id) {
  auto kept = conn.query_one<std::optional<std::string>>("SELECT closed_figures FROM shifts WHERE id = ?1", id);
  if (!kept || !*kept) return std::nullopt;
  auto figures = json::from_json<models::ShiftFigures>(**kept);
  if (!figures) return std::nullopt;
  return std::move(figures).value();
}

}  // namespace

ShiftSpan shift_span(db::Connection& conn, const Shift& shift, const std::string& now_local) {
  std::string terminal = shift.terminal_id.value_or("");
  if (terminal.empty()) terminal = db::get_terminal_id_or_default(conn);
  const std::string end = shift.end_at.value_or(now_local);
  // A bill opened before the shift can be settled in it; a day closed while
  // it ran (an early close, the next day's sales rung on the same date)
  // hands its drawer to the next business day, whose sales it takes.
  const std::string opened = std::min(shift.business_date, shift.start_at.substr(0, 10));
  std::string first = conn.query_one<std::string>("SELECT date(?1, '-2 day')", opened).value_or(opened);
  std::string last = std::max(shift.business_date, db::business_date_open_at(conn, end, terminal));
  return {shift.id, std::move(terminal), shift.start_at, shift.end_at, std::move(first), std::move(last)};
}

Result<models::ShiftFigures> shift_figures(db::Connection& conn, const ShiftSpan& span, const std::string& now_local) {
  const std::string end = span.end_at.value_or(now_local);
  const std::string& t = span.terminal_id;
  models::ShiftFigures out;
  out.orders = TRY(db_value(conn.query_row(kOrderFigures, models::RowReader<models::ShiftOrderFigures>{}, t,
                                           span.start_at, end, span.id, now_local, span.first_day, span.last_day)));
  const auto taken = TRY(db_value(
      conn.query_map(kTakings, models::RowReader<MethodTaken>{}, t, span.start_at, end, span.id, now_local)));
  double cash_taken = 0;
  for (const MethodTaken& m : taken) {
    out.taken[m.payment_method] += m.total;
    cash_taken += m.cash_taken;
  }
  out.cash_taken = commands::whole_paise(cash_taken);
  TRY(refunds_by_method(conn, span, end, now_local, out));
  const auto entries = TRY(db_value(conn.query_row(kCashEntries, models::RowReader<models::CashEntryTotals>{}, t,
                                                   span.start_at, end, span.id, now_local,
                                                   db::get_terminal_id_or_default(conn))));
  out.cash_in = commands::whole_paise(entries.cash_in);
  out.cash_out = commands::whole_paise(entries.cash_out);
  return out;
}

Result<models::ShiftFigures> shift_figures_as_closed(db::Connection& conn, const Shift& shift,
                                                     const std::string& now_local) {
  if (shift.status == "closed") {
    if (auto kept = kept_figures(conn, shift.id)) {
      // Kept before the refunds were kept by method: those of its span
      // are still what it paid back (a refund enters the shift open on its
      // drawer, never a closed one), and sum to what it kept.
      if (kept->refunded.empty() && kept->refund_total > 0) {
        models::ShiftFigures live;
        const ShiftSpan span = shift_span(conn, shift, now_local);
        TRY(refunds_by_method(conn, span, span.end_at.value_or(now_local), now_local, live));
        kept->refunded = std::move(live.refunded);
      }
      return std::move(*kept);
    }
  }
  return shift_figures(conn, shift_span(conn, shift, now_local), now_local);
}

double expected_cash(double opening_cash, const models::ShiftFigures& f) {
  return commands::whole_paise(opening_cash + f.cash_taken - f.cash_refunds + f.cash_in - f.cash_out);
}

Result<Shift> find_shift(db::Connection& conn, const std::string& id) { return read_shift(conn, id); }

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
  // Counted up to the close: the shift's span then ends now. What it counts
  // is kept with it, as its slip prints it from then on.
  const models::ShiftFigures figures = TRY(shift_figures(conn, shift_span(conn, *shift, now), now));
  double expected = expected_cash(shift->opening_cash, figures);
  double variance = closing_cash - expected;
  TRY(db_value(conn.execute(
      "UPDATE shifts SET end_at = ?1, closing_cash = ?2, expected_cash = ?3, cash_variance = ?4, status = 'closed', "
      "notes = ?5, updated_at = ?1, closed_figures = ?7 WHERE id = ?6",
      now, closing_cash, expected, variance, input.notes, shift_id, json::to_json(figures))));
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
  // Its orders and its money are what crossed its drawer while it was open,
  // by the one rule of shift_span.hpp, whoever opened the bill and when; a
  // closed shift's as it closed, as its slip gives them.
  const models::ShiftFigures f = TRY(shift_figures_as_closed(conn, *shift, services.now_text()));
  ShiftSummary s;
  // The orders its Z line counts: the settled ones.
  s.total_orders = f.orders.completed_orders;
  s.total_sales = f.orders.total_sales;
  s.discount_total = f.orders.discount_total;
  // What its refunds paid back, as its slip says: the refunds it made.
  s.refund_total = f.refund_total;
  s.taken_by_method = f.taken;
  s.refunded_by_method = f.refunded;
  for (const auto& [method, sum] : f.taken) {
    if (method == "card") {
      s.card_sales = sum;
    } else if (method == "upi") {
      s.upi_sales = sum;
    } else if (method != "cash") {
      s.other_sales += sum;
    }
  }
  // The cash the sales left in the drawer, change given back, as the close counts it.
  s.cash_sales = f.cash_taken;
  s.cash_refund_total = f.cash_refunds;
  s.cash_in_total = f.cash_in;
  s.cash_out_total = f.cash_out;
  s.shift = std::move(shift).value();
  return s;
}

}  // namespace tavolyn::payments
