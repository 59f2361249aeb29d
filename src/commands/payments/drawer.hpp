#pragma once
// The cash drawer: money put in or taken out for reasons other than a sale
// (cash entries, per business date and terminal), and the cashiers' shifts
// with their counted and expected cash.
//
// Every operation runs on the caller's locked connection as the signed-in
// Actor. Nothing here is announced to other terminals (the rows travel in
// full sync). Times are local "%Y-%m-%d %H:%M:%S" text; they are compared
// as instants.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/payments/payments_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/projections.hpp"
#include "models/money/shift.hpp"
#include "records/money.hpp"

namespace tavolyn::payments {

using commands::Actor;
using commands::CashEntryInput;
using commands::CloseShiftInput;
using commands::Services;
using models::CashEntry;
using models::OpenShiftInput;
using models::Shift;
using models::ShiftSummary;

// ---- Cash entries ----

// Records an entry of today's business date with this terminal's id (the
// empty text before the terminal is set up) and audits it ("Cash In:
// Rs.500.00 — Safe Drop"); a failed audit does not undo the entry.
// Refusals, in this order: "Invalid entry_type. Must be 'cash_in' or
// 'cash_out'.", "Amount must be greater than zero." (also for an amount that
// rounds to 0.00), the bound of commands::money_input ("Cash entry amount"),
// "Reason is required.". The amount is stored in whole paise.
Result<CashEntry> add_cash_entry(db::Connection& conn, const Services& services, const Actor& actor,
                                 const CashEntryInput& input);

// Every terminal's entries of the business date, newest first.
Result<std::vector<CashEntry>> get_cash_entries(db::Connection& conn, const Services& services, const Actor& actor,
                                                const std::string& business_date);

// Deletes an entry of the current business date ("manage:billing" is the
// caller's check) and audits it; returns the id. Refusals: "Cash entry not
// found.", "Cannot delete historical cash entries. Only today's entries can
// be deleted.".
Result<std::string> delete_cash_entry(db::Connection& conn, const Services& services, const Actor& actor,
                                      const std::string& entry_id);

// ---- Shifts ----

// One shift's drawer as shift_span.hpp reads it: its id, its terminal
// (this terminal for a shift that names none), its start and its close
// (none while open), and the business days whose orders it can hold: from
// two days before the one it opened in to the one open at its close (now
// while open), however many were closed while it ran.
struct ShiftSpan {
  std::string id;
  std::string terminal_id;
  std::string start_at;
  std::optional<std::string> end_at;
  std::string first_day;
  std::string last_day;
};
// `now_local` ("YYYY-MM-DD HH:MM:SS") ends a shift still open.
ShiftSpan shift_span(db::Connection& conn, const Shift& shift, const std::string& now_local);

// The shift's figures (models::ShiftFigures) worked out afresh over its
// span: its orders are its drawer's settled in it (or opened in it, if not
// paid), its money what crossed its drawer while it was open, counted as
// the day's drawer counts it (day_end/drawer_cash.hpp): its payments by
// method and the cash they left, received less change
// (TAVOLYN_DRAWER_PAYMENT); what its completed refunds paid back, whoever
// sold the bill; its cash entries. Money in whole paise. The database's
// text on failure.
Result<models::ShiftFigures> shift_figures(db::Connection& conn, const ShiftSpan& span, const std::string& now_local);

// The figures that the shift's summary and slip give: those a closed shift
// kept at its close, as a closed day's Z keeps its own, so that a later act
// shows on the shift that did it and never on one already counted; a shift
// still open, or closed on a terminal that kept none, worked out afresh.
Result<models::ShiftFigures> shift_figures_as_closed(db::Connection& conn, const Shift& shift,
                                                     const std::string& now_local);

// What the drawer should hold: the opening count and the cash of the figures.
double expected_cash(double opening_cash, const models::ShiftFigures& figures);

// The shift of that id. The database's text on failure.
Result<Shift> find_shift(db::Connection& conn, const std::string& id);

// One open shift per user. Refusal: "User already has an open shift. Close
// the current shift before opening a new one."
Result<Shift> open_shift(db::Connection& conn, const Services& services, const Actor& actor,
                         const OpenShiftInput& input);

// Counts the drawer against what it should hold and closes the shift,
// keeping the figures it counted (shift_figures_as_closed).
// Refusals: "Shift not found", "Shift is not open", "You can only close your
// own shift" (only the opener closes).
Result<Shift> close_shift(db::Connection& conn, const Services& services, const Actor& actor,
                          const std::string& shift_id, const CloseShiftInput& input);

Result<std::optional<Shift>> get_current_shift(db::Connection& conn, const Services& services, const Actor& actor);

// The newest shifts: 20 by default, at most 100, every one for a negative limit.
Result<std::vector<Shift>> get_shift_history(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::optional<std::int32_t> limit);

// The shift's figures as its slip gives them (shift_figures_as_closed):
// `totalOrders` its settled orders, as its Z line counts them;
// `refundTotal` what the refunds it made paid back, every method.
Result<ShiftSummary> get_shift_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                       const std::string& shift_id);

}  // namespace tavolyn::payments
