#pragma once
// Which credit notes still have to come off the sales.
//
// A day's sales are summed over its settled orders and their completed
// payments (reports/sale_figures.hpp). A whole refund on the order's own
// day, or the cancellation of a paid order that day, cancels the order and
// its payments before the day is counted, so its note's money is already
// outside every such sum: taking the note off again would count the refund
// twice. A partial refund leaves the order and its payments as they were,
// so its note must come off. So must every note of an order refunded after
// its day (TAVOLYN_REFUNDED_AFTER_ITS_DAY), whose sale stays on its own day,
// and a note whose order is gone. A split payment taken back and paid again
// leaves the sale whole; its note only reversed a payment that is now
// cancelled, and does not come off either. A voided note comes off nothing:
// it was annulled, and its refunds with it.
//
// Each note is judged by its own order alone, never by the range a report
// reads, so that the notes a range takes off are those its days take off.

#include <optional>
#include <string>
#include <string_view>

#include "commands/day_end/projections.hpp"
#include "commands/reports/sale_figures.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::day_end {

// A boolean SQL expression over the credit note aliased `note`, true when
// the note comes off the sales of its own business day.
inline std::string refund_off_sales_sql(std::string_view note) {
  const std::string n(note);
  return "(" + n + ".status <> 'voided' AND (NOT EXISTS (SELECT 1 FROM orders ro WHERE ro.id = " + n +
         ".original_order_id) OR EXISTS (SELECT 1 FROM orders ro WHERE ro.id = " + n +
         ".original_order_id AND ((ro.status IN ('completed', 'paid') AND NOT EXISTS (SELECT 1 FROM "
         "payment_refunds rr JOIN payments rp ON rp.id = rr.original_payment_id WHERE rr.credit_note_id = " +
         n + ".id AND rp.status = 'cancelled')) OR " TAVOLYN_REFUNDED_AFTER_ITS_DAY("ro.") "))))";
}

// What the notes of `date` that come off its sales gave back: their count,
// their amount with their tax, their tax and VAT, and the round-off of the
// bills they refunded whole (note_round_off_sql); one terminal's, or
// every terminal's without `terminal`. The Z and the day end read it here.
// Zeros when the query fails.
RefundsOffSales refunds_off_sales_of(db::Connection& conn, const std::string& date,
                                     const std::optional<std::string>& terminal);

// The round-off a note gave back with its bill, for the credit note aliased
// `note`: the note that cancelled its order, the last of it, gave its whole
// total back, round-off and all, where a partial refund's note is its lines'
// value and tax alone.
inline std::string note_round_off_sql(std::string_view note) {
  const std::string n(note);
  return "COALESCE((SELECT ro_order.round_off FROM orders ro_order WHERE ro_order.id = " + n +
         ".original_order_id AND ro_order.status = 'cancelled' AND NOT EXISTS (SELECT 1 FROM credit_notes ro_later "
         "WHERE ro_later.original_order_id = " + n + ".original_order_id AND ro_later.status <> 'voided' AND "
         "ro_later.created_at > " + n + ".created_at)), 0)";
}

// The round-off that a day's notes off the sales gave back (note_round_off_sql),
// for the Z report row aliased `z` (its report_date and terminal_id).
inline std::string refunds_off_sales_round_off_sql(std::string_view z) {
  const std::string r(z);
  return "(SELECT COALESCE(SUM(" + note_round_off_sql("ro_note") + "), 0) FROM credit_notes ro_note WHERE "
         "ro_note.business_date = " + r + ".report_date AND ro_note.terminal_id = " + r + ".terminal_id AND " +
         refund_off_sales_sql("ro_note") + ")";
}

}  // namespace tavolyn::day_end
