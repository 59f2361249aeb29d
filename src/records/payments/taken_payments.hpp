#pragma once
// Which orders count as sales of their day and which payments as money
// taken: SQL text shared by the day's figures (commands/reports/
// sale_figures.hpp) and the drawer's, its shifts' included, so that a
// shift and its day count the same payments.

// A sale stays in the period it was made. An order refunded whole (a
// cancelled order with its credit note) on its own business day is no sale
// of that day: the refund took it back before the day was counted. One
// refunded on a later day, or after its own terminal had closed its day,
// was counted as that day's sale, and stays one; its credit notes come off
// the sales of their own days instead (day_end/refunds_off_sales.hpp), so
// that no closed day's figures change and the refund counts once.
// `o` must name the orders row ("o.", "orders."): the credit note's own
// columns would hide unqualified ones.
#define TAVOLYN_REFUNDED_AFTER_ITS_DAY(o)                                                                      \
  "(+" o "status = 'cancelled' AND EXISTS (SELECT 1 FROM credit_notes rl WHERE rl.original_order_id = " o      \
  "id AND (rl.business_date > " o "business_date OR EXISTS (SELECT 1 FROM z_reports rz WHERE rz.report_date = " o \
  "business_date AND rz.terminal_id = " o "terminal_id AND rz.status = 'closed' AND julianday(rz.closed_at) < "  \
  "julianday(rl.created_at)))))"
// The status is read with "+" so that SQLite never answers the OR through
// the status index (every settled order ever taken): a day's or a period's
// orders come through their date.
#define TAVOLYN_SETTLED(o) "(+" o "status IN ('completed', 'paid') OR " TAVOLYN_REFUNDED_AFTER_ITS_DAY(o) ")"
// The status an order counts under in its day's figures: "completed" for
// one refunded after its day, its own otherwise.
#define TAVOLYN_DAY_STATUS(o) \
  "(CASE WHEN " TAVOLYN_REFUNDED_AFTER_ITS_DAY(o) " THEN 'completed' ELSE " o "status END)"
// The payment `p` was given back, whole or in part, by a refund that stands:
// a cancelled payment with it is money that was taken, not one voided before
// the bill was settled.
#define TAVOLYN_GIVEN_BACK(p) \
  "EXISTS (SELECT 1 FROM payment_refunds tr WHERE tr.original_payment_id = " p "id AND tr.status = 'completed')"
// A payment `p` of the order `o` that counts in its day's payments per mode.
#define TAVOLYN_SALE_PAYMENT(p, o) p "status = 'completed' AND " TAVOLYN_SETTLED(o)
// A payment `p` of the order `o` as the money was taken: a sale's payment as
// above, or one that a refund gave back and so cancelled (a whole refund, a
// split part taken back). Set beside the day's refunds by the method each
// was paid back by (day_end/drawer_cash.hpp), every method reads as taken,
// refunded and net, and none drops out of the day as if never paid.
#define TAVOLYN_TAKEN_PAYMENT(p, o) \
  "((" TAVOLYN_SALE_PAYMENT(p, o) ") OR (" p "status = 'cancelled' AND " TAVOLYN_GIVEN_BACK(p) "))"
// A payment `p` of the order `o` whose money crossed the drawer that took
// it: one that stands (its order not cancelled), or one that a refund gave
// back, whose refund is what took the money out again. The day counts its
// payments once their orders are settled, on the day that settles them; a
// shift counts what crossed its drawer while it ran, settled or not, so a
// part payment of a bill still open is in the count of the shift that took
// it, and the shifts of a day whose bills are all settled add up to it.
// The status is read with "+" as the order's is: a shift's payments come
// through the index of their moment, never every completed payment ever taken.
#define TAVOLYN_DRAWER_PAYMENT(p, o)                                                                  \
  "((+" p "status = 'completed' AND +" o "status <> 'cancelled') OR (+" p "status = 'cancelled' AND " \
  TAVOLYN_GIVEN_BACK(p) "))"
