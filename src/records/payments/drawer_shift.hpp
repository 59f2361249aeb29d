#pragma once
// The shift a row of the drawer belongs to is fixed as the row is written:
// the shift open on its drawer then, or none. A shift's stamps are whole
// seconds, and so are a refund's and a cash entry's, so within the second of
// a handover (one shift closed, the next opened, a sale rung) no stamp can
// tell which came first; the row itself says. Payments, refunds and cash
// entries each keep it in `drawer_shift_id`: the shift's id, '' when no
// shift was open on the drawer, NULL on a row kept before rows named it
// (the shift then holds it by its moment, commands/payments/shift_span.hpp).

// SQL text: the shift open on the drawer `drawer` (an SQL expression, the
// row's terminal), '' when none is. A shift that names no terminal counts
// as the drawer's, as it does wherever a shift's drawer is read. Of two
// open at once on one drawer (two cashiers counting it), the one opened
// first: its count was running when the row was made.
#define TAVOLYN_OPEN_DRAWER_SHIFT(drawer)                                                             \
  "COALESCE((SELECT os.id FROM shifts os WHERE os.status = 'open' AND COALESCE(NULLIF(os.terminal_id, " \
  "''), " drawer ") = " drawer " ORDER BY julianday(os.start_at), os.start_at, os.id LIMIT 1), '')"
