#pragma once
// What was taken back: cancellations over a range of their orders' business
// dates, GST credit notes over a range of their own business dates, and the
// credit notes of one date that correct an invoice of another date.
//
// Each runs on the caller's locked connection as the signed-in Actor and only
// reads. The range reports check their dates themselves, after the caller's
// permission check; their totals read 0 when they cannot be summed, and a
// breakdown with an unreadable row is left empty.

#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/adjustment_reports.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// By type and by who cancelled (most frequent first, "Unknown" for no name),
// the ten most frequent reasons, and per business date. Error: the range
// check's text, or the database's when a list cannot be prepared.
Result<models::CancellationReport> get_cancellation_report(db::Connection& conn, const Services& services,
                                                           const Actor& actor, const std::string& start_date,
                                                           const std::string& end_date);

// Refunds are the notes with at least one payment refund, each note counted
// once; the rest are voids. Tax components by the settings' regime.
Result<models::CreditNoteReport> get_credit_note_report(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::string& start_date,
                                                        const std::string& end_date);

// The notes of `date` whose original invoice falls on another calendar
// date, oldest first. Error: the date check's text, or "Failed to parse
// prior period adjustments: " and the database's text.
Result<models::PriorPeriodAdjustments> get_prior_period_adjustments(db::Connection& conn, const Services& services,
                                                                    const Actor& actor, const std::string& date);

}  // namespace tavolyn::reports
