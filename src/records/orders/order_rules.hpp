#pragma once
// The rules that a till's commands keep on every order, each stated once
// here, beside the order's records: a command that moves what a rule reads
// asks it before it commits, and the judge of a received change
// (src/sync/full_sync/result_checks.hpp) asks it of every order the change
// leaves, whatever door the change came through. The payments' own rules
// (each till's payments within the bill, refunds within their payment) sit
// beside the payment records (records/payments/payment_rules.hpp).
//
// Each rule is a fault: nothing when it holds, else "<rule>: <what breaks
// it>", which the judge puts after "Refused order <id>: " and a command
// after the order it refuses. The texts are the system's own.
//
// Pure; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "tax/tax.hpp"

namespace tavolyn::orders {

// An order's bill is the bill of its held lines by the orders family's own
// rules (bill_of_lines_in_tx): "grandTotal 1.00 is not the bill of its
// lines (588.00)".
std::optional<std::string> bill_fault(double grand_total, double billed);

// An order that is paid or completed holds completed payments that cover
// its bill (the balance due is 0): "a paid order's payments cover its bill:
// it is paid with 0.00 of 263.00". Any other status is open to payment.
inline constexpr std::string_view kSettledRule = "a paid order's payments cover its bill";
bool settled_status(std::string_view status);
std::optional<std::string> settled_fault(std::string_view status, double grand_total, double completed_paid);
// settled_fault of the stored order, on the caller's connection, for a
// command that moved its status or its money, before it commits: "Order
// <id>: <fault>", or the database's error.
Status check_settled(db::Connection& conn, std::string_view order_id);

// A line leaves its order only as a till's command takes it away, with its
// cancellation: cancel_order_item's row of the line (its whole, or units of
// it that together take all of it), or cancel_kot's of a ticket it was on.
// A change that removes it without one is no till's: "a line goes only with
// its cancellation: line L went with none".
inline constexpr std::string_view kLineGoesRule = "a line goes only with its cancellation";
std::optional<std::string> line_gone_fault(std::string_view line_id, bool with_its_cancellation);

// A paid or completed order holds what it was paid for: every till cancels
// an order whose last line it takes away, and refunds leave the lines they
// refund: "a paid order holds the lines it was paid for: it is completed
// with no line".
inline constexpr std::string_view kSettledLinesRule = "a paid order holds the lines it was paid for";
std::optional<std::string> settled_lines_fault(std::string_view status, std::int64_t lines);

// A tax row as an order holds it.
struct HeldTaxRow {
  std::string component_code;
  double rate = 0;
  double taxable_amount = 0;
  double tax_amount = 0;
};

// An order's tax rows are the tax rows of its bill (bill_of_lines_in_tx),
// component by component: one row of each component the bill carries, with
// its rate, taxable amount and tax, and no other: "its tax rows are its
// bill's: CGST 0.00 is not the 6.25 of its bill", "... VAT_LIQUOR 5.00 is
// none of its bill's", "... CGST taxable 100.00 is not the 250.00 of its
// bill". Amounts compare as whole paise, rates to the hundredth.
inline constexpr std::string_view kTaxRowsRule = "its tax rows are its bill's";
std::optional<std::string> tax_rows_fault(std::span<const tax::TaxComponent> billed, std::span<const HeldTaxRow> held);

// The fault of the stored order's bill, on the caller's connection: its
// grand total is not the bill of its held lines (bill_fault), else its tax
// rows are not that bill's (tax_rows_fault); nothing when both hold. For a
// mend of bills that another release or terminal left, which bills again
// (recalculate_order_totals_in_tx) exactly where this finds a fault. Errors:
// the database's, the totals'.
Result<std::optional<std::string>> held_bill_fault(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::orders
