#pragma once
// The printable lines of a credit statement: one per entry, in the entries'
// order, with the date in printed form and a short description by type. No
// alignment, wrapping or money formatting here: the print layout does that,
// printing a present charge after "+" and a present payment after "-".
// Pure: reads no database, never fails.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/customers/credit.hpp"

namespace tavolyn::credit {

struct CreditStatementLine {
  std::string date_text;
  std::string description;
  std::optional<double> charge_amount;   // as the entry had it
  std::optional<double> payment_amount;  // as the entry had it, without a sign
};

std::vector<CreditStatementLine> credit_statement_lines(std::span<const models::CreditStatementEntry> entries);

// The description alone: "Order N" / "Charge", "Payment (notes)" / "Payment",
// "Reversal", an adjustment's notes / "Adjustment"; any other type (exact
// bytes, "void" included) as stored.
std::string statement_line_description(const models::CreditStatementEntry& entry);

}  // namespace tavolyn::credit
