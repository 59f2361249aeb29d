#pragma once
// Which credit notes are prior-period adjustments.
//
// A note adjusts a prior period when the sale it refunds was counted in an
// earlier business day than the note's own: the day its order belongs to,
// not the calendar date its invoice bears. After an early close the next
// business day's sales are invoiced on the calendar date of the day closed,
// and a refund of one of them that day is no adjustment of any other day: it
// is in that day's notes before tax and tax reversed, and nowhere else. A
// note whose order is gone is judged by its invoice's date; one that names
// no invoice date (kept by an early release) is of its own day.

#include <string>
#include <string_view>

namespace tavolyn::day_end {

// A boolean SQL expression over the credit note aliased `note`.
inline std::string prior_period_note_sql(std::string_view note) {
  const std::string n(note);
  return "(" + n + ".original_invoice_date IS NOT NULL AND COALESCE((SELECT pp_order.business_date FROM orders "
         "pp_order WHERE pp_order.id = " + n + ".original_order_id), substr(" + n + ".original_invoice_date, 1, 10)) <> " +
         n + ".business_date)";
}

}  // namespace tavolyn::day_end
