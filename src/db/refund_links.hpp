#pragma once
// Which credit note a partial refund's rows of the cancellation log belong
// to. The log keeps one row per refunded line or charge; a note that is
// voided later takes its rows off the log's figures through this link.
//
// A partial refund writes the link with its rows. Rows kept before the log
// named their notes, and rows received from a terminal whose release does
// not name them, are matched here: within one order, the rows of one line
// (or charge) and quantity are the notes' lines of that line and quantity
// in the same order of time, the n-th row the n-th note. A whole refund's
// note, the newest of a cancelled order, refunded no part and matches no row.

#include "db/sqlite.hpp"

namespace tavolyn::db {

// Links every partial refund row that names no note to the note it was
// written with, where one matches; the number of rows linked. Only the
// orders that hold such rows are read.
DbResult<int> link_refund_rows_to_notes(Connection& conn);

}  // namespace tavolyn::db
