#pragma once
// Which shift a moment of a drawer belongs to: the one rule that the close
// of a shift, its summary, its printed report and the Z's shift lines all
// use, so that each sale, cash refund and cash entry lands in one shift and
// every screen gives that shift the same cash.
//
// A payment, a refund and a cash entry name the shift that was open on
// their drawer when they were written (records/payments/drawer_shift.hpp):
// that is their shift, to the instant, whatever their stamps say. A shift
// closed in a second, and the next opened and selling in it, each keep
// their own, and a closed shift gains nothing after its close.
//
// A row kept before rows named their shift (NULL) is placed by its moment:
// a shift holds the moments of its own terminal's drawer from its opening
// count to its close. Its stamps are local "YYYY-MM-DD HH:MM:SS", kept to the
// second, while a payment's carries its fraction: so a shift runs to the end
// of its last second, and a payment taken in the second of the close belongs
// to the shift it was taken in, never to no shift. Where two shifts of one
// drawer hold the same moment (one closed and the next opened within a
// second, or two cashiers counting one drawer at once) it belongs to the
// one opened first: that count was already running when it was made.
//
// Each is SQL text; the arguments are SQL expressions as string literals.
// `jd` is the moment as a Julian day of UTC (TAVOLYN_STAMP_JD of a stamp);
// `start` and `end` the shift's local times, `end` its close, or now while
// it is open; `now` the local time now, the end of any shift still open.

#include "records/payments/taken_payments.hpp"

// The Julian day (UTC) of a stamp in either form a drawer's rows keep:
// RFC 3339 with its offset (payments), or local text (refunds, cash entries).
#define TAVOLYN_STAMP_JD(c) \
  "(CASE WHEN instr(" c ", 'T') > 0 THEN julianday(" c ") ELSE julianday(" c ", 'utc') END)"

// The moment lies within the shift's span, its last second included.
#define TAVOLYN_IN_SHIFT_SPAN(jd, start, end) \
  "(" jd " >= julianday(" start ", 'utc') AND " jd " < julianday(" end ", 'utc', '+1 second'))"

// The shifts that can hold a moment of a business day `day` are those of
// the days either side (a shift runs into the next day's sales after an
// early close, an overnight one past midnight): their drawer's index reaches
// them, never a year of shifts for each payment.
#define TAVOLYN_SHIFTS_NEAR(s, terminal, day) \
  s "terminal_id = " terminal " AND " s "business_date >= date(" day ", '-2 day') AND " s "business_date <= date(" day ", '+2 day')"

// The moment belongs to the shift `id` of the drawer `terminal`: within its
// span, and within no span of a shift of that drawer opened before it.
#define TAVOLYN_SHIFT_HOLDS(jd, terminal, id, start, end, now)                                                  \
  "(" TAVOLYN_IN_SHIFT_SPAN(jd, start, end) " AND NOT EXISTS (SELECT 1 FROM shifts es WHERE "                    \
  TAVOLYN_SHIFTS_NEAR("es.", terminal, start) " AND es.id <> " id " AND (julianday(es.start_at) < julianday(" start \
  ") OR (julianday(es.start_at) = julianday(" start ") AND es.id < " id ")) AND "                                 \
  TAVOLYN_IN_SHIFT_SPAN(jd, "es.start_at", "COALESCE(es.end_at, " now ")") "))"

// The row belongs to the shift `id`: the shift it names (`named`, its
// drawer_shift_id), or, naming none, the one that holds its moment.
#define TAVOLYN_SHIFT_TAKES(named, jd, terminal, id, start, end, now)                                \
  "(CASE WHEN " named " IS NULL THEN " TAVOLYN_SHIFT_HOLDS(jd, terminal, id, start, end, now) " ELSE " \
  named " = " id " END)"

// The moment an order belongs to a shift by: the payment that settled it
// (its last completed one), when the bill was settled at the drawer, or its
// opening where none was taken. A bill opened in one shift, or part-paid
// there, and settled in the next is the next's: the shift that closed
// before it was settled keeps the orders it closed with, and the Z's shift
// lines and the shift summary count a shift's orders by it alike.
// A whole refund cancels every payment of its order: for a cancelled order
// the settling payment is its last one that a refund gave back, so that the
// bill stays with the shift that settled it whenever it is refunded. One
// cancelled and taken again before the bill was settled, or an order voided
// unpaid, was never given back and never settles it.
// The payment is joined once an order, as `sp` (an alias), for its moment
// and the shift it names; an order with none has no `sp`.
#define TAVOLYN_SETTLING_PAYMENT(o, sp)                                                                      \
  "LEFT JOIN payments " sp " ON " sp ".id = (SELECT fp.id FROM payments fp WHERE fp.order_id = " o "id AND " \
  "(fp.status = 'completed' OR (fp.status = 'cancelled' AND +" o "status = 'cancelled' AND "                \
  TAVOLYN_GIVEN_BACK("fp.") ")) ORDER BY julianday(fp.created_at) DESC, fp.created_at DESC LIMIT 1)"
#define TAVOLYN_ORDER_PAID_JD(o, sp) "julianday(COALESCE(" sp ".created_at, " o "created_at))"
// The shift that payment names, where it was taken at the order's own
// drawer; else none, and the order's moment places it.
#define TAVOLYN_ORDER_PAID_SHIFT(o, sp) \
  "(CASE WHEN COALESCE(" sp ".terminal_id, " o "terminal_id) = " o "terminal_id THEN " sp ".drawer_shift_id END)"

