#pragma once
// The records the cash declaration and the shift close report print from.
// Both run on the caller's locked connection and only read.

#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/cash_declaration.hpp"
#include "printing/report/shift_close.hpp"

namespace tavolyn::report_printing {

// This terminal's declaration of the date (each terminal counts its own
// drawer) with its denominations: the stored array of {label, count,
// subtotal} in its order, or the screen's object of face value to count as
// one line per face value, highest first, its subtotal face x count. The
// expected cash is the drawer's as the Z counts it (day_end::DrawerCash),
// worked out afresh.
// Never fails: with no readable declaration the declared total is 0 and
// nothing else is known; a sum that cannot be read counts 0.
printing::report::CashDeclarationPrintData fetch_cash_declaration_print_data(db::Connection& conn,
                                                                             std::string_view date);

// The shift and its figures as its summary gives them (payments::
// shift_figures_as_closed): a closed one's as it closed, with the cash its
// close expected and counted; an open one's up to `now_local` ("YYYY-MM-DD
// HH:MM:SS"), expecting what its close would. Error: "Shift not found: <id>"
// when the shift cannot be read; figures that cannot be read fall back to 0.
Result<printing::report::ShiftClosePrintData> fetch_shift_close_print_data(db::Connection& conn,
                                                                           std::string_view shift_id,
                                                                           std::string_view now_local);

}  // namespace tavolyn::report_printing
