#pragma once
// Which credit notes still have to come off a run of days' sales.
//
// The day's sales are summed over its settled orders and their completed
// payments. A whole refund, or the cancellation of a paid order, cancels the
// order and its payments, so its note's money is already outside every such
// sum: taking the note off again would count the refund twice. A partial
// refund leaves the order and its payments as they were, so its note must
// come off. So must a note against an order of a day whose Z was already
// closed before the order was cancelled, since that Z counted the sale; and
// so must a note whose order is gone. A split payment taken back and paid
// again leaves the sale whole; its note only reversed a payment that is now
// cancelled, and does not come off either. A voided note comes off nothing:
// it was annulled, and its refunds with it.

#include <string>
#include <string_view>

namespace tavolyn::day_end {

// A boolean SQL expression over the credit note aliased `note`, true when
// the note comes off the sales of the orders whose business dates run from
// the parameter `first_date` to `last_date` (SQL parameter names such as
// "?1"): an order of those days is judged by its live status, since the sums
// of those days read the same status; an order of another day by whether its
// own day's Z, on its own terminal, has been closed.
inline std::string refund_off_sales_sql(std::string_view note, std::string_view first_date,
                                        std::string_view last_date) {
  const std::string n(note);
  return "(" + n + ".status <> 'voided' AND (NOT EXISTS (SELECT 1 FROM orders ro WHERE ro.id = " + n +
         ".original_order_id) OR EXISTS (SELECT 1 FROM orders ro WHERE ro.id = " + n +
         ".original_order_id AND ((ro.status IN ('completed', 'paid') AND NOT EXISTS (SELECT 1 FROM "
         "payment_refunds rr JOIN payments rp ON rp.id = rr.original_payment_id WHERE rr.credit_note_id = " +
         n + ".id AND rp.status = 'cancelled')) OR (ro.status NOT IN ('completed', 'paid') AND "
         "(ro.business_date < " + std::string(first_date) + " OR ro.business_date > " + std::string(last_date) +
         ") AND EXISTS (SELECT 1 FROM z_reports rz WHERE rz.report_date = ro.business_date AND rz.terminal_id = "
         "ro.terminal_id AND rz.status = 'closed'))))))";
}

}  // namespace tavolyn::day_end
