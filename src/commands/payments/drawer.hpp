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
// (none while open).
struct ShiftSpan {
  std::string id;
  std::string terminal_id;
  std::string start_at;
  std::optional<std::string> end_at;
};
ShiftSpan shift_span(db::Connection& conn, const Shift& shift);

// The cash that crossed a shift's drawer while it was open (shift_span.hpp),
// counted as the day's drawer counts it (day_end/drawer_cash.hpp): the cash
// its payments left, received less change (TAVOLYN_DRAWER_PAYMENT); what
// its completed cash refunds paid back, whoever sold the bill; its cash
// entries. Each in whole paise. The close, the summary and
// the printed report all read this, so each gives the shift one expected cash.
struct ShiftCash {
  double taken = 0;
  double refunds = 0;
  double cash_in = 0;
  double cash_out = 0;
  double expected(double opening_cash) const {
    return commands::whole_paise(opening_cash + taken - refunds + cash_in - cash_out);
  }
};
// `now_local` ("YYYY-MM-DD HH:MM:SS") ends a shift still open. The database's text on failure.
Result<ShiftCash> shift_cash(db::Connection& conn, const ShiftSpan& span, const std::string& now_local);

// The money taken in the shift by method (amounts), over the same payments.
Result<std::vector<models::PaymentMethodSum>> shift_takings(db::Connection& conn, const ShiftSpan& span,
                                                            const std::string& now_local);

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