// The refund that cancelled the order `o` whole (refund_order, or a paid
// order's cancellation: its last credit note), as one value of its first
// row: the shift it names and its moment. Both NULL for an order no refund
// cancelled.
#define TAVOLYN_WHOLE_REFUND(o, what)                                                                        \
  "(SELECT " what " FROM payment_refunds wr WHERE wr.credit_note_id = (SELECT wn.id FROM credit_notes wn "  \
  "WHERE wn.original_order_id = " o "id ORDER BY julianday(wn.created_at) DESC, wn.rowid DESC LIMIT 1) "     \
  "ORDER BY wr.rowid LIMIT 1)"
#define TAVOLYN_WHOLE_REFUND_SHIFT(o) TAVOLYN_WHOLE_REFUND(o, "wr.drawer_shift_id")
#define TAVOLYN_WHOLE_REFUND_JD(o) TAVOLYN_WHOLE_REFUND(o, TAVOLYN_STAMP_JD("wr.created_at"))

// An order a shift holds is one of its sales when it is settled (`settled`,
// TAVOLYN_SETTLED), or when it was refunded whole (`cancelled`) by an act
// that was not the shift's own: its refund (`refund_shift`, `refund_jd` as
// above) belongs to another shift, or to none. A closed shift keeps the
// sales it closed with, and the refund enters the shift that made it: so
// a Z's line for a shift is what the shift counted at its close, whenever
// its bills are refunded afterwards. The other arguments are
// TAVOLYN_SHIFT_TAKES's; NO_SHIFT for the line of the drawer's moments that
// no shift holds, with TAVOLYN_NO_SHIFT_TAKES's. A CASE, not an OR: SQLite
// weighed the refund's subqueries on every settled order of the shift
// under the OR, four times the shift summary's time.
#define TAVOLYN_SHIFT_SALE(settled, cancelled, refund_shift, refund_jd, terminal, id, start, end, now) \
  "(CASE WHEN " settled " THEN 1 WHEN NOT (" cancelled ") THEN 0 ELSE NOT "                           \
  TAVOLYN_SHIFT_TAKES(refund_shift, refund_jd, terminal, id, start, end, now) " END)"
#define TAVOLYN_NO_SHIFT_SALE(settled, cancelled, refund_shift, refund_jd, terminal, day, now) \
  "(CASE WHEN " settled " THEN 1 WHEN NOT (" cancelled ") THEN 0 ELSE NOT "                     \
  TAVOLYN_NO_SHIFT_TAKES(refund_shift, refund_jd, terminal, day, now) " END)"

// The business dates whose orders a shift can hold, ?-parameters or SQL
// expressions `first` and `last`: from a little before the day it opened
// in (a bill opened earlier and settled in it) to the day open at its
// close, however many days were closed while it ran (shift_order_days).
#define TAVOLYN_ORDER_DAYS(o, first, last) o "business_date >= " first " AND " o "business_date <= " last

// The order `o`, its settling payment joined as `sp`, is one of the shift
// `id` of the drawer `terminal`: the drawer's, of a day the shift can hold,
// and settled (or opened) in it.
#define TAVOLYN_SHIFT_HOLDS_ORDER(o, sp, terminal, id, start, end, now, first, last)                         \
  "(" o "terminal_id = " terminal " AND " TAVOLYN_ORDER_DAYS(o, first, last) " AND "                        \
  TAVOLYN_SHIFT_TAKES(TAVOLYN_ORDER_PAID_SHIFT(o, sp), TAVOLYN_ORDER_PAID_JD(o, sp), terminal, id, start, end, \
                      now) ")"

// The moment of the business day `day` belongs to no shift of the drawer `terminal`.
#define TAVOLYN_IN_NO_SHIFT(jd, terminal, day, now)                                                 \
  "NOT EXISTS (SELECT 1 FROM shifts ns WHERE " TAVOLYN_SHIFTS_NEAR("ns.", terminal, day) " AND " \
  TAVOLYN_IN_SHIFT_SPAN(jd, "ns.start_at", "COALESCE(ns.end_at, " now ")") ")"

// The row belongs to no shift of the drawer: it names none ('') or no shift
// of that drawer, or, naming nothing, no shift holds its moment.
#define TAVOLYN_NO_SHIFT_TAKES(named, jd, terminal, day, now)                                            \
  "(CASE WHEN " named " IS NULL THEN " TAVOLYN_IN_NO_SHIFT(jd, terminal, day, now) " ELSE NOT EXISTS ("  \
  "SELECT 1 FROM shifts nn WHERE nn.id = " named " AND COALESCE(NULLIF(nn.terminal_id, ''), " terminal  \
  ") = " terminal ") END)"

// The drawer a row's cash crossed: a payment's at the till that took it (one
// stored before payments named their till, its order's), a refund's at the
// terminal of its credit note, else the one that paid it back, else its
// order's. As the day's drawer counts them (day_end/drawer_cash.hpp).
#define TAVOLYN_PAYMENT_DRAWER(p, o) "COALESCE(" p "terminal_id, " o "terminal_id)"
#define TAVOLYN_REFUND_DRAWER(r, n, o) "COALESCE(" n "terminal_id, " r "terminal_id, " o "terminal_id)"
