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
#include "models/money/shift.hpp"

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

// The cash-in and cash-out sums of the entries of `terminal`'s drawer made
// from `from` to `to`, both included: a shift counts its own drawer, never
// another till's entries made while it ran. An empty `terminal`, and an
// entry that names none, are this terminal's. 0 and 0 when they cannot be read.
std::pair<double, double> cash_entry_totals(db::Connection& conn, const std::string& terminal, const std::string& from,
                                            const std::string& to);

// ---- Shifts ----

// The cash the shift's payments left in the drawer: received less change,
// over the completed cash payments of its orders that are neither cancelled
// nor refunded. The close counts the drawer against it and its print shows
// it, so both read this one sum.
db::DbResult<double> shift_cash_taken(db::Connection& conn, const std::string& shift_id);

// The shift's cash refunds that still leave the drawer beyond what closing
// counts as taken: refunds in cash of payments that are still completed, on
// the shift's orders that are neither cancelled nor refunded. (A payment
// cancelled by a split cancellation, or the payments of a refunded order,
// already left the cash taken; subtracting their refund again would leave
// the drawer short.) 0 when it cannot be read.
double shift_cash_refund_total(db::Connection& conn, const std::string& shift_id);

// One open shift per user. Refusal: "User already has an open shift. Close
// the current shift before opening a new one."
Result<Shift> open_shift(db::Connection& conn, const Services& services, const Actor& actor,
                         const OpenShiftInput& input);

// Counts the drawer against what it should hold and closes the shift.
// Refusals: "Shift not found", "Shift is not open", "You can only close your
// own shift" (only the opener closes).
Result<Shift> close_shift(db::Connection& conn, const Services& services, const Actor& actor,
                          const std::string& shift_id, const CloseShiftInput& input);

Result<std::optional<Shift>> get_current_shift(db::Connection& conn, const Services& services, const Actor& actor);

// The newest shifts: 20 by default, at most 100, every one for a negative limit.
Result<std::vector<Shift>> get_shift_history(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::optional<std::int32_t> limit);

Result<ShiftSummary> get_shift_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                       const std::string& shift_id);

}  // namespace tavolyn::payments
