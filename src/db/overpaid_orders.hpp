#pragma once
// How much an order was paid beyond its bill, as one piece of SQL: the
// payments family's figures read it, and so do the triggers that keep the
// set of overpaid orders (orders_overpaid, db migrations), which must agree
// with those figures on every row.

// What the completed payments of the order `o` (the prefix of an orders row's
// columns as a string literal, "o.": the subquery has columns of its own) come to beyond its grand total:
// money taken that the bill does not owe (two tills took it while they were
// apart), to be refunded; 0 when they do not exceed it. Derived from the
// rows alone, so every terminal that holds the same rows shows the same
// figure, and it is gone once the excess is refunded (cancel_payment).
#define TAVOLYN_OVERPAID_BY(o)                                                                              \
  "MAX(0, ROUND((SELECT COALESCE(SUM(pp.amount), 0) FROM payments pp WHERE pp.order_id = " o "id AND "     \
  "pp.status = 'completed') - COALESCE(" o "grand_total, 0), 2))"

// Whether the orders row `o` (a prefix as above) is one the till raises as
// overpaid: not cancelled, and paid beyond its bill.
#define TAVOLYN_IS_OVERPAID(o) o "status <> 'cancelled' AND " TAVOLYN_OVERPAID_BY(o) " > 0"
