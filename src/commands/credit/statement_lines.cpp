/*
 * Turns statement entries into printable lines one for one; types are compared exactly, and an
 * order number or note that is present but empty is still used, so a payment with an empty note
 * reads "Payment ()".
 */
#include "commands/credit/statement_lines.hpp"

#include "common/time.hpp"

namespace tavolyn::credit {

std::string statement_line_description(const models::CreditStatementEntry& entry) {
  const std::string& type = entry.transaction_type;
  if (type == "charge") return entry.order_number ? "Order " + *entry.order_number : "Charge";
  if (type == "payment") return entry.notes ? "Payment (" + *entry.notes + ")" : "Payment";
  if (type == "reversal") return "Reversal";
  if (type == "adjustment") return entry.notes ? *entry.notes : "Adjustment";
  return type;
}

// An empty span gives an empty list.
std::vector<CreditStatementLine> credit_statement_lines(std::span<const models::CreditStatementEntry> entries) {
  std::vector<CreditStatementLine> lines;
  lines.reserve(entries.size());
  for (const auto& entry : entries) {
    lines.push_back({format_print_datetime(entry.date), statement_line_description(entry),
                     entry.charge_amount, entry.payment_amount});
  }
  return lines;
}

}  // namespace tavolyn::credit
